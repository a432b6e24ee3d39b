// Whole compiles of the example model through the program, with the model
// writer as the last step of the compile road.
#include "bones/studiohdr_view.h"
#include "compiler/driver/driver.h"
#include "compiler/output/modelwriter.h"
#include "compiler/output/records/sections.h"
#include "compiler/process/postprocess.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/script/scriptsettings.h"
#include "compiler/sources/tqd.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string ReadExample(const std::string& relative) {
    std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/../../examples/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ExampleCompileTest : public ::testing::Test {
protected:
    // The program's own wiring: readers, commands and the compile road.
    void SetUp() override { Driver_RegisterLibraries(); }

    CompileResult Compile(std::vector<std::string> options = {}) {
        std::map<std::string, std::string> files;
        for (const char* name : {"content/example.qc", "content/crate_bot.tqd", "content/idle.tqa", "content/walk.tqa",
                                 "game/gameinfo.txt", "game/materials/models/example/crate_skin.kmat"}) {
            files[name] = ReadExample(name);
        }
        options.insert(options.begin(), {"-game", "game"});
        options.push_back("content/example.qc");
        return RunCompile(files, options);
    }
};

}  // namespace

TEST_F(ExampleCompileTest, WritesTheModelFilesAndTheSameBytesTwice) {
    const CompileResult first = Compile();
    ASSERT_EQ(first.status, 0) << first.console;
    ASSERT_EQ(first.writtenFiles.count("game/models/example/crate_bot.mdl"), 1u) << first.console;
    ASSERT_EQ(first.writtenFiles.count("game/models/example/crate_bot.vvd"), 1u);
    EXPECT_NE(first.console.find("sequences  "), std::string::npos);
    EXPECT_NE(first.console.find(" bytes (2 seq) \n"), std::string::npos);

    const std::string& mdl = first.writtenFiles.at("game/models/example/crate_bot.mdl");
    std::vector<uint32_t> words((mdl.size() + 3) / 4);
    std::memcpy(words.data(), mdl.data(), mdl.size());
    CStudioHdr model(words.data(), mdl.size());
    ASSERT_TRUE(model.IsValid());
    EXPECT_STREQ(model.pszName(), "example/crate_bot.mdl");
    EXPECT_EQ(model.numbones(), 2);
    ASSERT_EQ(model.GetNumSeq(), 2);
    EXPECT_STREQ(model.pSeqLabel(0), "idle");
    EXPECT_STREQ(model.pSeqLabel(1), "walk");
    const studiohdr_t* h = model.GetRenderHdr();
    ASSERT_EQ(h->numcdtextures, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(h) + *h->pCdtextureIndex(0), "models/example/");
    ASSERT_EQ(h->numtextures, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(h) + reinterpret_cast<const mstudiotexture_t*>(
                     reinterpret_cast<const uint8_t*>(h) + h->textureindex)->sznameindex + h->textureindex,
                 "crate_skin");
    EXPECT_STREQ(h->pszSurfaceProp(), "metal");
    EXPECT_GT(h->hull_max.z, h->hull_min.z);

    const CompileResult second = Compile();
    ASSERT_EQ(second.status, 0) << second.console;
    for (const auto& [path, bytes] : first.writtenFiles) {
        ASSERT_EQ(second.writtenFiles.count(path), 1u) << path;
        EXPECT_TRUE(second.writtenFiles.at(path) == bytes) << path << " differs between two compiles";
    }
}

TEST_F(ExampleCompileTest, VerifyWritesNothing) {
    const CompileResult result = Compile({"-verify"});
    ASSERT_EQ(result.status, 0) << result.console;
    for (const auto& [path, bytes] : result.writtenFiles) {
        EXPECT_EQ(path.find("game/models/"), std::string::npos) << path;
    }
}
