// Whole compiles through the program: the script's bone and LOD commands
// reach the post-processing passes and their console output.
#include "compiler/output/vtxreader.h"
#include "compiler/output/vtxvvd.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each triangle row gives a bone, a position, a normal and a texture coordinate. The six corners
// repeat two rows, so they make four distinct vertices: two on arm at z 10 and two on hand at z
// 15. Root has none of its own, and the hand's 15 is the sum of the bone offsets 10 and 5.
const char* kBody =
    "version 1\n"
    "nodes\n"
    "0 \"root\" -1\n"
    "1 \"arm\" 0\n"
    "2 \"hand\" 1\n"
    "end\n"
    "skeleton\n"
    "time 0\n"
    "0 0 0 0 0 0 0\n"
    "1 0 0 10 0 0 0\n"
    "2 0 0 5 0 0 0\n"
    "end\n"
    "triangles\n"
    "skin\n"
    "1 0 0 10 0 0 1 0 0\n"
    "1 1 0 10 0 0 1 1 0\n"
    "2 0 0 15 0 0 1 0 1\n"
    "skin\n"
    "2 0 0 15 0 0 1 0 1\n"
    "2 1 0 15 0 0 1 1 1\n"
    "1 1 0 10 0 0 1 1 0\n"
    "end\n";

// The driver wires the reader, the commands and the post-processing step.
class PostProcessCompileTest : public ::testing::Test {
protected:
    // The given script text is appended after the $modelname and $body lines, so a test supplies
    // only what differs. The script name goes last on the command line, behind the options.
    CompileResult Compile(const std::string& script, std::vector<std::string> options = {}) {
        options.push_back("test.qc");
        return RunCompile({{"test.qc", "$modelname \"test.mdl\"\n$body body \"body.tqd\"\n" + script}, {"body.tqd", kBody}},
                          options);
    }
};

bool WroteModel(const CompileResult& result) {
    for (const auto& [path, contents] : result.writtenFiles)
        if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".mdl") == 0) return true;
    return false;
}

TEST_F(PostProcessCompileTest, ModelWithoutSequencesStops) {
    const CompileResult result = Compile("");
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.console.find("model has no sequences\n"), std::string::npos) << result.console;
}

TEST_F(PostProcessCompileTest, ModelWithOneSequenceCompiles) {
    const CompileResult result = Compile("$sequence idle \"body.tqd\"\n");
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_TRUE(WroteModel(result)) << result.console;
}

TEST_F(PostProcessCompileTest, DefineBonesExitsCleanlyWithoutAModel) {
    // Status 0 alone would not tell this run from a normal compile, so the missing .mdl is checked
    // as well. Positions are printed relative to the parent, which is why hand shows 5 and not 15.
    const CompileResult result = Compile("$sequence idle \"body.tqd\"\n", {"-definebones"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find("$definebone \"root\" \"\" 0.000000 0.000000 0.000000"), std::string::npos)
        << result.console;
    EXPECT_NE(result.console.find("$definebone \"hand\" \"arm\" 0.000000 0.000000 5.000000"), std::string::npos)
        << result.console;
    EXPECT_FALSE(WroteModel(result));
}

TEST_F(PostProcessCompileTest, TwoLodModelWithBoneReplacement) {
    const CompileResult result =
        Compile("$lod 10 {\n  replacebone hand arm\n}\n$sequence idle \"body.tqd\"\n", {"-printbones"});
    const size_t hardware = result.console.find("Hardware bone usage:\n");
    const size_t cpu = result.console.find("CPU bone usage:\n");
    ASSERT_NE(hardware, std::string::npos) << result.console;
    ASSERT_NE(cpu, std::string::npos) << result.console;
    EXPECT_LT(hardware, cpu);
    // LOD 1 moves the hand's vertices to arm: hand is a LOD 0 bone only.
    const std::string report = result.console.substr(cpu);
    EXPECT_NE(report.find("    2 \"hand\" lod0 \n"), std::string::npos) << report;
    EXPECT_NE(report.find("  1 \"arm\" lod0 lod1 \n"), std::string::npos) << report;
    EXPECT_NE(report.find("\t3 bones used in lod 0\n\t2 bones used in lod 1\n"), std::string::npos) << report;
    EXPECT_NE(result.console.find("Lod 1: vertexes: 4 (2 new)\n"), std::string::npos) << result.console;

    // The LOD's new vertices follow LOD 0's in the .vvd, and its strips
    // reach them.
    ASSERT_EQ(result.status, 0) << result.console;
    ASSERT_EQ(result.writtenFiles.count("game/models/test.vvd"), 1u) << result.console;
    ASSERT_EQ(result.writtenFiles.count("game/models/test.dx90.vtx"), 1u) << result.console;
    const std::string& vvd = result.writtenFiles.at("game/models/test.vvd");
    std::vector<VtxVertex> vertices;
    std::string why;
    ASSERT_TRUE(ReadVvdVertices(vvd.data(), vvd.size(), &vertices, nullptr, nullptr, &why)) << why;
    // Four vertices of LOD 0 plus the two copies made for LOD 1. The two arm vertices are shared
    // and not stored again.
    EXPECT_EQ(vertices.size(), 6u);
    const std::string& dx90 = result.writtenFiles.at("game/models/test.dx90.vtx");
    VtxReadFile vtx;
    ASSERT_TRUE(ReadOptimisedMeshFile(dx90.data(), dx90.size(), &vtx, &why)) << why;
    ASSERT_EQ(vtx.header.numLODs, 2);
    ASSERT_EQ(vtx.bodyParts.size(), 1u);
    ASSERT_EQ(vtx.bodyParts[0].models.size(), 1u);
    const std::vector<VtxReadLod>& lods = vtx.bodyParts[0].models[0].lods;
    ASSERT_EQ(lods.size(), 2u);
    for (size_t lod = 0; lod < 2; ++lod) {
        ASSERT_EQ(lods[lod].meshes.size(), 1u);
        // Gathers the mesh vertex numbers over the strip groups of one LOD. They are sorted
        // because their order within the strips does not matter here, only which vertices are
        // reached.
        std::vector<int> used;
        int triangles = 0;
        for (const VtxReadStripGroup& g : lods[lod].meshes[0].stripGroups) {
            for (const OptimisedMesh::Vertex_t& v : g.verts) used.push_back(v.origMeshVertID);
            // Three indices make one triangle, so the six indices of either LOD give two.
            triangles += int(g.indices.size() / 3);
        }
        std::sort(used.begin(), used.end());
        EXPECT_EQ(triangles, 2) << "LOD " << lod;
        ASSERT_EQ(used.size(), 4u) << "LOD " << lod;
        if (lod == 0) {
            EXPECT_EQ(used, std::vector<int>({0, 1, 2, 3}));
        } else {
            // After sorting, the two lowest are the shared arm vertices from LOD 0's range of 0 to
            // 3, and the two highest must be the new ones, 4 and 5. Their exact low numbers depend
            // on vertex order, so they are not pinned down.
            EXPECT_LT(used[1], 4);
            EXPECT_EQ(used[2], 4);
            EXPECT_EQ(used[3], 5);
        }
    }
    // The two new vertices are the hand's, moved onto the arm.
    for (size_t v = 4; v < 6; ++v) {
        EXPECT_EQ(vertices[v].numbones, 1) << v;
        // Bone 1 is arm, as in the printed report. The z of 15 is still the hand's own height, so
        // the vertex changed bone without moving.
        EXPECT_EQ(vertices[v].bone[0], 1) << v;
        EXPECT_EQ(vertices[v].position.z, 15.0f) << v;
    }
}

}  // namespace
