// The scene as the FBX importer asks for it: nodes and attributes, meshes
// and layers, skins, blend shapes, materials, stacks and takes, settings.
#include "tests/platform/fbx_test_support.h"
#include "tests/support/fbx_scenes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {
using namespace fbxtest;

// Fixture that imports the sample scene anew for each test. result_ owns the scene and scene_ only
// borrows it, so pointers taken from scene_ are good until the fixture object goes away.
class FbxSampleScene : public ::testing::Test {
protected:
    void SetUp() override {
        result_ = Import(MakeSampleScene().Binary(7500, true));
        // The flag is checked rather than the pointer, because Import creates the scene before it
        // reads any bytes and hands it back even on failure. A fatal failure in SetUp makes gtest
        // skip the test body, so the tests use scene_ without a check of their own.
        ASSERT_TRUE(result_.imported) << result_.error;
        scene_ = result_.scene.get();
    }
    ImportResult result_;
    // Not owned: it points into result_.scene, whose deleter destroys the scene.
    FbxScene* scene_ = nullptr;
};

// Walks the small hierarchy from the root: Body and Rig:Root are its two children, and the tip
// joint hangs below the rig. The counts are asserted before children are taken by index.
TEST_F(FbxSampleScene, NodesAnswerTheirAttributesNamesAndSkinLinks) {
    FbxNode* root = scene_->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 2);
    FbxNode* body = root->GetChild(0);
    FbxNode* rig = root->GetChild(1);
    EXPECT_STREQ(body->GetName(), "Body");
    // Only the class is stripped; the name space stays for the caller.
    EXPECT_STREQ(rig->GetNameOnly(), "Rig:Root");
    EXPECT_EQ(body->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eMesh);
    EXPECT_EQ(rig->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eSkeleton);
    EXPECT_STREQ(rig->GetNodeAttribute()->GetTypeName(), "LimbNode");
    // The link works in both directions: the node answers its attribute, and the attribute answers
    // the node it sits on.
    EXPECT_EQ(rig->GetNodeAttribute()->GetNode(0), rig);
    // A joint can be told by the clusters it is connected to. The rig root drives one cluster and
    // counts 1, while the body is deformed but drives nothing and counts 0.
    EXPECT_EQ(rig->GetDstObjectCount(FbxCriteria::ObjectType(FbxCluster::ClassId)), 1);
    EXPECT_EQ(body->GetDstObjectCount(FbxCriteria::ObjectType(FbxCluster::ClassId)), 0);
    ASSERT_EQ(rig->GetChildCount(), 1);
    FbxNode* tip = rig->GetChild(0);
    EXPECT_EQ(tip->GetParent(), rig);
    FbxAMatrix& global = tip->EvaluateGlobalTransform();
    // Exact comparison is meant here, since 3.0 has an exact binary form. The value is the tip's
    // global height, so its parent's transform is part of the result.
    EXPECT_EQ(global.GetT()[1], 3.0);
    // Is follows the class chain from derived to base only: a skeleton is a node attribute, but a
    // node attribute need not be a skeleton.
    EXPECT_TRUE(FbxClassId(FbxSkeleton::ClassId).Is(FbxNodeAttribute::ClassId));
    EXPECT_FALSE(FbxClassId(FbxNodeAttribute::ClassId).Is(FbxSkeleton::ClassId));
}

// Reads one mesh through each kind of layer. The mapping mode says what an entry belongs to
// (polygon corner, control point or polygon), and the reference mode says whether values are read
// directly or through an index array.
TEST_F(FbxSampleScene, MeshPolygonsAndLayersKeepTheirModes) {
    FbxMesh* mesh = FindNode(*scene_, "Body")->GetMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetControlPointsCount(), 6);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonSize(1), 4);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 3), 5);  // the ~index end marker is undone
    // Polygon 1 has four corners, 0 to 3, so corner 4 is the first one out of range and answers
    // -1. Polygon 2 is likewise one past the last of the two, and its size is also -1.
    EXPECT_EQ(mesh->GetPolygonVertex(1, 4), -1);
    EXPECT_EQ(mesh->GetPolygonSize(2), -1);

    ASSERT_EQ(mesh->GetElementNormalCount(), 1);
    EXPECT_EQ(mesh->GetElementNormal(0)->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(mesh->GetElementNormal(0)->GetReferenceMode(), FbxLayerElement::eDirect);
    FbxLayerElementUV* uv = mesh->GetElementUV(0);
    ASSERT_TRUE(uv);
    EXPECT_STREQ(uv->GetName(), "map1");
    EXPECT_EQ(uv->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    // With eIndexToDirect a lookup takes two steps: entry 6 of the index array holds 4, and entry
    // 4 of the direct array holds the UV, whose second coordinate is 1.0.
    EXPECT_EQ(uv->GetIndexArray().GetAt(6), 4);
    EXPECT_EQ(uv->GetDirectArray().GetAt(4)[1], 1.0);
    FbxLayerElementVertexColor* color = mesh->GetElementVertexColor(0);
    EXPECT_EQ(color->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_STREQ(color->GetName(), "export_Wetness");
    EXPECT_EQ(color->GetDirectArray().GetAt(4).mRed, 0.5);
    FbxLayerElementMaterial* materials = mesh->GetElementMaterial(0);
    EXPECT_EQ(materials->GetMappingMode(), FbxLayerElement::eByPolygon);
    // The value is a slot in the node's material list, not an object id. Polygon 1 holds 1, which
    // on this node is the material the materials test below finds as "Cloth".
    EXPECT_EQ(materials->GetIndexArray().GetAt(1), 1);

    // User data is a set of named, typed arrays. The sample has one, an int array named
    // "rock_kmat" with one value for each polygon.
    FbxLayerElementUserData* user = mesh->GetElementUserData(0);
    ASSERT_TRUE(user);
    ASSERT_EQ(user->GetDirectArrayCount(), 1);
    EXPECT_EQ(user->GetDataType(0).GetType(), eFbxInt);
    EXPECT_STREQ(user->GetDataName(0), "rock_kmat");
    bool status = false;
    FbxLayerElementArray* array = user->GetDirectArrayVoid(0, &status);
    ASSERT_TRUE(status && array);
    EXPECT_EQ(array->GetCount(), mesh->GetPolygonCount());
    // The caller names the type it expects and gets untyped memory back, so the cast must match
    // that type. Asking the same int array for doubles answers null instead of reinterpreting the
    // data.
    const int* values = static_cast<const int*>(array->GetLocked(eFbxInt));
    ASSERT_TRUE(values);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(array->GetLocked(eFbxDouble), nullptr);
    // status is still true from the successful call above, so reading false afterwards proves that
    // the failing call wrote it.
    EXPECT_EQ(user->GetDirectArrayVoid(1, &status), nullptr);
    EXPECT_FALSE(status);
}

// Follows the path from mesh to skin to cluster to joint, and checks that each cluster keeps its
// own link mode.
TEST_F(FbxSampleScene, SkinClustersCarryIndicesWeightsAndLinkModes) {
    FbxMesh* mesh = FindNode(*scene_, "Body")->GetMesh();
    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    FbxDeformer* deformer = mesh->GetDeformer(0, FbxDeformer::eSkin);
    // GetDeformer answers the base class and static_cast checks nothing at run time, so the class
    // is confirmed before the cast.
    ASSERT_TRUE(deformer->GetClassId().Is(FbxSkin::ClassId));
    FbxSkin* skin = static_cast<FbxSkin*>(deformer);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    FbxCluster* tip = skin->GetCluster(1);
    EXPECT_STREQ(tip->GetLink()->GetName(), "Rig:Tip");
    EXPECT_EQ(tip->GetLinkMode(), FbxCluster::eTotalOne);
    EXPECT_EQ(skin->GetCluster(0)->GetLinkMode(), FbxCluster::eNormalize);
    ASSERT_EQ(tip->GetControlPointIndicesCount(), 4);
    // Indices and weights are parallel arrays of the same length. Entry 0 of both says that
    // control point 2 follows this joint with weight 0.5.
    EXPECT_EQ(tip->GetControlPointIndices()[0], 2);
    EXPECT_EQ(tip->GetControlPointWeights()[0], 0.5);
    FbxStatus status;
    // The index counts deformers of the requested type only. The mesh has two deformers in all,
    // but just one skin, so skin 1 is out of range and the status says so.
    EXPECT_EQ(mesh->GetDeformer(1, FbxDeformer::eSkin, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
}

// A shape answers absolute positions for the whole mesh, not offsets, so callers can index it with
// the mesh's own control point numbers.
TEST_F(FbxSampleScene, ShapesAreTheBasePointsPlusTheirOffsets) {
    FbxMesh* mesh = FindNode(*scene_, "Body")->GetMesh();
    FbxBlendShape* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
    FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(0);
    EXPECT_STREQ(channel->GetName(), "blendShape1.smile");
    ASSERT_EQ(channel->GetTargetShapeCount(), 1);
    FbxShape* shape = channel->GetTargetShape(0);
    ASSERT_EQ(shape->GetControlPointsCount(), mesh->GetControlPointsCount());
    // Only 2 points are listed as indices, although the point array has as many entries as the
    // mesh. Control point 0 keeps its base height, as compared below.
    EXPECT_EQ(shape->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(shape->GetControlPoints()[4][0], 1.5);
    EXPECT_EQ(shape->GetControlPoints()[5][0], -0.5);
    EXPECT_EQ(shape->GetControlPoints()[0][1], mesh->GetControlPoints()[0][1]);
    EXPECT_EQ(shape->GetControlPoints()[4][1], 4.0);
}

// Materials come from the node by slot, and textures from the material by way of the property they
// are connected to. One slot past the end answers null.
TEST_F(FbxSampleScene, MaterialsAndTexturesAreFoundThroughTheirProperties) {
    FbxNode* body = FindNode(*scene_, "Body");
    ASSERT_EQ(body->GetMaterialCount(), 2);
    FbxSurfaceMaterial* skin = body->GetMaterial(0);
    EXPECT_STREQ(skin->GetName(), "Skin");
    EXPECT_STREQ(body->GetMaterial(1)->GetName(), "Cloth");
    EXPECT_EQ(body->GetMaterial(2), nullptr);
    FbxProperty diffuse = skin->FindProperty(FbxSurfaceMaterial::sDiffuse);
    ASSERT_TRUE(diffuse.IsValid());
    // Layered textures are counted first, as they would need one more step to reach the file
    // textures. Zero here means that the texture is connected to the property directly.
    EXPECT_EQ(diffuse.GetSrcObjectCount(FbxCriteria::ObjectType(FbxLayeredTexture::ClassId)), 0);
    FbxTexture* texture = diffuse.GetSrcObject<FbxTexture>(0);
    ASSERT_TRUE(texture);
    // The search was for the base class FbxTexture, so the result must prove to be a file texture
    // before the cast that reads its file name.
    EXPECT_TRUE(texture->GetClassId().Is(FbxFileTexture::ClassId));
    EXPECT_STREQ(static_cast<FbxFileTexture*>(texture)->GetFileName(), "art/textures/wood.tga");
    // An unknown name gives an invalid property object, not a null pointer, so callers have to ask
    // IsValid before using it.
    EXPECT_FALSE(skin->FindProperty("kmatPath").IsValid());
}

// Covers what is reached from the scene itself rather than from its nodes: animation stacks, take
// times, global settings and the document info.
TEST_F(FbxSampleScene, StacksTakesSettingsAndSceneInfo) {
    FbxAnimStack* stack = scene_->RootProperty.GetSrcObject<FbxAnimStack>(0);
    ASSERT_TRUE(stack);
    // Import has already chosen the current stack; nothing in the test sets it.
    EXPECT_EQ(scene_->GetCurrentAnimationStack(), stack);
    EXPECT_TRUE(stack->GetSrcObject<FbxAnimLayer>(0));
    FbxArray<FbxString*> names;
    // The array is filled with pointers to strings that the caller has to free. FbxArrayDelete
    // below does that, so the take is looked up by names[0] before it runs.
    scene_->FillAnimStackNameArray(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_STREQ(names[0]->Buffer(), "Take 001");
    FbxTakeInfo* take = scene_->GetTakeInfo(*names[0]);
    FbxArrayDelete(names);
    ASSERT_TRUE(take);
    FbxTime start = take->mLocalTimeSpan.GetStart(), stop = take->mLocalTimeSpan.GetStop();
    EXPECT_EQ(start.GetFrameCount(FbxTime::eFrames30), 0);
    EXPECT_EQ(stop.GetFrameCount(FbxTime::eFrames30), 30);  // 31 frames, 0 to 30
    // The take lookup goes by name, and an unknown one answers null.
    EXPECT_EQ(scene_->GetTakeInfo("none"), nullptr);

    FbxGlobalSettings& globals = scene_->GetGlobalSettings();
    EXPECT_TRUE(globals.GetAxisSystem() == FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded));
    EXPECT_EQ(globals.GetTimeMode(), FbxTime::eFrames30);
    EXPECT_EQ(globals.GetSystemUnit().GetScaleFactor(), 1.0);
    FbxDocumentInfo* info = scene_->GetSceneInfo();
    ASSERT_TRUE(info);
    // The two paths differ in the sample, so a mix-up of the saved and the original name would
    // show.
    EXPECT_STREQ(info->LastSavedUrl().Get<FbxString>().Buffer(), "c:/art/body.fbx");
    EXPECT_STREQ(info->Original_FileName().Get<FbxString>().Buffer(), "c:/art/body_source.fbx");
}

// Goes through a real file, since Initialize takes a path where the shared Import helper reads
// memory. Version, takes and frame rate are all asked for before Import fills a scene.
TEST(FbxImporter, ReportsVersionTakesAndFrameRateFromTheFile) {
    std::vector<uint8_t> bytes = MakeSampleScene().Binary(7500, true);
    std::string path = ::testing::TempDir() + "fbx_importer_test.fbx";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    FbxManager* manager = FbxManager::Create();
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Material", true);
    // The fallback is false, so a true answer can only come from the value stored by the line
    // above.
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Material", false));
    FbxImporter* importer = FbxImporter::Create(manager, "");
    // Requested before Initialize opens the file, because the frame rate is read further down
    // while no scene exists yet.
    importer->ParseForGlobalSettings(true);
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, settings)) << importer->GetStatus().GetErrorString();
    int major = 0, minor = 0, revision = 0;
    importer->GetFileVersion(major, minor, revision);
    // File version 7500 is split into 7, 5 and 0, which gives 7 * 100 + 5 * 10 + 0 = 750.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 750);
    EXPECT_TRUE(importer->IsFBX());
    EXPECT_EQ(importer->GetAnimStackCount(), 1);
    EXPECT_STREQ(importer->GetActiveAnimStackName().Buffer(), "Take 001");
    ASSERT_TRUE(importer->GetTakeInfo(0));
    EXPECT_STREQ(importer->GetTakeInfo(0)->mName.Buffer(), "Take 001");
    EXPECT_EQ(importer->GetTakeInfo(1), nullptr);
    // Starts from a mode other than the expected one, so eFrames30 must have been written by
    // GetFrameRate.
    FbxTime::EMode mode = FbxTime::eDefaultMode;
    EXPECT_TRUE(importer->GetFrameRate(mode));
    EXPECT_EQ(mode, FbxTime::eFrames30);
    FbxScene* scene = FbxScene::Create(manager, "");
    EXPECT_TRUE(importer->Import(scene));
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 2);
    // The objects created with the manager are destroyed before the manager itself.
    importer->Destroy();
    scene->Destroy();
    settings->Destroy();
    manager->Destroy();
    std::remove(path.c_str());

    // A null manager is accepted by Create. The path is one the test never wrote, so Initialize
    // has to return false and leave eFailure in the status.
    FbxImporter* missing = FbxImporter::Create(nullptr, "");
    EXPECT_FALSE(missing->Initialize((path + ".none").c_str()));
    EXPECT_EQ(missing->GetStatus().GetCode(), FbxStatus::eFailure);
    EXPECT_FALSE(missing->IsFBX());
    missing->Destroy();
    EXPECT_STREQ(FbxManager::GetVersion(false), "7.7.0");
}

// Runs a table of model kinds with and without a NodeAttribute object. The model's kind alone is
// not enough for a skeleton: a bare "LimbNode" gets a null attribute, and becomes eSkeleton only
// when object 2 exists. A bare "Mesh" gets no attribute at all.
TEST(FbxNodeAttributes, ModelsWithoutAttributesAndOtherKindsAnswerByClass) {
    struct Case {
        // Used for the model and, where there is one, for its attribute object as well.
        const char* subType;
        bool withAttribute;
        FbxNodeAttribute::EType want;  // eUnknown: no attribute at all
    };
    const Case cases[] = {
        {"Null", false, FbxNodeAttribute::eNull},     {"Root", false, FbxNodeAttribute::eNull},
        {"Limb", false, FbxNodeAttribute::eNull},     {"LimbNode", false, FbxNodeAttribute::eNull},
        {"Mesh", false, FbxNodeAttribute::eUnknown},  {"Camera", true, FbxNodeAttribute::eCamera},
        {"Light", true, FbxNodeAttribute::eLight},    {"Null", true, FbxNodeAttribute::eNull},
        {"LimbNode", true, FbxNodeAttribute::eSkeleton},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Object("Model", 1, "N", c.subType);
        if (c.withAttribute) s.Object("NodeAttribute", 2, "N", c.subType);
        s.OO(1, 0);
        // The link is written for bare models too, where no object 2 exists, so the import must
        // also succeed with a connection that leads from an unknown id.
        s.OO(2, 1);
        ImportResult r = Import(s.Ascii());
        ASSERT_TRUE(r.imported) << r.error;
        FbxNodeAttribute* attribute = FindNode(*r.scene, "N")->GetNodeAttribute();
        if (c.want == FbxNodeAttribute::eUnknown) {
            EXPECT_EQ(attribute, nullptr) << c.subType;
            continue;
        }
        ASSERT_TRUE(attribute) << c.subType;
        EXPECT_EQ(attribute->GetAttributeType(), c.want) << c.subType << " " << c.withAttribute;
        // An attribute made by the importer reports "Null" whatever the model's kind was, so a
        // bare "Limb" does not answer "Limb".
        if (!c.withAttribute) {
            EXPECT_STREQ(attribute->GetTypeName(), "Null");
        }
    }
}

}  // namespace

namespace {
using namespace fbxtest;

// Many attribute-less models at once: every one gets its null attribute
// (the scene grows while they are made).
TEST(FbxNodeAttributes, EveryBareModelOfAManyGetsItsNull) {
    Scene s;
    // Ids start at 1 because 0 stands for the scene root, to which each model is linked.
    for (int64_t id = 1; id <= 64; ++id) {
        s.Object("Model", id, "N" + std::to_string(id), "Null");
        s.OO(id, 0);
    }
    ImportResult r = Import(s.Binary(7400, false));
    ASSERT_TRUE(r.imported) << r.error;
    ASSERT_EQ(r.scene->GetRootNode()->GetChildCount(), 64);
    for (int i = 0; i < 64; ++i) {
        FbxNodeAttribute* attribute = r.scene->GetRootNode()->GetChild(i)->GetNodeAttribute();
        ASSERT_TRUE(attribute) << i;
        EXPECT_EQ(attribute->GetAttributeType(), FbxNodeAttribute::eNull) << i;
    }
}

// Edits the sample before import so that the shape's curve is gone, then asks for it with and
// without the create flag. The order matters: the first request must come before the one that
// creates the curve.
TEST(FbxShapeChannels, CurvesAreMadeOnRequestWhereTheFileHasNone) {
    Scene sample = MakeSampleScene();
    // The stack's curve node for the shape keeps no channel and no curve.
    for (Record& r : sample.Objects().children)
        if (r.values[0].integer == 904) r.children.clear();
    auto& links = sample.root.Find("Connections")->children;
    // In a connection record, value 0 is the link kind and value 1 the source id. This drops each
    // link that starts at object 905, the curve, which leaves it attached to nothing.
    std::erase_if(links, [](const Record& c) { return c.values[1].integer == 905; });
    ImportResult r = Import(sample.Ascii());
    ASSERT_TRUE(r.imported) << r.error;
    FbxMesh* mesh = FindNode(*r.scene, "Body")->GetMesh();
    FbxAnimLayer* layer = r.scene->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0);
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, layer, false), nullptr);
    // The created curve has no keys and stays in the layer: the next request, without the create
    // flag, answers the same pointer.
    FbxAnimCurve* made = mesh->GetShapeChannel(0, 0, layer, true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->KeyGetCount(), 0);
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, layer, false), made);
    // The create flag makes curves, not shapes. Channel 1 and blend shape 1 are both one past the
    // end, so they answer null even with the flag set.
    EXPECT_EQ(mesh->GetShapeChannel(0, 1, layer, true), nullptr);
    EXPECT_EQ(mesh->GetShapeChannel(1, 0, layer, true), nullptr);
}

}  // namespace

namespace {
using namespace fbxtest;

// Builds the two-step chain by hand: file textures 4 and 5 connect to layered texture 3, which
// connects to the DiffuseColor property of material 2.
TEST(FbxTextures, LayeredTexturesHoldTheirFileTexturesInOrder) {
    Scene s;
    s.Object("Model", 1, "N", "Mesh");
    s.Object("Material", 2, "M", "");
    s.Object("LayeredTexture", 3, "Layers", "");
    s.Object("Texture", 4, "base", "").Add("FileName", {Value::S("c:\\art\\base.tga")});
    s.Object("Texture", 5, "detail", "").Add("FileName", {Value::S("detail.tga")});
    s.OO(1, 0);
    s.OO(2, 1);
    // A link to a property, unlike the object links around it; without the property name the
    // texture could not be found through sDiffuse.
    s.OP(3, 2, "DiffuseColor");
    s.OO(4, 3);
    s.OO(5, 3);
    ImportResult r = Import(s.Binary(7400, true));
    ASSERT_TRUE(r.imported) << r.error;
    FbxSurfaceMaterial* material = FindNode(*r.scene, "N")->GetMaterial(0);
    ASSERT_TRUE(material);
    // The material lists no DiffuseColor line; the link still makes the property.
    FbxProperty diffuse = material->FindProperty(FbxSurfaceMaterial::sDiffuse);
    ASSERT_EQ(diffuse.GetSrcObjectCount(FbxCriteria::ObjectType(FbxLayeredTexture::ClassId)), 1);
    FbxLayeredTexture* layered = diffuse.GetSrcObject<FbxLayeredTexture>(0);
    ASSERT_EQ(layered->GetSrcObjectCount(FbxCriteria::ObjectType(FbxTexture::ClassId)), 2);
    // Texture 4 was linked before texture 5, so it comes first. Its path keeps the backslashes
    // exactly as written.
    FbxObject* first = layered->GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId), 0);
    ASSERT_TRUE(first->GetClassId().Is(FbxFileTexture::ClassId));
    EXPECT_STREQ(static_cast<FbxFileTexture*>(first)->GetFileName(), "c:\\art\\base.tga");
    // The class test must tell the two kinds apart, since both can be connected to the same
    // property.
    EXPECT_FALSE(layered->GetClassId().Is(FbxFileTexture::ClassId));
}

// Animates X from 0 to 4 over one second, then converts the scene from unit 1.0 to 0.5. Lengths
// grow by 1.0 / 0.5 = 2, so the end value 4 reads 8, and the halfway value 2 reads 4.
TEST(FbxUnits, TranslationCurvesScaleWithTheirProperty) {
    const int64_t second = kTicksPerSecond;
    Scene s;
    s.Global("UnitScaleFactor", "double", Value::D(1.0));
    // The static translation is zero, so any movement measured below can only come from the curve.
    Scene::P3(s.Object("Model", 1, "N", "Null"), "Lcl Translation", 0, 0, 0);
    Scene::P(s.Object("AnimationStack", 2, "Take", ""), "LocalStop", "KTime", "", {Value::L(second)});
    s.Object("AnimationLayer", 3, "Layer", "");
    Scene::P(s.Object("AnimationCurveNode", 4, "T", ""), "d|X", "Number", "A", {Value::D(0)});
    s.Curve(5, {0, second}, {0, 4}, {0x4}, {0, 0, PackWeights(1.0 / 3, 1.0 / 3), 0});
    s.OO(1, 0);
    s.OO(3, 2);
    s.OO(4, 3);
    // Two links carry the animation: curve 5 feeds the X channel of curve node 4, and that node
    // drives the model's translation.
    s.OP(4, 1, "Lcl Translation");
    s.OP(5, 4, "d|X");
    ImportResult r = Import(s.Ascii());
    ASSERT_TRUE(r.imported) << r.error;
    FbxSystemUnit(0.5).ConvertScene(r.scene.get());
    FbxNode* n = FindNode(*r.scene, "N");
    EXPECT_NEAR(n->EvaluateGlobalTransform(FbxTime(second / 2)).GetT()[0], 4.0, 1e-6);
    EXPECT_NEAR(n->EvaluateGlobalTransform(FbxTime(second)).GetT()[0], 8.0, 1e-6);
}

}  // namespace
