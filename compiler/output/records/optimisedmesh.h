// Records of the optimised-mesh (.vtx) file: per body part, model, LOD and
// mesh, the strip groups (one vertex and index buffer each), their strips
// (draw calls) and the bone-state changes each strip needs. The records are
// packed with no padding; every ...Offset field is a byte distance from the
// start of the record that holds it, except the two file offsets of the
// file header and the strip's element indices.
#pragma once

#include "compiler/output/records/recordbase.h"

#include <cstdint>

namespace OptimisedMesh {

constexpr int32_t OPTIMIZED_MODEL_FILE_VERSION = 7;

// Mesh flags.
constexpr uint8_t MESH_HAS_TEXTURE_FLAGS = 0x01;
// Meshes, strip groups and strips each have their own flags byte, and the bit values overlap: 0x02
// is this flag on a mesh, STRIPGROUP_IS_HWSKINNED on a group and STRIP_IS_QUADLIST_REG on a strip.
// Test a flag only against the record kind it belongs to.
constexpr uint8_t MESH_IS_EYEBALL = 0x02;
// Strip-group flags (0x01 is never set).
constexpr uint8_t STRIPGROUP_IS_HWSKINNED = 0x02;
constexpr uint8_t STRIPGROUP_IS_FLEXED = 0x04;
// Strip flags: the primitive kind of an indexed list.
constexpr uint8_t STRIP_IS_TRILIST = 0x01;
// The performance report tests only STRIP_IS_TRILIST and counts any other strip as four indices
// per quad, so a new primitive kind would need a case there too.
constexpr uint8_t STRIP_IS_QUADLIST_REG = 0x02;
constexpr uint8_t STRIP_IS_QUADLIST_EXTRA = 0x04;

#pragma pack(push, 1)

// clang-format off
#define TQ_VTX_FILEHEADER_FIELDS(F, A, W, U, E)                     \
    F(INT,   int32_t,  version, VAL)                             \
    F(INT,   int32_t,  vertCacheSize, VAL)                       \
    F(SHORT, uint16_t, maxBonesPerStrip, VAL)                    \
    F(SHORT, uint16_t, maxBonesPerFace, VAL)                     \
    F(INT,   int32_t,  maxBonesPerVert, VAL)                     \
    F(INT,   int32_t,  checkSum, VAL)                            \
    F(INT,   int32_t,  numLODs, VAL)                             \
    F(INT,   int32_t,  materialReplacementListOffset, OFS)       \
    F(INT,   int32_t,  numBodyParts, VAL)                        \
    F(INT,   int32_t,  bodyPartOffset, OFS)

// modelOffset counts from this header, not from the file start: with two body parts stored from
// byte 36, the second lies at 44, and a modelOffset of 8 in it leads to byte 52.
#define TQ_VTX_BODYPARTHEADER_FIELDS(F, A, W, U, E)                 \
    F(INT, int32_t, numModels, VAL)                              \
    F(INT, int32_t, modelOffset, OFS)

#define TQ_VTX_MODELHEADER_FIELDS(F, A, W, U, E)                    \
    F(INT, int32_t, numLODs, VAL)                                \
    F(INT, int32_t, lodOffset, OFS)

// switchPoint is a float and carries the FLOAT token, while the two fields before it are integers.
// numMeshes has to equal the model's own mesh count, because meshes are matched to the model's by
// position.
#define TQ_VTX_MODELLODHEADER_FIELDS(F, A, W, U, E)                 \
    F(INT,   int32_t, numMeshes, VAL)                            \
    F(INT,   int32_t, meshOffset, OFS)                           \
    F(FLOAT, float,   switchPoint, VAL)

// The single flags byte makes the record 9 bytes long, so in an array the second mesh starts at
// byte 9 and its 32-bit fields are unaligned. Adding padding would change the stride that pMesh
// steps by.
#define TQ_VTX_MESHHEADER_FIELDS(F, A, W, U, E)                     \
    F(INT,  int32_t, numStripGroups, VAL)                        \
    F(INT,  int32_t, stripGroupHeaderOffset, OFS)                \
    F(CHAR, uint8_t, flags, VAL)

// All four offsets count from the start of this strip group. The flags byte sits in the middle of
// the list, which pushes the topology fields to the odd positions 25 and 29.
#define TQ_VTX_STRIPGROUPHEADER_FIELDS(F, A, W, U, E)               \
    F(INT,  int32_t, numVerts, VAL)                              \
    F(INT,  int32_t, vertOffset, OFS)                            \
    F(INT,  int32_t, numIndices, VAL)                            \
    F(INT,  int32_t, indexOffset, OFS)                           \
    F(INT,  int32_t, numStrips, VAL)                             \
    F(INT,  int32_t, stripOffset, OFS)                           \
    F(CHAR, uint8_t, flags, VAL)                                 \
    F(INT,  int32_t, numTopologyIndices, VAL)                    \
    F(INT,  int32_t, topologyOffset, OFS)

// indexOffset, vertOffset and topologyOffset are VAL because they count elements in the owning
// group's buffers: an indexOffset of 30 means byte 60 of the 16-bit indices. Only
// boneStateChangeOffset is a byte distance from this strip, hence OFS. The group's field of the
// same name, topologyOffset, is a byte distance, so the two must not be mixed.
#define TQ_VTX_STRIPHEADER_FIELDS(F, A, W, U, E)                    \
    F(INT,   int32_t, numIndices, VAL)                           \
    F(INT,   int32_t, indexOffset, VAL)                          \
    F(INT,   int32_t, numVerts, VAL)                             \
    F(INT,   int32_t, vertOffset, VAL)                           \
    F(SHORT, int16_t, numBones, VAL)                             \
    F(CHAR,  uint8_t, flags, VAL)                                \
    F(INT,   int32_t, numBoneStateChanges, VAL)                  \
    F(INT,   int32_t, boneStateChangeOffset, OFS)                \
    F(INT,   int32_t, numTopologyIndices, VAL)                   \
    F(INT,   int32_t, topologyOffset, VAL)

// origMeshVertID is relative to the mesh, not the model, and being 16 bits wide it cannot exceed
// 65535. The bone arrays hold three entries, which is why a vertex on more than three bones cannot
// be stored, and a boneID is limited to 0 to 255.
#define TQ_VTX_VERTEX_FIELDS(F, A, W, U, E)                         \
    A(CHAR,  uint8_t,  boneWeightIndex, 3, VAL)                  \
    F(CHAR,  uint8_t,  numBones, VAL)                            \
    F(SHORT, uint16_t, origMeshVertID, VAL)                      \
    A(CHAR,  uint8_t,  boneID, 3, VAL)

// Both fields are full 32-bit integers, unlike the one-byte boneID of a vertex.
#define TQ_VTX_BONESTATECHANGEHEADER_FIELDS(F, A, W, U, E)          \
    F(INT, int32_t, hardwareID, VAL)                             \
    F(INT, int32_t, newBoneID, VAL)

#define TQ_VTX_MATERIALREPLACEMENTLISTHEADER_FIELDS(F, A, W, U, E)  \
    F(INT, int32_t, numReplacements, VAL)                        \
    F(INT, int32_t, replacementOffset, OFS)

// The 16-bit materialID is followed directly by the 32-bit offset at byte 2. The offset counts
// from this record, so moving a replacement without its name means recomputing it.
#define TQ_VTX_MATERIALREPLACEMENTHEADER_FIELDS(F, A, W, U, E)      \
    F(SHORT, int16_t, materialID, VAL)                           \
    F(INT,   int32_t, replacementMaterialNameOffset, OFS)
// clang-format on

struct Vertex_t {
    // The members follow the order of the field list, and the byte-swap description is made from
    // the same list. Reordering or resizing an entry there changes the file layout and the
    // swapping together.
    TQ_RECORD_MEMBERS(TQ_VTX_VERTEX_FIELDS)
};

// The records are defined from the innermost outwards because each array accessor steps by the
// size of its element type, which must be complete by then.
struct BoneStateChangeHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_BONESTATECHANGEHEADER_FIELDS)
};

// Only the bone-state changes can be reached from the strip alone. Its indices and vertices need
// the owning strip group as well, so there are no accessors for them here.
struct StripHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_STRIPHEADER_FIELDS)
    TQ_RECORD_ARRAY(BoneStateChangeHeader_t, pBoneStateChange, numBoneStateChanges, boneStateChangeOffset)
};

struct StripGroupHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_STRIPGROUPHEADER_FIELDS)
    TQ_RECORD_ARRAY(Vertex_t, pVertex, numVerts, vertOffset)
    // Indices and topology words are uint16; read them with memcpy, the
    // packed layout leaves them unaligned.
    TQ_RECORD_ARRAY(StripHeader_t, pStrip, numStrips, stripOffset)
    const uint8_t* pIndexBytes() const { return reinterpret_cast<const uint8_t*>(this) + indexOffset; }
    // Does no bounds check, and the RecordSpan forms exist only for the record arrays, so a reader
    // must check topologyOffset and numTopologyIndices against the buffer itself before using this
    // pointer.
    const uint8_t* pTopologyBytes() const { return reinterpret_cast<const uint8_t*>(this) + topologyOffset; }
};

struct MeshHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_MESHHEADER_FIELDS)
    TQ_RECORD_ARRAY(StripGroupHeader_t, pStripGroup, numStripGroups, stripGroupHeaderOffset)
};

// Accessors add the offset to the address of this record, so call them on a record in place in the
// file buffer; on a copy they would point at unrelated memory.
struct ModelLODHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_MODELLODHEADER_FIELDS)
    TQ_RECORD_ARRAY(MeshHeader_t, pMesh, numMeshes, meshOffset)
};

struct ModelHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_MODELHEADER_FIELDS)
    TQ_RECORD_ARRAY(ModelLODHeader_t, pLOD, numLODs, lodOffset)
};

struct BodyPartHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_BODYPARTHEADER_FIELDS)
    TQ_RECORD_ARRAY(ModelHeader_t, pModel, numModels, modelOffset)
};

// The plain accessor trusts the offset; the form taking a RecordSpan also returns null when the
// name has no terminating zero before the buffer ends.
struct MaterialReplacementHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_MATERIALREPLACEMENTHEADER_FIELDS)
    TQ_RECORD_STRING(pMaterialReplacementName, replacementMaterialNameOffset)
};

struct MaterialReplacementListHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_MATERIALREPLACEMENTLISTHEADER_FIELDS)
    TQ_RECORD_ARRAY(MaterialReplacementHeader_t, pMaterialReplacement, numReplacements, replacementOffset)
};

// The two offsets count from the file start, and the accessors still work because this header is
// the first record of the file. There is one material replacement list per LOD, so numLODs is the
// bound for pMaterialReplacementList.
struct FileHeader_t {
    TQ_RECORD_MEMBERS(TQ_VTX_FILEHEADER_FIELDS)
    TQ_RECORD_ARRAY(BodyPartHeader_t, pBodyPart, numBodyParts, bodyPartOffset)
    TQ_RECORD_ARRAY(MaterialReplacementListHeader_t, pMaterialReplacementList, numLODs,
                    materialReplacementListOffset)
};

#pragma pack(pop)

// These describe the fixed records only. The 16-bit index and topology arrays have no record and
// so no description here.
TQ_RECORD_DATADESC(FileHeader_t, TQ_VTX_FILEHEADER_FIELDS)
TQ_RECORD_DATADESC(BodyPartHeader_t, TQ_VTX_BODYPARTHEADER_FIELDS)
TQ_RECORD_DATADESC(ModelHeader_t, TQ_VTX_MODELHEADER_FIELDS)
TQ_RECORD_DATADESC(ModelLODHeader_t, TQ_VTX_MODELLODHEADER_FIELDS)
TQ_RECORD_DATADESC(MeshHeader_t, TQ_VTX_MESHHEADER_FIELDS)
TQ_RECORD_DATADESC(StripGroupHeader_t, TQ_VTX_STRIPGROUPHEADER_FIELDS)
TQ_RECORD_DATADESC(StripHeader_t, TQ_VTX_STRIPHEADER_FIELDS)
TQ_RECORD_DATADESC(Vertex_t, TQ_VTX_VERTEX_FIELDS)
TQ_RECORD_DATADESC(BoneStateChangeHeader_t, TQ_VTX_BONESTATECHANGEHEADER_FIELDS)
TQ_RECORD_DATADESC(MaterialReplacementListHeader_t, TQ_VTX_MATERIALREPLACEMENTLISTHEADER_FIELDS)
TQ_RECORD_DATADESC(MaterialReplacementHeader_t, TQ_VTX_MATERIALREPLACEMENTHEADER_FIELDS)

static_assert(sizeof(FileHeader_t) == 36);
// The two 16-bit limits share the four bytes at 8 to 11, which keeps the later 32-bit fields on
// multiples of four.
static_assert(offsetof(FileHeader_t, maxBonesPerStrip) == 8);
static_assert(offsetof(FileHeader_t, maxBonesPerFace) == 10);
static_assert(offsetof(FileHeader_t, maxBonesPerVert) == 12);
static_assert(offsetof(FileHeader_t, checkSum) == 16);
static_assert(offsetof(FileHeader_t, materialReplacementListOffset) == 24);
static_assert(offsetof(FileHeader_t, bodyPartOffset) == 32);
static_assert(sizeof(BodyPartHeader_t) == 8);
static_assert(sizeof(ModelHeader_t) == 8);
static_assert(sizeof(ModelLODHeader_t) == 12);
static_assert(offsetof(ModelLODHeader_t, switchPoint) == 8);
// 4 + 4 + 1 bytes; natural alignment would round this up to 12, so the check fails if the packing
// is lost.
static_assert(sizeof(MeshHeader_t) == 9);
static_assert(offsetof(MeshHeader_t, flags) == 8);
// Six 32-bit fields, the flags byte, then two more 32-bit fields: 24 + 1 + 8.
static_assert(sizeof(StripGroupHeader_t) == 33);
static_assert(offsetof(StripGroupHeader_t, flags) == 24);
static_assert(offsetof(StripGroupHeader_t, numTopologyIndices) == 25);
static_assert(offsetof(StripGroupHeader_t, topologyOffset) == 29);
static_assert(sizeof(StripHeader_t) == 35);
// The 16-bit numBones and the flags byte take bytes 16 to 18, so every field from
// numBoneStateChanges on sits at an odd offset.
static_assert(offsetof(StripHeader_t, numBones) == 16);
static_assert(offsetof(StripHeader_t, flags) == 18);
static_assert(offsetof(StripHeader_t, numBoneStateChanges) == 19);
static_assert(offsetof(StripHeader_t, boneStateChangeOffset) == 23);
static_assert(offsetof(StripHeader_t, numTopologyIndices) == 27);
static_assert(offsetof(StripHeader_t, topologyOffset) == 31);
// 3 weight indices, 1 count, 2 for the vertex number and 3 bone numbers.
static_assert(sizeof(Vertex_t) == 9);
static_assert(offsetof(Vertex_t, numBones) == 3);
static_assert(offsetof(Vertex_t, origMeshVertID) == 4);
static_assert(offsetof(Vertex_t, boneID) == 6);
static_assert(sizeof(BoneStateChangeHeader_t) == 8);
static_assert(sizeof(MaterialReplacementListHeader_t) == 8);
static_assert(sizeof(MaterialReplacementHeader_t) == 6);
// Without packing the offset would move to byte 4 and the record would grow from 6 to 8 bytes.
static_assert(offsetof(MaterialReplacementHeader_t, replacementMaterialNameOffset) == 2);

}  // namespace OptimisedMesh
