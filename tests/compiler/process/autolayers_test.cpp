// Sequence layers: "addlayer" and "blendlayer" read from a script, then the
// auto-layer pass resolving what the script could not and timing the range.
#include "anim_test_util.h"

#include "compiler/process/animscript.h"
#include "compiler/process/autolayers.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/sources/tqd.h"
#include "support/compilehelper.h"

#include <fstream>
#include <sstream>

namespace {

class AutoLayerTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        RegisterTqdReader();
        AnimScriptHooks hooks;
        hooks.registerCommand = RegisterScriptCommand;
        hooks.readToken = ReadScriptToken;
        hooks.tokenOnLine = ScriptTokenOnLine;
        hooks.unGetToken = UnGetToken;
        hooks.token = ScriptToken;
        hooks.resolvePath = [](const char* name) { return ResolveScriptPath(name); };
        RegisterAnimationCommands(hooks);
        dir_ = MakeTempDirectory();
        std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/process/anim/walk.tqa", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        WriteTestFile(dir_, "walk.tqa", text.str());
    }
    void TearDown() override {
        RemoveTempDirectory(dir_);
        ResetScriptReader();
        AnimTest::TearDown();
    }
    // Parses the script and, when that succeeds, runs the pass; the exit
    // status of a fatal error, -1 else. walk.tqa has 4 frames.
    int Run(const std::string& script) {
        WriteTestFile(dir_, "model.qc", script);
        return ExitStatusOf([&] {
            ResetScriptReader();
            if (!LoadScriptFile((dir_ + "model.qc").c_str())) FAIL() << "script not loaded";
            ParseScript();
            for (s_compiledanim_t& anim : g_animation) anim.frameCount = 4;
            ResolveAutoLayers();
        });
    }
    std::string dir_;
};

}  // namespace

TEST_F(AutoLayerTest, LayersResolveBackwardAndForward) {
    // "aim" and "late" exist only after main's line: the pass resolves them.
    ASSERT_EQ(Run("$sequence base \"walk.tqa\"\n"
                  "$sequence main \"walk.tqa\" addlayer base blendlayer late 0 1.5 2 3 spline xfade local {\n"
                  "  blendlayer late -45 0 0 45 poseparameter aim\n"
                  "}\n"
                  "$sequence late \"walk.tqa\" blend aim -45 45\n"),
              -1)
        << log_.text;
    const auto& main = g_sequence[1].autoLayers;
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(main[0].sequence, 0);
    EXPECT_EQ(main[0].flags, STUDIO_AL_NOBLEND);
    EXPECT_EQ(main[1].sequence, 2);
    EXPECT_EQ(main[1].flags, STUDIO_AL_SPLINE | STUDIO_AL_XFADE | STUDIO_AL_LOCAL);
    // Frames of the owner's 4 frames become cycle fractions.
    EXPECT_FLOAT_EQ(main[1].peak, 0.5f);
    EXPECT_FLOAT_EQ(main[1].tail, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(main[1].end, 1.0f);
    EXPECT_EQ(main[2].flags, STUDIO_AL_POSE);
    EXPECT_EQ(main[2].pose, 0);
    EXPECT_EQ(main[2].start, -45.0f);  // pose-parameter values stay as written
    EXPECT_EQ(main[2].end, 45.0f);
}

TEST_F(AutoLayerTest, BadLayersAreFatal) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"$sequence a \"walk.tqa\" addlayer ghost\n", "sequence a: unknown layer sequence \"ghost\""},
        {"$sequence a \"walk.tqa\" addlayer a\n", "sequence a: addlayer of itself"},
        {"$sequence b \"walk.tqa\"\n$sequence a \"walk.tqa\" blendlayer b 0 2 1 3\n", "is not in order"},
        {"$sequence b \"walk.tqa\"\n$sequence a \"walk.tqa\" blendlayer b 0 1 2\n", "missing argument"},
        {"$sequence b \"walk.tqa\"\n$sequence a \"walk.tqa\" blendlayer b 0 1 2 3 poseparameter yaw\n",
         "unknown pose parameter \"yaw\" in layer b"},
    };
    for (const auto& c : cases) {
        ResetProcessState();
        g_options.quiet = true;
        log_.text.clear();
        EXPECT_EQ(Run(c.script), 255) << c.script;
        EXPECT_NE(log_.text.find(c.message), std::string::npos) << c.script << log_.text;
    }
}
