// FBX face sets, skin weights and blend shapes.
#include <cmath>

#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/dmematerial.h"
#include "fbx_importfixture.h"

using namespace fbxscene;

namespace {

CDmeMaterial* MaterialOf(CDmeMesh* mesh, int set) {
    CDmeFaceSet* faceSet = mesh ? mesh->GetFaceSet(set) : nullptr;
    return faceSet ? CastElement<CDmeMaterial>(faceSet->GetMaterial()) : nullptr;
}

std::string MtlName(CDmeMesh* mesh, int set) {
    CDmeMaterial* m = MaterialOf(mesh, set);
    return m ? m->GetValueString("mtlName") : "<none>";
}

// A quad of two triangles with two materials and a per-polygon material layer.
// Polygon 0 is marked in every user-data channel named.
void TwoMaterialMesh(Scene& s, const std::vector<int64_t>& materialIndices, std::initializer_list<const char*> channels = {}) {
    // FBX ends a polygon by storing the bitwise complement of its last point index. Here ~2 and ~3
    // close the triangles 0, 1, 2 and 0, 2, 3.
    Record& mesh = MeshModel(s, 10, "Rock", kQuadPoints, {0, 1, ~2, 0, 2, ~3});
    // ByPolygon means one index for each polygon, so materialIndices needs two entries.
    Layer(mesh, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect").Add("Materials", {Value::Ints(materialIndices)});
    for (const char* name : channels) {
        Record& user = mesh.Add("LayerElementUserData", {Value::I(0)});
        user.Add("MappingInformationType", {Value::S("ByPolygon")});
        Record& channel = user.Add("UserDataArray");
        channel.Add("UserDataType", {Value::S("Int")});
        channel.Add("UserDataName", {Value::S(name)});
        channel.Add("UserData", {Value::Ints({1, 0})});
    }
    // Records added after this point may move the mesh record.
    s.Object("Material", 500, "First", "");
    s.Object("Material", 501, "Second", "");
    // Materials hang on the model, id 10, not on its geometry, id 11. The order of these links
    // sets the numbers the layer uses: 500 is material 0 and 501 is material 1.
    s.OO(500, 10);
    s.OO(501, 10);
}

}  // namespace

TEST_F(FbxImportTest, MaterialNamesComeFromPathsTexturesAndChannels) {
    {
        Scene s;
        TwoMaterialMesh(s, {0, 1});
        // Find returns the first material, which is id 500 and so face set 0.
        Scene::P(*s.Objects().Find("Material"), "kmatPath", "KString", "", {Value::S("materials/rock/granite.kmat")});
        Record& texture = s.Object("Texture", 600, "wood", "");
        texture.Add("FileName", {Value::S("art/textures/wood.tga")});
        // This link goes to a property of material 501 instead of to the object, which is how a
        // texture is tied to the diffuse colour.
        s.OP(600, 501, "DiffuseColor");
        CDmeMesh* mesh = MeshOf(ModelOf(Import(s)), "Rock");
        ASSERT_NE(mesh, nullptr);
        // A material path gives both names: the face set takes the bare file name without its
        // extension, while mtlName keeps the path whole. For a texture, mtlName loses the
        // directory but keeps the extension.
        EXPECT_STREQ(mesh->GetFaceSet(0)->GetName(), "granite");
        EXPECT_EQ(MtlName(mesh, 0), "materials/rock/granite.kmat");
        EXPECT_STREQ(mesh->GetFaceSet(1)->GetName(), "wood");
        EXPECT_EQ(MtlName(mesh, 1), "wood.tga");
        EXPECT_EQ(FacesOf(mesh, 0), (std::vector<int>{0, 1, 2, -1}));
        // Faces list mesh vertices, not control points. The second triangle starts at vertex 3
        // because each of the six corners has a vertex of its own.
        EXPECT_EQ(FacesOf(mesh, 1), (std::vector<int>{3, 4, 5, -1}));
    }
    {
        ResetDataModel();
        Scene s;
        // Both channels mark polygon 0, and a_kmat wins although it was added after b_kmat; its
        // suffix turns into the extension .kmat. Polygon 1 is marked by neither, so it falls back
        // to the name of its material.
        TwoMaterialMesh(s, {0, 1}, {"b_kmat", "a_kmat"});
        CDmeMesh* converted = MeshOf(ModelOf(Import(s)), "Rock");
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(MtlName(converted, 0), "a.kmat");
        EXPECT_EQ(MtlName(converted, 1), "Second");
    }
}

TEST_F(FbxImportTest, MissingMaterialsGiveOneUnnamedFaceSet) {
    {
        Scene s;
        MeshModel(s, 10, "Bare", kQuadPoints, {0, 1, ~2, 0, 2, ~3});
        // The second mesh makes the error count telling. Two meshes give two errors, whereas an
        // error for each polygon would give three, as Bare has two triangles and Bare2 has one.
        MeshModel(s, 20, "Bare2", kQuadPoints, {0, 1, ~2});
        CDmElement* root = Import(s);
        CDmeMesh* mesh = MeshOf(ModelOf(root), "Bare");
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetFaceSetCount(), 1);
        EXPECT_STREQ(mesh->GetFaceSet(0)->GetName(), "");
        EXPECT_EQ(FacesOf(mesh), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1}));
        const auto errors = ConversionErrors(root);
        EXPECT_EQ(errors.size(), 2u) << "one per mesh name";
        EXPECT_NE(errors[0].find("No FbxMaterial assigned"), std::string::npos);
    }
}

TEST_F(FbxImportTest, SkinWeightsAreFilteredAndNormalised) {
    struct Case {
        std::vector<float> in;
        std::vector<float> out;
        int result;
    };
    // In the first case the smallest weight goes and the rest are divided by their sum, 0.4 / 0.9
    // = 0.4444444, with result 1. The second is sorted downwards but not rescaled, since 1.00001
    // is close enough to 1. A negative sum leaves the weights alone and gives 3, an empty list
    // gives 2. In the last, 0.25 / 0.5 = 0.5.
    const Case cases[] = {
        {{0.4f, 0.3f, 0.2f, 0.1f}, {0.4444444f, 0.3333333f, 0.2222222f}, 1},
        {{0.5f, 0.50001f}, {0.50001f, 0.5f}, 0},
        {{-0.5f, -0.5f}, {-0.5f, -0.5f}, 3},
        {{}, {}, 2},
        {{0.25f, 0.25f}, {0.5f, 0.5f}, 0},
    };
    for (const Case& c : cases) {
        std::vector<FbxSkinWeight> weights;
        for (size_t i = 0; i < c.in.size(); ++i) weights.push_back({int(i), c.in[i]});
        EXPECT_EQ(NormalizeSkinWeights(weights), c.result);
        // The list is changed in place and may shrink, so its size is asserted before the loop
        // indexes it by the expected values.
        ASSERT_EQ(weights.size(), c.out.size());
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_NEAR(weights[i].weight, c.out[i], 1e-6);
    }
}

TEST_F(FbxImportTest, SkinClustersBecomeJointFields) {
    Scene s;
    // With a single quad, vertex numbers equal control point numbers, so the joint checks below
    // can use the point number directly.
    MeshModel(s, 10, "Skinned", kQuadPoints, {0, 1, 2, ~3});
    const char* bones[] = {"A", "B", "C", "D"};
    for (int b = 0; b < 4; ++b) {
        s.Object("Model", 100 + b, bones[b], "LimbNode");
        s.Object("NodeAttribute", 110 + b, bones[b], "LimbNode");
        s.OO(100 + b, 0);
        s.OO(110 + b, 100 + b);
    }
    s.Object("Deformer", 200, "Skin", "Skin");
    // The skin is attached to the geometry, whose id is the model's id plus one.
    s.OO(200, 11);
    const double weights[] = {0.4, 0.3, 0.2, 0.1};
    for (int b = 0; b < 4; ++b) {
        Record& cluster = s.Object("Deformer", 210 + b, std::string("Cluster ") + bones[b], "Cluster");
        // Point 0 has four influences, point 1 one tiny one.
        std::vector<int64_t> indices = {0};
        std::vector<double> w = {weights[b]};
        // Point 1 gets just a tiny weight from A, point 2 hangs wholly on B, and point 3 appears
        // in no cluster.
        if (b == 0) indices.push_back(1), w.push_back(0.00005);
        if (b == 1) indices.push_back(2), w.push_back(1.0);
        cluster.Add("Indexes", {Value::Ints(indices)});
        cluster.Add("Weights", {Value::Doubles(w)});
        if (b == 3) cluster.Add("Mode", {Value::S("Additive")});
        // The cluster goes under the skin and the bone goes under the cluster. That second link
        // tells which joint the weights belong to, so a bone here has two parents, the scene root
        // and its cluster.
        s.OO(210 + b, 200);
        s.OO(100 + b, 210 + b);
    }
    CDmElement* root = Import(s);
    CDmeModel* model = ModelOf(root);
    CDmeMesh* mesh = MeshOf(model, "Skinned");
    ASSERT_NE(mesh, nullptr);
    CDmeVertexData* bind = mesh->GetBindBaseState();
    EXPECT_EQ(bind->GetJointCount(), 3);
    EXPECT_NE(log.text.find("but mode Additive isn't supported, only Normalize & Total1"), std::string::npos) << log.text;
    // The additive cluster is skipped, so point 0 keeps three influences.
    EXPECT_NEAR(bind->GetJointWeight(0, 0), 0.4444444f, 1e-6);
    // The three weights left add up to 0.4 + 0.3 + 0.2 = 0.9, and 0.2 / 0.9 = 0.2222222.
    EXPECT_NEAR(bind->GetJointWeight(0, 2), 0.2222222f, 1e-6);
    // Joint indices refer to the model's joint list, not to the order of the clusters, so the
    // expected number is looked up by bone name.
    EXPECT_EQ(bind->GetJointIndex(0, 0), model->FindJointIndex(FindDag(model, "A")));
    EXPECT_EQ(bind->GetJointIndex(1, 0), -1) << "0.00005 is dropped";
    EXPECT_EQ(bind->GetJointIndex(2, 0), model->FindJointIndex(FindDag(model, "B")));
    const auto errors = ConversionErrors(root);
    int zero = 0;
    // Each match adds one. Two points have no usable weight, yet the mesh reports them in one
    // error.
    for (const std::string& e : errors) zero += e.find("Zero skin weights") != std::string::npos;
    EXPECT_EQ(zero, 1) << "points 1 and 3";
}

TEST_F(FbxImportTest, BlendShapesBecomeDeltaStatesWithControls) {
    // With combinationShapes off, smile_blink is a shape like the others, with a control of its
    // own. With it on, the shape counts as the pair of smile and blink: it gets no control, and
    // its delta is not marked as corrected.
    for (bool combination : {false, true}) {
        ResetDataModel();
        Scene s;
        // Eight cube corners but a single quad: the delta state must still hold eight offsets, as
        // these go by control point and not by polygon corner.
        MeshModel(s, 10, "Face", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}, {0, 1, 2, ~3});
        Scene::P3(*s.Objects().Find("Model"), "Lcl Scaling", 100, 100, 100);
        s.Object("Deformer", 300, "BlendShape", "BlendShape");
        s.OO(300, 11);
        // The part up to the dot is dropped, so "blendShape1.smile" gives the delta state and
        // control "smile".
        const char* channels[] = {"blendShape1.smile", "blendShape1.blink", "blendShape1.smile_blink"};
        for (int c = 0; c < 3; ++c) {
            s.Object("Deformer", 310 + c, channels[c], "BlendShapeChannel").Add("DeformPercent", {Value::D(0)});
            Record& shape = s.Object("Geometry", 320 + c, channels[c], "Shape");
            shape.Add("Indexes", {Value::Ints({0, 1, 2, 3, 4, 5, 6, 7})});
            // A shape stores offsets from the base mesh. Three equal parts of 0.25 / sqrt(3) make
            // an offset of length 0.25, which the model's scale of 100 turns into the 25 expected
            // below.
            shape.Add("Vertices", {Value::Doubles(std::vector<double>(24, 0.25 / std::sqrt(3.0)))});
            s.OO(310 + c, 300);
            // The chain runs from geometry to blend shape to channel to shape, each linked under
            // the one before.
            s.OO(320 + c, 310 + c);
        }
        CDmFbxSerializer importer;
        importer.combinationShapes = combination;
        CDmElement* root = Import(s, importer);
        CDmeMesh* mesh = MeshOf(ModelOf(root), "Face");
        ASSERT_NE(mesh, nullptr);
        CDmeCombinationOperator* combo = root->GetValueElement<CDmeCombinationOperator>("combinationOperator");
        ASSERT_NE(combo, nullptr);
        const int smile = mesh->FindDeltaStateIndex("smile");
        ASSERT_GE(smile, 0);
        CDmeVertexDeltaData* delta = mesh->GetDeltaState(smile);
        const auto deltas = ValuesOf<Vector>(delta, "positions");
        ASSERT_EQ(deltas.size(), 8u);
        EXPECT_NEAR(std::sqrt(deltas[3].x * deltas[3].x + deltas[3].y * deltas[3].y + deltas[3].z * deltas[3].z), 25.0f, 1e-3);
        EXPECT_TRUE(delta->GetCorrected());
        const int pair = mesh->FindDeltaStateIndex("smile_blink", true);
        ASSERT_GE(pair, 0) << combination;
        EXPECT_EQ(mesh->GetDeltaState(pair)->GetCorrected(), !combination);
        EXPECT_GE(combo->FindControlIndex("smile"), 0);
        EXPECT_EQ(combo->FindControlIndex("smile_blink") >= 0, !combination);
    }
}
