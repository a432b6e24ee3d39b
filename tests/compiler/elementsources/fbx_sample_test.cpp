// The layer's sample scene read whole: what each step left in the tree, the
// tree saved and read back, and the unit tolerance.
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/transform.h"
#include "fbx_importfixture.h"

TEST_F(FbxImportTest, TheSampleMeshCarriesItsLayersWeightsAndShape) {
    CDmElement* root = Import(fbxtest::MakeSampleScene());
    CDmeModel* model = ModelOf(root);
    CDmeMesh* mesh = MeshOf(model, "Body");
    ASSERT_NE(mesh, nullptr);
    CDmeVertexData* bind = mesh->GetBindBaseState();
    EXPECT_EQ(bind->GetVertexCount(), 8);
    EXPECT_EQ(ValuesOf<Vector>(bind, "positions").size(), 6u);
    EXPECT_EQ(ValuesOf<Vector2D>(bind, "textureCoordinates").size(), 6u);
    EXPECT_EQ(IndicesOf(bind, "textureCoordinates"), (std::vector<int>{0, 1, 2, 3, 3, 2, 4, 5}));
    EXPECT_EQ(ValuesOf<Vector>(bind, "normals").size(), 8u);
    EXPECT_EQ(IndicesOf(bind, "Wetness"), (std::vector<int>{0, 1, 2, 3, 3, 2, 4, 5}));

    // Polygon 0 is marked in the rock channel; material 1 has no texture.
    ASSERT_EQ(mesh->GetFaceSetCount(), 2);
    EXPECT_STREQ(mesh->GetFaceSet(0)->GetName(), "rock");
    EXPECT_STREQ(CastElement<CDmeMaterial>(mesh->GetFaceSet(0)->GetMaterial())->GetValueString("mtlName"), "rock.kmat");
    EXPECT_STREQ(CastElement<CDmeMaterial>(mesh->GetFaceSet(1)->GetMaterial())->GetValueString("mtlName"), "Cloth");

    // Points 2 and 3 are shared half and half between Root and Tip.
    const int rootJoint = model->FindJointIndex(FindDag(model, "Root"));
    const int tipJoint = model->FindJointIndex(FindDag(model, "Tip"));
    EXPECT_EQ(bind->GetJointIndex(0, 0), rootJoint);
    EXPECT_FLOAT_EQ(bind->GetJointWeight(0, 0), 1.0f);
    EXPECT_EQ(bind->GetJointIndex(5, 0), tipJoint);
    EXPECT_FLOAT_EQ(bind->GetJointWeight(2, 0) + bind->GetJointWeight(2, 1), 1.0f);
    EXPECT_EQ(bind->GetJointIndex(2, 2), -1);

    const int smile = mesh->FindDeltaStateIndex("smile");
    ASSERT_GE(smile, 0);
    EXPECT_EQ(IndicesOf(mesh->GetDeltaState(smile), "positions"), (std::vector<int>{4, 5}));
    const auto deltas = ValuesOf<Vector>(mesh->GetDeltaState(smile), "positions");
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_NEAR(deltas[0].x, 0.5f, 1e-5);
    CDmeCombinationOperator* combo = root->GetValueElement<CDmeCombinationOperator>("combinationOperator");
    ASSERT_NE(combo, nullptr);
    EXPECT_GE(combo->FindControlIndex("smile"), 0);

    // Tags and makefile sources: the source path, and the original name that
    // differs from the saved one.
    CDmElement* tags = root->GetValueElement<CDmElement>("exportTags");
    ASSERT_NE(tags, nullptr);
    EXPECT_NE(std::string(tags->GetValueString("appVersion")).find(FbxManager::GetVersion(false)), std::string::npos);
    CDmArrayRef<DmElementHandle_t> sources;
    sources.InitFromElement(root->GetValueElement<CDmElement>("makefile"), "sources");
    ASSERT_EQ(sources.Count(), 2);
    EXPECT_STREQ(g_pDataModel->GetElement(sources[1])->GetName(), "c:/art/body_source.fbx");
}

TEST_F(FbxImportTest, TheTreeSavesAndReadsBack) {
    CDmElement* root = Import(fbxtest::MakeSampleScene());
    ASSERT_NE(root, nullptr);
    const std::string path = directory + "/scene.dmx";
    files.push_back(path);
    ASSERT_TRUE(g_pDmSerializers->SaveToFile(path.c_str(), nullptr, "binary", "model", root));
    ResetDataModel();
    CDmElement* read = nullptr;
    ASSERT_NE(g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &read), DMFILEID_INVALID);
    CDmeModel* model = ModelOf(read);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetJointCount(), 3);
    CDmeMesh* mesh = MeshOf(model, "Body");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetBindBaseState()->GetVertexCount(), 8);
    EXPECT_GE(mesh->FindDeltaStateIndex("smile"), 0);
    // The walk's own marks are not saved.
    EXPECT_FALSE(model->HasAttribute("__rootElement"));
    EXPECT_FALSE(FindDag(model, "Root")->HasAttribute("__rootNode"));
}

TEST_F(FbxImportTest, ScalesCloseToOneConvertNothing) {
    struct Case {
        float scale;
        float rootHeight;
    };
    for (const Case& c : {Case{1.0001f, 1.0f}, Case{1.001f, 1.001f}, Case{2.0f, 2.0f}}) {
        ResetDataModel();
        CDmFbxSerializer importer;
        importer.scale = c.scale;
        CDmeDag* rootBone = FindDag(ModelOf(Import(fbxtest::MakeSampleScene(), importer)), "Root");
        ASSERT_NE(rootBone, nullptr);
        // The Y-up scene ends Z up: a top node's height is its z.
        EXPECT_FLOAT_EQ(rootBone->GetTransform()->GetPosition().z, c.rootHeight) << c.scale;
    }
}
