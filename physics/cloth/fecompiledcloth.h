// File records of the compiled cloth: the 536-byte root `FeModelRoot` and the
// element records of the arrays it refers to. Little-endian, 32-bit layout:
// fixed-width fields only; every array is an 8-byte header holding the
// offset from the header to its first element and the element count.
// The 4-wide ("Simd") records hold four scalar records transposed lane by
// lane so that a solver can process four constraints at once; lanes past the
// end of a list are padding with every weight zero.
#pragma once

#include <cstddef>
#include <cstdint>

struct FeArrayHeader {
    int32_t offset = 0;  // from the first byte of this header; 0 when empty
    uint32_t count = 0;
};
static_assert(sizeof(FeArrayHeader) == 8);

// Spring: the first node's share of a correction is flWeight0.
struct FeSpring {
    uint16_t nNode[2] = {0, 0};
    float flRestLength = 0;
    float flScaledRestLength = 0;  // rest length times the authored factor
    float flWeight0 = 0;
    float flStiffness = 0;
};
static_assert(sizeof(FeSpring) == 20);
static_assert(offsetof(FeSpring, flWeight0) == 12);

struct alignas(16) FeSimdSpring {
    uint16_t nNode[2][4] = {};
    float f4RestLength[4] = {};
    float f4ScaledRestLength[4] = {};
    float f4Weight0[4] = {};
    float f4Stiffness[4] = {};
};
static_assert(sizeof(FeSimdSpring) == 80);

// Rod: keeps the distance of two nodes between flMinDist and flMaxDist.
struct FeRod {
    uint16_t nNode[2] = {0, 0};
    float flMaxDist = 0;
    float flMinDist = 0;
    float flWeight0 = 0;
    float flRelaxationFactor = 0;
    float flRestLength = 0;
    uint32_t nReserved[2] = {0, 0};
};
static_assert(sizeof(FeRod) == 32);

struct alignas(16) FeSimdRod {
    uint16_t nNode[2][4] = {};
    float f4MaxDist[4] = {};
    float f4MinDist[4] = {};
    float f4Weight0[4] = {};
    float f4RelaxationFactor[4] = {};
    float f4RestLength[4] = {};
    float f4Reserved[4] = {};
};
static_assert(sizeof(FeSimdRod) == 112);

// Quad (or triangle, node 3 = node 2): rest shape of each node in the
// element's own frame, w = that node's share of a correction.
struct FeQuad {
    uint16_t nNode[4] = {0, 0, 0, 0};
    float flSlack = 0;
    float vShape[4][4] = {};  // x, y, z, weight
};
static_assert(sizeof(FeQuad) == 76);
static_assert(offsetof(FeQuad, vShape) == 12);

struct alignas(16) FeSimdQuad {
    uint16_t nNode[4][4] = {};  // [corner][lane]
    float f4Slack[4] = {};
    float vShape[4][3][4] = {};  // [corner][x, y, z][lane]
    float f4Weights[4][4] = {};  // [corner][lane]
};
static_assert(sizeof(FeSimdQuad) == 304);
static_assert(offsetof(FeSimdQuad, vShape) == 48);
static_assert(offsetof(FeSimdQuad, f4Weights) == 240);

// Triangle in its own plane: node 0 at the origin, node 1 at (v1x, 0),
// node 2 at (v2[0], v2[1]); w1, w2 are the shares of nodes 1 and 2.
struct alignas(16) FeSimdTri {
    uint32_t nNode[3][4] = {};  // [corner][lane]
    float w1[4] = {};
    float w2[4] = {};
    float v1x[4] = {};
    float v2[2][4] = {};
};
static_assert(sizeof(FeSimdTri) == 128);

// Initial transform of a control: position (w unused), then a quaternion.
struct alignas(16) FeCtrlTransform {
    float vPosition[4] = {0, 0, 0, 0};
    float qOrientation[4] = {0, 0, 0, 1};
};
static_assert(sizeof(FeCtrlTransform) == 32);

// A follower node dragged towards its parent by flWeight.
struct FeFollowNode {
    uint16_t nParentNode = 0;
    uint16_t nChildNode = 0;
    float flWeight = 0;
};
static_assert(sizeof(FeFollowNode) == 8);

// A virtual node bound to the real node it moves with.
struct FeNodeVirtualParent {
    uint16_t nNode = 0;
    uint16_t nParent = 0;
    float flWeight = 1.0f;
    uint32_t nReserved[2] = {0, 0};
};
static_assert(sizeof(FeNodeVirtualParent) == 16);

// Per virtual node: where its binding starts in the parent list, and how many.
struct FeNodeVirtualRange {
    uint16_t nFirst = 0;
    uint16_t nCount = 0;
};
static_assert(sizeof(FeNodeVirtualRange) == 4);

struct FeNodeVector4 {
    float v[4] = {0, 0, 0, 0};
};
static_assert(sizeof(FeNodeVector4) == 16);

// Builder records that pass through unchanged: two 16-bit values, then words.
struct FeRecord16 {
    uint16_t nNode[2] = {0, 0};
    uint32_t nWord[3] = {0, 0, 0};
};
static_assert(sizeof(FeRecord16) == 16);

struct FeRecord20 {
    uint32_t nWord[5] = {0, 0, 0, 0, 0};
};
static_assert(sizeof(FeRecord20) == 20);

struct FeRecord40 {
    uint16_t nNode[2] = {0, 0};
    uint32_t nWord[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(FeRecord40) == 40);

// Constructed as {0, zero vector, 1.0, 0}.
struct FeRecord24 {
    uint16_t nNode[2] = {0, 0};
    float vVector[3] = {0, 0, 0};
    float flWeight = 1.0f;
    uint32_t nWord = 0;
};
static_assert(sizeof(FeRecord24) == 24);
static_assert(offsetof(FeRecord24, flWeight) == 16);

struct FeRecord12 {
    uint32_t nWord[3] = {0, 0, 0};
};
static_assert(sizeof(FeRecord12) == 12);

// Working-set records with no producer yet; sized so the arrays stay typed.
struct FeRecord8 {
    uint32_t nWord[2] = {0, 0};
};
struct alignas(16) FeSimdRecord64 {
    float f4Word[4][4] = {};
};
struct alignas(16) FeSimdRecord192 {
    float f4Word[12][4] = {};
};
static_assert(sizeof(FeRecord8) == 8 && sizeof(FeSimdRecord64) == 64 && sizeof(FeSimdRecord192) == 192);

// The root of a compiled cloth. Counts are 16-bit: a cloth has at most
// 32767 nodes, so the 2n - 1 nodes of the cluster tree fit too.
struct FeModelRoot {
    FeArrayHeader ctrlHash;        // uint32 per control
    FeArrayHeader ctrlName;        // int32 per control: offset from the element to its name
    uint32_t nStaticNodeFlags = 0;
    uint32_t nDynamicNodeFlags = 0;
    float flLocalForce = 0;        // largest first per-node scalar
    float flLocalRotation = 0;     // largest second per-node scalar
    uint16_t nNodeCount = 0;
    uint16_t nStaticNodes = 0;
    uint16_t nControlNodes = 0;    // nodes that carry a control
    uint16_t nTriGroups2 = 0;
    uint16_t nTriGroups1 = 0;
    uint16_t nQuadGroups2 = 0;
    uint16_t nQuadGroups1 = 0;
    uint16_t nQuads2 = 0;
    uint16_t nQuads1 = 0;
    uint16_t nReservedCount50 = 0;
    uint16_t nTreeDepth = 0;
    uint16_t nWorkCount[2] = {0, 0};
    uint16_t nBuilderCount[2] = {0, 0};
    uint16_t nNodeGroupCount = 0;
    FeArrayHeader nodeGroups;       // uint16: group ends, then members
    FeArrayHeader rods;             // FeRod
    FeArrayHeader simdRods;         // FeSimdRod
    FeArrayHeader quads;            // FeQuad
    FeArrayHeader simdQuads;        // FeSimdQuad
    FeArrayHeader simdTris;         // FeSimdTri
    FeArrayHeader simdSprings;      // FeSimdSpring
    FeArrayHeader ctrlTransforms;   // FeCtrlTransform
    FeArrayHeader springs;          // FeSpring
    FeArrayHeader builderRecords40; // FeRecord40
    FeArrayHeader nodeInvMasses;    // float
    FeArrayHeader virtualParents;   // FeNodeVirtualParent
    FeArrayHeader virtualRanges;    // FeNodeVirtualRange
    FeArrayHeader followNodes;      // FeFollowNode
    FeArrayHeader workRecords24A;   // FeRecord24
    FeArrayHeader workRecords24B;   // FeRecord24
    FeArrayHeader nodeVectors;      // FeNodeVector4
    FeArrayHeader springs2;         // FeSpring
    FeArrayHeader simdSprings2;     // FeSimdSpring
    FeArrayHeader workRecords12;    // FeRecord12
    FeArrayHeader nodeWords;        // uint32
    FeArrayHeader dynNodeScalars;   // float
    FeArrayHeader dynNodeScalarsB;  // float, second per-node scalar
    FeArrayHeader dynNodeScalarsA;  // float, first per-node scalar
    FeArrayHeader inputRecords20;   // FeRecord20
    FeArrayHeader inputRecords40;   // FeRecord40
    FeArrayHeader inputRecords24;   // FeRecord24
    FeArrayHeader workList16;       // uint16
    FeArrayHeader treeParents;      // uint16, 2n - 1
    FeArrayHeader treeFlags;        // uint16, 2n - 1
    FeArrayHeader treeChildren;     // 2 x uint16, n - 1
    FeArrayHeader builderList16;    // uint16
    FeArrayHeader workRecords64;    // FeSimdRecord64
    FeArrayHeader builderRecords192;// FeSimdRecord192
    FeArrayHeader workRecords8;     // FeRecord8
    FeArrayHeader builderRecords16; // FeRecord16
    uint8_t reserved352[120] = {};
    uint32_t solverSettings[14] = {};
    uint16_t nSetting528 = 0;
    uint16_t nSetting530 = 0;
    uint32_t nReserved532 = 0;
};
static_assert(sizeof(FeModelRoot) == 536);
static_assert(offsetof(FeModelRoot, nStaticNodeFlags) == 16);
static_assert(offsetof(FeModelRoot, nNodeCount) == 32);
static_assert(offsetof(FeModelRoot, nReservedCount50) == 50);
static_assert(offsetof(FeModelRoot, nNodeGroupCount) == 62);
static_assert(offsetof(FeModelRoot, nodeGroups) == 64);
static_assert(offsetof(FeModelRoot, ctrlTransforms) == 120);
static_assert(offsetof(FeModelRoot, nodeInvMasses) == 144);
static_assert(offsetof(FeModelRoot, nodeVectors) == 192);
static_assert(offsetof(FeModelRoot, nodeWords) == 224);
static_assert(offsetof(FeModelRoot, treeParents) == 288);
static_assert(offsetof(FeModelRoot, builderRecords16) == 344);
static_assert(offsetof(FeModelRoot, reserved352) == 352);
static_assert(offsetof(FeModelRoot, solverSettings) == 472);
static_assert(offsetof(FeModelRoot, nSetting528) == 528);

// Byte-swap descriptions, for the big-endian copies of the model file.
#include "foundation/byteswap.h"

TQ_DATADESC_BEGIN(FeArrayHeader)
    TQ_OFFSET_FIELD(FIELD_INTEGER, offset, 1)
    TQ_FIELD(FIELD_INTEGER, count, 1)
TQ_DATADESC_END(FeArrayHeader)

TQ_DATADESC_BEGIN(FeSpring)
    TQ_FIELD(FIELD_SHORT, nNode, 2)
    TQ_FIELD(FIELD_FLOAT, flRestLength, 1)
    TQ_FIELD(FIELD_FLOAT, flScaledRestLength, 1)
    TQ_FIELD(FIELD_FLOAT, flWeight0, 1)
    TQ_FIELD(FIELD_FLOAT, flStiffness, 1)
TQ_DATADESC_END(FeSpring)

TQ_DATADESC_BEGIN(FeSimdSpring)
    TQ_FIELD(FIELD_SHORT, nNode, 8)
    TQ_FIELD(FIELD_FLOAT, f4RestLength, 4)
    TQ_FIELD(FIELD_FLOAT, f4ScaledRestLength, 4)
    TQ_FIELD(FIELD_FLOAT, f4Weight0, 4)
    TQ_FIELD(FIELD_FLOAT, f4Stiffness, 4)
TQ_DATADESC_END(FeSimdSpring)

TQ_DATADESC_BEGIN(FeRod)
    TQ_FIELD(FIELD_SHORT, nNode, 2)
    TQ_FIELD(FIELD_FLOAT, flMaxDist, 1)
    TQ_FIELD(FIELD_FLOAT, flMinDist, 1)
    TQ_FIELD(FIELD_FLOAT, flWeight0, 1)
    TQ_FIELD(FIELD_FLOAT, flRelaxationFactor, 1)
    TQ_FIELD(FIELD_FLOAT, flRestLength, 1)
    TQ_FIELD(FIELD_INTEGER, nReserved, 2)
TQ_DATADESC_END(FeRod)

TQ_DATADESC_BEGIN(FeSimdRod)
    TQ_FIELD(FIELD_SHORT, nNode, 8)
    TQ_FIELD(FIELD_FLOAT, f4MaxDist, 4)
    TQ_FIELD(FIELD_FLOAT, f4MinDist, 4)
    TQ_FIELD(FIELD_FLOAT, f4Weight0, 4)
    TQ_FIELD(FIELD_FLOAT, f4RelaxationFactor, 4)
    TQ_FIELD(FIELD_FLOAT, f4RestLength, 4)
    TQ_FIELD(FIELD_FLOAT, f4Reserved, 4)
TQ_DATADESC_END(FeSimdRod)

TQ_DATADESC_BEGIN(FeQuad)
    TQ_FIELD(FIELD_SHORT, nNode, 4)
    TQ_FIELD(FIELD_FLOAT, flSlack, 1)
    TQ_FIELD(FIELD_FLOAT, vShape, 16)
TQ_DATADESC_END(FeQuad)

TQ_DATADESC_BEGIN(FeSimdQuad)
    TQ_FIELD(FIELD_SHORT, nNode, 16)
    TQ_FIELD(FIELD_FLOAT, f4Slack, 4)
    TQ_FIELD(FIELD_FLOAT, vShape, 48)
    TQ_FIELD(FIELD_FLOAT, f4Weights, 16)
TQ_DATADESC_END(FeSimdQuad)

TQ_DATADESC_BEGIN(FeSimdTri)
    TQ_FIELD(FIELD_INTEGER, nNode, 12)
    TQ_FIELD(FIELD_FLOAT, w1, 4)
    TQ_FIELD(FIELD_FLOAT, w2, 4)
    TQ_FIELD(FIELD_FLOAT, v1x, 4)
    TQ_FIELD(FIELD_FLOAT, v2, 8)
TQ_DATADESC_END(FeSimdTri)

TQ_DATADESC_BEGIN(FeCtrlTransform)
    TQ_FIELD(FIELD_FLOAT, vPosition, 4)
    TQ_FIELD(FIELD_QUATERNION, qOrientation, 1)
TQ_DATADESC_END(FeCtrlTransform)

TQ_DATADESC_BEGIN(FeFollowNode)
    TQ_FIELD(FIELD_SHORT, nParentNode, 1)
    TQ_FIELD(FIELD_SHORT, nChildNode, 1)
    TQ_FIELD(FIELD_FLOAT, flWeight, 1)
TQ_DATADESC_END(FeFollowNode)

TQ_DATADESC_BEGIN(FeNodeVirtualParent)
    TQ_FIELD(FIELD_SHORT, nNode, 1)
    TQ_FIELD(FIELD_SHORT, nParent, 1)
    TQ_FIELD(FIELD_FLOAT, flWeight, 1)
    TQ_FIELD(FIELD_INTEGER, nReserved, 2)
TQ_DATADESC_END(FeNodeVirtualParent)

TQ_DATADESC_BEGIN(FeNodeVirtualRange)
    TQ_FIELD(FIELD_SHORT, nFirst, 1)
    TQ_FIELD(FIELD_SHORT, nCount, 1)
TQ_DATADESC_END(FeNodeVirtualRange)

TQ_DATADESC_BEGIN(FeNodeVector4)
    TQ_FIELD(FIELD_FLOAT, v, 4)
TQ_DATADESC_END(FeNodeVector4)

TQ_DATADESC_BEGIN(FeRecord16)
    TQ_FIELD(FIELD_SHORT, nNode, 2)
    TQ_FIELD(FIELD_INTEGER, nWord, 3)
TQ_DATADESC_END(FeRecord16)

TQ_DATADESC_BEGIN(FeRecord20)
    TQ_FIELD(FIELD_INTEGER, nWord, 5)
TQ_DATADESC_END(FeRecord20)

TQ_DATADESC_BEGIN(FeRecord40)
    TQ_FIELD(FIELD_SHORT, nNode, 2)
    TQ_FIELD(FIELD_INTEGER, nWord, 9)
TQ_DATADESC_END(FeRecord40)

TQ_DATADESC_BEGIN(FeRecord24)
    TQ_FIELD(FIELD_SHORT, nNode, 2)
    TQ_FIELD(FIELD_VECTOR, vVector, 1)
    TQ_FIELD(FIELD_FLOAT, flWeight, 1)
    TQ_FIELD(FIELD_INTEGER, nWord, 1)
TQ_DATADESC_END(FeRecord24)

TQ_DATADESC_BEGIN(FeRecord12)
    TQ_FIELD(FIELD_INTEGER, nWord, 3)
TQ_DATADESC_END(FeRecord12)

TQ_DATADESC_BEGIN(FeRecord8)
    TQ_FIELD(FIELD_INTEGER, nWord, 2)
TQ_DATADESC_END(FeRecord8)

TQ_DATADESC_BEGIN(FeSimdRecord64)
    TQ_FIELD(FIELD_FLOAT, f4Word, 16)
TQ_DATADESC_END(FeSimdRecord64)

TQ_DATADESC_BEGIN(FeSimdRecord192)
    TQ_FIELD(FIELD_FLOAT, f4Word, 48)
TQ_DATADESC_END(FeSimdRecord192)

// The root; the elements its arrays refer to are swapped by their own
// descriptions (the control hashes and name offsets as 4-byte integers).
TQ_DATADESC_BEGIN(FeModelRoot)
    TQ_EMBEDDED_FIELD(ctrlHash, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(ctrlName, 1, FeArrayHeader)
    TQ_FIELD(FIELD_INTEGER, nStaticNodeFlags, 1)
    TQ_FIELD(FIELD_INTEGER, nDynamicNodeFlags, 1)
    TQ_FIELD(FIELD_FLOAT, flLocalForce, 1)
    TQ_FIELD(FIELD_FLOAT, flLocalRotation, 1)
    TQ_FIELD(FIELD_SHORT, nNodeCount, 1)
    TQ_FIELD(FIELD_SHORT, nStaticNodes, 1)
    TQ_FIELD(FIELD_SHORT, nControlNodes, 1)
    TQ_FIELD(FIELD_SHORT, nTriGroups2, 1)
    TQ_FIELD(FIELD_SHORT, nTriGroups1, 1)
    TQ_FIELD(FIELD_SHORT, nQuadGroups2, 1)
    TQ_FIELD(FIELD_SHORT, nQuadGroups1, 1)
    TQ_FIELD(FIELD_SHORT, nQuads2, 1)
    TQ_FIELD(FIELD_SHORT, nQuads1, 1)
    TQ_FIELD(FIELD_SHORT, nReservedCount50, 1)
    TQ_FIELD(FIELD_SHORT, nTreeDepth, 1)
    TQ_FIELD(FIELD_SHORT, nWorkCount, 2)
    TQ_FIELD(FIELD_SHORT, nBuilderCount, 2)
    TQ_FIELD(FIELD_SHORT, nNodeGroupCount, 1)
    TQ_EMBEDDED_FIELD(nodeGroups, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(rods, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(simdRods, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(quads, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(simdQuads, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(simdTris, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(simdSprings, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(ctrlTransforms, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(springs, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(builderRecords40, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(nodeInvMasses, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(virtualParents, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(virtualRanges, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(followNodes, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(workRecords24A, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(workRecords24B, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(nodeVectors, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(springs2, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(simdSprings2, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(workRecords12, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(nodeWords, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(dynNodeScalars, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(dynNodeScalarsB, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(dynNodeScalarsA, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(inputRecords20, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(inputRecords40, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(inputRecords24, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(workList16, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(treeParents, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(treeFlags, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(treeChildren, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(builderList16, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(workRecords64, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(builderRecords192, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(workRecords8, 1, FeArrayHeader)
    TQ_EMBEDDED_FIELD(builderRecords16, 1, FeArrayHeader)
    TQ_FIELD(FIELD_CHARACTER, reserved352, 120)
    TQ_FIELD(FIELD_INTEGER, solverSettings, 14)
    TQ_FIELD(FIELD_SHORT, nSetting528, 1)
    TQ_FIELD(FIELD_SHORT, nSetting530, 1)
    TQ_FIELD(FIELD_INTEGER, nReserved532, 1)
TQ_DATADESC_END(FeModelRoot)
