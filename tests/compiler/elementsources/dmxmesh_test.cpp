// The element walks of a DMX model source on small element trees made in
// the test: nodes, bind pose, weights, faces and the faults of hostile files.
#include "compiler/driver/driver.h"
#include "compiler/elementsources/dmxsource.h"
#include "compiler/sources/sourcemesh.h"
#include "elements/model/proceduralbones.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/joint.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"
#include "dmxfixture.h"

#include <cmath>


// Shows the node order: a parent comes before its children, siblings keep their order, and an
// added defaultRoot closes the list. Vertices without a usable joint go to that last node.
TEST_F(DmxModelTest, NodesFollowTheSkeletonDepthFirstThenDefaultRoot) {
    CDmeJoint* pelvis = Joint("pelvis", skeleton, Vector(0, 0, 40));
    Joint("thigh_l", pelvis, Vector(4, 0, 0));
    Joint("thigh_r", pelvis, Vector(-4, 0, 0));
    // A dag without a transform drops out with its subtree.
    CDmeDag* bare = CreateTypedElement<CDmeDag>("bare");
    bare->SetTransform(nullptr);
    skeleton->AddChild(bare);
    // This joint is in the model's joint list as well, but that alone does not make it a node: it
    // must be reached from the skeleton.
    Joint("under_bare", bare);
    g_compileState.currentScale = 2.0f;
    ASSERT_TRUE(Load());
    ASSERT_EQ(source.nodeCount, 4);
    const char* names[] = {"pelvis", "thigh_l", "thigh_r", "defaultRoot"};
    // -1 marks a node without a parent. Both thighs point to pelvis, node 0.
    const int parents[] = {-1, 0, 0, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(source.nodes[(size_t)i].name, names[i]);
        EXPECT_EQ(source.nodes[(size_t)i].parent, parents[i]);
    }
    const s_sourceanim_t& bind = source.animations.front();
    EXPECT_STREQ(bind.name, "BindPose");
    // Frame values are relative to the parent and scaled by 2: the pelvis height of 40 gives 80,
    // and the thigh offset of 4 gives 8.
    EXPECT_FLOAT_EQ(bind.frames[0][0].pos.z, 80.0f);
    EXPECT_FLOAT_EQ(bind.frames[0][1].pos.x, 8.0f);
    EXPECT_EQ(log.warnings.find("under_bare"), std::string::npos);  // never reached
}

TEST_F(DmxModelTest, ADagCycleIsWalkedOnceWithAWarning) {
    CDmeJoint* a = Joint("a", skeleton);
    CDmeJoint* b = Joint("b", a);
    // Closes the loop a, b, a, which a walk without a record of visited dags would follow without
    // end.
    b->AddChild(a);
    ASSERT_TRUE(Load());
    // a, b and the added defaultRoot.
    EXPECT_EQ(source.nodeCount, 3);
    EXPECT_NE(log.warnings.find("appears twice"), std::string::npos) << log.warnings;
}

TEST_F(DmxModelTest, JiggleBones) {
    CDmeJiggleBone* jiggle = CreateTypedElement<CDmeJiggleBone>("antenna");
    jiggle->SetTransform(CreateTypedElement<CDmeTransform>("antenna"));
    jiggle->SetValueBool("rigid", true);
    jiggle->SetValueBool("angleConstrained", true);
    jiggle->SetValueFloat("angleLimit", 45.0f);
    skeleton->AddChild(jiggle);
    // The same name in another case is a duplicate: the first bone is kept, and the second brings
    // a single warning 2000.
    CDmeJiggleBone* again = CreateTypedElement<CDmeJiggleBone>("ANTENNA");
    again->SetTransform(CreateTypedElement<CDmeTransform>("again"));
    skeleton->AddChild(again);
    ASSERT_TRUE(Load());
    ASSERT_EQ(g_compileState.jiggleBones.Count(), 1);
    const s_jigglebone_t& bone = g_compileState.jiggleBones[0];
    // The element holds degrees and the compiled bone radians: 45 * pi / 180 is about 0.7853981.
    EXPECT_NEAR(bone.angleLimit, 0.7853981f, 1e-6f);
    EXPECT_EQ(bone.flags, 0x32u);  // rigid 0x02 + length 0x20 + angle 0x10
    size_t first = log.warnings.find("2000:");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.warnings.find("2000:", first + 1), std::string::npos);
}

TEST_F(DmxModelTest, ASquareBecomesTwoSwappedTrianglesOrOneQuad) {
    for (bool quads : {false, true}) {
        TearDown();
        SetUp();
        // This model flag keeps four-cornered faces whole; without it they are cut into triangles.
        if (quads) g_compileState.modelFlags |= 0x80000;
        Joint("root", skeleton);
        Mesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)}, {0, 1, 2, 3, -1});
        // The comma expression builds the node table first and then passes map on, since the mesh
        // walk needs the nodes. Calling the two steps directly lets the test look at the raw faces
        // in g_sourceMesh().
        ASSERT_TRUE(LoadDmxMeshes(model, (BuildDmxNodeTable(skeleton, model, &source, map), map), &source));
        const auto& faces = g_sourceMesh().faces;
        if (quads) {
            ASSERT_EQ(faces.size(), 1u);
            // The winding is reversed while the first corner stays: 0, 1, 2, 3 becomes 0, 3, 2, 1.
            EXPECT_EQ(std::vector<int>(faces[0].position, faces[0].position + 4), (std::vector<int>{0, 3, 2, 1}));
        } else {
            ASSERT_EQ(faces.size(), 2u);
            // The fan from corner 0 gives 0, 1, 2 and 0, 2, 3, each with its last two corners
            // swapped. A fourth index of -1 marks a triangle.
            EXPECT_EQ(std::vector<int>(faces[0].position, faces[0].position + 4), (std::vector<int>{0, 2, 1, -1}));
            EXPECT_EQ(std::vector<int>(faces[1].position, faces[1].position + 4), (std::vector<int>{0, 3, 2, -1}));
        }
    }
}

// The fan starts at the corner with the shorter diagonal: here 1-3, so a
// fan from corner 0 would cut the quad along its long diagonal.
TEST_F(DmxModelTest, AQuadIsCutAlongItsShorterDiagonal) {
    Joint("root", skeleton);
    // Diagonal 0-2 is sqrt(32), about 5.66 long, and diagonal 1-3 is sqrt(10), about 3.16.
    Mesh({Vector(0, 0, 0), Vector(3, 0, 0), Vector(4, 4, 0), Vector(0, 1, 0)}, {0, 1, 2, 3, -1});
    ASSERT_TRUE(LoadDmxMeshes(model, (BuildDmxNodeTable(skeleton, model, &source, map), map), &source));
    const auto& faces = g_sourceMesh().faces;
    ASSERT_EQ(faces.size(), 2u);
    // The fan from corner 1 gives 1, 2, 3 and 1, 3, 0, which become 1, 3, 2 and 1, 0, 3 after the
    // swap.
    EXPECT_EQ(std::vector<int>(faces[0].position, faces[0].position + 4), (std::vector<int>{1, 3, 2, -1}));
    EXPECT_EQ(std::vector<int>(faces[1].position, faces[1].position + 4), (std::vector<int>{1, 0, 3, -1}));
}

TEST_F(DmxModelTest, WeightsOnOneJointMergeAndUnmappedJointsFallBack) {
    Joint("j0", skeleton);
    Joint("j1", skeleton);
    Joint("j2", skeleton);
    CDmeDag* unused = CreateTypedElement<CDmeDag>("j3");  // a joint outside the skeleton: no node
    // Takes number 3 in the joint list without giving a node, so from here on joint numbers and
    // node numbers differ by one.
    model->AddJoint(unused);
    Joint("j4", skeleton);
    Joint("j5", skeleton);
    CDmeVertexData* vd = Mesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2, -1});
    int weightsField = -1, indicesField = -1;
    vd->CreateJointFields(weightsField, indicesField);
    // Three weights for each vertex, so the nine entries of both arrays below are read in rows of
    // three.
    vd->SetValueInt("jointCount", 3);
    // Vertex 0 has 0.25 twice on joint 2, which merge to 0.5, and 0.5 on joint 5. Vertex 1 has no
    // weight at all, and vertex 2 rests wholly on joint 3, which has no node.
    const float weights[9] = {0.25f, 0.25f, 0.5f, 0, 0, 0, 1, 0, 0};
    const int joints[9] = {2, 2, 5, -1, 0, 0, 3, 0, 0};
    vd->AddFieldValues(weightsField, 9);
    vd->SetFieldValues(weightsField, 0, 9, AT_FLOAT, weights);
    vd->AddFieldValues(indicesField, 9);
    vd->SetFieldValues(indicesField, 0, 9, AT_INT, joints);
    ASSERT_TRUE(Load());
    // The finished vertices carry the weights, by the position they came with.
    ASSERT_EQ(source.vertices.size(), 3u);
    std::vector<s_boneweight_t> w(3);
    // x + 2 * y turns the positions (0, 0), (1, 0) and (0, 1) into 0, 1 and 2, the order in which
    // they were given.
    for (const s_vertexinfo_t& vertex : source.vertices)
        w[size_t(vertex.position.x + 2 * vertex.position.y)] = vertex.boneweight;
    // Nodes: j0 0, j1 1, j2 2, j4 3, j5 4, defaultRoot 5.
    EXPECT_EQ(w[0].numbones, 2);
    EXPECT_EQ(w[0].bone[0], 2);
    EXPECT_FLOAT_EQ(w[0].weight[0], 0.5f);
    // Joint 5 is node 4, because j3 has no node.
    EXPECT_EQ(w[0].bone[1], 4);
    // Zero weights and an unmapped joint: the default node, weight 1.
    EXPECT_EQ(w[1].numbones, 1);
    EXPECT_EQ(w[1].bone[0], 5);
    EXPECT_FLOAT_EQ(w[1].weight[0], 1.0f);
    EXPECT_EQ(w[2].bone[0], 5);
    EXPECT_NE(log.warnings.find("jointList[3] Which Isn't Mapped"), std::string::npos) << log.warnings;
}

// Covers indices past the end and below zero in a face list, then one in the vertex data. The -1
// that ends a polygon is the only negative value a face list may hold.
TEST_F(DmxModelTest, HostileIndicesAreFatalAndNameTheMesh) {
    struct Case {
        std::vector<int> faces;
        const char* message;
    };
    const Case cases[] = {
        {{0, 1, 99, -1}, "\"faces\" entry 2 is 99"},
        {{0, 1, -7, -1}, "\"faces\" entry 2 is -7"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Joint("root", skeleton);
        Mesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, c.faces);
        EXPECT_EQ(Status(), 255);
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
    TearDown();
    SetUp();
    Joint("root", skeleton);
    CDmeVertexData* vd = Mesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2, -1});
    const int index = 99;
    // Only vertex 1 is changed. The mesh has three position values, so 99 is out of range although
    // the face list is good.
    vd->SetFieldIndices(vd->FindFieldIndex(FIELD_POSITION), 1, 1, &index);
    EXPECT_EQ(Status(), 255);
    EXPECT_NE(log.text.find("DmeMesh[mesh] field \"positions\": index 99 of vertex 1"), std::string::npos)
        << log.text;
}

TEST_F(DmxModelTest, NullMaterialsAndMissingContents) {
    Joint("root", skeleton);
    Mesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2, -1}, "NULL.vmt");
    Mesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2, -1}, "models/null");
    ASSERT_TRUE(Load());
    // Of the two faces one is left, so just one of the two material names counts as null.
    EXPECT_EQ(source.faces.size(), 1u);

    TearDown();
    SetUp();
    // This time the model has neither joints nor meshes, which is a fatal error.
    EXPECT_EQ(Status(), 255);
    EXPECT_NE(log.text.find("Error - dmx has no contents: test.dmx"), std::string::npos) << log.text;
    // A missing skeleton, by contrast, is reported to the caller as false and does not end the
    // program.
    EXPECT_FALSE(LoadModelFromDmx(&source, map, nullptr, model, nullptr));
}
