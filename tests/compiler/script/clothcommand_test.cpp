// $cloth: a sheet whose points carry "cloth_enable" compiled into the
// model's cloth record, read back from the written .mdl.
#include "bones/studiohdr_view.h"
#include "compiler/script/clothcommand.h"
#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/elementsscene.h"
#include "elements/scene/faceset.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/transform.h"
#include "elements/scene/vertexdata.h"
#include "physics/cloth/authphysfx.h"
#include "compiler/output/records/studiohdr.h"
#include "physics/cloth/fecompiledcloth.h"
#include "support/compilehelper.h"
#include "support/fbxmodel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using fbxtest::Record;
using fbxtest::Scene;
using fbxtest::Value;

// A 4x4-point sheet standing in the x-z plane, nine quads, one material;
// the top row (z = 3) has cloth_enable 0, the rest 1.
std::string MakeSheet() {
    Scene s = MakeZUpScene();
    std::vector<double> points, colors, normals;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) {
            // Points are stored row by row, so the point at column x of row z has index z * 4 + x.
            // The polygon loop depends on this.
            points.insert(points.end(), {double(x), 0.0, double(z)});
            const double enable = z == 3 ? 0.0 : 1.0;
            colors.insert(colors.end(), {enable, 0.0, 0.0, 1.0});
            // The normal -Y agrees with the winding of the quads, which go along +x first and then
            // up +z.
            normals.insert(normals.end(), {0.0, -1.0, 0.0});
        }
    std::vector<int64_t> polygons;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x) {
            const int64_t a = z * 4 + x;
            // FBX marks the last corner of a polygon by storing its bitwise complement. The first
            // quad is therefore 0, 1, 5, ~4, with ~4 equal to -5.
            polygons.insert(polygons.end(), {a, a + 1, a + 5, ~(a + 4)});
        }
    Record& model = s.Object("Model", 10, "sheet", "Mesh");
    Scene::P3(model, "Lcl Translation", 0, 0, 0);
    Record& mesh = s.Object("Geometry", 11, "sheet", "Mesh");
    mesh.Add("Vertices", {Value::Doubles(points)});
    mesh.Add("PolygonVertexIndex", {Value::Ints(polygons)});
    Record& normalLayer = mesh.Add("LayerElementNormal", {Value::I(0)});
    normalLayer.Add("MappingInformationType", {Value::S("ByControlPoint")});
    normalLayer.Add("ReferenceInformationType", {Value::S("Direct")});
    normalLayer.Add("Normals", {Value::Doubles(normals)});
    Record& colorLayer = mesh.Add("LayerElementColor", {Value::I(0)});
    // The cloth value travels as a vertex colour: only the red channel varies, with one colour per
    // point.
    colorLayer.Add("Name", {Value::S("export_cloth_enable")});
    colorLayer.Add("MappingInformationType", {Value::S("ByControlPoint")});
    colorLayer.Add("ReferenceInformationType", {Value::S("Direct")});
    colorLayer.Add("Colors", {Value::Doubles(colors)});
    Record& materials = mesh.Add("LayerElementMaterial", {Value::I(0)});
    materials.Add("MappingInformationType", {Value::S("AllSame")});
    materials.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    materials.Add("Materials", {Value::Ints({0})});
    s.Object("Material", 12, "sheet", "");
    // Each link names the child first: the model hangs under the scene root 0, and the geometry
    // and material under the model. Without these links the objects would be unconnected records.
    s.OO(10, 0);
    s.OO(11, 10);
    s.OO(12, 10);
    const std::vector<uint8_t> bytes = s.Binary(7400, false);
    return std::string(bytes.begin(), bytes.end());
}

// A std::string does not promise the alignment that the header structs need, so the bytes are
// copied into 32-bit words. The size is rounded up and one zero word added: 5 bytes take 3 words.
std::vector<uint32_t> AlignedCopy(const std::string& bytes) {
    std::vector<uint32_t> words((bytes.size() + 3) / 4 + 1, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

}  // namespace

TEST(ClothCommand, ASheetBecomesACompiledClothWithItsStaticRow) {
    const std::string script =
        "$modelname \"test/sheet.mdl\"\n"
        "$body body \"sheet.fbx\"\n"
        "$cloth \"sheet.fbx\"\n"
        "$sequence idle \"sheet.fbx\"\n";
    const CompileResult result = RunCompile({{"sheet.qc", script}, {"sheet.fbx", MakeSheet()}}, {"sheet.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    ASSERT_EQ(result.writtenFiles.count("game/models/test/sheet.mdl"), 1u) << result.console;
    const std::string& bytes = result.writtenFiles.at("game/models/test/sheet.mdl");
    std::vector<uint32_t> words = AlignedCopy(bytes);
    ASSERT_NE(ValidateStudioHeader(words.data(), bytes.size()), nullptr);
    const auto* header = reinterpret_cast<const studiohdr_t*>(words.data());
    // clothoffset counts from its own position in the file, not from the start of the header, so
    // the file position of the field is worked out first and the offset added to it.
    const int32_t field = STUDIOHDR2_FILE_OFFSET + int32_t(offsetof(studiohdr2_t, clothoffset));
    ASSERT_GT(header->pStudioHdr2()->clothoffset, 0);
    const int32_t at = field + header->pStudioHdr2()->clothoffset;
    // The whole record must lie inside the file before it is copied out.
    ASSERT_LE(size_t(at) + sizeof(FeModelRoot), bytes.size());
    FeModelRoot root;
    // Copied bytewise into a local, so the record's position in the string needs no particular
    // alignment.
    std::memcpy(&root, bytes.data() + at, sizeof(root));
    // One node for each of the 4 x 4 points. The top row has the value 0 and gives the 4 static
    // nodes, which leaves 12 that can move.
    EXPECT_EQ(root.nNodeCount, 16);
    EXPECT_EQ(root.nStaticNodes, 4);
    EXPECT_EQ(root.nNodeCount - root.nStaticNodes, 12);
}

TEST(ClothCommand, AMissingFileEndsTheCompile) {
    const std::string script =
        "$modelname \"test/sheet.mdl\"\n"
        "$body body \"sheet.fbx\"\n"
        "$cloth \"nothere.fbx\"\n"
        "$sequence idle \"sheet.fbx\"\n";
    const CompileResult failed = RunCompile({{"sheet.qc", script}, {"sheet.fbx", MakeSheet()}}, {"sheet.qc"});
    EXPECT_EQ(failed.status, 255);
    EXPECT_NE(failed.console.find("nothere.fbx"), std::string::npos) << failed.console;
    EXPECT_EQ(failed.writtenFiles.count("game/models/test/sheet.mdl"), 0u);
}

// A DMX-like tree: a float "cloth_enable" field, a moved dag, a triangle
// and a pentagon; and a mesh without the field beside it.
TEST(ClothCommand, FloatValuesGiveMassesAndPolygonsFan) {
    ElementsScene_Init();
    InstallElementFactories();
    // Starts from an empty data model, so no elements from another test are mixed in.
    ResetDataModel();
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("cloth.dmx");
    CDmElement* root = CreateElementByTypeName("DmElement", "root", file);
    CDmeModel* model = CreateTypedElement<CDmeModel>("model", file);
    root->SetValueElement("model", model);
    auto addMesh = [&](const char* name, bool withField) {
        CDmeDag* dag = CreateTypedElement<CDmeDag>(name, file);
        // The offset is on the dag and not in the points, so it shows up in the nodes only if the
        // dag's transform is applied.
        dag->GetTransform()->SetPosition(Vector(0, 0, 10));
        model->AddChild(dag);
        CDmeMesh* mesh = CreateTypedElement<CDmeMesh>(name, file);
        dag->SetShape(mesh);
        CDmeVertexData* bind = CreateTypedElement<CDmeVertexData>("bind", file);
        mesh->AddBaseState(bind);
        mesh->SetBindState(bind);
        // Points 0..5; corners of a triangle (0 1 2) and a pentagon (1 3 4 5 2).
        const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}};
        const std::vector<int> cornerPoints = {0, 1, 2, 1, 3, 4, 5, 2};
        // The vertex count is the number of corners, 8, not of points. Each field has its own
        // value list plus one index per corner into it, so corners can share a position.
        bind->AddVertices(int(cornerPoints.size()));
        const int positions = bind->CreateStandardField(FIELD_POSITION);
        bind->AddFieldValues(positions, int(points.size()));
        bind->SetFieldValues(positions, 0, int(points.size()), AT_VECTOR3, points.data());
        bind->SetFieldIndices(positions, 0, int(cornerPoints.size()), cornerPoints.data());
        if (withField) {
            const std::vector<float> values = {0.0f, 2.5f};
            // One entry per corner, choosing 0 or 2.5. Corner 0 is point 0 and corner 6 is point
            // 5, so these two points get 0 and the others 2.5.
            const std::vector<int> valueOfCorner = {0, 1, 1, 1, 1, 1, 0, 1};
            // The field is created with the array type, while its values are set with the type of
            // a single element.
            const int enable = bind->CreateField("cloth_enable", AT_FLOAT_ARRAY);
            bind->AddFieldValues(enable, int(values.size()));
            bind->SetFieldValues(enable, 0, int(values.size()), AT_FLOAT, values.data());
            bind->SetFieldIndices(enable, 0, int(valueOfCorner.size()), valueOfCorner.data());
        }
        CDmeFaceSet* faceSet = CreateTypedElement<CDmeFaceSet>("faces", file);
        // Entries are corner numbers, not point numbers, and -1 closes a face: corners 0 to 2 form
        // the triangle and 3 to 7 the pentagon.
        const std::vector<int> faces = {0, 1, 2, -1, 3, 4, 5, 6, 7, -1};
        faceSet->EditFaces().CopyArray(faces.data(), int(faces.size()));
        mesh->AddFaceSet(faceSet);
    };
    // Both meshes have the same six points, so a result of 6 nodes instead of 12 shows that the
    // mesh without the field adds nothing.
    addMesh("body", false);
    addMesh("cape", true);

    CAuthPhysFx cloth;
    EXPECT_EQ(AddClothFromElements(cloth, root), 6);
    ASSERT_EQ(cloth.nodes.size(), 6u);
    // Point 0 and point 5 take 0 from their first corner: static.
    const float masses[] = {0, 2.5f, 2.5f, 2.5f, 2.5f, 0};
    for (size_t i = 0; i < 6; ++i) {
        // A value of 0 means no mass at all, so hasMass is checked apart from the number.
        EXPECT_EQ(cloth.nodes[i].hasMass, masses[i] > 0) << i;
        EXPECT_FLOAT_EQ(cloth.nodes[i].hasMass ? cloth.nodes[i].mass : 0.0f, masses[i]) << i;
    }
    EXPECT_FLOAT_EQ(cloth.nodes[4].position[0], 2.0f);
    EXPECT_FLOAT_EQ(cloth.nodes[4].position[2], 10.0f) << "the dag's place in the model";
    // The triangle repeats its third node; the pentagon is a fan of three.
    std::vector<std::vector<int>> quads;
    for (const CAuthPhysFx::CQuad& q : cloth.quads) quads.push_back({q.nNodes[0], q.nNodes[1], q.nNodes[2], q.nNodes[3]});
    // The pentagon's points 1, 3, 4, 5, 2 are fanned from the first one: 1 3 4, then 1 4 5, then 1
    // 5 2. Nodes are numbered as the points were.
    EXPECT_EQ(quads, (std::vector<std::vector<int>>{{0, 1, 2, 2}, {1, 3, 4, 4}, {1, 4, 5, 5}, {1, 5, 2, 2}}));
    ResetDataModel();
}
