// The animation commands read from a script, through the real tokenizer,
// command table and TQD reader, then the animation pass.
#include "anim_script_fixture.h"

#include "compiler/process/animcommandtypes.h"
#include "compiler/process/animscript.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/sources/tqd.h"
#include "support/compilehelper.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {


// Order matters in the tests: Parse loads g_source[0], the helper turns its nodes into bones, and
// ProcessAnimations then writes poses for those bones.
class AnimScriptTest : public AnimScriptFixture {
protected:
    // The final bones of the first source, as the bone table would give
    // them: same names and parents, bind pose from frame 0.
    void BonesFromFirstSource() {
        // Needs a parsed script: the first source, its first animation and that animation's frame
        // 0 are read without a check.
        const s_loadedsource_t& source = g_source[0];
        const s_sourceanim_t& bind = source.animations.front();
        // Adding in node order makes bone n equal node n, so node.parent can serve as a bone
        // index. For walk.tqa the pelvis becomes bone 0 and the thigh bone 1.
        for (int n = 0; n < source.nodeCount; ++n) {
            const s_node_t& node = source.nodes[n];
            AddBone(node.name, node.parent, bind.frames[0][n].pos);
        }
    }
};

// The loop option becomes a flag on the sequence, while fps and the LX and LY flags land on the
// animation the same line creates.
TEST_F(AnimScriptTest, WalkCycleCompilesToHandComputedFrames) {
    // Parse gives -1 when no fatal error stopped it and 255 when one did.
    ASSERT_EQ(Parse("$sequence walk \"walk.tqa\" loop fps 30 LX LY\n"), -1) << log.text;
    ASSERT_EQ(g_sequence.Count(), 1);
    ASSERT_EQ(g_animation.Count(), 1);
    const s_seqrecord_t& seq = g_sequence[0];
    EXPECT_STREQ(seq.name, "walk");
    EXPECT_EQ(seq.animations, std::vector<int>{0});
    EXPECT_TRUE(seq.flags & STUDIO_LOOPING);
    s_compiledanim_t& anim = g_animation[0];
    EXPECT_EQ(anim.motionFlags, STUDIO_LX | STUDIO_LY);
    EXPECT_EQ(anim.fps, 30.0f);

    BonesFromFirstSource();
    ProcessAnimations();

    // Travel (6, 1.5) over 3 frames is taken out evenly; the bob stays; the
    // loop closure gives the last frame frame 0's pose except the travel.
    ASSERT_EQ(anim.frameCount, 4);
    const float pelvisZ[] = {40, 41, 40, 40};
    const float thighRoll[] = {0, 0.1f, 0.2f, 0};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const s_bone_t& pelvis = anim.frames[f][0];
        const s_bone_t& thigh = anim.frames[f][1];
        EXPECT_NEAR(pelvis.pos.x, 0.0f, 1e-5f);
        EXPECT_NEAR(pelvis.pos.y, 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(pelvis.pos.z, pelvisZ[f]);
        EXPECT_FLOAT_EQ(thigh.pos.z, -5.0f);
        EXPECT_FLOAT_EQ(thigh.rot.x, thighRoll[f]);
    }
    // The travel taken out of the pelvis moves into one key, which ends on frame 3, the last index
    // of four frames.
    ASSERT_EQ(anim.movementKeyCount, 1);
    const s_linearmove_t& key = anim.movementKeys[0];
    EXPECT_EQ(key.endFrame, 3);
    EXPECT_NEAR(key.position.x, 6.0f, 1e-5f);
    EXPECT_NEAR(key.position.y, 1.5f, 1e-5f);
    // Four frames span three intervals, 3 / 30 = 0.1 seconds at 30 fps, so the distance, about
    // 6.185, is multiplied by 10 to give a speed near 61.85.
    EXPECT_NEAR(key.startSpeed, std::sqrt(6.0f * 6.0f + 1.5f * 1.5f) * 10.0f, 1e-3f);
    ASSERT_EQ(seq.boneWeight.size(), 2u);
    EXPECT_EQ(seq.boneWeight[1], 1.0f);
}

// Options that change frames become commands on the animation, kept in script order; activity and
// events go to the sequence.
TEST_F(AnimScriptTest, BlockOptionsAndCommandsAreStoredInOrder) {
    const char* script =
        "$weightlist upper { \"thigh\" 1 0.5 }\n"
        "$animation base \"walk.tqa\" frames 1 2\n"
        "$sequence idle \"walk.tqa\"\n"
        "{\n"
        "  weightlist upper\n"
        "  compress 2\n"
        "  subtract base 0\n"
        "  appendanim this\n"
        "  forceboneposrot thigh pos 1 2 3 world range 0 1\n"
        "  activity ACT_IDLE 1\n"
        "  { event 1001 3 \"opts\" }\n"
        "}\n"
        "$sequence both base idle blend move_x -1 1 blendwidth 2\n";
    ASSERT_EQ(Parse(script), -1) << log.text;
    // base is animation 0 and idle's own is 1. The sequence "both" reuses the two and adds none.
    ASSERT_EQ(g_animation.Count(), 2);
    const s_compiledanim_t& base = g_animation[0];
    EXPECT_TRUE(base.hasFrameRange);
    EXPECT_EQ(base.startFrame, 1);
    EXPECT_EQ(base.endFrame, 2);
    const s_compiledanim_t& idle = g_animation[1];
    ASSERT_EQ(idle.commandCount, 5);
    EXPECT_EQ(idle.commands[0].cmd, CMD_WEIGHTS);
    EXPECT_EQ(idle.commands[0].p[0].i, 1);  // list 0 is the default list
    EXPECT_EQ(idle.commands[1].cmd, CMD_COMPRESS);
    EXPECT_EQ(idle.commands[2].cmd, CMD_SUBTRACT);
    // The name is resolved while parsing, and the command holds an index into g_animation.
    EXPECT_EQ(idle.commands[2].p[0].anim, 0);
    EXPECT_EQ(idle.commands[3].p[0].anim, 1);  // "this"
    const s_animcmd_t& force = idle.commands[4];
    // The bone stays a name, as no final bone exists yet when the script is read.
    EXPECT_EQ(force.p[0].text, "thigh");
    EXPECT_EQ(force.p[1].i, 1);
    EXPECT_EQ(force.p[4].f, 3.0f);
    EXPECT_EQ(force.f4, 1);
    EXPECT_EQ(force.f2, 1);
    EXPECT_EQ(force.r2, 1);
    ASSERT_EQ(g_weightlist.Count(), 2);
    // Weights are stored by list entry, not by bone: thigh is bone 1, but its values sit at index
    // 0. The second number, 0.5, is the position weight.
    EXPECT_EQ(g_weightlist[1].bonePosWeight[0], 0.5f);
    const s_seqrecord_t& seq = g_sequence[0];
    EXPECT_STREQ(seq.activityName, "ACT_IDLE");
    ASSERT_EQ(seq.events.size(), 1u);
    EXPECT_EQ(seq.events[0].event, 1001);
    EXPECT_EQ(seq.events[0].frame, 3);
    EXPECT_EQ(seq.events[0].options, "opts");

    // Names stand for an animation, or for a sequence's first animation.
    ASSERT_EQ(g_sequence.Count(), 2);
    const s_seqrecord_t& both = g_sequence[1];
    EXPECT_EQ(both.animations, (std::vector<int>{0, 1}));
    // Two animations at blendwidth 2 fill a grid two wide and one high.
    EXPECT_EQ(both.groupSize[0], 2);
    EXPECT_EQ(both.groupSize[1], 1);
    ASSERT_EQ(both.paramIndex[0], 0);
    EXPECT_STREQ(g_compileState.poseParameters[0].name, "move_x");
    EXPECT_EQ(both.paramStart[0], -1.0f);

    BonesFromFirstSource();
    ProcessAnimations();
    // compress 2 of 4 frames keeps 2, then appending itself doubles them.
    EXPECT_EQ(idle.frameCount, 4);
    // Keeping one frame in two also cuts the frame rate, so the motion keeps its speed; the append
    // adds frames and leaves the rate alone.
    EXPECT_EQ(idle.fps, 15.0f);
}

struct ScriptErrorCase {
    const char* script;
    const char* message;
};

TEST_F(AnimScriptTest, BadScriptsStopAtParse) {
    // The last script defines a and A: sequence names clash without regard to case.
    const std::vector<ScriptErrorCase> cases = {
        {"$sequence a \"walk.tqa\" compress 0\n", "compress 0: the step must be at least 1"},
        {"$sequence a \"walk.tqa\" numframes -3\n", "numframes -3: the count must be 1 to 5000"},
        {"$sequence a \"walk.tqa\" weightlist nope\n", "unknown weightlist 'nope'"},
        {"$sequence a \"walk.tqa\" appendanim nope\n", "unknown appendanim 'nope'"},
        {"$sequence a \"walk.tqa\" puppetroot nope pelvis\n", "unknown layerloop 'nope'"},
        {"$sequence a \"walk.tqa\" bogus\n", "unknown option 'bogus'"},
        {"$sequence a \"walk.tqa\" bonedriver pelvis axis w\n", "Unknown bonedriver axis."},
        {"$sequence a \"walk.tqa\" fps 0\n", "fps must be above 0"},
        {"$sequence a \"missing.tqa\"\n", "missing.tqa"},
        {"$sequence a\n", "sequence a has no animations"},
        {"$sequence a \"walk.tqa\"\n$sequence A \"walk.tqa\"\n", "duplicate sequence name"},
    };
    for (const ScriptErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        // Leftovers are dropped first: a sequence a from the previous case could fail the next
        // script as a duplicate, and old log text could satisfy the search.
        log.text.clear();
        ResetProcessState();
        g_options.quiet = true;
        RegisterTqdReader();
        EXPECT_EQ(Parse(c.script), 255);
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}

TEST_F(AnimScriptTest, SixtyFourCommandsAtMost) {
    // The block stays open so the same text can be closed after 64 commands or given a 65th.
    std::string script = "$sequence a \"walk.tqa\" {\n";
    for (int i = 0; i < 64; ++i) script += "reverse\n";
    ASSERT_EQ(Parse(script + "}\n"), -1) << log.text;
    EXPECT_EQ(g_animation[0].commandCount, 64);
    ResetProcessState();
    RegisterTqdReader();
    log.text.clear();
    EXPECT_EQ(Parse(script + "reverse\n}\n"), 255);
    EXPECT_NE(log.text.find("too many commands in animation"), std::string::npos);
}

}  // namespace
