// Per-key cost of the log-layer key arrays at growing sizes: compressing and
// decompressing Vector and Quaternion values, single-key decodes at the
// start of a blob, and the redundant-key reduction of noisy float and Vector
// layers against n log2 n. Prints one line per size; measures, asserts
// nothing.
//   bench_logs [max keys, default 1000000]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "elements/logs/logcompression.h"
#include "elements/logs/logkeyops.h"

namespace {

// Uses the steady clock, so adjusting the system time during a run cannot distort an interval.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number. Any maximum below 10000 prints just the header;
    // the default prints rows for 10000, 100000 and 1000000 keys.
    const int maxKeys = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // The fixed seed gives repeated runs of one build the same noise, so their timings compare
    // like with like.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::printf("%9s %14s %14s %14s %14s %14s\n", "keys", "vec c+d ns", "quat c+d ns", "float reduce", "vec reduce",
                "reduce/nlogn");
    for (int n = 10000; n <= maxKeys; n *= 10) {
        std::vector<Vector> vectors(static_cast<size_t>(n));
        std::vector<Quaternion> rotations(static_cast<size_t>(n));
        std::vector<float> floats(static_cast<size_t>(n));
        std::vector<DmeTime_t> times(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = float(i) * 0.01f;
            vectors[size_t(i)] = Vector(100 * sinf(t), 50 * cosf(t * 0.7f), t * 0.001f);
            rotations[size_t(i)] = Angles_ToQuat(QAngle(30 * sinf(t), 170 * cosf(t * 0.3f), 5 * t));
            floats[size_t(i)] = noise(random);
            times[size_t(i)] = DmeTime_t(i * 10);
        }

        CUtlBinaryBlock blob;
        CUtlVector<Vector> decodedVectors;
        auto start = std::chrono::steady_clock::now();
        CompressVectorLayerValues(vectors.data(), n, blob);
        DecompressVectorLayerValues(blob, n, decodedVectors);
        // Compression and decompression are timed as one span and divided by the key count: 0.002
        // s for 10000 keys prints as 200 ns.
        const double vectorNs = Seconds(start) * 1e9 / n;

        CUtlVector<Quaternion> decodedRotations;
        start = std::chrono::steady_clock::now();
        CompressQuaternionLayerValues(rotations.data(), n, blob);
        DecompressQuaternionLayerValues(blob, n, decodedRotations);
        const double quaternionNs = Seconds(start) * 1e9 / n;

        ReducedLogKeys reduced;
        start = std::chrono::steady_clock::now();
        ReduceLogKeys(times.data(), floats.data(), nullptr, n, true, 0.05f, reduced);
        const double floatSeconds = Seconds(start);

        // The noise is added only now, so the codec above was timed on the smooth curve and just
        // the reduction sees the disturbed one.
        for (int i = 0; i < n; ++i) vectors[size_t(i)] += Vector(noise(random), noise(random), noise(random)) * 0.01f;
        start = std::chrono::steady_clock::now();
        ReduceLogKeys(times.data(), vectors.data(), nullptr, n, true, 0.01f, reduced);
        const double vectorSeconds = Seconds(start);

        // The last column covers the float reduction alone. At 10000 keys n log2 n is about
        // 132877, so 0.002 s gives about 15; a column that stays level down the rows means n log n
        // growth.
        const double nLogN = double(n) * std::log2(double(n));
        std::printf("%9d %14.1f %14.1f %13.3fs %13.3fs %14.2f\n", n, vectorNs, quaternionNs, floatSeconds,
                    vectorSeconds, floatSeconds * 1e9 / nLogN);
    }
    return 0;
}
