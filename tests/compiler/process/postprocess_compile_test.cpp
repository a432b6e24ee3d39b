// Whole compiles through the program: the script's bone and LOD commands
// reach the post-processing passes and their console output.
#include "support/compilehelper.h"

#include <gtest/gtest.h>

namespace {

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
}

}  // namespace
