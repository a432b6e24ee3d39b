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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdio_ext.h>
#include <unistd.h>

namespace {

// Runs the example model through a whole compile. Compile uses the example script as it is, and
// CompileScript takes a changed script with the same sources; both return the status, the console
// text and the written files.
class ExampleCompileTest : public ::testing::Test {
protected:
    // The program's own wiring: readers, commands and the compile road.
    void SetUp() override { Driver_RegisterLibraries(); }

    CompileResult Compile(std::vector<std::string> options = {}) {
        return CompileScript(ReadExample("content/example.qc"), options);
    }

    // The example's sources with another script; the game folder is
    // "game" in the compile's own directory unless options name one.
    CompileResult CompileScript(const std::string& script, std::vector<std::string> options = {}) {
        std::map<std::string, std::string> files;
        for (const char* name : {"content/crate_bot.tqd", "content/idle.tqa", "content/walk.tqa", "game/gameinfo.txt",
                                 "game/materials/models/example/crate_skin.kmat"}) {
            files[name] = ReadExample(name);
        }
        files["content/example.qc"] = script;
        // The default folder goes in front and the script path at the very end, so {"-verify"}
        // becomes -game game -verify content/example.qc.
        if (std::find(options.begin(), options.end(), "-game") == options.end())
            options.insert(options.begin(), {"-game", "game"});
        options.push_back("content/example.qc");
        return RunCompile(files, options);
    }
};

// Copies the file into 32-bit words so that the header is aligned, rounding the size up: 5 bytes
// take 2 words. The returned pointer leads into the caller's vector, which must stay alive and
// unchanged while the header is used.
const studiohdr_t* HeaderOf(const std::string& mdl, std::vector<uint32_t>& words) {
    words.assign((mdl.size() + 3) / 4, 0);
    std::memcpy(words.data(), mdl.data(), mdl.size());
    return reinterpret_cast<const studiohdr_t*>(words.data());
}

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return in ? out.str() : std::string("<missing>");
}

// The stand-in answer of a user at the deletion prompt.
class StandardInputFrom {
public:
    // Drops input already buffered, keeps a duplicate of the real standard input and puts a
    // temporary file holding the text in its place.
    explicit StandardInputFrom(const std::string& text) {
        __fpurge(stdin);
        m_saved = ::dup(STDIN_FILENO);
        FILE* file = std::tmpfile();
        std::fputs(text.c_str(), file);
        // Writes out the buffered text and moves back to the start. The duplicated descriptor
        // shares this file position, so without the rewind the prompt would read from the end.
        std::rewind(file);
        ::dup2(::fileno(file), STDIN_FILENO);
        // Closing the stream leaves standard input usable, because dup2 gave it a descriptor of
        // its own.
        std::fclose(file);
        std::clearerr(stdin);
    }
    ~StandardInputFrom() {
        __fpurge(stdin);  // what the prompt left unread belongs to this input
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
        // An answer that ran out leaves the end-of-file mark on stdin, and later reads would fail
        // at once if it stayed.
        std::clearerr(stdin);
    }

private:
    int m_saved = -1;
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
    // The name's offset counts from the texture record, and textureindex counts from the header,
    // so both are added to reach the name. This holds as written for texture 0, which sits right
    // at textureindex.
    EXPECT_STREQ(reinterpret_cast<const char*>(h) + reinterpret_cast<const mstudiotexture_t*>(
                     reinterpret_cast<const uint8_t*>(h) + h->textureindex)->sznameindex + h->textureindex,
                 "crate_skin");
    EXPECT_STREQ(h->pszSurfaceProp(), "metal");
    EXPECT_GT(h->hull_max.z, h->hull_min.z);

    // An unset byte or an order that varies between runs would show up as a difference between the
    // two compiles.
    const CompileResult second = Compile();
    ASSERT_EQ(second.status, 0) << second.console;
    for (const auto& [path, bytes] : first.writtenFiles) {
        ASSERT_EQ(second.writtenFiles.count(path), 1u) << path;
        EXPECT_TRUE(second.writtenFiles.at(path) == bytes) << path << " differs between two compiles";
    }
}

// The compile must still succeed; it is just the models folder that stays empty.
TEST_F(ExampleCompileTest, VerifyWritesNothing) {
    const CompileResult result = Compile({"-verify"});
    ASSERT_EQ(result.status, 0) << result.console;
    for (const auto& [path, bytes] : result.writtenFiles) {
        EXPECT_EQ(path.find("game/models/"), std::string::npos) << path;
    }
}

TEST_F(ExampleCompileTest, HeaderMassIsTheCollisionModelsTotalMass) {
    const std::string example = ReadExample("content/example.qc");
    struct Case {
        const char* block;
        float mass;  // negative: whatever the .phy gives
    };
    // An explicit $mass is taken as given and an empty block gives 1. For $automass the negative
    // entry skips the fixed value, and the mass just has to be positive and equal to the one in
    // the .phy file.
    const Case cases[] = {{"{ $mass 10 }", 10.0f}, {"", 1.0f}, {"{ $automass }", -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const CompileResult result =
            CompileScript(example + "$collisionmodel \"crate_bot.tqd\" " + c.block + "\n");
        ASSERT_EQ(result.status, 0) << result.console;
        ASSERT_EQ(result.writtenFiles.count("game/models/example/crate_bot.phy"), 1u) << result.console;
        const std::string& phy = result.writtenFiles.at("game/models/example/crate_bot.phy");
        const size_t at = phy.find("\"totalmass\" \"");
        ASSERT_NE(at, std::string::npos);
        // The searched text is 13 characters long, so the number starts right after it, and strtof
        // stops at the closing quote.
        const float phyMass = std::strtof(phy.c_str() + at + 13, nullptr);
        std::vector<uint32_t> words;
        const studiohdr_t* header = HeaderOf(result.writtenFiles.at("game/models/example/crate_bot.mdl"), words);
        EXPECT_FLOAT_EQ(header->mass, phyMass);
        if (c.mass >= 0) EXPECT_FLOAT_EQ(header->mass, c.mass);
        else EXPECT_GT(header->mass, 0.0f);
    }
    // Without a collision model there is no mass to take over, and the header keeps 0.
    const CompileResult plain = Compile();
    ASSERT_EQ(plain.status, 0) << plain.console;
    std::vector<uint32_t> words;
    EXPECT_EQ(HeaderOf(plain.writtenFiles.at("game/models/example/crate_bot.mdl"), words)->mass, 0.0f);
}

TEST_F(ExampleCompileTest, RefusedSequenceDeletionLeavesTheOldModelAsItWas) {
    // The game folder lies outside the compile's directory, so that the
    // second compile finds the first one's files.
    const std::string game = MakeTempDirectory();
    WriteTestFile(game, "gameinfo.txt", ReadExample("game/gameinfo.txt"));
    WriteTestFile(game, "materials/models/example/crate_skin.kmat",
                  ReadExample("game/materials/models/example/crate_skin.kmat"));
    // The block size makes the compile write an .ani file too, so that the refusal is tested on
    // every kind of file listed below. The first compile adds a third sequence, and leaving it out
    // later is what brings up the prompt.
    const std::string example = ReadExample("content/example.qc") + "$animblocksize 1\n";
    const CompileResult three = CompileScript(example + "$sequence run \"walk.tqa\" fps 60\n", {"-game", game});
    ASSERT_EQ(three.status, 0) << three.console;
    const std::string models = game + "models/example/crate_bot";
    const std::vector<std::string> files = {models + ".mdl",      models + ".vvd",    models + ".dx90.vtx",
                                            models + ".dx80.vtx", models + ".sw.vtx", models + ".ani"};
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(ReadHostFile(file));
    ASSERT_NE(before.back(), "<missing>");

    // Input that ends without an answer counts as a refusal, just like "n".
    for (const char* answer : {"", "n\n"}) {
        SCOPED_TRACE(answer);
        // The object needs a name: a temporary would put the real standard input back before the
        // compile starts.
        const StandardInputFrom input(answer);
        const CompileResult two = CompileScript(example, {"-game", game});
        EXPECT_EQ(two.status, 255);
        EXPECT_NE(two.console.find("This model has fewer sequences than its predecessor.\nPlease confirm sequence "
                                   "deletion: [y/n] "),
                  std::string::npos);
        EXPECT_NE(two.console.find("Model contains fewer sequences than its predecessor!\n"), std::string::npos);
        // A refusal has to come before any of the old files is overwritten, so all six are
        // compared with their contents from the first compile.
        for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(ReadHostFile(files[i]) == before[i]) << files[i];
    }

    // With consent, the same script replaces the model, and the header read back has two sequences
    // in place of three.
    const StandardInputFrom input("y\n");
    const CompileResult two = CompileScript(example, {"-game", game});
    ASSERT_EQ(two.status, 0) << two.console;
    std::vector<uint32_t> words;
    const std::string mdl = ReadHostFile(files[0]);
    CStudioHdr model(HeaderOf(mdl, words), mdl.size());
    ASSERT_TRUE(model.IsValid());
    EXPECT_EQ(model.GetNumSeq(), 2);
    RemoveTempDirectory(game);
}
