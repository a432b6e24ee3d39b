/*
 * Compiles small hand-built cloths into a memory stream and inspects the binary record that comes
 * out. A CAuthPhysFx holds authored nodes, quads, springs and rods; Compile or WriteClothToStream
 * turns it into a FeModelRoot followed by its arrays, which are reached through offsets relative
 * to their own headers. Compiling reorders the nodes so that static ones come first, so authored
 * and compiled indices differ in several tests. Other tests cover the build context, the writer
 * fed directly from a FeModelBuilder, and the descriptions used for byte swapping.
 */
#include "physics/cloth/authphysfx.h"

#include "foundation/murmurhash.h"

#include "clothtest_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using clothtest::CaptureLog;

namespace {

// The model writer's situation: a 32-aligned, zero-filled range.
struct StreamRange {
    std::vector<uint8_t> storage;
    // Points into storage, so a copy of this struct would still refer to the original's bytes.
    uint8_t* start;
    explicit StreamRange(size_t size) : storage(size + 64, 0) {
        // An address with remainder 8 moves up by 24 bytes. The outer modulo turns the 32 of an
        // already aligned address into 0. The shift is at most 31, which the 64 spare bytes cover.
        start = storage.data() + ((32 - reinterpret_cast<uintptr_t>(storage.data()) % 32) % 32);
    }
};

// 4x4 grid of nodes one unit apart, row y = 0 pinned, one quad per cell and
// a spring along every grid edge.
CAuthPhysFx MakeGrid() {
    CAuthPhysFx cloth;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            CAuthPhysFx::CNode node;
            node.position[0] = float(x);
            node.position[1] = float(y);
            // Nodes 0 to 3 form the pinned row, which leaves 12 that can move.
            node.hasMass = y != 0;
            cloth.nodes.push_back(node);
        }
    // Only these two nodes get a name, and they become the two controls of the compiled record.
    // The capital in "Pin3" shows that the hash ignores case while the stored name keeps it.
    cloth.nodes[0].name = "pin0";
    cloth.nodes[3].name = "Pin3";
    auto index = [](int x, int y) { return y * 4 + x; };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            CAuthPhysFx::CQuad quad;
            quad.nNodes[0] = index(x, y);
            quad.nNodes[1] = index(x + 1, y);
            quad.nNodes[2] = index(x + 1, y + 1);
            quad.nNodes[3] = index(x, y + 1);
            cloth.quads.push_back(quad);
        }
    // Each node links only to its right and upper neighbours, so no edge is listed twice: 12
    // horizontal and 12 vertical springs, 24 in all.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            CAuthPhysFx::CSpring spring;
            spring.flStiffness = 1.0f;
            spring.nNode[0] = uint32_t(index(x, y));
            if (x < 3) {
                spring.nNode[1] = uint32_t(index(x + 1, y));
                cloth.springs.push_back(spring);
            }
            if (y < 3) {
                spring.nNode[1] = uint32_t(index(x, y + 1));
                cloth.springs.push_back(spring);
            }
        }
    return cloth;
}

// The pointer to member lets one table walk the headers of any root. Element sizes are written as
// numbers rather than sizeof, so a record that changes size fails the layout check.
struct ArraySpec {
    const FeArrayHeader FeModelRoot::*header;
    uint32_t elementSize;
    uint32_t alignment;
};

// The allocation order of the writer, with each array's element size and alignment.
const ArraySpec kAllocationOrder[] = {
    {&FeModelRoot::simdQuads, 304, 16},       {&FeModelRoot::simdTris, 128, 16},
    {&FeModelRoot::simdSprings, 80, 16},      {&FeModelRoot::simdRods, 112, 16},
    {&FeModelRoot::builderRecords192, 192, 16}, {&FeModelRoot::workRecords64, 64, 16},
    {&FeModelRoot::quads, 76, 4},             {&FeModelRoot::virtualParents, 16, 4},
    {&FeModelRoot::virtualRanges, 4, 4},      {&FeModelRoot::springs, 20, 4},
    {&FeModelRoot::builderRecords40, 40, 4},  {&FeModelRoot::nodeGroups, 2, 2},
    {&FeModelRoot::rods, 32, 4},              {&FeModelRoot::springs2, 20, 4},
    {&FeModelRoot::simdSprings2, 80, 16},     {&FeModelRoot::ctrlTransforms, 32, 16},
    {&FeModelRoot::followNodes, 8, 4},        {&FeModelRoot::workRecords24A, 24, 4},
    {&FeModelRoot::workRecords24B, 24, 4},    {&FeModelRoot::dynNodeScalars, 4, 4},
    {&FeModelRoot::dynNodeScalarsB, 4, 4},    {&FeModelRoot::dynNodeScalarsA, 4, 4},
    {&FeModelRoot::workRecords8, 8, 4},       {&FeModelRoot::workRecords12, 12, 4},
    {&FeModelRoot::inputRecords20, 20, 4},    {&FeModelRoot::inputRecords40, 40, 4},
    {&FeModelRoot::inputRecords24, 24, 4},    {&FeModelRoot::treeChildren, 4, 2},
    {&FeModelRoot::treeParents, 2, 2},        {&FeModelRoot::treeFlags, 2, 2},
    {&FeModelRoot::workList16, 2, 2},         {&FeModelRoot::builderList16, 2, 2},
    {&FeModelRoot::builderRecords16, 16, 4},  {&FeModelRoot::nodeWords, 4, 4},
    {&FeModelRoot::nodeVectors, 16, 4},       {&FeModelRoot::nodeInvMasses, 4, 4},
    {&FeModelRoot::ctrlHash, 4, 4},           {&FeModelRoot::ctrlName, 4, 4},
};

// Offsets count from the header's own address, not from the root. Pass the header inside the
// stream by reference; a copied header or root would lead to unrelated memory.
const uint8_t* Target(const FeArrayHeader& header) {
    return reinterpret_cast<const uint8_t*>(&header) + header.offset;
}

TEST(ClothCompile, GridWithOnePinnedRowLaysOutTheRecord) {
    CAuthPhysFx cloth = MakeGrid();
    StreamRange range(1 << 16);
    CResourceStreamFixed stream(range.start, 1 << 16);
    const ClothWriteResult result = WriteClothToStream(stream, &cloth, nullptr);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.rootOffset, 0u);
    const FeModelRoot& root = *reinterpret_cast<const FeModelRoot*>(range.start);

    EXPECT_EQ(root.nNodeCount, 16u);
    EXPECT_EQ(root.nStaticNodes, 4u);
    EXPECT_EQ(root.nControlNodes, 2u);
    // The two counts are ends of consecutive ranges: quads with two static corners come first,
    // then those with one, then the rest. With none in the middle range both ends are 3, and 6
    // quads follow.
    EXPECT_EQ(root.nQuads1, 3u);  // the pinned row: two static corners each
    EXPECT_EQ(root.nQuads2, 3u);  // no quad has exactly one
    EXPECT_EQ(root.nQuadGroups1, 1u);
    EXPECT_EQ(root.nQuadGroups2, 1u);
    EXPECT_EQ(root.nTriGroups1, 0u);
    EXPECT_EQ(root.nTriGroups2, 0u);
    EXPECT_EQ(root.nStaticNodeFlags, 0x04u);          // flag2 defaults on
    EXPECT_EQ(root.nDynamicNodeFlags, 0x01u | 0x04u);
    // 12 leaves need at least four levels; the closest-pair merge need not balance.
    EXPECT_GE(root.nTreeDepth, 4u);
    // Merging a single leaf at a time is the deepest possible shape, and 12 leaves then take 11
    // merges.
    EXPECT_LE(root.nTreeDepth, 11u);

    EXPECT_EQ(root.quads.count, 9u);
    EXPECT_EQ(root.simdQuads.count, 3u);  // 3 + 6 quads in groups of four, per range
    EXPECT_EQ(root.springs.count, 21u);   // the three springs between pinned nodes are dropped
    // 21 springs in groups of four need six groups, the last one partly filled.
    EXPECT_EQ(root.simdSprings.count, 6u);
    EXPECT_EQ(root.nodeInvMasses.count, 16u);
    // 12 leaves and 11 inner nodes make 23. Only inner nodes have a pair of children, hence 11
    // below.
    EXPECT_EQ(root.treeParents.count, 23u);
    EXPECT_EQ(root.treeFlags.count, 23u);
    EXPECT_EQ(root.treeChildren.count, 11u);
    EXPECT_EQ(root.ctrlTransforms.count, 2u);
    EXPECT_EQ(root.ctrlHash.count, 2u);
    EXPECT_EQ(root.ctrlName.count, 2u);
    EXPECT_EQ(root.simdTris.count, 0u);
    EXPECT_EQ(root.rods.count, 0u);
    EXPECT_EQ(root.nodeVectors.count, 0u);

    // Every block starts at the next multiple of its alignment after the
    // previous one; empty arrays are {0, 0} and take no room at all.
    uint32_t end = sizeof(FeModelRoot);
    for (const ArraySpec& spec : kAllocationOrder) {
        const FeArrayHeader& header = root.*spec.header;
        if (header.count == 0) {
            EXPECT_EQ(header.offset, 0);
            continue;
        }
        // The start of the range is 32-aligned, so a position that is a multiple of the alignment
        // is an aligned address too.
        const uint32_t position = uint32_t(Target(header) - range.start);
        // Rounds up to the alignment, which must be a power of two: an end of 1000 with alignment
        // 16 gives 1015 & ~15 = 1008.
        const uint32_t expected = (end + spec.alignment - 1) & ~(spec.alignment - 1);
        EXPECT_EQ(position, expected) << "array at root offset "
                                      << (reinterpret_cast<const uint8_t*>(&header) - range.start);
        EXPECT_EQ(position % spec.alignment, 0u);
        // end moves on only for arrays that hold something, so it is the end of the last stored
        // block once the loop is done.
        end = position + header.count * spec.elementSize;
    }
    ASSERT_LE(end, stream.used);

    // Names follow their offset array and resolve from each element.
    const int32_t* names = reinterpret_cast<const int32_t*>(Target(root.ctrlName));
    const uint32_t* hashes = reinterpret_cast<const uint32_t*>(Target(root.ctrlHash));
    const char* expectedNames[] = {"pin0", "Pin3"};
    for (int i = 0; i < 2; ++i) {
        // Each offset counts from its own element, so the address of names[i] has to be used and
        // not that of names[0].
        const char* name = reinterpret_cast<const char*>(&names[i]) + names[i];
        ASSERT_LT(uint32_t(reinterpret_cast<const uint8_t*>(name) - range.start), stream.used);
        EXPECT_STREQ(name, expectedNames[i]);
        EXPECT_EQ(hashes[i], MurmurHashNoCase(expectedNames[i], 4));
    }
    // "pin0" and "Pin3" take four characters and a terminator each, with no padding between or
    // after them.
    EXPECT_EQ(stream.used, end + 5 + 5);

    // Tree: every inner node is its children's parent, its mask their OR.
    const uint16_t* parents = reinterpret_cast<const uint16_t*>(Target(root.treeParents));
    const uint16_t* masks = reinterpret_cast<const uint16_t*>(Target(root.treeFlags));
    const uint16_t* children = reinterpret_cast<const uint16_t*>(Target(root.treeChildren));
    // Leaves are numbered 0 to 11 and inner nodes from 12 on, so the root of the tree is the last
    // one, 22, and 0xFFFF marks that it has no parent.
    EXPECT_EQ(parents[22], 0xFFFF);
    // Inner node 12 + k keeps its two children at 2 * k and 2 * k + 1.
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(parents[children[2 * k]], 12 + k);
        EXPECT_EQ(parents[children[2 * k + 1]], 12 + k);
        EXPECT_EQ(masks[12 + k], masks[children[2 * k]] | masks[children[2 * k + 1]]);
    }

    // The pinned nodes come first, static.
    const float* invMasses = reinterpret_cast<const float*>(Target(root.nodeInvMasses));
    // An inverse mass of 0 marks a node that cannot move; the others have the default mass 1 and
    // so an inverse of 1.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(invMasses[i], i < 4 ? 0.0f : 1.0f) << i;
    const FeCtrlTransform* transforms = reinterpret_cast<const FeCtrlTransform*>(Target(root.ctrlTransforms));
    // Control 1 is "Pin3", authored at x = 3, with the identity orientation.
    EXPECT_EQ(transforms[1].vPosition[0], 3.0f);
    EXPECT_EQ(transforms[1].qOrientation[3], 1.0f);

    // Same input, same bytes.
    CAuthPhysFx again = MakeGrid();
    StreamRange second(1 << 16);
    CResourceStreamFixed secondStream(second.start, 1 << 16);
    WriteClothToStream(secondStream, &again, nullptr);
    ASSERT_EQ(secondStream.used, stream.used);
    // Gaps left by alignment are compared as well, which works because both ranges start out
    // filled with zeros.
    EXPECT_EQ(std::memcmp(second.start, range.start, stream.used), 0);
}

TEST(ClothCompile, AllStaticClothWritesNothingAndSaysWhy) {
    // A node can be made static in two ways, by clearing hasMass or by a mass of 0, and both must
    // end in the same message.
    for (bool clearMass : {true, false}) {
        CAuthPhysFx cloth = MakeGrid();
        for (CAuthPhysFx::CNode& node : cloth.nodes) {
            if (clearMass)
                node.hasMass = false;
            else
                node.mass = 0;
        }
        StreamRange range(4096);
        CResourceStreamFixed stream(range.start, 4096);
        CaptureLog log;
        const FeCompileResult result = cloth.Compile(stream, nullptr);
        EXPECT_EQ(result.root, nullptr);
        EXPECT_EQ(result.word, 0u);
        EXPECT_EQ(stream.used, 0u);
        int authPhys = 0;
        for (const CaptureLog::Line& line : log.lines) {
            // Messages on other channels are passed over, so only the "AuthPhys" ones are counted.
            if (line.channel != "AuthPhys") continue;
            ++authPhys;
            EXPECT_EQ(line.severity, LS_WARNING);
            EXPECT_EQ(line.text,
                      "CAuthPhysFx::Compile(1627): Degenerate softbody with 16 static nodes - ignoring, because there "
                      "are no dynamic nodes to simulate\n");
        }
        EXPECT_EQ(authPhys, 1);
    }
    // No nodes at all: nothing written, nothing said.
    CAuthPhysFx empty;
    StreamRange range(4096);
    CResourceStreamFixed stream(range.start, 4096);
    CaptureLog log;
    EXPECT_FALSE(WriteClothToStream(stream, &empty, nullptr).written);
    EXPECT_TRUE(log.lines.empty());
    // No cloth in the model.
    EXPECT_FALSE(WriteClothToStream(stream, nullptr, nullptr).written);
    // The same stream served both calls, and neither moved it.
    EXPECT_EQ(stream.used, 0u);
}

const FeSpring* Springs(const FeModelRoot& root) {
    return reinterpret_cast<const FeSpring*>(Target(root.springs));
}

TEST(ClothCompile, WeakOrImmovableSpringsAreDropped) {
    // A spring is dropped if both ends are static or if it is too weak. The limit lies between
    // 0.003 and 0.0033, and one static end is acceptable.
    struct Case {
        bool firstStatic, secondStatic;
        float stiffness;
        bool kept;
    };
    const Case cases[] = {
        {true, true, 1.0f, false}, {false, false, 0.003f, false}, {false, false, 0.0033f, true},
        {true, false, 0.5f, true},
    };
    for (const Case& c : cases) {
        CAuthPhysFx cloth;
        // The third node stays dynamic. Without it the row with two static ends would be refused
        // as a whole cloth before its spring could be examined.
        for (int i = 0; i < 3; ++i) {
            cloth.nodes.emplace_back();
            cloth.nodes.back().position[0] = float(i);
        }
        cloth.nodes[0].hasMass = !c.firstStatic;
        cloth.nodes[1].hasMass = !c.secondStatic;
        CAuthPhysFx::CSpring spring;
        spring.nNode[0] = 0;
        spring.nNode[1] = 1;
        spring.flStiffness = c.stiffness;
        spring.flRestLengthFactor = 2.0f;
        cloth.springs.push_back(spring);
        StreamRange range(8192);
        CResourceStreamFixed stream(range.start, 8192);
        const FeCompileResult result = cloth.Compile(stream, nullptr);
        ASSERT_NE(result.root, nullptr);
        ASSERT_EQ(result.root->springs.count, c.kept ? 1u : 0u) << c.stiffness;
        if (!c.kept) continue;
        const FeSpring& out = Springs(*result.root)[0];
        EXPECT_FLOAT_EQ(out.flRestLength, 1.0f);
        // The nodes are one unit apart, so the factor 2 gives 1 * 2 = 2 while the plain rest
        // length stays 1.
        EXPECT_FLOAT_EQ(out.flScaledRestLength, 2.0f);
        // The weight is this end's share of the inverse masses: 0 / (0 + 1) for a static first
        // node and 1 / (1 + 1) for two equal ones.
        EXPECT_FLOAT_EQ(out.flWeight0, c.firstStatic ? 0.0f : 0.5f);
        EXPECT_FLOAT_EQ(out.flStiffness, c.stiffness);
    }
}

TEST(ClothCompile, TriangleCornersSortStaticFirst) {
    CAuthPhysFx cloth;
    const float positions[3][2] = {{0, 1}, {1, 1}, {0, 0}};
    for (const auto& p : positions) {
        cloth.nodes.emplace_back();
        cloth.nodes.back().position[0] = p[0];
        cloth.nodes.back().position[1] = p[1];
    }
    // The static corner is authored last, so it has to be moved to reach the first place.
    cloth.nodes[2].hasMass = false;
    // Repeating the last index turns a quad into a triangle, which is stored among simdTris.
    cloth.quads.push_back({{0, 1, 2, 2}, 0});
    StreamRange range(8192);
    CResourceStreamFixed stream(range.start, 8192);
    const FeCompileResult result = cloth.Compile(stream, nullptr);
    ASSERT_NE(result.root, nullptr);
    const FeModelRoot& root = *result.root;
    ASSERT_EQ(root.simdTris.count, 1u);
    // One static corner: the middle range.
    EXPECT_EQ(root.nTriGroups1, 0u);
    EXPECT_EQ(root.nTriGroups2, 1u);
    const FeSimdTri& tri = *reinterpret_cast<const FeSimdTri*>(Target(root.simdTris));
    // The static node is node 0 of the final order. The swapping sort moved
    // authored node 0 (now 1) behind node 1 (now 2): equal inverse masses
    // do not keep their order.
    EXPECT_EQ(tri.nNode[0][0], 0u);
    EXPECT_EQ(tri.nNode[1][0], 2u);
    EXPECT_EQ(tri.nNode[2][0], 1u);
    EXPECT_FLOAT_EQ(tri.w1[0], 0.5f);
}

TEST(ClothCompile, FollowControlAndSettings) {
    struct Case {
        const char* bone;
        float weight;
        float expectedWeight;
        int32_t expectedNode;
        int warnings;
    };
    const Case cases[] = {
        {"tip", 2.5f, 1.0f, 3, 0},  // clamped; authored index 2, compiled index 3
        {"tip", 0.25f, 0.25f, 3, 0},
        {"tip", 0.0f, 0.0f, 0, 0},
        {"nothere", 0.5f, 0.0f, 0, 1},
        {"", 0.5f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        CAuthPhysFx cloth;
        // Gives "a", "b" and "tip" the authored indices 0, 1 and 2 and the x positions 0, 1 and 2.
        for (int i = 0; i < 3; ++i) cloth.GetOrAddNode(i == 2 ? "tip" : (i == 0 ? "a" : "b")).position[0] = float(i);
        cloth.GetOrAddNode("root").hasMass = false;  // moves to the front of the compiled order
        // Raises "a" to (0, 1). With "tip" at (2, 0) the spring between them has length sqrt(4 +
        // 1).
        cloth.nodes[0].position[1] = 1;
        cloth.followBone = c.bone;
        cloth.settings.followWeight = c.weight;
        cloth.settings.settingA[0] = 7.0f;
        cloth.settings.edgeLengthScale = 2.0f;
        cloth.settings.halfSettings[0] = -5;
        cloth.settings.halfSettings[1] = 0x12345;
        CAuthPhysFx::CSpring spring;
        spring.nNode[0] = 0;
        spring.nNode[1] = 2;
        spring.flStiffness = 1.0f;
        cloth.springs.push_back(spring);  // length sqrt(5): edge setting (2 sqrt 5)^2 = 20
        StreamRange range(8192);
        CResourceStreamFixed stream(range.start, 8192);
        CaptureLog log;
        const FeCompileResult result = cloth.Compile(stream, nullptr);
        ASSERT_NE(result.root, nullptr);
        // The settings are stored as 32-bit words. Copying the bytes lets the float entries be
        // read without converting them, while word 1 is an integer and is read from the root
        // directly.
        float words[14];
        std::memcpy(words, result.root->solverSettings, sizeof(words));
        EXPECT_FLOAT_EQ(words[13], c.expectedWeight) << c.bone << " " << c.weight;
        // Without a usable bone or with weight 0 both entries are 0, so node 0 here does not mean
        // that node 0 is followed.
        EXPECT_EQ(int32_t(result.root->solverSettings[1]), c.expectedNode);
        // Only a name that is not found causes the warning; an empty name just means that no bone
        // is followed.
        EXPECT_EQ(log.Count("Cannot compile Follow ctrl: bone nothere not found\n"), c.warnings);
        EXPECT_FLOAT_EQ(words[0], 20.0f);
        EXPECT_FLOAT_EQ(words[3], 7.0f);
        EXPECT_EQ(result.root->nSetting530, 0u);       // negative means 0
        EXPECT_EQ(result.root->nSetting528, 0x2345u);  // low 16 bits
    }
}

TEST(ClothCompile, CompileFlagsNodeOverrideAndRodFilter) {
    CAuthPhysFx cloth = MakeGrid();
    cloth.settings.flagSoft = true;
    cloth.settings.flagExtraA = true;
    cloth.settings.flagRigid = true;
    cloth.settings.overrideNodes = true;
    cloth.settings.nodeOverrideA = 11;
    cloth.settings.nodeOverrideB = 22;
    // Nodes 5 and 6 are neighbours in the second row and both can move, so the rod is not lost for
    // being static.
    CAuthPhysFx::CRod rod;
    rod.nNode[0] = 5;
    rod.nNode[1] = 6;
    rod.flMaxDist = 1.5f;
    cloth.rods.push_back(rod);
    // The record names one end of the rod, and that is enough to keep it.
    CAuthPhysFx::CPairRecord keep;
    keep.nNode[0] = 5;  // node 5 of the authored order keeps its rods

    struct Case {
        bool withContext, withFilterRecord;
        uint32_t rods;
    };
    // Without a build context no filter runs and the rod stays. With a context the rod goes unless
    // a filter record names one of its nodes.
    const Case cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        CAuthPhysFx copy = cloth;
        if (c.withFilterRecord) copy.rodFilterRecords.push_back(keep);
        // The context has to refer to the same object that is compiled below, so each row builds
        // one for its own copy.
        ClothBuildContext context(&copy);
        StreamRange range(1 << 16);
        CResourceStreamFixed stream(range.start, 1 << 16);
        const FeCompileResult result = copy.Compile(stream, c.withContext ? &context : nullptr);
        ASSERT_NE(result.root, nullptr);
        // The plain grid gives 0x05 here and 0x04 for static nodes. Of the bits added by these
        // settings, only 0x80 reaches the static word too.
        EXPECT_EQ(result.root->nDynamicNodeFlags, 0x20u | 0x30000u | 0x10u | 0x01u | 0x04u | 0x80u);
        EXPECT_EQ(result.root->nStaticNodeFlags, 0x04u | 0x80u);
        EXPECT_EQ(result.root->rods.count, c.rods) << c.withContext << c.withFilterRecord;
        // The rods are packed before the filter runs.
        EXPECT_EQ(result.root->simdRods.count, 1u);
        if (c.rods == 0) continue;
        const FeRod& out = *reinterpret_cast<const FeRod*>(Target(result.root->rods));
        EXPECT_FLOAT_EQ(out.flMaxDist, 1.5f);
        // The rest length is measured between the nodes, while the maximum distance is taken as
        // authored.
        EXPECT_FLOAT_EQ(out.flRestLength, 1.0f);
        EXPECT_FLOAT_EQ(out.flWeight0, 0.5f);
    }
}

TEST(ClothCompile, NodesAndBuildContext) {
    CAuthPhysFx cloth;
    EXPECT_EQ(cloth.FindNodeIndex(""), -1);
    cloth.nodes.emplace_back();  // unnamed
    // An empty name matches a node without one, so -1 is returned only while no such node exists.
    EXPECT_EQ(cloth.FindNodeIndex(""), 0);
    CAuthPhysFx::CNode& added = cloth.GetOrAddNode("knot");
    EXPECT_TRUE(added.hasMass);
    EXPECT_FALSE(added.simulate);
    EXPECT_EQ(added.mass, 1.0f);
    EXPECT_EQ(added.parent, -1);
    EXPECT_EQ(added.nodeVector[3], 360.0f);
    // With every bit set, the mask leaves nothing out by default.
    EXPECT_EQ(added.flagMask, 0xFFFF);
    EXPECT_EQ(&cloth.GetOrAddNode("knot"), &cloth.nodes[1]);

    ClothBuildContext context(&cloth);
    // A new context looks for an existing cloth root and holds -1 if there is none.
    EXPECT_EQ(context.clothRootIndex, -1);
    EXPECT_TRUE(context.settings.FullBuild());
    ClothBuildSettings settings;
    settings.createRoot = 1;
    context.SetClothBuildSettings(settings);
    // The root is appended behind the two existing nodes, so their indices stay valid.
    EXPECT_EQ(context.clothRootIndex, 2);
    EXPECT_EQ(cloth.nodes[2].name, "$cloth_root");
    EXPECT_EQ(cloth.nodes[2].orientation[3], 1.0f);
    context.SetClothBuildSettings(settings);  // the root is not added twice
    EXPECT_EQ(cloth.nodes.size(), 3u);
    // A second context over the same cloth finds the root that is already there.
    EXPECT_EQ(ClothBuildContext(&cloth).clothRootIndex, 2);

    // Only polygons touching a simulated node become quads.
    cloth.nodes[0].simulate = true;
    // Adds nodes 3, 4 and 5, none of them simulated, so the second triangle below touches no
    // simulated node.
    for (int i = 0; i < 3; ++i) cloth.nodes.emplace_back();
    cloth.polygons.push_back({{0, 1, 2, 2}, 0});
    cloth.polygons.push_back({{3, 4, 5, 5}, 0});
    context.BuildSimulatedElements();
    ASSERT_EQ(cloth.quads.size(), 1u);
    EXPECT_EQ(cloth.quads[0].nNodes[0], 0);
}

TEST(ClothCompile, OutOfRangeIndicesAreIgnored) {
    CAuthPhysFx cloth = MakeGrid();
    // Valid indices are 0 to 15. The values 99, -1 and 400 each spoil one constraint.
    cloth.quads.push_back({{0, 1, 99, 2}, 0});
    cloth.quads.push_back({{-1, 1, 2, 3}, 0});
    CAuthPhysFx::CSpring spring;
    spring.nNode[0] = 5;
    spring.nNode[1] = 400;
    spring.flStiffness = 1;
    cloth.springs.push_back(spring);
    StreamRange range(1 << 16);
    CResourceStreamFixed stream(range.start, 1 << 16);
    CaptureLog log;
    const FeCompileResult result = cloth.Compile(stream, nullptr);
    ASSERT_NE(result.root, nullptr);
    EXPECT_EQ(result.root->quads.count, 9u);
    EXPECT_EQ(result.root->springs.count, 21u);
    // Bad quads and springs are counted together, so three of them give one message and not three.
    EXPECT_EQ(log.Count("Cloth: 3 constraints refer to nodes that do not exist - ignored\n"), 1) << log.text;
}

TEST(ClothWriter, ControlsWithoutNodeOrNameAndASingleDynamicNode) {
    FeModelBuilder builder;
    FeBuilderNode fixed, moving;
    fixed.name = "anchor";
    fixed.position[2] = 4.0f;
    moving.invMass = 1.0f;
    // The static node is placed last on purpose, so ordering has to swap the two and the control
    // that refers to index 1 has to follow its node.
    builder.nodes = {moving, fixed};
    builder.controls = {0xFFFF /* no node */, 1 /* node "anchor" before ordering */, 0 /* unnamed node */};
    // Finish orders the nodes and remaps the controls, so it has to run before the model is
    // written.
    builder.Finish(0);
    StreamRange range(8192);
    CResourceStreamFixed stream(range.start, 8192);
    const FeCompileResult result = WriteFeModel(stream, builder);
    EXPECT_EQ(result.word, 1u);
    const FeModelRoot& root = *result.root;
    ASSERT_EQ(root.ctrlTransforms.count, 3u);
    const FeCtrlTransform* transforms = reinterpret_cast<const FeCtrlTransform*>(Target(root.ctrlTransforms));
    // Position zero and the quaternion (0, 0, 0, 1), which a control without a node receives.
    const float identity[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&transforms[0], identity, 32), 0);
    EXPECT_EQ(transforms[1].vPosition[2], 4.0f);
    const uint32_t* hashes = reinterpret_cast<const uint32_t*>(Target(root.ctrlHash));
    const int32_t* names = reinterpret_cast<const int32_t*>(Target(root.ctrlName));
    EXPECT_EQ(hashes[0], 0u);
    // An offset of 0 means that there is no name. A reader has to test for it, because followed as
    // it stands it would lead back to the offset itself.
    EXPECT_EQ(names[0], 0);
    EXPECT_EQ(hashes[2], 0u);
    EXPECT_EQ(names[2], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&names[1]) + names[1], "anchor");
    EXPECT_EQ(hashes[1], MurmurHashNoCase("anchor", 6));

    // One dynamic node is a tree with a single leaf: one parent and one mask, no pair of children,
    // and therefore an empty header for treeChildren.
    EXPECT_EQ(root.treeParents.count, 1u);
    EXPECT_EQ(root.treeFlags.count, 1u);
    EXPECT_EQ(root.treeChildren.count, 0u);
    EXPECT_EQ(root.treeChildren.offset, 0);
}

// Each description covers its record byte for byte, and swapping twice is
// the identity while swapping once reverses each field.
TEST(ClothRecords, ByteSwapDescriptionsCoverEveryByte) {
    struct Case {
        const DataDescription* description;
        size_t size;
    };
    const Case cases[] = {
        {&TQ_DATADESC(FeModelRoot), sizeof(FeModelRoot)}, {&TQ_DATADESC(FeSpring), sizeof(FeSpring)},
        {&TQ_DATADESC(FeSimdSpring), sizeof(FeSimdSpring)}, {&TQ_DATADESC(FeRod), sizeof(FeRod)},
        {&TQ_DATADESC(FeSimdRod), sizeof(FeSimdRod)},       {&TQ_DATADESC(FeQuad), sizeof(FeQuad)},
        {&TQ_DATADESC(FeSimdQuad), sizeof(FeSimdQuad)},     {&TQ_DATADESC(FeSimdTri), sizeof(FeSimdTri)},
        {&TQ_DATADESC(FeCtrlTransform), sizeof(FeCtrlTransform)},
        {&TQ_DATADESC(FeFollowNode), sizeof(FeFollowNode)},
        {&TQ_DATADESC(FeNodeVirtualParent), sizeof(FeNodeVirtualParent)},
        {&TQ_DATADESC(FeNodeVirtualRange), sizeof(FeNodeVirtualRange)},
        {&TQ_DATADESC(FeNodeVector4), sizeof(FeNodeVector4)}, {&TQ_DATADESC(FeRecord16), sizeof(FeRecord16)},
        {&TQ_DATADESC(FeRecord20), sizeof(FeRecord20)},     {&TQ_DATADESC(FeRecord40), sizeof(FeRecord40)},
        {&TQ_DATADESC(FeRecord24), sizeof(FeRecord24)},     {&TQ_DATADESC(FeRecord12), sizeof(FeRecord12)},
        {&TQ_DATADESC(FeRecord8), sizeof(FeRecord8)},       {&TQ_DATADESC(FeSimdRecord64), sizeof(FeSimdRecord64)},
        {&TQ_DATADESC(FeSimdRecord192), sizeof(FeSimdRecord192)},
    };
    for (const Case& c : cases) {
        // Counts how many fields claim each byte. Exactly 1 is required: 0 would be a byte that is
        // never swapped, and 2 would be fields that overlap.
        std::vector<int> covered(c.size, 0);
        for (int i = 0; i < c.description->fieldCount; ++i) {
            const FieldDescription& field = c.description->fields[i];
            for (int b = 0; b < field.count * field.byteSize; ++b) ++covered[size_t(field.offset + b)];
        }
        for (size_t b = 0; b < c.size; ++b) EXPECT_EQ(covered[b], 1) << c.description->name << " byte " << b;
    }

    FeModelRoot root;
    root.nNodeCount = 0x0102;
    root.solverSettings[0] = 0x01020304u;
    root.springs.offset = 0x10;
    FeModelRoot swapped;
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &swapped, &root, TQ_DATADESC(FeModelRoot));
    // 0x0102 becomes 0x0201 because the field is swapped as 16 bits; as 32 bits it would become
    // 0x02010000.
    EXPECT_EQ(swapped.nNodeCount, 0x0201u);
    EXPECT_EQ(swapped.solverSettings[0], 0x04030201u);
    EXPECT_EQ(swapped.springs.offset, 0x10000000);
    // With a null source the destination is swapped in place, and this second swap brings back the
    // original bytes.
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &swapped, nullptr, TQ_DATADESC(FeModelRoot));
    EXPECT_EQ(std::memcmp(&swapped, &root, sizeof(root)), 0);
}

}  // namespace
