// DMX model sources through the whole program: the crate robot as a DMX
// file in both encodings, and small element files that show the walks.
#include "compiler/driver/driver.h"
#include "support/compilehelper.h"
#include "support/dmxmodel.h"
#include "support/modeldigest.h"
#include "compiler/state/sourcereader.h"
#include "compiler/state/compilestate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadExample(const std::string& relative) {
    std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/../../examples/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The example script with the body read from another source.
std::string ExampleScriptWithBody(const std::string& body) {
    std::string script = ReadExample("content/example.qc");
    const std::string tqd = "\"crate_bot.tqd\"";
    const size_t at = script.find(tqd);
    if (at != std::string::npos) script.replace(at, tqd.size(), "\"" + body + "\"");
    return script;
}

CompileResult CompileCrateBot(const std::string& bodyName, const std::string& bodyBytes) {
    std::map<std::string, std::string> files;
    for (const char* name :
         {"content/idle.tqa", "content/walk.tqa", "game/gameinfo.txt", "game/materials/models/example/crate_skin.kmat"})
        files[name] = ReadExample(name);
    files["content/" + bodyName] = bodyBytes;
    files["content/example.qc"] = ExampleScriptWithBody(bodyName);
    return RunCompile(files, {"-game", "game", "content/example.qc"});
}

std::map<std::string, std::string> GameFiles(const CompileResult& result) {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : result.writtenFiles)
        if (path.rfind("game/models/", 0) == 0) out[path] = bytes;
    return out;
}

}  // namespace

TEST(DmxSourceCompile, CrateBotCompilesFromBothEncodingsToTheSameBytes) {
    const std::string tqd = ReadExample("content/crate_bot.tqd");
    const std::string binary = MakeDmxModelFromTqd(tqd, "binary");
    const std::string text = MakeDmxModelFromTqd(tqd, "keyvalues2");
    ASSERT_FALSE(binary.empty());
    ASSERT_FALSE(text.empty());
    ASSERT_NE(binary, text);

    const CompileResult fromBinary = CompileCrateBot("crate_bot.dmx", binary);
    ASSERT_EQ(fromBinary.status, 0) << fromBinary.console;
    EXPECT_NE(fromBinary.console.find("DMX Model "), std::string::npos) << fromBinary.console;
    const CompileResult fromText = CompileCrateBot("crate_bot.dmx", text);
    ASSERT_EQ(fromText.status, 0) << fromText.console;

    const auto binaryFiles = GameFiles(fromBinary);
    const auto textFiles = GameFiles(fromText);
    EXPECT_EQ(binaryFiles.size(), 5u);
    ASSERT_EQ(binaryFiles.size(), textFiles.size());
    for (const auto& [path, bytes] : binaryFiles) {
        ASSERT_EQ(textFiles.count(path), 1u) << path;
        EXPECT_TRUE(textFiles.at(path) == bytes) << path;
    }
    EXPECT_EQ(binaryFiles.count("game/models/example/crate_bot.mdl"), 1u);
}

TEST(DmxSourceCompile, TheDmxCrateBotLoadsAsTheTqdOne) {
    const std::string tqd = ReadExample("content/crate_bot.tqd");
    const std::string binary = MakeDmxModelFromTqd(tqd, "binary");
    const std::string dir = MakeTempDirectory();
    WriteTestFile(dir, "crate_bot.tqd", tqd);
    WriteTestFile(dir, "crate_bot.dmx", binary);
    Driver_RegisterLibraries();
    ResetProcessState();
    s_loadedsource_t* fromTqd = Load_Source((dir + "crate_bot.tqd").c_str());
    s_loadedsource_t* fromDmx = Load_Source((dir + "crate_bot.dmx").c_str());
    RemoveTempDirectory(dir);
    ASSERT_NE(fromTqd, nullptr);
    ASSERT_NE(fromDmx, nullptr);
    EXPECT_EQ(CompareModelDigests(*fromTqd, *fromDmx), "");
    EXPECT_STREQ(fromDmx->nodes.back().name, "defaultRoot");
    ResetProcessState();
}
