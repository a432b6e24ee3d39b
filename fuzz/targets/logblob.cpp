// Compressed log-layer blobs of any shape, as a DMX file may carry them:
// every key decodes in bounds, single and sequential decoding agree, and the
// decoded keys compress again into a blob that passes the header checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "elements/logs/logcompression.h"
#include "foundation/animvaluerun.h"
#include "platform/base/logging.h"

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    static bool once = (LoggingSystem_RegisterLoggingListener(&silence), true);
    (void)once;
    if (size > 65536) return 0;
    const CUtlBinaryBlock blob(data, int(size));
    // More keys than the blob can hold, so that reads run past every stream.
    const int keyCount = int(size / 2) + 2;

    CUtlVector<Vector> vectors;
    CUtlVector<Quaternion> rotations;
    DecompressVectorLayerValues(blob, keyCount, vectors);
    DecompressQuaternionLayerValues(blob, keyCount, rotations);
    if (vectors.Count() != keyCount || rotations.Count() != keyCount) abort();
    // Single decodes walk from the stream's start: a few indices at each end.
    for (int i = -1; i <= keyCount; i = (i == 40 && keyCount > 80) ? keyCount - 40 : i + 1) {
        Vector a, b;
        DecodeCompressedVectorPair(blob, i, a, b);
        Quaternion p, q;
        DecodeCompressedQuaternionPair(blob, i, p, q);
        if (i >= 0 && i < keyCount) {
            const Vector single = DecodeCompressedVector(blob, i);
            if (std::memcmp(&single, &vectors[i], sizeof(Vector)) != 0) abort();
        }
    }
    // The raw bytes as one stream, too.
    for (int k = 0; k < 600; k += 7) {
        float v0, v1;
        DecodeAnimValueRun(k, data, int(size), 1.0f, v0, v1);
    }

    CUtlBinaryBlock again;
    if (CompressVectorLayerValues(vectors.Base(), vectors.Count(), again) && !IsValidCompressedLayerBlob(again))
        abort();
    if (CompressQuaternionLayerValues(rotations.Base(), rotations.Count(), again) && !IsValidCompressedLayerBlob(again))
        abort();
    return 0;
}
