// FBX nodes: names without name spaces, element types, skipped subtrees,
// local transforms and the joint list.
#include "fbx_importfixture.h"

using namespace fbxscene;

// StripNamespace keeps what follows the last colon, so "a:b:c" gives "c". When nothing follows the
// colon, as in "Hips:" or ":", the name comes back whole, which keeps a node from losing its name
// altogether.
TEST_F(FbxImportTest, NamesLoseTheirNameSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"Rig:Hips", "Hips"}, {"Hips:", "Hips:"}, {":", ":"}, {"a:b:c", "c"}, {"", ""}, {"Hips", "Hips"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StripNamespace(in), out) << in;
    // The text up to the dot is dropped here, yet the next case shows that a name with a slash
    // after its dot is returned unchanged.
    EXPECT_EQ(StripFbxExtensionPrefix("blendShape1.smile"), "smile");
    EXPECT_EQ(StripFbxExtensionPrefix("a.b/c"), "a.b/c");
}

TEST_F(FbxImportTest, TheSampleSceneBecomesAModelTree) {
    CDmElement* root = Import(fbxtest::MakeSampleScene());
    ASSERT_NE(root, nullptr);
    CDmeModel* model = ModelOf(root);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetName(), "scene");
    EXPECT_EQ(root->GetValueElement<CDmElement>("model"), model);
    EXPECT_NE(root->GetValueElement<CDmElement>("makefile"), nullptr);
    CDmElement* tags = root->GetValueElement<CDmElement>("exportTags");
    ASSERT_NE(tags, nullptr);
    // The data model must lead from the file id back to this same root, since callers may hold
    // just the id.
    EXPECT_EQ(g_pDataModel->GetFileRoot(root->GetFileId()), root->GetHandle());

    // Walk order: Body, Root, Tip; the linked limbs are joints.
    ASSERT_EQ(model->GetJointCount(), 3);
    EXPECT_STREQ(model->GetJoint(0)->GetName(), "Body");
    EXPECT_STREQ(model->GetJoint(1)->GetName(), "Root");
    EXPECT_STREQ(model->GetJoint(2)->GetName(), "Tip");
    EXPECT_TRUE(model->GetJoint(1)->IsA("DmeJoint"));
    EXPECT_STREQ(model->GetJoint(2)->GetTransform()->GetName(), "Tip");
    // The mark sits on the top joint and is absent, not merely false, on the joint below it.
    EXPECT_TRUE(model->GetJoint(1)->GetValueBoolOr("__rootNode", false));
    EXPECT_FALSE(model->GetJoint(2)->HasAttribute("__rootNode"));
    // Tip sits 2 above Root: its local position is the difference.
    const Vector tip = model->GetJoint(2)->GetTransform()->GetPosition();
    // The offset stays on y because it is relative to Root; the turn to Z up shows in the position
    // of a top node instead.
    EXPECT_NEAR(tip.y, 2.0f, 1e-5);
    EXPECT_NE(model->FindBindBaseState(), nullptr);
}

TEST_F(FbxImportTest, UnsupportedAndAttributelessNodes) {
    Scene s;
    // A camera hides its whole subtree, meshes too.
    s.Object("Model", 10, "Cam", "Camera");
    // OO takes the child id first and the parent id second, and id 0 is the scene's root. The
    // attribute object therefore hangs on the camera model, which hangs on the root.
    s.Object("NodeAttribute", 11, "Cam", "Camera");
    s.OO(10, 0);
    s.OO(11, 10);
    // The last index of an FBX polygon is stored as its bitwise complement, so 0, 1, 2, ~3 is one
    // closed quad over points 0 to 3. The final argument is the parent id.
    MeshModel(s, 20, "Hidden", kQuadPoints, {0, 1, 2, ~3}, 10);
    // An attribute-less Null root keeps its mesh.
    s.Object("Model", 30, "Group", "Null");
    s.OO(30, 0);
    MeshModel(s, 40, "Kept", kQuadPoints, {0, 1, 2, ~3}, 30);
    // Any other attribute-less node goes with a warning.
    s.Object("Model", 50, "Odd", "Mystery");
    s.OO(50, 0);
    MeshModel(s, 60, "Lost", kQuadPoints, {0, 1, 2, ~3}, 50);
    CDmeModel* model = ModelOf(Import(s));
    ASSERT_NE(model, nullptr);
    EXPECT_NE(log.text.find("Warning! Ignoring Unsupported FBX Node Attribute Type: Cam.Cam(Camera)"), std::string::npos) << log.text;
    EXPECT_EQ(FindDag(model, "Hidden"), nullptr);
    EXPECT_EQ(FindDag(model, "Lost"), nullptr);
    ASSERT_NE(FindDag(model, "Group"), nullptr);
    // The type string is compared exactly, since IsA would also accept a class derived from
    // DmeDag, such as a joint.
    EXPECT_STREQ(FindDag(model, "Group")->GetTypeString(), "DmeDag");
    EXPECT_NE(MeshOf(model, "Kept"), nullptr);
    EXPECT_NE(log.text.find("Odd"), std::string::npos);
}

TEST_F(FbxImportTest, FailedReadsGiveNullAndNoFileId) {
    CDmFbxSerializer importer;
    std::vector<uint8_t> bytes = fbxtest::MakeSampleScene().Binary(7400, false);
    // Half of a valid file has a good beginning and then breaks off, so the reader fails partway
    // through and not at the first bytes.
    bytes.resize(bytes.size() / 2);
    const std::string truncated = WriteFile("truncated.fbx", bytes);
    EXPECT_EQ(importer.ReadFbx(truncated.c_str()), nullptr);
    EXPECT_NE(log.text.find("Couldn't import"), std::string::npos) << log.text;
    // A failed read must not leave the path registered, or a later lookup would find a file id
    // without a tree.
    EXPECT_EQ(g_pDataModel->FindFileId(truncated.c_str()), DMFILEID_INVALID);
    EXPECT_EQ(importer.ReadFbx((directory + "/missing.fbx").c_str()), nullptr);
}

TEST_F(FbxImportTest, ConversionErrorsAreKeptOncePerFile) {
    CDmElement* root = Import(Scene());
    ASSERT_NE(root, nullptr);
    // An empty scene still gives a root. The log is emptied after the import so that the exact
    // comparison at the end sees just what the four calls print.
    log.text.clear();
    AddConversionError(root->GetFileId(), "abc");
    // Case is ignored when looking for a duplicate and the first spelling stays, so "ABC" adds
    // neither an entry nor a log line. The null message below is dropped in the same way.
    AddConversionError(root->GetFileId(), "ABC");
    AddConversionError(root->GetFileId(), "def");
    AddConversionError(root->GetFileId(), nullptr);
    EXPECT_EQ(ConversionErrors(root), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(log.text, "abc\ndef\n");
}

TEST_F(FbxImportTest, ModelIsRootCarriesTheFileItself) {
    CDmFbxSerializer importer;
    importer.modelIsRoot = true;
    CDmElement* root = Import(Scene(), importer);
    ASSERT_NE(root, nullptr);
    // With modelIsRoot set there is no separate element above the model, so the makefile and the
    // export tags have to hang on the model itself.
    EXPECT_TRUE(root->IsA("DmeModel"));
    EXPECT_NE(root->GetValueElement<CDmElement>("makefile"), nullptr);
    EXPECT_NE(root->GetValueElement<CDmElement>("exportTags"), nullptr);
}
