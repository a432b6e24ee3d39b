/*
 * Packs the keys of Vector and Quaternion layers into one byte blob and unpacks them again. The
 * encoders gather three floats per key, which EncodeComponents scales to 16-bit offsets from key 0
 * and WriteRuns packs into a stream per component. The decoders parse the header into BlobStreams
 * and then either look up one key or a pair, or read a whole layer in order through DecodeAll.
 * Quaternions take the same path as Euler angles in radians. Nothing is kept between calls, so a
 * single-key decode parses the header again.
 */
#include "elements/logs/logcompression.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/animvaluerun.h"
#include "platform/base/logging.h"

namespace {

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void PutFloat(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(p, bits);
}
void PutI16(uint8_t* p, int16_t v) {
    p[0] = uint8_t(uint16_t(v)), p[1] = uint8_t(uint16_t(v) >> 8);
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float GetFloat(const uint8_t* p) {
    const uint32_t bits = GetU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Quantised d / step, truncated toward zero; clamped first so that a product
// rounded just past the 16-bit range cannot wrap to the other end.
int16_t Quantise(float d, float inverseStep) {
    float q = d * inverseStep;
    if (q > 32767.0f) q = 32767.0f;
    if (q < -32768.0f) q = -32768.0f;
    // Truncation makes the error up to almost one step, toward the first key: with d / step = 2.9
    // the stored value is 2.
    return int16_t(int(q));
}

// Appends the runs of `q` at `out`; returns the bytes written.
int WriteRuns(const std::vector<int16_t>& q, uint8_t* out) {
    // A run is a byte `valid`, a byte `total`, then `valid` 16-bit values, the last of which also
    // stands for the remaining total - valid samples. The values 0, 0, 5, 5, 5 become one run with
    // valid 3, total 5 and stored values 0, 0, 5, which takes 8 bytes. `q` must not be empty,
    // because q[0] is written before the loop.
    const int n = int(q.size());
    int runStart = 0, valid = 1, total = 1, pos = 4;
    PutI16(out + 2, q[0]);
    auto closeRun = [&] {
        out[runStart] = uint8_t(valid);
        out[runStart + 1] = uint8_t(total);
    };
    auto startRun = [&](int16_t value) {
        closeRun();
        runStart = pos;
        valid = total = 1;
        PutI16(out + pos + 2, value);
        pos += 4;
    };
    auto storeValue = [&](int16_t value) {
        PutI16(out + pos, value);
        pos += 2;
        ++valid, ++total;
    };
    for (int k = 1; k < n; ++k) {
        // The total is written as one byte, so a run ends at 255 samples even if the value goes on
        // repeating.
        if (total == 255) {
            startRun(q[k]);
        } else if (q[k] != q[k - 1]) {
            // A value can be stored only while the run has no repeated tail, since the stored
            // values stand for its first samples; after a tail a new run has to begin.
            if (valid == total) storeValue(q[k]);
            else startRun(q[k]);
        } else if (valid < total) {
            ++total;
        } else if (k != n - 1 && q[k + 1] != q[k]) {
            // Stored, a lone repeat lets the run go on taking values; as a
            // tail it would end the run.
            storeValue(q[k]);
        } else {
            ++total;
        }
    }
    closeRun();
    return pos;
}

bool IsFinite(float f) { return std::isfinite(f); }

// Builds the blob in a work buffer and hands it to `out` only at the end, so a refused component
// leaves `out` untouched.
bool EncodeComponents(const std::vector<std::array<float, 3>>& keys, float initialRange, CUtlBinaryBlock& out) {
    const int n = int(keys.size());
    float lo[3], hi[3];
    // Starting from a range of +/- initialRange keeps the step above zero for a component that
    // never moves, so 1 / step below stays finite. With 128 the smallest step is 128 / 32767,
    // about 0.0039.
    for (int c = 0; c < 3; ++c) lo[c] = -initialRange, hi[c] = initialRange;
    for (int k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c) {
            const float d = keys[k][c] - keys[0][c];
            if (d < lo[c]) lo[c] = d;
            if (d > hi[c]) hi[c] = d;
        }
    }

    // Room for the worst case: a run of one sample takes 4 bytes, so three streams need at most 12
    // bytes per key, plus the header.
    std::vector<uint8_t> work(size_t(12) * size_t(n) + 40, 0);
    int pos = COMPRESSED_LAYER_HEADER_SIZE;
    std::vector<int16_t> q(size_t(n), 0);
    for (int c = 0; c < 3; ++c) {
        // The larger side of the range sets the step, because 16 bits reach down to -32768 but
        // only up to 32767. Offsets from -10 to 300, with an initial range of 128, give lo = -128,
        // hi = 300 and a step of 300 / 32767, about 0.0092.
        const float step = -lo[c] > hi[c] ? -lo[c] * (1.0f / 32768.0f) : hi[c] * (1.0f / 32767.0f);
        // Written as a negation so that a NaN step is refused as well; an infinite one, from a
        // difference that overflowed, fails the comparison too.
        if (!(step <= 0.1f)) {
            Warning("compression error would be too large %f [%f %f]\n", step, lo[c], hi[c]);
            return false;
        }
        PutFloat(&work[size_t(4 * c)], step);
        PutFloat(&work[size_t(12 + 4 * c)], keys[0][c]);
        const float inverseStep = 1.0f / step;
        for (int k = 0; k < n; ++k) q[size_t(k)] = Quantise(keys[k][c] - keys[0][c], inverseStep);
        if (c >= 1) PutU32(&work[size_t(24 + 4 * (c - 1))], uint32_t(pos));
        pos += WriteRuns(q, &work[size_t(pos)]);
    }
    out.Set(work.data(), pos);
    return true;
}

// Fewer than 3 keys are not worth a header; a blob must fit an int length.
bool CountFits(int count) { return count >= 3 && count <= (0x7fffffff - 40) / 12; }

// The three streams of a blob whose header passed the checks; all empty
// (and scale, base zero) otherwise.
struct BlobStreams {
    float scale[3] = {0, 0, 0};
    float base[3] = {0, 0, 0};
    const uint8_t* stream[3] = {nullptr, nullptr, nullptr};
    int length[3] = {0, 0, 0};
};

// Returns null when the header passes, else a phrase that completes the warning in DecodeAll. The
// offsets are read as signed, so one with the top bit set is negative and fails the first
// comparison.
const char* HeaderFault(const uint8_t* data, int length) {
    if (!data || length < COMPRESSED_LAYER_HEADER_SIZE) return "shorter than its header";
    const int64_t first = int32_t(GetU32(data + 24));
    const int64_t second = int32_t(GetU32(data + 28));
    if (first < COMPRESSED_LAYER_HEADER_SIZE || first > second || second > length) return "stream offsets out of order or bounds";
    return nullptr;
}

// The stream pointers lead into the blob's own memory, so the result must not outlive the blob or
// a change to it.
BlobStreams ReadStreams(const CUtlBinaryBlock& blob) {
    BlobStreams s;
    const uint8_t* data = static_cast<const uint8_t*>(blob.Get());
    const int length = blob.Length();
    if (HeaderFault(data, length)) return s;
    const int first = int(int32_t(GetU32(data + 24)));
    const int second = int(int32_t(GetU32(data + 28)));
    for (int c = 0; c < 3; ++c) {
        s.scale[c] = GetFloat(data + 4 * c);
        s.base[c] = GetFloat(data + 12 + 4 * c);
    }
    const int starts[4] = {COMPRESSED_LAYER_HEADER_SIZE, first, second, length};
    for (int c = 0; c < 3; ++c) {
        s.stream[c] = data + starts[c];
        s.length[c] = starts[c + 1] - starts[c];
    }
    return s;
}

Quaternion QuaternionFromRadians(float x, float y, float z) {
    Quaternion q;
    RadianEuler_ToQuat(RadianEuler(x, y, z), q);
    return q;
}

void DecodePair(const BlobStreams& s, int index, float first[3], float second[3]) {
    for (int c = 0; c < 3; ++c) {
        float v0, v1;
        DecodeAnimValueRun(index, s.stream[c], s.length[c], s.scale[c], v0, v1);
        first[c] = s.base[c] + v0;
        second[c] = s.base[c] + v1;
    }
}

void DecodeOne(const BlobStreams& s, int index, float out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = s.base[c] + DecodeCompressedFloatSample(index, s.stream[c], s.length[c], s.scale[c]);
}

// Whole-layer decoding: one sequential pass per stream.
template <class Emit>
void DecodeAll(const CUtlBinaryBlock& blob, int keyCount, Emit emit) {
    const char* why = nullptr;
    if (!IsValidCompressedLayerBlob(blob, &why))
        Warning("compressed log layer: blob of %d bytes is %s; its keys decode as zero\n", blob.Length(), why);
    const BlobStreams s = ReadStreams(blob);
    CAnimValueRunReader readers[3] = {CAnimValueRunReader(s.stream[0], s.length[0]),
                                      CAnimValueRunReader(s.stream[1], s.length[1]),
                                      CAnimValueRunReader(s.stream[2], s.length[2])};
    for (int i = 0; i < keyCount; ++i) {
        float v[3];
        for (int c = 0; c < 3; ++c) {
            // Absent samples add nothing, exactly as the single-key decoder.
            const float q = float(readers[c].Next());
            // The constant 0 matters: a scale read from a file can be infinite or NaN, and 0 *
            // scale would then be NaN instead of 0.
            v[c] = s.base[c] + (readers[c].Ended() ? 0.0f : q * s.scale[c]);
        }
        emit(v);
    }
}

}  // namespace

bool CompressVectorLayerValues(const Vector* values, int count, CUtlBinaryBlock& out) {
    out.SetLength(0);
    if (!values || !CountFits(count)) return false;
    std::vector<std::array<float, 3>> keys(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const Vector& v = values[k];
        if (!IsFinite(v.x) || !IsFinite(v.y) || !IsFinite(v.z)) {
            Warning("compression skipped: key %d is not a finite vector\n", k);
            return false;
        }
        keys[size_t(k)] = {v.x, v.y, v.z};
    }
    return EncodeComponents(keys, 128.0f, out);
}

bool CompressQuaternionLayerValues(const Quaternion* values, int count, CUtlBinaryBlock& out) {
    out.SetLength(0);
    if (!values || !CountFits(count)) return false;
    const double pi = 3.14159265358979323846;
    std::vector<std::array<float, 3>> keys(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        RadianEuler angles;
        Quat_ToRadianEuler(values[k], angles);
        for (int c = 0; c < 3; ++c) {
            float a = angles[c];
            // A non-finite key (or angle) would never leave the wrapping loop.
            if (!IsFinite(values[k][c]) || !IsFinite(values[k].w) || !IsFinite(a)) {
                Warning("compression skipped: key %d is not a finite quaternion\n", k);
                return false;
            }
            while (double(a) >= pi) a = float(double(a) - 2.0 * pi);
            while (double(a) < -pi) a = float(double(a) + 2.0 * pi);
            keys[size_t(k)][size_t(c)] = a;
        }
    }
    return EncodeComponents(keys, 0.3926991f, out);
}

bool IsValidCompressedLayerBlob(const CUtlBinaryBlock& blob, const char** why) {
    const char* fault = HeaderFault(static_cast<const uint8_t*>(blob.Get()), blob.Length());
    if (why) *why = fault;
    return fault == nullptr;
}

float DecodeCompressedFloatSample(int i, const void* stream, int streamLength, float scale) {
    float v0, v1;
    DecodeAnimValueRun(i, stream, streamLength, scale, v0, v1);
    return v0;
}

Vector DecodeCompressedVector(const CUtlBinaryBlock& blob, int index) {
    float v[3];
    DecodeOne(ReadStreams(blob), index, v);
    return Vector(v[0], v[1], v[2]);
}

void DecodeCompressedVectorPair(const CUtlBinaryBlock& blob, int index, Vector& first, Vector& second) {
    float a[3], b[3];
    DecodePair(ReadStreams(blob), index, a, b);
    first = Vector(a[0], a[1], a[2]);
    second = Vector(b[0], b[1], b[2]);
}

Quaternion DecodeCompressedQuaternion(const CUtlBinaryBlock& blob, int index) {
    float v[3];
    DecodeOne(ReadStreams(blob), index, v);
    return QuaternionFromRadians(v[0], v[1], v[2]);
}

void DecodeCompressedQuaternionPair(const CUtlBinaryBlock& blob, int index, Quaternion& first, Quaternion& second) {
    float a[3], b[3];
    DecodePair(ReadStreams(blob), index, a, b);
    first = QuaternionFromRadians(a[0], a[1], a[2]);
    second = QuaternionFromRadians(b[0], b[1], b[2]);
}

// Without keys the blob is not looked at, so a bad header gives no warning here.
void DecompressVectorLayerValues(const CUtlBinaryBlock& blob, int keyCount, CUtlVector<Vector>& out) {
    out.RemoveAll();
    if (keyCount <= 0) return;
    out.EnsureCapacity(keyCount);
    DecodeAll(blob, keyCount, [&](const float v[3]) { out.AddToTail(Vector(v[0], v[1], v[2])); });
}

void DecompressQuaternionLayerValues(const CUtlBinaryBlock& blob, int keyCount, CUtlVector<Quaternion>& out) {
    out.RemoveAll();
    if (keyCount <= 0) return;
    out.EnsureCapacity(keyCount);
    DecodeAll(blob, keyCount, [&](const float v[3]) { out.AddToTail(QuaternionFromRadians(v[0], v[1], v[2])); });
}
