// DMX model sources through the whole program: the crate robot as a DMX
// file in both encodings, and small element files that show the walks.
#include "compiler/driver/driver.h"
#include "support/compilehelper.h"
#include "support/dmxmodel.h"
#include "support/fbx_scenes.h"
#include "support/modeldigest.h"
#include "compiler/state/sourcereader.h"
#include "compiler/state/compilestate.h"
#include "compiler/output/records/studiohdr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The example script with the body read from another source.
std::string ExampleScriptWithBody(const std::string& body) {
    std::string script = ReadExample("content/example.qc");
    // The quotes are part of the search text, so only the whole quoted file name matches, not a
    // longer path that ends in it.
    const std::string tqd = "\"crate_bot.tqd\"";
    const size_t at = script.find(tqd);
    // Replaces the first mention only; a script without the name comes back unchanged.
    if (at != std::string::npos) script.replace(at, tqd.size(), "\"" + body + "\"");
    return script;
}

// Compiles the example with only its body exchanged. Animations, game info and material are the
// same in each run, so a difference in the output comes from the body file.
CompileResult CompileCrateBot(const std::string& bodyName, const std::string& bodyBytes) {
    std::map<std::string, std::string> files;
    for (const char* name :
         {"content/idle.tqa", "content/walk.tqa", "game/gameinfo.txt", "game/materials/models/example/crate_skin.kmat"})
        files[name] = ReadExample(name);
    files["content/" + bodyName] = bodyBytes;
    // The script must name the body exactly as it is stored one line above, or the compile would
    // not find it.
    files["content/example.qc"] = ExampleScriptWithBody(bodyName);
    return RunCompile(files, {"-game", "game", "content/example.qc"});
}

// Keeps only the compiled model files, so that other files a run writes do not enter the
// comparison.
std::map<std::string, std::string> GameFiles(const CompileResult& result) {
    std::map<std::string, std::string> out;
    // rfind() with position 0 can match only at the start, which makes it a prefix test.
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
    // Makes sure that two different encodings are compared, not the same bytes twice.
    ASSERT_NE(binary, text);

    const CompileResult fromBinary = CompileCrateBot("crate_bot.dmx", binary);
    ASSERT_EQ(fromBinary.status, 0) << fromBinary.console;
    // The console line shows that the body went through the DMX reader.
    EXPECT_NE(fromBinary.console.find("DMX Model "), std::string::npos) << fromBinary.console;
    // Both runs use the same body name, so the scripts are equal as well and no stored name can
    // make the models differ.
    const CompileResult fromText = CompileCrateBot("crate_bot.dmx", text);
    ASSERT_EQ(fromText.status, 0) << fromText.console;

    const auto binaryFiles = GameFiles(fromBinary);
    const auto textFiles = GameFiles(fromText);
    EXPECT_EQ(binaryFiles.size(), 5u);
    // Equal counts, together with the lookup of each path below, mean that both runs wrote the
    // same set of files.
    ASSERT_EQ(binaryFiles.size(), textFiles.size());
    for (const auto& [path, bytes] : binaryFiles) {
        ASSERT_EQ(textFiles.count(path), 1u) << path;
        EXPECT_TRUE(textFiles.at(path) == bytes) << path;
    }
    EXPECT_EQ(binaryFiles.count("game/models/example/crate_bot.mdl"), 1u);
}

// Vertex order, normal rounding and bind rotations through quaternions
// keep the bytes apart; the compiled models agree within tolerances.
TEST(DmxSourceCompile, TheDmxCrateBotCompilesAsTheTqdOne) {
    // The same example body is compiled twice, once as it stands and once converted to DMX, so the
    // first run serves as the reference for the second.
    const std::string tqd = ReadExample("content/crate_bot.tqd");
    const CompileResult fromTqd = CompileCrateBot("crate_bot.tqd", tqd);
    ASSERT_EQ(fromTqd.status, 0) << fromTqd.console;
    const CompileResult fromDmx = CompileCrateBot("crate_bot.dmx", MakeDmxModelFromTqd(tqd, "binary"));
    ASSERT_EQ(fromDmx.status, 0) << fromDmx.console;
    const std::string mdl = "game/models/example/crate_bot.mdl", vvd = "game/models/example/crate_bot.vvd";
    EXPECT_EQ(CompareCompiledModels(fromTqd.writtenFiles.at(mdl), fromTqd.writtenFiles.at(vvd),
                                    fromDmx.writtenFiles.at(mdl), fromDmx.writtenFiles.at(vvd)),
              "");
}

// Stops after loading, so a difference that shows up here comes from the source readers and not
// from later compile steps.
TEST(DmxSourceCompile, TheDmxCrateBotLoadsAsTheTqdOne) {
    const std::string tqd = ReadExample("content/crate_bot.tqd");
    const std::string binary = MakeDmxModelFromTqd(tqd, "binary");
    // Load_Source() is given paths on disk, so both bodies are written out as real files.
    const std::string dir = MakeTempDirectory();
    WriteTestFile(dir, "crate_bot.tqd", tqd);
    WriteTestFile(dir, "crate_bot.dmx", binary);
    Driver_RegisterLibraries();
    // The sources are loaded inside the test process, so state left by earlier tests has to go
    // first. The reset at the end comes after the last use of both pointers and leaves nothing for
    // later tests.
    ResetProcessState();
    s_loadedsource_t* fromTqd = Load_Source((dir + "crate_bot.tqd").c_str());
    s_loadedsource_t* fromDmx = Load_Source((dir + "crate_bot.dmx").c_str());
    // Done before the assertions, because a failed ASSERT leaves the test at once and the
    // directory would stay behind.
    RemoveTempDirectory(dir);
    ASSERT_NE(fromTqd, nullptr);
    ASSERT_NE(fromDmx, nullptr);
    EXPECT_EQ(CompareModelDigests(*fromTqd, *fromDmx), "");
    EXPECT_STREQ(fromDmx->nodes.back().name, "defaultRoot");
    ResetProcessState();
}

TEST(DmxSourceCompile, AnFbxBodyCompilesAndIsSavedAsDmxOnRequest) {
    const std::vector<unsigned char> bytes = fbxtest::MakeSampleScene().Binary(7400, false);
    const std::string fbx(bytes.begin(), bytes.end());
    // The one scene file serves as both the body and the sequence.
    const std::map<std::string, std::string> files = {
        {"content/scene.fbx", fbx},
        {"content/scene.qc", "$modelname \"x/scene.mdl\"\n$body body \"scene.fbx\"\n$sequence idle \"scene.fbx\"\n"}};
    const CompileResult plain = RunCompile(files, {"content/scene.qc"});
    ASSERT_EQ(plain.status, 0) << plain.console;
    EXPECT_NE(plain.console.find("FBX Model "), std::string::npos) << plain.console;
    EXPECT_EQ(plain.writtenFiles.count("game/models/x/scene.mdl"), 1u);
    // Without the switch the converted scene is not written.
    EXPECT_EQ(plain.writtenFiles.count("content/scene.dad2uvu.dmx"), 0u);
    // The blend shape "smile" reaches the model as a flex on its mesh.
    const std::string& mdl = plain.writtenFiles.at("game/models/x/scene.mdl");
    studiohdr_t header;
    // The size is checked before the copy so that a short file fails the test and is not read past
    // its end. Copying the header also avoids relying on the alignment of the string's buffer.
    ASSERT_GE(mdl.size(), sizeof(header));
    std::memcpy(&header, mdl.data(), sizeof(header));
    // The one blend shape gives one flex; a stereo control would have given a left and a right
    // one.
    EXPECT_EQ(header.numflexdesc, 1);
    EXPECT_GT(header.flVertAnimFixedPointScale, 0.0f);

    const CompileResult debug = RunCompile(files, {"-debugdad2uvu", "content/scene.qc"});
    ASSERT_EQ(debug.status, 0) << debug.console;
    ASSERT_EQ(debug.writtenFiles.count("content/scene.dad2uvu.dmx"), 1u);
    // The saved scene has to begin with the DMX header of the text encoding.
    EXPECT_EQ(debug.writtenFiles.at("content/scene.dad2uvu.dmx").rfind("<!-- dmx encoding keyvalues2 ", 0), 0u);
    // The switch only adds a file: the compiled model must stay the same to the byte.
    EXPECT_TRUE(debug.writtenFiles.at("game/models/x/scene.mdl") == plain.writtenFiles.at("game/models/x/scene.mdl"));
}

// The content files a DMX model was made from join the makefile's
// dependencies when they exist; a model outside a content folder says so.
TEST(DmxSourceCompile, MakefileSourcesOfTheModelBecomeDependencies) {
    const std::string tqd = ReadExample("content/crate_bot.tqd");
    // The first file exists beside the model. The second, with backslashes and a parent folder in
    // its path, does not exist.
    const std::string bytes = MakeDmxModelFromTqd(tqd, "keyvalues2", {"crate_bot.ma", "..\\art\\missing.ma"});
    // The same files are compiled from a content folder and from another one, and the folder alone
    // decides what is expected.
    for (const char* folder : {"content/", "other/"}) {
        // Adds the folder to each failure message, since both rounds share the same checks.
        SCOPED_TRACE(folder);
        const std::string dir = folder;
        const CompileResult result = RunCompile({{dir + "crate_bot.dmx", bytes},
                                                 {dir + "crate_bot.ma", "scene"},
                                                 {dir + "m.qc", "$modelname m.mdl\n$body body \"crate_bot.dmx\"\n"}},
                                                {"-makefile", dir + "m.qc"});
        ASSERT_EQ(result.status, 0) << result.console;
        const std::string& makefile = result.writtenFiles.at("makefile.tmp");
        // Compares two truth values, so the check works both ways: the dependency must be there
        // for content/ and must be absent for other/.
        EXPECT_EQ(makefile.find(result.directory + dir + "crate_bot.ma") != std::string::npos, dir == "content/")
            << makefile;
        // A source that does not exist is left out for both folders.
        EXPECT_EQ(makefile.find("missing.ma"), std::string::npos) << makefile;
        // The message is expected only outside the content folder, and its appearance for content/
        // would fail the test too.
        EXPECT_EQ(result.console.find("cannot detect scene source file from 'crate_bot.ma'") != std::string::npos,
                  dir == "other/")
            << result.console;
    }
}
