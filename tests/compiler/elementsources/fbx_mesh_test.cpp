// FBX meshes: corners and positions, mirroring, normals under a geometric
// transform, colour and UV layers, foliage channels, bad layer indices.
#include <cmath>

#include "fbx_importfixture.h"

using namespace fbxscene;

TEST_F(FbxImportTest, QuadCornersAndMirroredWinding) {
    struct Case {
        double scaleX;
        std::vector<int> faces;
    };
    // A negative scale on one axis turns the surface inside out, so the importer reverses the
    // corners of each polygon to keep it facing the same way. The closing -1 stays last, and the
    // vertices themselves are neither reordered nor added to.
    for (const Case& c : {Case{1, {0, 1, 2, 3, -1}}, Case{-1, {3, 2, 1, 0, -1}}}) {
        ResetDataModel();
        Scene s;
        MeshModel(s, 10, "Quad", kQuadPoints, {0, 1, 2, ~3});
        Scene::P3(*s.Objects().Find("Model"), "Lcl Scaling", c.scaleX, 1, 1);
        CDmeMesh* mesh = MeshOf(ModelOf(Import(s)), "Quad");
        ASSERT_NE(mesh, nullptr) << c.scaleX;
        EXPECT_EQ(FacesOf(mesh), c.faces) << c.scaleX;
        EXPECT_EQ(mesh->GetBindBaseState()->GetVertexCount(), 4);
    }
}

TEST_F(FbxImportTest, SharedControlPointsGiveOneVertexPerCorner) {
    Scene s;
    // Points 0 and 2 belong to both triangles. Each corner still becomes a vertex, 3 + 3 = 6,
    // while the position values stay at four and are shared through the indices.
    MeshModel(s, 10, "Pair", kQuadPoints, {0, 1, ~2, 0, 2, ~3});
    CDmeMesh* mesh = MeshOf(ModelOf(Import(s)), "Pair");
    ASSERT_NE(mesh, nullptr);
    CDmeVertexData* bind = mesh->GetBindBaseState();
    EXPECT_EQ(bind->GetVertexCount(), 6);
    EXPECT_EQ(ValuesOf<Vector>(bind, "positions").size(), 4u);
    EXPECT_EQ(IndicesOf(bind, "positions"), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(FacesOf(mesh), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1}));
    // The flag is set even though this mesh has no UV layer.
    EXPECT_TRUE(bind->GetFlipVCoordinates());
    EXPECT_EQ(mesh->GetCurrentState(), bind);
}

TEST_F(FbxImportTest, NormalsTakeTheInverseTransposeWithoutTheTranslation) {
    Scene s;
    Record& mesh = MeshModel(s, 10, "Scaled", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, ~2});
    Record& model = *s.Objects().Find("Model");
    // The dag keeps the translation; the mesh's geometric matrix carries
    // the scale, and with it a translation the normals must not take.
    Scene::P3(model, "Lcl Scaling", 2, 1, 1);
    // MeshModel wrote a zero translation as the first property. It is taken out so that the one
    // added next is the sole translation of the model.
    model.Child("Properties70").children.erase(model.Child("Properties70").children.begin());
    Scene::P3(model, "Lcl Translation", 5, 0, 0);
    // The normal points halfway between x and y. Under a scale of 2 in x, the inverse transpose
    // halves x, and (0.5, 1, 0) brought back to unit length is (0.447, 0.894, 0). Applying the
    // scale itself would give the two numbers the other way round.
    Layer(mesh, "LayerElementNormal", "", "ByControlPoint", "Direct")
        .Add("Normals", {Value::Doubles({0.7071068, 0.7071068, 0, 0.7071068, 0.7071068, 0, 0.7071068, 0.7071068, 0})});
    CDmeMesh* converted = MeshOf(ModelOf(Import(s)), "Scaled");
    ASSERT_NE(converted, nullptr);
    const auto normals = ValuesOf<Vector>(converted->GetBindBaseState(), "normals");
    ASSERT_EQ(normals.size(), 3u);
    EXPECT_NEAR(normals[0].x, 0.4472136f, 1e-5);
    EXPECT_NEAR(normals[0].y, 0.8944272f, 1e-5);
    EXPECT_NEAR(normals[0].z, 0.0f, 1e-6);
    const auto positions = ValuesOf<Vector>(converted->GetBindBaseState(), "positions");
    ASSERT_EQ(positions.size(), 3u);
    // Point 1 starts at x = 1 and the scale makes it 2. A result of 7 would mean that the dag's
    // translation of 5 had been applied to the vertices as well.
    EXPECT_NEAR(positions[1].x, 2.0f, 1e-5);
}

TEST_F(FbxImportTest, ColourLayersNameTheirFieldsAndClampTheirBytes) {
    Scene s;
    Record& mesh = MeshModel(s, 10, "Painted", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, ~2});
    // Converting NaN to an integer is undefined in C++, and ordinary range comparisons with NaN
    // come out false, so the importer needs to handle it apart from the clamp.
    const double nan = std::nan("");
    // Four numbers for each of three points. In the first colour 1.5 is cut to 1 and gives 255,
    // and -0.2 is raised to 0.
    Layer(mesh, "LayerElementColor", "export_Wetness", "ByControlPoint", "Direct")
        .Add("Colors", {Value::Doubles({1.5, -0.2, 0.5, 1, 0, 0, 0, 1, nan, 1, 0, 1})});
    Layer(mesh, "LayerElementColor", "paint", "ByControlPoint", "Direct")
        .Add("Colors", {Value::Doubles({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1})});
    Layer(mesh, "LayerElementColor", "export_FoliageAnimation", "ByControlPoint", "Direct")
        .Add("Colors", {Value::Doubles({0.25, 0.5, 0.75, 1, 0, 0, 0, 1, 0, 0, 0, 1})});
    CDmeMesh* converted = MeshOf(ModelOf(Import(s)), "Painted");
    ASSERT_NE(converted, nullptr);
    CDmeVertexData* bind = converted->GetBindBaseState();
    const auto wetness = ValuesOf<Color>(bind, "Wetness");
    ASSERT_EQ(wetness.size(), 3u);
    EXPECT_EQ(int(wetness[0].r), 255);
    EXPECT_EQ(int(wetness[0].g), 0);
    // 0.5 * 255 = 127.5, and the fraction is cut off, not rounded.
    EXPECT_EQ(int(wetness[0].b), 127);
    EXPECT_EQ(int(wetness[2].r), 0) << "NaN";
    // A layer without the export_ prefix gets a numbered name. It is number 0 although it is the
    // second layer, so the exported ones are not counted.
    EXPECT_EQ(ValuesOf<Color>(bind, "color$0").size(), 3u);
    // This exported layer is stored as float vectors under a lower-case name instead of as byte
    // colours, so 0.75 survives exactly.
    const auto foliage = ValuesOf<Vector>(bind, "foliageanimation");
    ASSERT_EQ(foliage.size(), 3u);
    EXPECT_FLOAT_EQ(foliage[0].z, 0.75f);
}

TEST_F(FbxImportTest, UnsupportedNormalModesDropOnlyTheNormals) {
    Scene s;
    Record& mesh = MeshModel(s, 10, "Indexed", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, ~2});
    // The normals and the UVs below use the same mapping and reference modes. The importer accepts
    // the pair for UVs but not for normals, which shows that the refusal concerns the normals
    // alone.
    Record& normals = Layer(mesh, "LayerElementNormal", "", "ByVertice", "IndexToDirect");
    normals.Add("Normals", {Value::Doubles({0, 0, 1})});
    normals.Add("NormalsIndex", {Value::Ints({0, 0, 0})});
    Record& uv = Layer(mesh, "LayerElementUV", "map1", "ByVertice", "IndexToDirect");
    uv.Add("UV", {Value::Doubles({0, 0, 1, 1})});
    uv.Add("UVIndex", {Value::Ints({0, 1, 0})});
    CDmeMesh* converted = MeshOf(ModelOf(Import(s)), "Indexed");
    ASSERT_NE(converted, nullptr);
    // The numbers are the FBX SDK's values for mapping by control point and for index-to-direct
    // reference.
    EXPECT_NE(log.text.find("Unsupported FBX Normal Mapping/Reference Mode 1/2"), std::string::npos) << log.text;
    EXPECT_LT(converted->GetBindBaseState()->FindFieldIndex("normals"), 0);
    EXPECT_EQ(IndicesOf(converted->GetBindBaseState(), "textureCoordinates"), (std::vector<int>{0, 1, 0}));
}

TEST_F(FbxImportTest, FoliageChannelsNeedAllThree) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> fields;
        const char* warning;
    };
    // In the first case r, g and b are all there, so they are packed into one vector field and
    // map1 is the one UV set left. In the second, b is missing: the r and g layers stay plain UV
    // sets, and four layers give four texture coordinate fields.
    const Case cases[] = {
        {{"map1", "export_foliageanimation_r", "export_foliageanimation_g", "export_foliageanimation_b"},
         {"textureCoordinates", "foliageanimation"},
         nullptr},
        {{"export_foliageanimation_r", "map1", "export_foliageanimation_g", "extra"},
         {"textureCoordinates", "texcoord$1", "texcoord$2", "texcoord$3"},
         "found 2"},
    };
    for (const Case& c : cases) {
        ResetDataModel();
        // Without this, a warning from an earlier case could satisfy the search below.
        log.text.clear();
        Scene s;
        Record& mesh = MeshModel(s, 10, "Leaf", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, ~2});
        double u = 0.1;
        for (const std::string& name : c.names) {
            Layer(mesh, "LayerElementUV", name, "ByControlPoint", "Direct").Add("UV", {Value::Doubles({u, 0, u, 0, u, 0})});
            u += 0.1;
        }
        CDmeMesh* converted = MeshOf(ModelOf(Import(s)), "Leaf");
        ASSERT_NE(converted, nullptr);
        CDmeVertexData* bind = converted->GetBindBaseState();
        for (const std::string& f : c.fields) EXPECT_GE(bind->FindFieldIndex(f.c_str()), 0) << f;
        // The gtest macro is a complete statement, so the else on the next line belongs to the
        // test of c.warning.
        if (c.warning) EXPECT_NE(log.text.find(c.warning), std::string::npos) << log.text;
        else EXPECT_LT(bind->FindFieldIndex("texcoord$1"), 0);
    }
    // The packed channels are the first coordinate of r, g and b in turn.
}

// Indices outside their arrays never reach the importer: the file layer
// refuses such a file whole, and the read ends with null and no file id.
TEST_F(FbxImportTest, HostileIndicesRefuseTheFile) {
    enum Fault { kUvIndex, kShortNormals, kMaterialIndex, kClusterIndex };
    // Each round builds a fresh scene with one fault in it, so a refusal can be put down to that
    // fault.
    for (Fault fault : {kUvIndex, kShortNormals, kMaterialIndex, kClusterIndex}) {
        ResetDataModel();
        Scene s;
        Record& mesh = MeshModel(s, 10, "Broken", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, ~2});
        if (fault == kUvIndex) {
            Record& uv = Layer(mesh, "LayerElementUV", "map1", "ByPolygonVertex", "IndexToDirect");
            uv.Add("UV", {Value::Doubles({0, 0, 1, 1})});
            // Two UV pairs allow the indices 0 and 1; the last corner asks for 9.
            uv.Add("UVIndex", {Value::Ints({0, 1, 9})});
        } else if (fault == kShortNormals) {
            // Three corners need nine numbers, and six are given.
            Layer(mesh, "LayerElementNormal", "", "ByPolygonVertex", "Direct").Add("Normals", {Value::Doubles({0, 0, 1, 0, 0, 1})});
        } else if (fault == kMaterialIndex) {
            // One polygon asks for material 7, while two are linked to the model below.
            Layer(mesh, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect").Add("Materials", {Value::Ints({7})});
            s.Object("Material", 500, "First", "");
            s.Object("Material", 501, "Second", "");
            s.OO(500, 10);
            s.OO(501, 10);
        } else {
            s.Object("Model", 100, "Bone", "LimbNode");
            s.Object("NodeAttribute", 101, "Bone", "LimbNode");
            s.Object("Deformer", 200, "Skin", "Skin");
            Record& cluster = s.Object("Deformer", 201, "Cluster", "Cluster");
            // The mesh has points 0 to 2, so 9 is outside it. Skin, cluster and bone are otherwise
            // linked as in a working scene.
            cluster.Add("Indexes", {Value::Ints({0, 9})});
            cluster.Add("Weights", {Value::Doubles({1, 1})});
            s.OO(100, 0);
            s.OO(101, 100);
            s.OO(200, 11);
            s.OO(201, 200);
            s.OO(100, 201);
        }
        log.text.clear();
        CDmFbxSerializer importer;
        // Written here and not through Import, because the path is needed again to look up the
        // file id.
        const std::string path = WriteFile("broken.fbx", s.Binary(7400, false));
        EXPECT_EQ(importer.ReadFbx(path.c_str()), nullptr) << fault;
        EXPECT_NE(log.text.find("Couldn't import"), std::string::npos) << fault;
        // A file id left in the data model would make the failed file look loaded.
        EXPECT_EQ(g_pDataModel->FindFileId(path.c_str()), DMFILEID_INVALID) << fault;
    }
}

// Scenes that reach the mesh conversion without the file layer's checks
// (edited after the read): a bad material index and a UV index outside its
// values are each survived with a conversion error.
TEST_F(FbxImportTest, HostileIndicesInAnEditedSceneAreSurvived) {
    enum Fault { kMaterialIndex, kUvIndex };
    for (Fault fault : {kMaterialIndex, kUvIndex}) {
        ResetDataModel();
        Scene s;
        Record& mesh = MeshModel(s, 10, "Edited", kQuadPoints, {0, 1, ~2, 0, 2, ~3});
        Layer(mesh, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect").Add("Materials", {Value::Ints({0, 1})});
        Record& uv = Layer(mesh, "LayerElementUV", "map1", "ByPolygonVertex", "IndexToDirect");
        uv.Add("UV", {Value::Doubles({0, 0, 1, 0, 1, 1})});
        // The file is valid when written, so LoadScene accepts it; the bad index is put into the
        // loaded scene afterwards.
        uv.Add("UVIndex", {Value::Ints({0, 1, 2, 0, 2, 1})});
        s.Object("Material", 500, "First", "");
        s.Object("Material", 501, "Second", "");
        s.OO(500, 10);
        s.OO(501, 10);
        CDmFbxSerializer importer;
        FbxTime::EMode mode = FbxTime::eFrames30;
        FbxScene* scene = importer.LoadScene(WriteFile("edited.fbx", s.Binary(7400, false)).c_str(), mode);
        ASSERT_NE(scene, nullptr);
        FbxNode* node = scene->GetRootNode()->GetChild(0);
        FbxMesh* fbxMesh = node->GetMesh();
        // Entry 1 is the material of the second triangle. In the UV case entry 4 is that
        // triangle's second corner, 3 + 1, and 9 is beyond the three UV values.
        if (fault == kMaterialIndex) fbxMesh->GetElementMaterial(0)->GetIndexArray().Items()[1] = 7;
        else fbxMesh->GetElementUV(0)->GetIndexArray().Items()[4] = 9;

        // ReadFbx is not used here, so the test sets up the file id, root and model itself. The
        // root must be registered for the file: ConvertMesh is not passed it, yet the conversion
        // errors are read from it below.
        const DmFileId_t file = g_pDataModel->FindOrCreateFileId("edited");
        CDmElement* root = CreateElementByTypeName("DmElement", "root", file);
        g_pDataModel->SetFileRoot(file, root->GetHandle());
        CDmeModel* model = CreateTypedElement<CDmeModel>("edited", file);
        FbxMatrix geometric;
        // This call fills in the geometric matrix that ConvertMesh takes, so it has to come first.
        CDmeDag* dag = importer.CreateDagForNode(model, node, "DmeDag", &geometric);
        CDmeMesh* converted = importer.ConvertMesh(dag, node, geometric);
        // The node and its mesh belong to the scene, so it is destroyed after the conversion. The
        // converted elements live in the data model and remain valid.
        scene->Destroy(false);
        ASSERT_NE(converted, nullptr) << fault;
        const auto errors = ConversionErrors(root);
        ASSERT_EQ(errors.size(), 1u) << fault;
        if (fault == kMaterialIndex) {
            // Index 7 of two materials: the polygon joins face set 0.
            EXPECT_EQ(FacesOf(converted, 0), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1}));
            // Face set 1 still exists but has no faces, as its one polygon has moved to set 0.
            EXPECT_EQ(FacesOf(converted, 1), std::vector<int>());
            EXPECT_NE(errors[0].find("polygon put in face set 0"), std::string::npos);
        } else {
            // One bad index drops the whole UV field, while the mesh itself is still converted.
            EXPECT_EQ(converted->GetBindBaseState()->FindFieldIndex("textureCoordinates"), -1);
            EXPECT_NE(errors[0].find("indexes outside its values, dropped"), std::string::npos);
        }
    }
}
