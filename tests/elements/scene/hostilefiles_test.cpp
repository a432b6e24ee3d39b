// A file written to mislead: loops, wrong types, indices and counts that
// point nowhere. It loads, and every operation answers within its arrays.
#include <fstream>
#include <sstream>

#include "elements/scene/dag.h"
#include "elements/scene/mesh.h"
#include "scenetestutil.h"

using HostileFilesTest = SceneElementTest;

namespace {
// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string
// and no error, which is why the caller asserts that the text is not empty before it parses it.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/elements/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST_F(HostileFilesTest, AMisleadingMeshFileLoadsAndAnswersSafely) {
    const std::string text = Fixture("hostile_mesh.dmx");
    ASSERT_FALSE(text.empty());
    CDmeDag* holder = CastElement<CDmeDag>(Read(text, "keyvalues2", "/tmp/hostilefilestest/mesh.dmx"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetTransform(), nullptr) << "a file brings its own transform, or none";
    matrix3x4_t world;
    // The holder is its own parent and has no transform, so a walk up the parents without a guard
    // would never end. The matrix itself is not checked, only that both calls return.
    holder->ComputeWorldMatrix(world);
    holder->SetWorldMatrix(world);
    EXPECT_EQ(holder->GetParent(), holder) << "its own first child";
    EXPECT_TRUE(holder->IsAncestorOf(holder)) << "met on the first step up";

    CDmeMesh* mesh = CastElement<CDmeMesh>(holder->GetShape());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetBaseStateCount(), 2);
    EXPECT_EQ(mesh->GetBaseState(1), nullptr) << "an id the file never defines";
    EXPECT_EQ(mesh->DeltaStateWeights().Count(), 1);
    EXPECT_EQ(mesh->FindDeltaStateIndex("A_b", true), 0);

    CDmeVertexData* bind = mesh->GetBindBaseState();
    ASSERT_NE(bind, nullptr);
    EXPECT_NE(log.text.find("Standard field normals has incorrect attribute type!"), std::string::npos) << log.text;
    EXPECT_EQ(bind->FindFieldIndex(FIELD_NORMAL), -1);
    EXPECT_EQ(bind->FindFieldIndex("colors"), -1);
    EXPECT_EQ(bind->FindFieldIndex(FIELD_JOINT_INDICES), -1) << "not an array";
    EXPECT_EQ(bind->GetJointCount(), 0);
    EXPECT_FALSE(bind->HasSkinningData());
    // With the joint fields unusable, a weight query has to answer 0 without reading any array.
    EXPECT_EQ(bind->GetJointWeight(1, 0), 0.0f);
    EXPECT_EQ(bind->GetVertexCount(), 1) << "the shortest index array, normals'";
    const int positions = bind->FindFieldIndex(FIELD_POSITION);
    ASSERT_EQ(positions, 0);
    // The lookup goes by the position indices and not by the vertex count, so it can name vertex 3
    // although the state counts one vertex. A value that no index holds, such as 99, gives an
    // empty list.
    EXPECT_EQ(bind->GetVerticesUsingValue(positions, 0), (std::vector<int>{3}));
    EXPECT_EQ(bind->GetVerticesUsingValue(positions, 1), (std::vector<int>{0}));
    EXPECT_TRUE(bind->GetVerticesUsingValue(positions, 99).empty());
    Vector center;
    float radius = 0;
    mesh->GetBoundingSphere(center, radius);
    EXPECT_EQ(radius, 1.0f);

    CDmeVertexDeltaData* delta = mesh->GetDeltaState(0);
    ASSERT_NE(delta, nullptr);
    EXPECT_TRUE(delta->GetVerticesUsingValue(0, 0).empty()) << "index entry 0 of 5 and -3 name nothing";

    CDmeFaceSet* faces = mesh->GetFaceSet(0);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->GetPolygonCount(), 2);

    // The mesh goes while its malformed states are still attached, and the holder must then read a
    // null shape instead of a stale pointer.
    g_pDataModel->DestroyElement(mesh->GetHandle());
    EXPECT_EQ(holder->GetShape(), nullptr);
}
