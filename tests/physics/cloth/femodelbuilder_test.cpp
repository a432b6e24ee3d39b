/*
 * Each test fills the public input vectors of a FeModelBuilder, calls Finish(0) and then reads the
 * results back from the same builder: packed arrays, counts in its model, and remap or tree
 * tables. Finish numbers static nodes ahead of dynamic ones, so expected indices are in the new
 * numbering; most tests list their static nodes first so that old and new numbers agree. Tests
 * that check messages construct a CaptureLog before Finish, because it records only what is logged
 * while it is registered. Small helpers supply nodes, elements and springs with plain defaults
 * that a test then overrides.
 */
#include "physics/cloth/femodelbuilder.h"

#include "clothtest_util.h"

#include <gtest/gtest.h>

using clothtest::CaptureLog;

namespace {

// A static node has zero inverse mass and zero mass. Tests that later change invMass leave mass at
// the value set here.
FeBuilderNode Node(float x, float y, float z, bool dynamic = true) {
    FeBuilderNode node;
    node.position[0] = x;
    node.position[1] = y;
    node.position[2] = z;
    node.invMass = dynamic ? 1.0f : 0.0f;
    node.mass = dynamic ? 1.0f : 0.0f;
    return node;
}

// Always takes four corners, listed around the polygon. A triangle repeats its last corner, as in
// (0, 1, 2, 2).
FeBuilderElement Element(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    FeBuilderElement element;
    element.nNode[0] = a;
    element.nNode[1] = b;
    element.nNode[2] = c;
    element.nNode[3] = d;
    return element;
}

// weight0 is the share of the first node a, so exchanging the ends turns it into 1 - weight0. The
// rest length is fixed at 1 whatever the node positions are.
FeSpring Spring(uint16_t a, uint16_t b, float weight0, float stiffness = 1.0f) {
    FeSpring spring;
    spring.nNode[0] = a;
    spring.nNode[1] = b;
    spring.flRestLength = 1.0f;
    spring.flWeight0 = weight0;
    spring.flStiffness = stiffness;
    return spring;
}

TEST(FeModelBuilder, DegenerateElementsAreRemovedOrSimplified) {
    FeModelBuilder builder;
    // 0..3 a unit square, 4..7 four points on a line.
    for (float x : {0.0f, 1.0f, 1.0f, 0.0f}) builder.nodes.push_back(Node(x, 0, 0));
    // The loop gave x = 0, 1, 1, 0 at y = 0; raising nodes 2 and 3 closes the square in corner
    // order.
    builder.nodes[2].position[1] = builder.nodes[3].position[1] = 1.0f;
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) builder.nodes.push_back(Node(x, 5, 0));
    builder.elements.push_back(Element(0, 1, 2, 3));  // sound quad
    builder.elements.push_back(Element(4, 5, 6, 7));  // all on a line: removed, counts 2
    builder.elements.push_back(Element(0, 1, 2, 0));  // second triangle degenerate: a triangle, counts 1
    builder.elements.push_back(Element(0, 2, 3, 3));  // sound triangle
    CaptureLog log;
    builder.Finish(0);
    // The message counts triangles removed but elements left: 2 + 1 triangles go, while only one
    // of the four elements disappears entirely.
    EXPECT_EQ(log.Count("Cloth removed 3 degenerate triangles, 3 elements remaining. Please clean up the mesh.\n"), 1)
        << log.text;
    ASSERT_EQ(builder.elements.size(), 3u);
    EXPECT_EQ(builder.model.quadCount, 1u);
    // The quad that lost its second triangle joins the triangle entered as (0, 2, 3, 3). Both fit
    // into a single four-wide group, hence one simdTris entry.
    EXPECT_EQ(builder.model.triCount, 2u);
    EXPECT_EQ(builder.quads.size(), 1u);
    EXPECT_EQ(builder.simdTris.size(), 1u);

    // Nothing degenerate: no message.
    FeModelBuilder sound;
    // All these nodes are dynamic, so static-first numbering moves none of them and 0..3 still
    // form the square.
    sound.nodes = builder.nodes;
    sound.elements.push_back(Element(0, 1, 2, 3));
    // A fresh capture is needed because the first one already holds the message from the earlier
    // Finish.
    CaptureLog quiet;
    sound.Finish(0);
    EXPECT_EQ(quiet.Count("degenerate"), 0);
}

TEST(FeModelBuilder, StaticNodesComeFirstAndIndicesFollow) {
    FeModelBuilder builder;
    builder.nodes = {Node(0, 0, 0), Node(1, 0, 0, false), Node(2, 0, 0), Node(3, 0, 0, false)};
    builder.springs.push_back(Spring(2, 0, 0.25f));
    builder.springs.push_back(Spring(0, 1, 1.0f));
    builder.Finish(0);
    EXPECT_EQ(builder.model.staticNodes, 2u);
    // Indexed by old number, giving the new one. Static nodes 1 and 3 become 0 and 1, dynamic
    // nodes 0 and 2 become 2 and 3; the order within each kind is kept.
    EXPECT_EQ(builder.nodeRemap, (std::vector<uint32_t>{2, 0, 3, 1}));
    // The springs come out in the opposite order to their entry: the one touching static node 0 is
    // now first.
    ASSERT_EQ(builder.springs.size(), 2u);
    // Spring (0,1) became (2,0) and turned to (0,2): share of the new first node is 1 - 1.
    EXPECT_EQ(builder.springs[0].nNode[0], 0u);
    EXPECT_EQ(builder.springs[0].nNode[1], 2u);
    EXPECT_FLOAT_EQ(builder.springs[0].flWeight0, 0.0f);
    // Spring (2,0) became (3,2) and turned to (2,3).
    EXPECT_EQ(builder.springs[1].nNode[0], 2u);
    EXPECT_EQ(builder.springs[1].nNode[1], 3u);
    EXPECT_FLOAT_EQ(builder.springs[1].flWeight0, 0.75f);
    EXPECT_EQ(builder.nodeInvMasses, (std::vector<float>{0, 0, 1, 1}));
}

TEST(FeModelBuilder, RestShapesOfATriangleAndAQuad) {
    FeModelBuilder builder;
    // A flat triangle with node 0 static, and a unit square.
    builder.nodes = {Node(0, 0, 0, false), Node(2, 0, 0), Node(1, 3, 0),
                     Node(0, 0, 1), Node(1, 0, 1), Node(1, 1, 1), Node(0, 1, 1)};
    // Unequal inverse masses make the corner weights differ: the sum is 1 + 1 + 1 + 3 = 6, so this
    // corner gets 3/6 and the others 1/6 each.
    builder.nodes[6].invMass = 3.0f;
    builder.elements.push_back(Element(0, 1, 2, 2));
    builder.elements.push_back(Element(3, 4, 5, 6));
    builder.Finish(0);
    ASSERT_EQ(builder.simdTris.size(), 1u);
    const FeSimdTri& tri = builder.simdTris[0];
    // In the triangle's own frame, node 0 is the origin and the first edge lies along x. Node 1 is
    // therefore at 2 and node 2 at (1, 3).
    EXPECT_FLOAT_EQ(tri.v1x[0], 2.0f);
    EXPECT_FLOAT_EQ(tri.v2[0][0], 1.0f);
    EXPECT_FLOAT_EQ(tri.v2[1][0], 3.0f);
    // With node 0 static, the inverse masses sum to 0 + 1 + 1, so the two moving corners take half
    // each.
    EXPECT_FLOAT_EQ(tri.w1[0], 0.5f);
    EXPECT_FLOAT_EQ(tri.w2[0], 0.5f);
    EXPECT_EQ(tri.w1[1], 0.0f);  // padding lanes move nothing
    // Unused lanes repeat the node indices of lane 0, so they still refer to existing nodes while
    // their zero weights cancel any movement.
    EXPECT_EQ(tri.nNode[0][3], tri.nNode[0][0]);

    ASSERT_EQ(builder.quads.size(), 1u);
    const FeQuad& quad = builder.quads[0];
    // Frame: x along the first edge, z up; corners about the centroid.
    const float h = 0.5f;
    // The first three numbers are the corner position, the fourth its weight. The centroid is the
    // plain average of the corners: the heavier weight of the last corner does not shift it, or
    // the offsets would not all be h.
    const float expected[4][4] = {{-h, -h, 0, 1 / 6.0f}, {h, -h, 0, 1 / 6.0f}, {h, h, 0, 1 / 6.0f}, {-h, h, 0, 0.5f}};
    for (int corner = 0; corner < 4; ++corner)
        for (int axis = 0; axis < 4; ++axis)
            EXPECT_NEAR(quad.vShape[corner][axis], expected[corner][axis], 1e-6f) << corner << "," << axis;
    ASSERT_EQ(builder.simdQuads.size(), 1u);
    // Indexed by corner, axis, then lane: the y of the last corner in lane 0.
    EXPECT_NEAR(builder.simdQuads[0].vShape[3][1][0], h, 1e-6f);
    EXPECT_FLOAT_EQ(builder.simdQuads[0].f4Weights[3][0], 0.5f);
}

TEST(FeModelBuilder, ElementRangesAndFourWideGroups) {
    FeModelBuilder builder;
    // Row 0 static; three strips of quads: 2, 1 and 0 static corners.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) builder.nodes.push_back(Node(float(x), float(y), 0, y != 0));
    // Only invMass is cleared and mass stays 1, so the counts below rely on invMass alone making a
    // node static.
    builder.nodes[6 + 0].invMass = 0;  // one static node in row 1
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint32_t i = uint32_t(y * 6 + x);
            builder.elements.push_back(Element(i, i + 1, i + 7, i + 6));
        }
    CaptureLog log;
    builder.Finish(0);
    // Static-first corner order is no longer around the polygon; the rest
    // frame must not take that for a degenerate shape.
    EXPECT_EQ(log.Count("Degenerate finite element"), 0) << log.text;
    // Row 0 quads: 5 with two static corners; row 1: quad 0 has one, the rest none.
    EXPECT_EQ(builder.model.quads1, 5u);
    // The counts are running ends, not sizes: quads 0..4 have at least two static corners, quad 5
    // has one, and quads 6..9 have none. The first quad of row 0 belongs to the leading range with
    // three, since node 6 is static too.
    EXPECT_EQ(builder.model.quads2, 6u);
    EXPECT_EQ(builder.model.quadCount, 10u);
    EXPECT_EQ(builder.model.quadGroups1, 2u);
    EXPECT_EQ(builder.model.quadGroups2, 3u);
    // Each range starts a new group, so groups never mix ranges: 5 quads need 2 groups, 1 needs 1
    // and 4 need 1. Packing all 10 together would take only 3.
    EXPECT_EQ(builder.model.quadGroups, 4u);
    for (uint32_t q = 0; q < builder.model.quads1; ++q) {
        // Within a quad, static corners are moved to the front, so the first two indices lie below
        // staticNodes.
        EXPECT_LT(builder.quads[q].nNode[0], builder.model.staticNodes);
        EXPECT_LT(builder.quads[q].nNode[1], builder.model.staticNodes);
    }
}

TEST(FeModelBuilder, FollowersWarnWhenSetUpDownTheChain) {
    struct Case {
        std::vector<int> parents;  // per node; -1 none
        int warnings;
        size_t followers;
    };
    const Case cases[] = {
        {{-1, 0, 1, 2}, 0, 3},  // parent-to-child
        {{-1, 2, 3, 0}, 2, 3},  // 1 follows 2, 2 follows 3: both parents set up later
    };
    for (const Case& c : cases) {
        FeModelBuilder builder;
        for (size_t i = 0; i < c.parents.size(); ++i) {
            // Node 0 is the only static node and already first, so the parent indices survive
            // renumbering unchanged.
            builder.nodes.push_back(Node(float(i), 0, 0, i != 0));
            builder.nodes.back().parent = c.parents[i];
            builder.nodes.back().followWeight = 0.5f;
        }
        CaptureLog log;
        builder.Finish(0);
        EXPECT_EQ(log.Count("which is also a follower but is setup down the chain"), c.warnings) << log.text;
        // A warning does not drop the follower: both cases yield all three.
        EXPECT_EQ(builder.followers.size(), c.followers);
    }
    FeModelBuilder builder;
    builder.nodes = {Node(0, 0, 0, false), Node(1, 0, 0)};
    builder.nodes[1].parent = 0;
    // A weight this small yields no follower at all, even though the parent is valid.
    builder.nodes[1].followWeight = 0.001f;
    builder.Finish(0);
    EXPECT_TRUE(builder.followers.empty());
}

TEST(FeModelBuilder, RodFilterKeepsOnlyRodsOfNamedNodes) {
    for (bool named : {false, true}) {
        FeModelBuilder builder;
        builder.nodes = {Node(0, 0, 0), Node(1, 0, 0), Node(2, 0, 0)};
        for (uint16_t a : {0, 1}) {
            FeRecord16 rod;
            rod.nNode[0] = a;
            rod.nNode[1] = uint16_t(a + 1);
            builder.rodInputs.push_back(rod);
        }
        if (named) {
            FeRecord16 record;
            // Naming node 1 keeps rod (1, 2) but not rod (0, 1), although both touch it.
            record.nNode[0] = 1;
            builder.rodFilterRecords.push_back(record);
        }
        builder.rodFilter = true;
        builder.Finish(0);
        // With the filter on and no records, every rod is dropped rather than every rod kept.
        ASSERT_EQ(builder.rods.size(), named ? 1u : 0u);
        // Packed before the filter: the one group holds both rods.
        ASSERT_EQ(builder.simdRods.size(), 1u);
        EXPECT_EQ(builder.simdRods[0].nNode[0][0], 0u);
        EXPECT_EQ(builder.simdRods[0].nNode[0][1], 1u);
        if (named) {
            EXPECT_EQ(builder.rods[0].nNode[0], 1u);
            // The input rod gave only its two nodes; the length matches their distance in x, from
            // 1 to 2, and the weight their equal inverse masses.
            EXPECT_FLOAT_EQ(builder.rods[0].flRestLength, 1.0f);
            EXPECT_FLOAT_EQ(builder.rods[0].flWeight0, 0.5f);
        }
    }
}

TEST(FeModelBuilder, ClusterTreeMergesTheClosestPairFirst) {
    FeModelBuilder builder;
    // Static node, then dynamic nodes at x = 0, 1, 5 in a chain, plus one
    // loose node at x = 9 that only the position-order fallback can join.
    builder.nodes = {Node(-1, 0, 0, false), Node(0, 0, 0), Node(1, 0, 0), Node(5, 0, 0), Node(9, 0, 0)};
    // One distinct bit per node makes each cluster's flags show exactly which leaves it contains.
    builder.nodes[1].flagMask = 0x1;
    builder.nodes[2].flagMask = 0x2;
    builder.nodes[3].flagMask = 0x4;
    builder.nodes[4].flagMask = 0x8;
    builder.springs = {Spring(1, 2, 0.5f), Spring(2, 3, 0.5f)};
    builder.Finish(0);
    // Leaves 0..3, inner 4 = {0,1}, 5 = {2,4}, root 6 = {3,5}.
    EXPECT_EQ(builder.treeChildren, (std::vector<uint16_t>{0, 1, 2, 4, 3, 5}));
    // Leaves and inner clusters share one numbering, and 0xFFFF marks the root, which has no
    // parent.
    EXPECT_EQ(builder.treeParents, (std::vector<uint16_t>{4, 4, 5, 6, 5, 6, 0xFFFF}));
    // An inner cluster's flags are the OR of its children's: 1|2 = 3, 3|4 = 7, 7|8 = 15.
    EXPECT_EQ(builder.treeFlags, (std::vector<uint16_t>{1, 2, 4, 8, 3, 7, 15}));
    // The longest path counts merges, not clusters: leaf 0 to 4, 5 and 6 is three steps.
    EXPECT_EQ(builder.model.treeDepth, 3u);

    // A single dynamic node is both leaf and root: it has a parent entry but no children, and the
    // depth is 0.
    FeModelBuilder single;
    single.nodes = {Node(0, 0, 0, false), Node(1, 0, 0)};
    single.Finish(0);
    EXPECT_EQ(single.treeParents.size(), 1u);
    EXPECT_EQ(single.treeFlags, (std::vector<uint16_t>{0xFFFF}));
    EXPECT_TRUE(single.treeChildren.empty());
    EXPECT_EQ(single.model.treeDepth, 0u);
}

TEST(FeModelBuilder, VirtualNodesBindToTheirFirstRealAncestor) {
    FeModelBuilder builder;
    builder.nodes = {Node(0, 0, 0, false), Node(1, 0, 0), Node(2, 0, 0), Node(3, 0, 0)};
    builder.nodes[2].flags = FE_NODE_VIRTUAL;
    // The parent of node 2 is itself virtual, so the search must go on through node 3 to reach
    // real node 1. Both virtual nodes end up bound to node 1.
    builder.nodes[2].parent = 3;
    builder.nodes[3].flags = FE_NODE_VIRTUAL;
    builder.nodes[3].parent = 1;
    builder.nodes.push_back(Node(4, 0, 0));
    builder.nodes[4].flags = FE_NODE_VIRTUAL;
    builder.nodes[4].parent = 4;  // a cycle of its own: no real parent
    builder.nodes[4].name = "tip";
    CaptureLog log;
    builder.Finish(0);
    EXPECT_EQ(log.Count("Cannot find real parent of virtual node 4:tip\n"), 1) << log.text;
    // The node without a real parent gets the message and no entry, leaving two for three virtual
    // nodes.
    ASSERT_EQ(builder.virtualParents.size(), 2u);
    EXPECT_EQ(builder.virtualParents[0].nNode, 2u);
    EXPECT_EQ(builder.virtualParents[0].nParent, 1u);
    EXPECT_EQ(builder.virtualParents[1].nNode, 3u);
    EXPECT_EQ(builder.virtualParents[1].nParent, 1u);
}

TEST(FeModelBuilder, PerNodeScalarsAndTables) {
    FeModelBuilder builder;
    builder.nodes = {Node(0, 0, 0, false), Node(1, 0, 0), Node(2, 0, 0)};
    builder.nodes[1].invMass = 0.5f;
    builder.nodes[1].scalarA = 2.0f;
    builder.nodes[1].nodeVector[0] = 4.0f;
    builder.nodes[2].scalarB = -1.0f;  // never above 0: maximum 0, no table
    builder.nodes[2].flags = FE_NODE_DYNAMIC;
    builder.nodes[2].word104 = 7;
    builder.nodes[0].word104 = 9;  // a static node's word does not apply
    builder.perNodeScalars = true;
    builder.Finish(0);
    EXPECT_FLOAT_EQ(builder.model.localForce, 2.0f);
    EXPECT_FLOAT_EQ(builder.model.localRotation, 0.0f);
    // Holds one value per dynamic node, so index 0 is node 1. nodeWords and nodeVectors below
    // cover static nodes too and are indexed by node number.
    EXPECT_EQ(builder.dynNodeScalarsA, (std::vector<float>{2.0f, 1.0f}));
    EXPECT_TRUE(builder.dynNodeScalarsB.empty());
    EXPECT_TRUE(builder.dynNodeScalars.empty());
    EXPECT_EQ(builder.nodeWords, (std::vector<uint32_t>{0, 0, 7}));
    ASSERT_EQ(builder.nodeVectors.size(), 3u);
    // 4 times the inverse mass 0.5.
    EXPECT_FLOAT_EQ(builder.nodeVectors[1].v[0], 2.0f);  // scaled by the inverse mass
    EXPECT_FLOAT_EQ(builder.nodeVectors[1].v[3], 360.0f);
}

}  // namespace
