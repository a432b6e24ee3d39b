// Records of the vertex (.vvd) file: the header, the fix-up table that maps
// each LOD's vertices onto runs of the vertex array, the vertices with their
// bone weights, and one tangent per vertex. All offsets in the header are
// file offsets.
#pragma once

#include "compiler/output/records/recordbase.h"
#include "compiler/output/records/studiolimits.h"
#include "foundation/mathlib.h"

#include <cstdint>

// Describes a vertex file as a 64-byte header whose offsets lead to three arrays: fix-ups,
// vertices and tangents. The vertex and tangent arrays run in parallel, so entry i of one belongs
// to entry i of the other and both share the count numLODVertexes[0]. The accessors work from the
// header's own address, so the header has to stay at the front of the loaded file.
constexpr int32_t MODEL_VERTEX_FILE_ID = RecordMagic('I', 'D', 'S', 'V');
constexpr int32_t MODEL_VERTEX_FILE_VERSION = 4;
// Part of the file format: a fourth slot would grow the weight record beyond 16 bytes and shift
// every field of the vertex behind it.
constexpr int MAX_NUM_BONES_PER_VERT = 3;

// clang-format off
#define TQ_VERTEXFILEHEADER_FIELDS(F, A, W, U, E)                   \
    F(INT, int32_t, id, VAL)                                     \
    F(INT, int32_t, version, VAL)                                \
    F(INT, int32_t, checksum, VAL)                               \
    F(INT, int32_t, numLODs, VAL)                                \
    A(INT, int32_t, numLODVertexes, MAX_NUM_LODS, VAL)           \
    F(INT, int32_t, numFixups, VAL)                              \
    F(INT, int32_t, fixupTableStart, OFS)                        \
    F(INT, int32_t, vertexDataStart, OFS)                        \
    F(INT, int32_t, tangentDataStart, OFS)

// Describes a run, not single vertices: sourceVertexID 100 with numVertexes 20 covers entries 100
// to 119 of the vertex array.
#define TQ_VERTEXFILEFIXUP_FIELDS(F, A, W, U, E)                    \
    F(INT, int32_t, lod, VAL)                                    \
    F(INT, int32_t, sourceVertexID, VAL)                         \
    F(INT, int32_t, numVertexes, VAL)

// 3 * 4 + 3 + 1 = 16 bytes. A bone number is a single byte here, so it cannot exceed 255.
#define TQ_MSTUDIOBONEWEIGHT_FIELDS(F, A, W, U, E)                  \
    A(FLOAT, float,   weight, MAX_NUM_BONES_PER_VERT, VAL)       \
    A(CHAR,  uint8_t, bone, MAX_NUM_BONES_PER_VERT, VAL)         \
    F(CHAR,  uint8_t, numbones, VAL)

// 16 + 12 + 12 + 8 = 48 bytes. The tangent is not part of the vertex; it lies in the separate
// array.
#define TQ_MSTUDIOVERTEX_FIELDS(F, A, W, U, E)                      \
    E(mstudioboneweight_t, m_BoneWeights)                        \
    F(VECTOR, Vector,   m_vecPosition, VAL)                      \
    F(VECTOR, Vector,   m_vecNormal, VAL)                        \
    W(FLOAT,  Vector2D, m_vecTexCoord, 2, VAL)
// clang-format on

struct mstudioboneweight_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOBONEWEIGHT_FIELDS)
};
TQ_RECORD_DATADESC(mstudioboneweight_t, TQ_MSTUDIOBONEWEIGHT_FIELDS)
static_assert(sizeof(mstudioboneweight_t) == 16);
// The three floats end at 12, and the bone bytes and the count fill the last word without padding.
static_assert(offsetof(mstudioboneweight_t, bone) == 12);
static_assert(offsetof(mstudioboneweight_t, numbones) == 15);

struct mstudiovertex_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOVERTEX_FIELDS)
};
TQ_RECORD_DATADESC(mstudiovertex_t, TQ_MSTUDIOVERTEX_FIELDS)
static_assert(sizeof(mstudiovertex_t) == 48);
static_assert(offsetof(mstudiovertex_t, m_vecPosition) == 16);
static_assert(offsetof(mstudiovertex_t, m_vecNormal) == 28);
// The last 8 bytes, two floats: 40 + 8 = 48.
static_assert(offsetof(mstudiovertex_t, m_vecTexCoord) == 40);

struct vertexFileFixup_t {
    TQ_RECORD_MEMBERS(TQ_VERTEXFILEFIXUP_FIELDS)
};
TQ_RECORD_DATADESC(vertexFileFixup_t, TQ_VERTEXFILEFIXUP_FIELDS)
static_assert(sizeof(vertexFileFixup_t) == 12);

struct vertexFileHeader_t {
    TQ_RECORD_MEMBERS(TQ_VERTEXFILEHEADER_FIELDS)

    TQ_RECORD_ARRAY(vertexFileFixup_t, pFixup, numFixups, fixupTableStart)
    // The vertex and tangent arrays hold numLODVertexes[0] entries.
    TQ_RECORD_ARRAY(mstudiovertex_t, pVertex, numLODVertexes[0], vertexDataStart)
    TQ_RECORD_ARRAY(Vector4D, pTangent, numLODVertexes[0], tangentDataStart)
};
TQ_RECORD_DATADESC(vertexFileHeader_t, TQ_VERTEXFILEHEADER_FIELDS)
static_assert(sizeof(vertexFileHeader_t) == 64);
static_assert(offsetof(vertexFileHeader_t, numLODVertexes) == 16);
// 16 + MAX_NUM_LODS * 4 = 48. Raising that limit would move this field and the three offsets after
// it.
static_assert(offsetof(vertexFileHeader_t, numFixups) == 48);
static_assert(offsetof(vertexFileHeader_t, fixupTableStart) == 52);
static_assert(offsetof(vertexFileHeader_t, vertexDataStart) == 56);
static_assert(offsetof(vertexFileHeader_t, tangentDataStart) == 60);
