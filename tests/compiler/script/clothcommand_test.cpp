// $cloth: a sheet whose points carry "cloth_enable" compiled into the
// model's cloth record, read back from the written .mdl.
#include "bones/studiohdr_view.h"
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
            points.insert(points.end(), {double(x), 0.0, double(z)});
            const double enable = z == 3 ? 0.0 : 1.0;
            colors.insert(colors.end(), {enable, 0.0, 0.0, 1.0});
            normals.insert(normals.end(), {0.0, -1.0, 0.0});
        }
    std::vector<int64_t> polygons;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x) {
            const int64_t a = z * 4 + x;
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
    colorLayer.Add("Name", {Value::S("export_cloth_enable")});
    colorLayer.Add("MappingInformationType", {Value::S("ByControlPoint")});
    colorLayer.Add("ReferenceInformationType", {Value::S("Direct")});
    colorLayer.Add("Colors", {Value::Doubles(colors)});
    Record& materials = mesh.Add("LayerElementMaterial", {Value::I(0)});
    materials.Add("MappingInformationType", {Value::S("AllSame")});
    materials.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    materials.Add("Materials", {Value::Ints({0})});
    s.Object("Material", 12, "sheet", "");
    s.OO(10, 0);
    s.OO(11, 10);
    s.OO(12, 10);
    const std::vector<uint8_t> bytes = s.Binary(7400, false);
    return std::string(bytes.begin(), bytes.end());
}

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
    const int32_t field = STUDIOHDR2_FILE_OFFSET + int32_t(offsetof(studiohdr2_t, clothoffset));
    ASSERT_GT(header->pStudioHdr2()->clothoffset, 0);
    const int32_t at = field + header->pStudioHdr2()->clothoffset;
    ASSERT_LE(size_t(at) + sizeof(FeModelRoot), bytes.size());
    FeModelRoot root;
    std::memcpy(&root, bytes.data() + at, sizeof(root));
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
