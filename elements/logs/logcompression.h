// The compressed value blob of Vector and Quaternion log layers: each of the
// three components of every key quantised to 16 bits against the first key
// and run-length coded (streams of foundation/animvaluerun.h). Layout,
// little-endian:
//   0  float32 scale[3]   quantisation step per component
//   12 float32 base[3]    the first key (Vector x, y, z; Quaternion its Euler
//                         angles x, y, z in radians)
//   24 int32   offset[2]  start of stream 1 and 2 from the blob's start
//   32 stream 0, stream 1, stream 2, back to back
// Component c of key i is base[c] + scale[c] x sample i of stream c.
//
// Blobs come from files, so decoding checks the header first: a blob shorter
// than the header, or whose offsets are not 32 <= offset[0] <= offset[1] <=
// length, has no streams and decodes every key to zero (the identity
// quaternion). Within a valid header every stream is bounded by the next
// one's start, and samples past a stream's end read 0. Decoding never fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/mathlib.h"
#include "foundation/utlbinaryblock.h"
#include "foundation/utlvector.h"

struct CompressedLayerHeader_t {
    float scale[3];
    float base[3];
    int32_t streamOffset[2];
};
static_assert(sizeof(CompressedLayerHeader_t) == 32);
static_assert(offsetof(CompressedLayerHeader_t, base) == 12);
static_assert(offsetof(CompressedLayerHeader_t, streamOffset) == 24);

constexpr int COMPRESSED_LAYER_HEADER_SIZE = 32;

// --- encoders ---
// Compress `count` keys into `out` (which is cleared first). False, with `out`
// left empty, when there are fewer than 3 keys, when a key is not finite, or
// when a component moves too far from the first key for a step of at most 0.1
// (which prints "compression error would be too large %f [%f %f]\n").
bool CompressVectorLayerValues(const Vector* values, int count, CUtlBinaryBlock& out);
bool CompressQuaternionLayerValues(const Quaternion* values, int count, CUtlBinaryBlock& out);

// --- validation and single keys ---
// True when the header of the blob can be trusted (see above); when false,
// `why` (if given) names the fault.
bool IsValidCompressedLayerBlob(const CUtlBinaryBlock& blob, const char** why = nullptr);
// Sample i of a stream times scale (0 for a null stream, or past its end).
float DecodeCompressedFloatSample(int i, const void* stream, int streamLength, float scale);

Vector DecodeCompressedVector(const CUtlBinaryBlock& blob, int index);
// Keys i and i + 1 in one walk of each stream.
void DecodeCompressedVectorPair(const CUtlBinaryBlock& blob, int index, Vector& first, Vector& second);
Quaternion DecodeCompressedQuaternion(const CUtlBinaryBlock& blob, int index);
void DecodeCompressedQuaternionPair(const CUtlBinaryBlock& blob, int index, Quaternion& first, Quaternion& second);

// --- whole layers ---
// One value per key (keyCount, the layer's time count) decoded in a single
// pass over each stream into `out` (replaced). A blob whose header fails the
// checks logs why and decodes as above.
void DecompressVectorLayerValues(const CUtlBinaryBlock& blob, int keyCount, CUtlVector<Vector>& out);
void DecompressQuaternionLayerValues(const CUtlBinaryBlock& blob, int keyCount, CUtlVector<Quaternion>& out);
