// FeModelBuilder turns the nodes, elements, springs and rods that the cloth
// compiler hands it into the run-time soft-body model: nodes reordered static
// first, elements split by how many static corners they have and given their
// rest shapes, 4-wide packed constraint groups, a binary cluster tree over
// the dynamic nodes and per-node tables. After Finish the root writer copies
// the `model` scalars and the output lists straight into the compiled record.
#pragma once

#include "physics/cloth/fecompiledcloth.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A node of the builder (128 bytes, in memory only). The name points at text
// owned by whoever filled the builder and must outlive Finish.
struct FeBuilderNode {
    float position[4] = {0, 0, 0, 0};      // x, y, z, unused
    float orientation[4] = {0, 0, 0, 1};   // quaternion x, y, z, w
    float mass = 0;
    float afterMass = 0;                   // authored word carried with the mass
    float invMass = 0;                     // 0: static node
    uint32_t zero44 = 0;
    int32_t follow = -1;                   // index word, -1 for none
    float nodeScalar = 0;
    float nodeVector[4] = {0, 0, 0, 360.0f};
    const char* name = nullptr;            // may be null
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint32_t namePad = 0;                  // keeps the layout on 32-bit hosts
#endif
    uint32_t order = 0;                    // index in the final node order
    uint16_t flagMask = 0xFFFF;
    uint16_t pad86 = 0;
    int32_t parent = -1;                   // node a follower follows
    float followWeight = 0;
    uint32_t word96 = 0;
    uint32_t word100 = 0;
    uint32_t word104 = 0;                  // applies to dynamic nodes only
    float scalarA = 1.0f;
    float scalarB = 0;
    uint8_t flags = 0;                     // FE_NODE_* bits
    uint8_t flags2 = 0;
    uint8_t pad118[10] = {};

    bool IsStatic() const { return invMass == 0.0f; }
    uint32_t FlagWord() const { return flags | (static_cast<uint32_t>(flags2) << 8); }
};
static_assert(sizeof(FeBuilderNode) == 128);
static_assert(offsetof(FeBuilderNode, invMass) == 40);
static_assert(offsetof(FeBuilderNode, nodeScalar) == 52);
static_assert(offsetof(FeBuilderNode, nodeVector) == 56);
static_assert(offsetof(FeBuilderNode, name) == 72);
static_assert(offsetof(FeBuilderNode, order) == 80);
static_assert(offsetof(FeBuilderNode, flagMask) == 84);
static_assert(offsetof(FeBuilderNode, parent) == 88);
static_assert(offsetof(FeBuilderNode, followWeight) == 92);
static_assert(offsetof(FeBuilderNode, word104) == 104);
static_assert(offsetof(FeBuilderNode, scalarA) == 108);
static_assert(offsetof(FeBuilderNode, flags) == 116);

enum FeNodeFlags : uint8_t {
    FE_NODE_DYNAMIC = 0x01,
    FE_NODE_FLAG1 = 0x02,
    FE_NODE_FLAG2 = 0x04,
    FE_NODE_FLAG3 = 0x08,
    FE_NODE_FLAG8 = 0x10,
    FE_NODE_VIRTUAL = 0x20,
    FE_NODE_SIMULATE = 0x40,
    FE_NODE_OVERRIDE = 0x80,
};

// Element: node indices sorted static first; a triangle repeats node 2.
struct FeBuilderElement {
    uint32_t nNode[4] = {0, 0, 0, 0};
    uint32_t nStaticNodes = 0;
    uint32_t nWord[2] = {0, 0};
    bool IsTriangle() const { return nNode[3] == nNode[2]; }
};
static_assert(sizeof(FeBuilderElement) == 28);

// Authoring records that the builder carries but no step reads yet.
struct FeBuilderRecord32 {
    uint32_t nWord[8] = {};
};
struct FeBuilderRecord28 {
    int32_t nIndex[2] = {0, 0};
    float flValue[3] = {0, 0, 0};
    uint32_t nWord[2] = {0, 0};
};
static_assert(sizeof(FeBuilderRecord32) == 32 && sizeof(FeBuilderRecord28) == 28);

// The scalar part of the run-time model, filled by Finish.
struct FeModelScalars {
    uint32_t staticNodeFlags = 0;
    uint32_t dynamicNodeFlags = 0;  // compile flags OR the dynamic nodes' flags
    float localForce = 0;
    float localRotation = 0;
    uint16_t nodeCount = 0;
    uint16_t ctrlCount = 0;
    uint16_t staticNodes = 0;
    uint16_t controlNodes = 0;
    uint16_t quadCount = 0, quads1 = 0, quads2 = 0;  // quads2: first two ranges
    uint16_t triCount = 0, tris1 = 0, tris2 = 0;
    uint16_t quadGroups = 0, quadGroups2 = 0, quadGroups1 = 0;
    uint16_t triGroups = 0, triGroups2 = 0, triGroups1 = 0;
    uint16_t treeDepth = 0;
};

// Solver settings: the words at 120 .. 183 of the run-time model.
struct FeSolverSettings {
    float settingA0 = 0;          // 120
    float settingA1 = 0;          // 124
    float block[8] = {};          // 128 .. 156
    float settingAfterBlock = 0;  // 160
    float followWeight = 0;       // 164
    float settingB0 = 0;          // 168
    float settingB1 = 0;          // 172
    float edgeLengthSqr = 0;      // 176: (characteristic edge length x scale)^2
    int32_t followNode = 0;       // 180
    // Settings kept beside the model words.
    uint16_t half90 = 0;
    uint16_t half92 = 0;
    uint32_t extraWords[4] = {};
    uint32_t extraWord = 0;
    uint16_t extraHalf = 0;
};

class FeModelBuilder {
public:
    FeModelBuilder() = default;

    // Builds the model from the inputs below; value is clamped to [0, 1].
    void Finish(float value);

    // Inputs.
    std::vector<FeBuilderNode> nodes;
    std::vector<FeBuilderElement> elements;
    std::vector<FeSpring> springs;
    std::vector<FeRecord16> rodInputs;        // nodes, min dist, max dist, relaxation
    std::vector<int32_t> controls;            // low half: node index, negative for none
    std::vector<std::vector<uint16_t>> nodeGroups;
    std::vector<FeBuilderRecord32> flaggedRecords;
    std::vector<FeBuilderRecord28> indexedRecords;
    std::vector<FeBuilderRecord32> pairRecords;
    std::vector<FeRecord20> inputRecords20;
    std::vector<FeRecord40> inputRecords40;
    std::vector<FeRecord24> inputRecords24;
    std::vector<FeRecord16> rodFilterRecords;  // first value names a node that keeps its rods
    std::vector<FeRecord12> records12;

    FeSolverSettings settings;
    uint32_t compileFlags = 0;

    // Build flags.
    bool leaveOutControlLists = false;
    bool authoringFlag[3] = {false, false, false};  // [2] keeps the vector table unscaled
    bool defaultOnFlag = true;
    bool perNodeScalars = false;
    bool conditionalStep7 = false;
    float tolerance = 0.05f;
    int32_t iterations = 8;
    bool rodFilter = false;

    // Outputs of Finish.
    FeModelScalars model;
    float angleLimit = 0;                     // clamped value x pi
    std::vector<FeRod> rods;
    std::vector<FeSimdRod> simdRods;
    std::vector<FeQuad> quads;                // quads and triangles by range
    std::vector<FeSimdQuad> simdQuads;
    std::vector<FeSimdTri> simdTris;
    std::vector<FeSimdSpring> simdSprings;
    std::vector<FeCtrlTransform> ctrlTransforms;
    std::vector<uint32_t> ctrlHashes;
    std::vector<const char*> ctrlNames;       // null for a control without a name
    std::vector<float> nodeInvMasses;
    std::vector<FeNodeVirtualParent> virtualParents;
    std::vector<FeNodeVirtualRange> virtualRanges;
    std::vector<FeFollowNode> followers;
    std::vector<FeNodeVector4> nodeVectors;   // empty unless per-node scalars are on
    std::vector<uint32_t> nodeWords;          // empty unless some dynamic node has a word
    std::vector<float> dynNodeScalars;
    std::vector<float> dynNodeScalarsA;
    std::vector<float> dynNodeScalarsB;
    std::vector<uint16_t> nodeGroupList;
    std::vector<uint16_t> treeParents;
    std::vector<uint16_t> treeFlags;
    std::vector<uint16_t> treeChildren;       // pairs
    std::vector<uint32_t> nodeRemap;          // input index -> final index

private:
    struct TriShape {
        uint32_t nNode[3] = {0, 0, 0};
        float w1 = 0, w2 = 0, v1x = 0;
        float v2[2] = {0, 0};
    };
    std::vector<TriShape> triShapes;

    bool IsFollower(const FeBuilderNode& node) const;
    void PackRods();
    void DropInvalidReferences();
    void RemoveDegenerateElements();
    void OrderNodes();
    void OrderElements();
    void BuildFiniteElements();
    void BuildRods();
    void OrientAndSortSprings();
    void PackConstraints();
    void BindVirtualNodes();
    void BuildFollowers();
    void FilterRods();
    void BuildControls();
    void BuildNodeTables();
    void BuildNodeGroups();
    void BuildClusterTree();
};
