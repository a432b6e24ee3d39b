// Sequence layers: "addlayer" and "blendlayer" read from a script, then the
// auto-layer pass resolving what the script could not and timing the range.
#include "anim_script_fixture.h"

#include "compiler/process/autolayers.h"

namespace {

class AutoLayerTest : public AnimScriptFixture {
protected:
    // Parses the script and, when that succeeds, runs the pass; the exit
    // status of a fatal error, -1 else. walk.tqa has 4 frames.
    int Run(const std::string& script) {
        return Parse(script, [] {
            for (s_compiledanim_t& anim : g_animation) anim.frameCount = 4;
            ResolveAutoLayers();
        });
    }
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
        << log.text;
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
        log.text.clear();
        EXPECT_EQ(Run(c.script), 255) << c.script;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << c.script << log.text;
    }
}
