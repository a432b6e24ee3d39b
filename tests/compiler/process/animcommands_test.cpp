/*
 * Runs the animation commands on small hand-made animations and compares the resulting frames,
 * flags, weights and movement keys with values worked out by hand. A test fills the global bone
 * and animation tables, queues commands on an animation, calls ProcessAnimationCommands once for
 * the whole state, and reads the results back through the same records. Limit rotations and knee
 * directions are computed in a further call, after that pass. Commands name animations and weight
 * lists by index, so the order in which a test adds them matters. Table-driven tests must rebuild
 * the global state for each case.
 */
#include "anim_test_util.h"

#include "compiler/process/animcommandtypes.h"
#include "compiler/process/animlimits.h"

#include <cmath>
#include <vector>

namespace {

// Root x is the frame index, the child sits 10 further out; five frames.
class AnimCommandTest : public AnimTest {
protected:
    // The base setup runs first; the bones then take index 0 for the root and 1 for the child. The
    // parent must be added before the child, since its pose is used to place the child.
    void SetUp() override {
        AnimTest::SetUp();
        AddBone("root", -1);
        AddBone("child", 0, Vector(10, 0, 0));
    }
    // The name "a" and the default of five frames appear in the expected fatal messages, so
    // changing either breaks those cases.
    s_compiledanim_t& Walk(int frames = 5) {
        return AddAnim("a", frames, [](int f, int b) { return At(static_cast<float>(b == 0 ? f : 10 + f)); });
    }
    // Adds a command at the end of the animation's list and returns it for its parameters to be
    // filled in. There is no check against the size of the list. Commands take effect in the order
    // they are added.
    static s_animcmd_t& Command(s_compiledanim_t& anim, int type) {
        s_animcmd_t& cmd = anim.commands[anim.commandCount++];
        cmd.cmd = type;
        return cmd;
    }
    static std::vector<float> RootX(const s_compiledanim_t& anim) {
        std::vector<float> xs;
        for (int f = 0; f < anim.frameCount; ++f) xs.push_back(PosX(anim, f, 0));
        return xs;
    }
};

// One row of the table: a change made to a fresh walk, and what must come out of it.
struct FrameCase {
    const char* what;
    std::function<void(s_compiledanim_t&)> setup;
    // Expected x of the root for each frame; its length is also the expected frame count.
    std::vector<float> rootX;
    float fps;
};

TEST_F(AnimCommandTest, CommandsReshapeFrames) {
    // Some values traced: loop start 2 drops frame 4, which stands for frame 0 in a loop, and
    // repeats the new first frame at the end, giving 2, 3, 0, 1, 2. A start of -2 becomes -2 + 5 =
    // 3. The fudge loop adds one more step, 4 + 1 = 5. Spline delta gives 4 * (3s^2 - 2s^3) with s
    // = frame / 4, so frame 1 is 4 * 0.15625 = 0.625.
    const std::vector<FrameCase> cases = {
        {"no commands", [](s_compiledanim_t&) {}, {0, 1, 2, 3, 4}, 30},
        {"compress 2 keeps 0 2 4 and halves fps", [](s_compiledanim_t& a) { Command(a, CMD_COMPRESS).p[0].i = 2; }, {0, 2, 4}, 15},
        {"reverse", [](s_compiledanim_t& a) { Command(a, CMD_REVERSE); }, {4, 3, 2, 1, 0}, 30},
        {"numframes below truncates", [](s_compiledanim_t& a) { Command(a, CMD_NUMFRAMES).p[0].i = 3; }, {0, 1, 2}, 30},
        {"numframes above repeats the last", [](s_compiledanim_t& a) { Command(a, CMD_NUMFRAMES).p[0].i = 7; },
         {0, 1, 2, 3, 4, 4, 4}, 30},
        {"loop start reorders frames", [](s_compiledanim_t& a) { a.loopStartFrame = 2; }, {2, 3, 0, 1, 2}, 30},
        {"loop start by percent", [](s_compiledanim_t& a) { a.loopStartPercent = 40; }, {2, 3, 0, 1, 2}, 30},
        {"negative loop start wraps", [](s_compiledanim_t& a) { a.loopStartFrame = -2; }, {3, 0, 1, 2, 3}, 30},
        {"fudge loop continues the travel", [](s_compiledanim_t& a) { a.fudgeLoop = 1; }, {0, 1, 2, 3, 4, 5}, 30},
        {"append itself", [](s_compiledanim_t& a) { Command(a, CMD_APPEND).p[0].anim = 0; },
         {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}, 30},
        {"loop closure copies frame 0", [](s_compiledanim_t& a) { a.animFlags |= STUDIO_LOOPING; }, {0, 1, 2, 3, 0}, 30},
        {"no loop closure", [](s_compiledanim_t& a) { a.animFlags |= STUDIO_LOOPING | STUDIO_NO_LOOP_CLOSURE; },
         {0, 1, 2, 3, 4}, 30},
        {"scale bone length",
         [](s_compiledanim_t& a) {
             s_animcmd_t& c = Command(a, CMD_SCALEBONELEN);
             c.p[0].text = "root";
             c.p[1].f = 2;
         },
         {0, 2, 4, 6, 8}, 30},
        {"bone driver over the whole animation",
         [](s_compiledanim_t& a) {
             s_animcmd_t& c = Command(a, CMD_BONEDRIVER);
             c.p[0].text = "root";
             c.p[2].f = 7;
             // With this set the value holds on every frame and no ramp frames are needed.
             c.p[7].i = 1;
         },
         {7, 7, 7, 7, 7}, 30},
        {"bone driver ramp",
         [](s_compiledanim_t& a) {
             s_animcmd_t& c = Command(a, CMD_BONEDRIVER);
             c.p[0].text = "root";
             c.p[2].f = 10;
             // The ramp rises over frames 0 to 2 and falls over 2 to 4. Frames 0 and 4 keep their
             // own values, frame 2 is fully 10, and frame 3 is halfway: 3 + 7 * 0.5 = 6.5.
             c.p[3].i = 0, c.p[4].i = 2, c.p[5].i = 2, c.p[6].i = 4;
         },
         // frame 1: s = 0.5, w = 0.5: 1 + 9 * 0.5
         {0, 5.5f, 10, 6.5f, 4}, 30},
        {"spline delta eases in the change to the last frame",
         [](s_compiledanim_t& a) { Command(a, CMD_LINEARDELTA).p[0].i = 0x50; }, {0, 0.625f, 2, 3.375f, 4}, 30},
        {"derivative", [](s_compiledanim_t& a) { Command(a, CMD_DERIVATIVE).p[0].f = 2; }, {0, 2, 2, 2, 2}, 30},
        {"fixuploop takes the mismatch out at the end",
         [](s_compiledanim_t& a) {
             s_animcmd_t& c = Command(a, CMD_FIXUP);
             // The last frame is 4 away from the first. Over the final two frames the correction
             // grows from nothing to the whole: frame 3 loses 2 and frame 4 loses 4.
             c.p[0].i = 2;
         },
         {0, 1, 2, 1, 0}, 30},
        {"alignto moves the root onto the other animation",
         [this](s_compiledanim_t& a) {
             // Becomes animation 1, as the walk is 0. The walk's record is still used after this,
             // so appending must not move earlier records. The root starts at x 0 and the target
             // is at 5, so each frame shifts by 5.
             AddAnim("other", 1, [](int, int) { return At(5, 3, 0); });
             s_animcmd_t& c = Command(a, CMD_AO);
             c.p[0].anim = 1;
             c.p[1].i = STUDIO_X | STUDIO_Y;
         },
         {5, 6, 7, 8, 9}, 30},
        {"root lock holds x", [](s_compiledanim_t& a) { a.motionFlags = STUDIO_X; }, {0, 0, 0, 0, 0}, 30},
        {"force position over a range",
         [](s_compiledanim_t& a) {
             s_animcmd_t& c = Command(a, CMD_FORCEBONEPOSROT);
             c.p[0].text = "root";
             c.p[1].i = 1;
             c.p[2].f = 9;
             // The end of the range is not included: frames 1 and 2 become 9, while frame 3 keeps
             // 3.
             c.f2 = 1, c.r1 = 1, c.r2 = 3;
         },
         {0, 9, 9, 3, 4}, 30},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework calls SetUp once per test, not per row. Without the reset, animations
        // of earlier rows would stay in the table and the fixed indices 0 and 1 would point at the
        // wrong ones.
        ResetProcessState();
        SetUp();
        s_compiledanim_t& anim = Walk();
        c.setup(anim);
        ProcessAnimationCommands();
        // The count and the frame vector must stay in step. Both are fatal checks because the loop
        // below indexes the expected values by frame.
        ASSERT_EQ(anim.frameCount, static_cast<int>(c.rootX.size()));
        ASSERT_EQ(anim.frames.size(), c.rootX.size());
        const std::vector<float> xs = RootX(anim);
        for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.rootX[i], 1e-4f) << "frame " << i;
        EXPECT_FLOAT_EQ(anim.fps, c.fps);
    }
}

TEST_F(AnimCommandTest, RotateToTurnsTheTravelOntoTheHeading) {
    s_compiledanim_t& anim = Walk();
    // The walk heads along +x, so turning it to 90 degrees moves the travel onto +y: frame 3 goes
    // from (3, 0) to (0, 3). The root's yaw turns by the same quarter circle.
    Command(anim, CMD_ANGLE).p[0].f = 90;
    ProcessAnimationCommands();
    for (int f = 0; f < 5; ++f) {
        EXPECT_NEAR(anim.frames[f][0].pos.x, 0.0f, 1e-4f);
        EXPECT_NEAR(anim.frames[f][0].pos.y, static_cast<float>(f), 1e-4f);
        EXPECT_NEAR(anim.frames[f][0].rot.z, M_PI_F / 2, 1e-4f);
        EXPECT_EQ(anim.frames[f][1].pos.x, 10.0f + f);  // children stay in their parent's space
    }
}

TEST_F(AnimCommandTest, SubtractMakesADeltaAgainstTheReferenceFrame) {
    // Added first so that it is animation 0, the one the subtract command refers to.
    s_compiledanim_t& ref = AddAnim("ref", 1, [](int, int b) { return At(b == 0 ? 1.0f : 10.0f, 0, 0, 0.5f); });
    (void)ref;
    s_compiledanim_t& anim = AddAnim("a", 2, [](int f, int b) { return At((b == 0 ? 1.0f : 10.0f) + f, 0, 0, 0.7f); });
    s_animcmd_t& cmd = Command(anim, CMD_SUBTRACT);
    cmd.p[0].anim = 0;
    cmd.p[2].i = 0x10;
    ProcessAnimationCommands();
    EXPECT_TRUE(anim.animFlags & STUDIO_DELTA);
    for (int f = 0; f < 2; ++f) {
        // For the root at frame 1, x is 2 - 1 = 1 and yaw is 0.7 - 0.5 = 0.2. The child gives the
        // same results from 11 - 10, since each bone is compared with its own reference pose.
        for (int b = 0; b < 2; ++b) {
            const s_bone_t& pose = anim.frames[f][b];
            EXPECT_NEAR(pose.pos.x, static_cast<float>(f), 1e-5f);
            EXPECT_NEAR(pose.rot.z, 0.2f, 1e-4f);
            EXPECT_NEAR(pose.rot.x, 0.0f, 1e-5f);
        }
    }
}

TEST_F(AnimCommandTest, NoAnimationKeepDurationOnlySetsFlags) {
    s_compiledanim_t& anim = Walk();
    Command(anim, CMD_NOANIM_KEEPDURATION);
    ProcessAnimationCommands();
    // Both bits of 0x24 must be set, not just one, while the five frames stay as they were.
    EXPECT_EQ(anim.animFlags & 0x24, 0x24);
    EXPECT_EQ(RootX(anim), (std::vector<float>{0, 1, 2, 3, 4}));

    s_compiledanim_t& cleared = AddAnim("b", 3, [](int f, int) { return At(static_cast<float>(f)); });
    Command(cleared, CMD_NOANIMATION);
    ProcessAnimationCommands();
    EXPECT_EQ(cleared.frameCount, 1);
    EXPECT_EQ(cleared.startFrame, 0);
    // With a single frame left, endFrame is 1, so here it is not the index of the last frame.
    EXPECT_EQ(cleared.endFrame, 1);
    EXPECT_EQ(cleared.boneWeight[0], 0.0f);
    EXPECT_EQ(cleared.frames[0][1].pos, Vector());
}

TEST_F(AnimCommandTest, LoopClosureLeavesTheMotionComponentsOfEveryBone) {
    // One motion flag and the one component that loop closure must leave alone for it.
    struct Case {
        int motionFlags;
        int keptPos;  // axis of the position left at the last frame, -1 none
        int keptRot;
    };
    // Each flag spares a single axis: the first three spare a position axis, the last three a
    // rotation axis. With no flag the whole last pose is replaced by that of frame 0.
    const Case cases[] = {{0, -1, -1},         {STUDIO_LX, 0, -1},  {STUDIO_LY, 1, -1}, {STUDIO_LZ, 2, -1},
                          {STUDIO_LXR, -1, 0}, {STUDIO_LYR, -1, 1}, {STUDIO_LZR, -1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motionFlags);
        ResetProcessState();
        SetUp();
        // The root stands still; only the child moves, on every component.
        s_compiledanim_t& anim = AddAnim("loop", 5, [](int f, int b) {
            s_bone_t pose;
            if (b == 1) {
                // Each axis starts from its own value, 10, 20 or 30, so a mix-up of axes would
                // show.
                pose.pos = Vector(10.0f + f, 20.0f + f, 30.0f + f);
                pose.rot = RadianEuler(0.1f * f, 0.2f * f, 0.3f * f);
            }
            return pose;
        });
        anim.animFlags |= STUDIO_LOOPING;
        anim.motionFlags = c.motionFlags;
        ProcessAnimationCommands();
        const s_bone_t& end = anim.frames[4][1];
        for (int axis = 0; axis < 3; ++axis) {
            // With STUDIO_LX the last x stays at 14 while y and z return to 20 and 30.
            EXPECT_FLOAT_EQ(end.pos[axis], (axis == c.keptPos ? 4.0f : 0.0f) + 10.0f * (axis + 1)) << "pos " << axis;
            // A kept angle is four steps of its axis: for z, 4 * 0.3 = 1.2. The others return to
            // the zero of frame 0.
            EXPECT_FLOAT_EQ(end.rot[axis], axis == c.keptRot ? 0.4f * (axis + 1) : 0.0f) << "rot " << axis;
        }
    }
}

// One frame has no step to carry on, so the added frame is a plain repeat. The NaN check guards
// against a division by frameCount - 1, which is zero here.
TEST_F(AnimCommandTest, FudgeLoopOnOneFrameRepeatsIt) {
    s_compiledanim_t& anim = AddAnim("a", 1, [](int, int) { return At(3); });
    anim.fudgeLoop = 1;
    ProcessAnimationCommands();
    ASSERT_EQ(anim.frameCount, 2);
    EXPECT_EQ(PosX(anim, 1, 0), 3.0f);
    EXPECT_FALSE(std::isnan(PosX(anim, 1, 1)));
}

TEST_F(AnimCommandTest, MotionExtractionMovesRootTravelIntoAKey) {
    // Root walks 2 units along x and 1 along y per frame; looping, 30 fps.
    s_compiledanim_t& anim = AddAnim("walk", 5, [](int f, int b) {
        return b == 0 ? At(2.0f * f, 1.0f * f, 3.0f) : At(10, 0, 0);
    });
    anim.animFlags |= STUDIO_LOOPING;
    // Just x and y are extracted, so the height of 3 must remain in the frames.
    anim.motionFlags = STUDIO_LX | STUDIO_LY;
    ProcessAnimationCommands();
    for (int f = 0; f < 5; ++f) {
        EXPECT_NEAR(anim.frames[f][0].pos.x, 0.0f, 1e-5f);
        EXPECT_NEAR(anim.frames[f][0].pos.y, 0.0f, 1e-5f);
        EXPECT_EQ(anim.frames[f][0].pos.z, 3.0f);
        EXPECT_EQ(anim.frames[f][1].pos.x, 10.0f);  // children are not moved
    }
    // The whole animation is one piece, so it makes a single key that ends at the last frame
    // index, 4.
    ASSERT_EQ(anim.movementKeyCount, 1);
    const s_linearmove_t& key = anim.movementKeys[0];
    EXPECT_EQ(key.endFrame, 4);
    EXPECT_EQ(key.flags, STUDIO_LX | STUDIO_LY);
    // Four steps of 2 along x give 8, and four steps of 1 along y give 4.
    EXPECT_NEAR(key.position.x, 8.0f, 1e-5f);
    EXPECT_NEAR(key.position.y, 4.0f, 1e-5f);
    // sqrt(80) units over 4 frames at 30 fps.
    EXPECT_NEAR(key.startSpeed, std::sqrt(80.0f) * 7.5f, 1e-3f);
    // The direction is a unit vector; the distance is held in the position.
    EXPECT_NEAR(key.direction.Length(), 1.0f, 1e-5f);
}

TEST_F(AnimCommandTest, WalkFramesSplitTheMotionIntoPieces) {
    // Fast for two frames, then slow: two keys, each piece removed in turn.
    const float xs[] = {0, 4, 8, 9, 10};
    s_compiledanim_t& anim = AddAnim("walk", 5, [&](int f, int) { return At(xs[f]); });
    s_animcmd_t& cmd = Command(anim, CMD_MOTION);
    cmd.p[0].i = STUDIO_LX;
    // Ends the first piece at frame 2. What is left, up to the last frame, is taken out through
    // motionFlags and makes the second key.
    cmd.p[2].i = 2;
    anim.motionFlags = STUDIO_LX;
    anim.animFlags |= STUDIO_LOOPING;
    ProcessAnimationCommands();
    ASSERT_EQ(anim.movementKeyCount, 2);
    EXPECT_EQ(anim.movementKeys[0].endFrame, 2);
    EXPECT_NEAR(anim.movementKeys[0].position.x, 8.0f, 1e-5f);
    EXPECT_EQ(anim.movementKeys[1].endFrame, 4);
    // The position counts from the start of its own piece: 10 - 8 = 2, not 10.
    EXPECT_NEAR(anim.movementKeys[1].position.x, 2.0f, 1e-5f);
    for (int f = 0; f < 5; ++f) EXPECT_NEAR(PosX(anim, f, 0), 0.0f, 1e-5f) << f;
}

TEST_F(AnimCommandTest, WeightListsResolvePerBoneAndInherit) {
    // The two bones of the fixture are replaced by a chain of four, each the child of the one
    // before.
    g_bonetable.Clear();
    AddBone("root", -1);
    AddBone("spine", 0);
    AddBone("arm", 1);
    AddBone("hand", 2);
    // List 0 has no entries. The animation without a weight command ends up with weight 1 on each
    // bone.
    std::strcpy(g_weightlist.Append().name, "default");
    s_weightlist_t& upper = g_weightlist.Append();
    std::strcpy(upper.name, "upper");
    const char* names[] = {"spine", "arm", "nope"};
    // Rotation and position weights differ for the arm, which shows that the two are resolved
    // separately.
    const float rot[] = {0.0f, 1.0f, 1.0f}, pos[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(upper.boneName[i], names[i]);
        upper.boneWeight[i] = rot[i];
        upper.bonePosWeight[i] = pos[i];
    }
    // The count includes the entry for "nope", which matches no bone.
    upper.numbones = 3;
    s_compiledanim_t& plain = AddAnim("plain", 2, [](int, int) { return At(0); });
    s_compiledanim_t& anim = AddAnim("a", 2, [](int, int) { return At(0); });
    Command(anim, CMD_WEIGHTS).p[0].i = 1;
    ProcessAnimationCommands();

    // The root is not listed and has no parent to inherit from, so it gets 0. The spine and arm
    // take their own entries, and the unlisted hand inherits 1 and 0.5 from the arm.
    const float expectRot[] = {0, 0, 1, 1}, expectPos[] = {0, 0, 0.5f, 0.5f};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(plain.boneWeight[b], 1.0f) << b;
        EXPECT_EQ(anim.boneWeight[b], expectRot[b]) << b;
        EXPECT_EQ(anim.bonePosWeight[b], expectPos[b]) << b;
    }
    // An unknown bone is reported but does not stop the pass.
    EXPECT_NE(log.text.find("unknown bone reference 'nope' in weightlist 'upper'"), std::string::npos);
}

TEST_F(AnimCommandTest, SequenceWeightsTakeTheLargestAndFillParents) {
    s_compiledanim_t& a = Walk();
    s_compiledanim_t& b = AddAnim("b", 2, [](int, int) { return At(0); });
    s_weightlist_t& list0 = g_weightlist.Append();
    std::strcpy(list0.name, "default");
    s_weightlist_t& childOnly = g_weightlist.Append();
    std::strcpy(childOnly.name, "child");
    // The root is left out of this list, so it has no weight of its own in either animation.
    std::strcpy(childOnly.boneName[0], "child");
    childOnly.boneWeight[0] = 0.25f;
    childOnly.numbones = 1;
    Command(a, CMD_WEIGHTS).p[0].i = 1;
    Command(b, CMD_WEIGHTS).p[0].i = 1;
    s_seqrecord_t& seq = g_sequence.Append();
    seq.animations = {0, 1};
    seq.flags = 0x4000;
    ProcessAnimationCommands();
    ASSERT_EQ(seq.boneWeight.size(), 2u);
    EXPECT_EQ(seq.boneWeight[1], 0.25f);
    // Neither animation weights the root, but its child has 0.25, so the sequence gives the root a
    // full 1.
    EXPECT_EQ(seq.boneWeight[0], 1.0f);  // filled in for its weighted child
    // The animations' own root weight is raised from 0 to a tiny value rather than left at zero.
    EXPECT_EQ(a.boneWeight[0], 0.001f);
    EXPECT_EQ(b.boneWeight[0], 0.001f);
}

TEST_F(AnimCommandTest, RootBoneComesFromRootCommandOrBoneZero) {
    Walk();
    std::strcpy(g_compileState.rootBoneName, "child");
    ProcessAnimationCommands();
    EXPECT_EQ(g_compileState.rootBoneIndex, 1);
    // A name that matches no bone falls back to bone 0 without a fatal error, and the index from
    // the earlier run must not remain.
    std::strcpy(g_compileState.rootBoneName, "missing");
    ProcessAnimationCommands();
    EXPECT_EQ(g_compileState.rootBoneIndex, 0);
}

TEST_F(AnimCommandTest, MatchTurnsEveryFrameByTheFirstFrameDifference) {
    // Added first, so it is animation 0, the target of the match.
    AddAnim("target", 1, [](int, int) { return At(0, 0, 0, 0.5f); });
    s_compiledanim_t& anim = AddAnim("a", 3, [](int f, int) { return At(static_cast<float>(f), 0, 0, 0.1f * f); });
    Command(anim, CMD_MATCH).p[0].anim = 0;
    ProcessAnimationCommands();
    for (int f = 0; f < 3; ++f) {
        // The first frames differ by 0.5 - 0 = 0.5, and that one difference is added throughout:
        // the yaws become 0.5, 0.6 and 0.7. The positions are not turned.
        EXPECT_NEAR(anim.frames[f][0].rot.z, 0.5f + 0.1f * f, 1e-4f);
        EXPECT_EQ(PosX(anim, f, 0), static_cast<float>(f));
    }
}

TEST_F(AnimCommandTest, CounterRotateToHoldsTheBoneInWorldSpace) {
    // The root turns by 0.3 and then 0.6. For the child to face world yaw 0 its local yaw must be
    // -0.3 and then -0.6.
    s_compiledanim_t& anim = AddAnim("a", 2, [](int f, int b) { return At(b == 0 ? 0.0f : 10.0f, 0, 0, b == 0 ? 0.3f * (f + 1) : 0.0f); });
    s_animcmd_t& cmd = Command(anim, CMD_COUNTERROTATE);
    cmd.p[0].text = "child";
    cmd.p[1].i = 1;  // explicit angles: world yaw 0
    ProcessAnimationCommands();
    std::vector<matrix3x4_t> world;
    for (int f = 0; f < 2; ++f) {
        // Builds the world matrices from the processed frames, so the result is checked in world
        // space as well as in the child's local angle.
        GetAnimationBoneToWorld(anim, nullptr, f, world);
        QAngle angles;
        Mat34_ToAngles(world[1], angles);
        EXPECT_NEAR(angles.y, 0.0f, 1e-3f);
        EXPECT_NEAR(anim.frames[f][1].rot.z, -0.3f * (f + 1), 1e-4f);
    }
}

// One row: a change that must end the pass, and a piece of the text it must log.
struct FatalCase {
    const char* what;
    std::function<void(s_compiledanim_t&)> setup;
    const char* message;
};

TEST_F(AnimCommandTest, FatalErrorsNameTheProblem) {
    // The first row shows that the start wraps just once: 11 - 5 = 6 is still outside five frames,
    // so the message reports 6. The frame limit row asks for 5001, one more than allowed.
    const std::vector<FatalCase> cases = {
        {"loop start out of range", [](s_compiledanim_t& a) { a.loopStartFrame = 11; },
         "loopstart (6) out of range for animation a (5)"},
        {"unknown bone", [](s_compiledanim_t& a) { Command(a, CMD_SCALEBONELEN).p[0].text = "nope"; },
         "unable to find bone nope to scalebonelen"},
        {"unknown bone to counterrotate", [](s_compiledanim_t& a) { Command(a, CMD_COUNTERROTATE).p[0].text = "nope"; },
         "unable to find bone nope to counterrotate"},
        {"frame limit", [](s_compiledanim_t& a) { Command(a, CMD_NUMFRAMES).p[0].i = 5001; }, "more than 5000"},
        {"compress by zero", [](s_compiledanim_t& a) { Command(a, CMD_COMPRESS).p[0].i = 0; }, "at least 1"},
        {"spline delta on one frame",
         [](s_compiledanim_t& a) {
             // Must come before the spline delta, which then finds a single frame and has no span
             // to ease over.
             Command(a, CMD_NUMFRAMES).p[0].i = 1;
             Command(a, CMD_LINEARDELTA).p[0].i = 0x50;
         },
         "a too short for splinedelta"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessState();
        SetUp();
        // Text from an earlier row could otherwise satisfy the search below.
        log.text.clear();
        s_compiledanim_t& anim = Walk();
        c.setup(anim);
        EXPECT_EQ(ExitStatusOf([] { ProcessAnimationCommands(); }), 255);
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}

TEST_F(AnimCommandTest, LimitRotationAveragesTheFrames) {
    // Two frames at 0.2 and two at 0.4 average to 0.3.
    AddAnim("a", 4, [](int f, int) { return At(0, 0, 0, f < 2 ? 0.2f : 0.4f); });
    AddLimitRotation(s_limitrotation_t{"child", false});
    AddLimitRotation(s_limitrotation_t{"root", true});
    ProcessAnimationCommands();
    // Runs after the animation pass, so the average is taken over the processed frames.
    ComputeLimitRotations();
    RadianEuler average;
    Quat_ToRadianEuler(g_bonetable[1].limitQuat, average);
    EXPECT_NEAR(average.z, 0.3f, 1e-3f);
    EXPECT_TRUE(g_bonetable[1].usageFlags & BONE_HAS_LIMIT_QUAT);
    // Averaging the frames would give about 0.989 here, the cosine of half of 0.3, so 1 shows that
    // the frames were left out.
    EXPECT_NEAR(g_bonetable[0].limitQuat.w, 1.0f, 1e-6f);  // bind pose only
}

TEST_F(AnimCommandTest, KneeDirectionFromBentFrames) {
    g_bonetable.Clear();
    AddBone("hip", -1);
    AddBone("knee", 0);
    AddBone("foot", 1);
    // Knee pushed forward along +x while hip and foot stay on the z axis.
    AddAnim("a", 3, [](int f, int b) {
        // Positions are relative to the parent. At frame 0 the hip is at (0, 0, 20), the knee at
        // (2, 0, 10) and the foot at the origin; the bend grows to 4 by frame 2.
        if (b == 0) return At(0, 0, 20);
        if (b == 1) return At(2.0f + f, 0, -10);
        return At(-2.0f - f, 0, -10);
    });
    s_ikchain_t& chain = g_compileState.ikChains.Append();
    std::strcpy(chain.name, "leg");
    // The chain names just its end bone; the knee and hip are the foot's parent and grandparent.
    std::strcpy(chain.boneName, "foot");
    ProcessAnimationCommands();
    ComputeIkKneeDirections();
    // The direction has length 1, whatever the size of the bend.
    EXPECT_NEAR(chain.kneeDir.x, 1.0f, 1e-4f);
    EXPECT_NEAR(chain.kneeDir.y, 0.0f, 1e-4f);
}

}  // namespace
