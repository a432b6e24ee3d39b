// FBX model sources through the loader and the whole program: the crate
// robot written as FBX files by the test writer, against its TQD sources.
#include "compiler/driver/driver.h"
#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "compiler/elementsources/fbxsource.h"
#include "compiler/state/compilestate.h"
#include "compiler/state/sourcereader.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "dmxformats/dmserializerssystem.h"
#include "platform/base/commandline.h"
#include "support/compilehelper.h"
#include "support/fbxmodel.h"
#include "support/modeldigest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The libraries for loads outside a compile: the serializers and format
// updaters (a saved header then carries the current version of "model"),
// and a command line without the compile's options.
void ResetForDirectLoads() {
    Driver_RegisterLibraries();
    ResetProcessState();
    CommandLine()->CreateCmdLine("test");
    InstallDmxSerializers();
    g_pDmSerializersSystem->Init();
}

// The range constructor copies by length, so zero bytes inside a binary file do not cut the string
// short.
std::string Bytes(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

// Returns the first animation with exactly this name, or null. The pointer leads into the source's
// own list and is valid as long as that list is unchanged.
const s_sourceanim_t* FindAnimation(const s_loadedsource_t& source, const char* name) {
    for (const s_sourceanim_t& anim : source.animations)
        if (std::strcmp(anim.name, name) == 0) return &anim;
    return nullptr;
}

// The crate robot's three sources as FBX files, made from their TQD loads.
struct CrateBotFbx {
    // Whole file contents, not paths. An empty string means that the TQD or TQA source did not
    // load.
    std::string body, idle, walk;
};

// Copies the example sources to a temporary directory, loads each one and hands the loaded source
// to the FBX writer. The result holds plain bytes, so it outlives both the reset and the removal
// of the directory.
CrateBotFbx MakeCrateBotFbx() {
    const std::string dir = MakeTempDirectory();
    for (const char* name : {"crate_bot.tqd", "idle.tqa", "walk.tqa"})
        WriteTestFile(dir, name, ReadExample(std::string("content/") + name));
    ResetForDirectLoads();
    CrateBotFbx out;
    if (s_loadedsource_t* body = Load_Source((dir + "crate_bot.tqd").c_str())) {
        std::vector<std::string> materials;
        // materialMap holds indexes into the global texture table, so the names are looked up
        // here, in the order of the source's own slots. The loop stops at the slot limit or at the
        // number of known textures, whichever comes first.
        for (int m = 0; m < MAXSOURCEMATERIALS && m < g_texture.Count(); ++m)
            materials.push_back(g_texture[body->materialMap[m]].name);
        out.body = Bytes(MakeFbxModelFromSource(*body, materials, "crate_bot"));
    }
    if (s_loadedsource_t* idle = Load_Source((dir + "idle.tqa").c_str())) out.idle = Bytes(MakeFbxAnimationFromSource(*idle));
    if (s_loadedsource_t* walk = Load_Source((dir + "walk.tqa").c_str())) out.walk = Bytes(MakeFbxAnimationFromSource(*walk));
    ResetProcessState();
    RemoveTempDirectory(dir);
    return out;
}

// The example script reading the FBX files.
std::string FbxExampleScript() {
    std::string script = ReadExample("content/example.qc");
    // Each name is replaced at its first occurrence, and a name that is not found leaves the
    // script as it is. A second mention of a source would still ask for the TQD file, which
    // CrateBotFiles does not supply.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"crate_bot.tqd", "crate_bot.fbx"},
                                   {"idle.tqa", "idle.fbx"},
                                   {"walk.tqa", "walk.fbx"}}) {
        const size_t at = script.find(from);
        if (at != std::string::npos) script.replace(at, from.size(), to);
    }
    return script;
}

// The input files of a compile, keyed by their path in the compile's directory. No TQD or TQA file
// is among them, so a compile can succeed just by reading the FBX files.
std::map<std::string, std::string> CrateBotFiles(const CrateBotFbx& fbx) {
    std::map<std::string, std::string> files;
    files["content/crate_bot.fbx"] = fbx.body;
    files["content/idle.fbx"] = fbx.idle;
    files["content/walk.fbx"] = fbx.walk;
    files["content/example.qc"] = FbxExampleScript();
    for (const char* name : {"game/gameinfo.txt", "game/materials/models/example/crate_skin.kmat"})
        files[name] = ReadExample(name);
    return files;
}

// Keeps the outputs whose path starts with the models folder; rfind with position 0 tests the
// start of the string alone. Files saved beside the sources, such as content/walk.dad2uvu.dmx, are
// left out.
std::map<std::string, std::string> GameFiles(const CompileResult& result) {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : result.writtenFiles)
        if (path.rfind("game/models/", 0) == 0) out[path] = bytes;
    return out;
}

// "" when every frame of the first `nodes` nodes agrees within the tolerance.
std::string CompareFrames(const s_sourceanim_t& a, const s_sourceanim_t& b, int nodes, float tolerance = 1e-5f) {
    // Frame counts are compared first, which also keeps the loop below inside both lists: 31
    // against 30 frames returns "frame counts 31 / 30". The caller must pass no more nodes than
    // each frame holds, since the inner index is not checked.
    if (a.frames.size() != b.frames.size())
        return "frame counts " + std::to_string(a.frames.size()) + " / " + std::to_string(b.frames.size());
    for (size_t f = 0; f < a.frames.size(); ++f)
        for (int n = 0; n < nodes; ++n) {
            const s_bone_t& x = a.frames[f][(size_t)n];
            const s_bone_t& y = b.frames[f][(size_t)n];
            // The value number in the message is the axis, 0 to 2, and stands for either the
            // position or the rotation of that axis. A difference equal to the tolerance still
            // passes, so a tolerance of 0 demands equal values.
            for (int k = 0; k < 3; ++k)
                if (std::fabs(x.pos[k] - y.pos[k]) > tolerance || std::fabs(x.rot[k] - y.rot[k]) > tolerance)
                    return "frame " + std::to_string(f) + " node " + std::to_string(n) + " value " + std::to_string(k);
        }
    return "";
}

// The offset of the first byte that differs (npos when the two are equal).
size_t FirstDifference(const std::string& a, const std::string& b) {
    // Where one string is the start of the other, the shorter length is the answer: "abc" and
    // "abcd" give 3. Comparing this offset in a test makes a failure print one number in place of
    // two binary files.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : n;
}

// Holds the three FBX files for the whole suite, so they are made once, before the first test, and
// deleted after the last. The tests share them and must not change them; CrateBotFiles hands out
// copies, which a test may truncate or erase.
class FbxSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fbx = new CrateBotFbx(MakeCrateBotFbx()); }
    static void TearDownTestSuite() {
        delete s_fbx;
        s_fbx = nullptr;
    }
    static CrateBotFbx* s_fbx;
};
CrateBotFbx* FbxSourceTest::s_fbx = nullptr;

}  // namespace

TEST_F(FbxSourceTest, TheFbxCrateBotLoadsAsTheTqdOne) {
    // An empty body means that the suite's setup could not load the TQD source, which would
    // otherwise show up below as a failed FBX load.
    ASSERT_FALSE(s_fbx->body.empty());
    const std::string dir = MakeTempDirectory();
    for (const char* name : {"crate_bot.tqd", "idle.tqa", "walk.tqa"})
        WriteTestFile(dir, name, ReadExample(std::string("content/") + name));
    WriteTestFile(dir, "crate_bot.fbx", s_fbx->body);
    WriteTestFile(dir, "idle.fbx", s_fbx->idle);
    WriteTestFile(dir, "walk.fbx", s_fbx->walk);
    ResetForDirectLoads();
    s_loadedsource_t* tqd = Load_Source((dir + "crate_bot.tqd").c_str());
    s_loadedsource_t* fbx = Load_Source((dir + "crate_bot.fbx").c_str());
    ASSERT_NE(tqd, nullptr);
    ASSERT_NE(fbx, nullptr);
    // The FBX tree holds the mesh's own node after the bones; nothing is
    // weighted to it, so the bones and the mesh compare without it.
    ASSERT_EQ(fbx->nodeCount, 4);
    EXPECT_STREQ(fbx->nodes[2].name, "crate_bot");
    EXPECT_STREQ(fbx->nodes[3].name, "defaultRoot");
    for (const s_vertexinfo_t& v : fbx->vertices)
        for (int k = 0; k < v.boneweight.numbones; ++k) EXPECT_LT(v.boneweight.bone[k], 2);
    // The node count is cut on a copy, so the loaded source keeps its four nodes. The copy is left
    // with the two bones, at indexes 0 and 1, to match the TQD source.
    s_loadedsource_t bones = *fbx;
    bones.nodeCount = 2;
    EXPECT_EQ(CompareModelDigests(*tqd, bones), "");

    for (const char* name : {"idle", "walk"}) {
        s_loadedsource_t* fromTqa = Load_Source((dir + name + ".tqa").c_str());
        s_loadedsource_t* fromFbx = Load_Source((dir + name + ".fbx").c_str());
        ASSERT_NE(fromTqa, nullptr) << name;
        ASSERT_NE(fromFbx, nullptr) << name;
        // The same motion goes by different names: "BindPose" when loaded from a TQA file and
        // "anim" when loaded from an FBX file.
        const s_sourceanim_t* expected = FindAnimation(*fromTqa, "BindPose");
        const s_sourceanim_t* got = FindAnimation(*fromFbx, "anim");
        ASSERT_NE(expected, nullptr) << name;
        ASSERT_NE(got, nullptr) << name;
        // CompareFrames sees just whether the two counts agree. The fixed numbers also catch a
        // frame lost on both sides alike.
        EXPECT_EQ(got->frames.size(), std::strcmp(name, "walk") == 0 ? 31u : 30u) << name;
        EXPECT_EQ(CompareFrames(*expected, *got, 2), "") << name;
    }
    ResetProcessState();
    RemoveTempDirectory(dir);
}

// Checks that a compile from FBX and a compile from the imported tree, saved as DMX, give
// identical model files. It compiles the FBX files, saves each imported tree, swaps the trees into
// the script and the file map, compiles again and compares byte by byte. Last, it compares the
// animation frames of both kinds of source directly.
TEST_F(FbxSourceTest, TheFbxCompileEqualsTheCompileOfItsSavedTree) {
    const CompileResult fromFbx = RunCompile(CrateBotFiles(*s_fbx), {"-game", "game", "content/example.qc"});
    ASSERT_EQ(fromFbx.status, 0) << fromFbx.console;
    EXPECT_NE(fromFbx.console.find("FBX Model "), std::string::npos);
    const auto fbxFiles = GameFiles(fromFbx);
    // Pinning the number of outputs keeps the comparison loop further down from passing on an
    // empty list.
    EXPECT_EQ(fbxFiles.size(), 5u);
    EXPECT_EQ(fbxFiles.count("game/models/example/crate_bot.mdl"), 1u);

    // Each source read as the loader reads it and saved as a binary DMX file.
    std::map<std::string, std::string> files = CrateBotFiles(*s_fbx);
    std::map<std::string, std::string> saved;
    const std::string dir = MakeTempDirectory();
    for (const char* name : {"crate_bot", "idle", "walk"}) {
        // Each source is imported from a fresh state, so one tree does not depend on the import
        // before it.
        ResetForDirectLoads();
        const std::string fbxPath = dir + name + ".fbx", dmxPath = dir + name + ".dmx";
        WriteTestFile(dir, std::string(name) + ".fbx", files["content/" + std::string(name) + ".fbx"]);
        CDmFbxSerializer importer;
        // Set for the body as well as for the animations, since all three trees are made by this
        // one loop and the idle and walk trees must carry their frames.
        importer.importAnimation = true;
        CDmElement* root = importer.ReadFbx(fbxPath.c_str());
        ASSERT_NE(root, nullptr) << name;
        ASSERT_TRUE(g_pDmSerializers->SaveToFile(dmxPath.c_str(), nullptr, "binary", "model", root)) << name;
        std::ifstream in(dmxPath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        saved[name] = bytes.str();
    }

    // The body and the animations from their saved trees: the same bytes.
    std::string& script = files["content/example.qc"];
    // The script reference points into the map that this loop changes. That works because std::map
    // keeps references to other entries valid through erase and insert; a container that moves its
    // entries would break it. Erasing the FBX file makes sure that the second compile cannot fall
    // back on it.
    for (const char* name : {"crate_bot", "idle", "walk"}) {
        const std::string fbxName = std::string(name) + ".fbx", dmxName = std::string(name) + ".dmx";
        files.erase("content/" + fbxName);
        files["content/" + dmxName] = saved[name];
        // Checked first because replace throws when it is given the npos of a failed search.
        ASSERT_NE(script.find(fbxName), std::string::npos) << name;
        script.replace(script.find(fbxName), fbxName.size(), dmxName);
    }
    const CompileResult fromDmx = RunCompile(files, {"-game", "game", "content/example.qc"});
    ASSERT_EQ(fromDmx.status, 0) << fromDmx.console;
    const auto dmxFiles = GameFiles(fromDmx);
    // Equal counts, together with every FBX path being found below, mean that both compiles wrote
    // the same set of files.
    ASSERT_EQ(dmxFiles.size(), fbxFiles.size());
    for (const auto& [path, bytes] : fbxFiles) {
        ASSERT_EQ(dmxFiles.count(path), 1u) << path;
        EXPECT_EQ(FirstDifference(dmxFiles.at(path), bytes), std::string::npos) << path;
    }

    // Loaded outside a compile, the animations of the saved trees give the
    // very same frames.
    ResetForDirectLoads();
    for (const char* name : {"idle", "walk"}) {
        WriteTestFile(dir, std::string(name) + ".dmx", saved[name]);
        // The FBX file is still in the directory from the saving loop above, so both forms of the
        // source load side by side in one state.
        s_loadedsource_t* fromFbx = Load_Source((dir + name + ".fbx").c_str());
        s_loadedsource_t* fromTree = Load_Source((dir + name + ".dmx").c_str());
        ASSERT_NE(fromFbx, nullptr) << name;
        ASSERT_NE(fromTree, nullptr) << name;
        const s_sourceanim_t* a = FindAnimation(*fromFbx, "anim");
        const s_sourceanim_t* b = FindAnimation(*fromTree, "anim");
        ASSERT_NE(a, nullptr) << name;
        ASSERT_NE(b, nullptr) << name;
        // The tolerance of 0 asks for equal values, unlike the TQA comparison, which allows the
        // default 1e-5: here both sides come from the same imported tree.
        EXPECT_EQ(CompareFrames(*a, *b, 2, 0.0f), "") << name;
    }
    ResetProcessState();
    RemoveTempDirectory(dir);
}

// With this option the compile saves the tree of each FBX source beside that source. The test
// takes the body's saved tree from the outputs and loads it next to the FBX file it came from.
TEST_F(FbxSourceTest, DebugDad2UvuSavesATreeThatLoadsAlike) {
    const CompileResult result = RunCompile(CrateBotFiles(*s_fbx), {"-debugdad2uvu", "-game", "game", "content/example.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    ASSERT_EQ(result.writtenFiles.count("content/crate_bot.dad2uvu.dmx"), 1u);
    const std::string& text = result.writtenFiles.at("content/crate_bot.dad2uvu.dmx");
    // The debug tree is saved in the text encoding, so the header can be searched as a string.
    EXPECT_NE(text.find("encoding keyvalues2"), std::string::npos);
    EXPECT_EQ(result.writtenFiles.count("content/walk.dad2uvu.dmx"), 1u);

    const std::string dir = MakeTempDirectory();
    WriteTestFile(dir, "crate_bot.fbx", s_fbx->body);
    WriteTestFile(dir, "crate_bot_saved.dmx", text);
    ResetForDirectLoads();
    s_loadedsource_t* fbx = Load_Source((dir + "crate_bot.fbx").c_str());
    s_loadedsource_t* dmx = Load_Source((dir + "crate_bot_saved.dmx").c_str());
    ASSERT_NE(fbx, nullptr);
    ASSERT_NE(dmx, nullptr);
    // Nothing is cut from the node list here: both sources stem from the FBX tree, so the mesh's
    // own node has to match too.
    EXPECT_EQ(CompareModelDigests(*fbx, *dmx), "");
    ResetProcessState();
    RemoveTempDirectory(dir);
}

TEST_F(FbxSourceTest, ATruncatedFileEndsTheCompile) {
    std::map<std::string, std::string> files = CrateBotFiles(*s_fbx);
    // Just the body is cut in half. The script and both animations stay whole, so the failure can
    // come from nowhere else.
    files["content/crate_bot.fbx"].resize(files["content/crate_bot.fbx"].size() / 2);
    const CompileResult result = RunCompile(files, {"-game", "game", "content/example.qc"});
    EXPECT_EQ(result.status, 255);
    // Two messages are expected: the importer's warning about the file, then the loader's error
    // that ends the compile.
    EXPECT_NE(result.console.find("Warning! Couldn't import"), std::string::npos) << result.console;
    EXPECT_NE(result.console.find("could not load source file"), std::string::npos) << result.console;
    EXPECT_TRUE(GameFiles(result).empty());
}

TEST(FbxSourcePaths, TheDebugTreeSitsBesideTheSource) {
    // The first path has a dot in a folder name as well. Just the extension of the file name may
    // be replaced, and the second path, which has none, gets the new ending added and keeps
    // "crate.bot" intact.
    EXPECT_EQ(DebugDad2UvuPath("/art/crate.bot/body.fbx"), "/art/crate.bot/body.dad2uvu.dmx");
    EXPECT_EQ(DebugDad2UvuPath("/art/crate.bot/body"), "/art/crate.bot/body.dad2uvu.dmx");
}

// One triangle is skinned to limb A by a cluster that lists points 0 and 1. Point 2 is in no
// cluster, and the loader must then bind it fully to the mesh's node M rather than leave it
// without a bone.
TEST(FbxSourceWeights, APointWithoutAClusterFollowsItsMeshNode) {
    using fbxtest::Value;
    // The scene is Z up from the start, so the import does not turn the points. The check at the
    // end relies on this, as it recognises point 2 by its y of 1.
    fbxtest::Scene s = MakeZUpScene();
    s.Object("Model", 100, "A", "LimbNode");
    s.Object("NodeAttribute", 101, "A", "LimbNode");
    fbxtest::Record& model = s.Object("Model", 10, "M", "Mesh");
    fbxtest::Scene::P3(model, "Lcl Translation", 0, 0, 0);
    fbxtest::Record& mesh = s.Object("Geometry", 11, "M", "Mesh");
    mesh.Add("Vertices", {Value::Doubles({0, 0, 0, 1, 0, 0, 0, 1, 0})});
    mesh.Add("PolygonVertexIndex", {Value::Ints({0, 1, ~2})});
    s.Object("Deformer", 200, "Skin", "Skin");
    fbxtest::Record& cluster = s.Object("Deformer", 201, "Cluster A", "Cluster");
    cluster.Add("Indexes", {Value::Ints({0, 1})});
    cluster.Add("Weights", {Value::Doubles({1, 1})});
    // Each pair is child, then parent. The skin 200 hangs on the geometry 11 and the cluster 201
    // on the skin. Limb 100 appears twice: under the scene's root as a node, and under the cluster
    // as the bone that the cluster's weights belong to.
    for (auto [from, to] : {std::pair<int64_t, int64_t>{100, 0}, {101, 100}, {10, 0}, {11, 10}, {200, 11}, {201, 200}, {100, 201}})
        s.OO(from, to);
    const std::vector<uint8_t> bytes = s.Binary(7400, false);
    const std::string dir = MakeTempDirectory();
    WriteTestFile(dir, "weights.fbx", std::string(bytes.begin(), bytes.end()));
    ResetForDirectLoads();
    s_loadedsource_t* source = Load_Source((dir + "weights.fbx").c_str());
    RemoveTempDirectory(dir);
    ASSERT_NE(source, nullptr);
    // The nodes are looked up by name, so the test does not depend on their order. An index left
    // at -1 is stopped by the assertions below.
    int a = -1, m = -1;
    for (int n = 0; n < source->nodeCount; ++n) {
        if (std::strcmp(source->nodes[(size_t)n].name, "A") == 0) a = n;
        if (std::strcmp(source->nodes[(size_t)n].name, "M") == 0) m = n;
    }
    ASSERT_GE(a, 0);
    ASSERT_GE(m, 0);
    ASSERT_EQ(source->vertices.size(), 3u);
    for (const s_vertexinfo_t& v : source->vertices) {
        ASSERT_EQ(v.boneweight.numbones, 1);
        // Points 0 and 1 have y = 0 and expect A; point 2 has y = 1 and expects M. Each carries a
        // single weight of 1.
        EXPECT_EQ(v.boneweight.bone[0], v.position.y > 0.5f ? m : a);
        EXPECT_FLOAT_EQ(v.boneweight.weight[0], 1.0f);
    }
    ResetProcessState();
}
