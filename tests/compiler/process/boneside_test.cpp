/*
 * Runs the passes that follow the building of the bone table, and the sequence transition graph,
 * on small inputs with results worked out by hand. Where bones are needed, a test puts nodes and
 * settings into the global state, calls BuildBoneTable, runs the pass and reads g_bonetable or the
 * log. ComputeFinalBoneToPose refreshes the boneToPose matrices, so it runs after a pass that
 * changes bones and before they are read. Fatal errors show as exit status 255.
 */
#include "compiler/process/boneside.h"

#include "bonetable_test_util.h"
#include "compiler/process/bonetable.h"

#include <cstring>
#include <memory>

namespace {

// Node numbers start at 1. reverse sets nodeFlags to 1, which makes the graph link exit back to
// entry as well.
void AddNodeSequence(const char* name, int entry, int exit, bool reverse = false) {
    s_seqrecord_t& sequence = g_sequence.Append();
    std::strcpy(sequence.name, name);
    sequence.entryNode = entry;
    sequence.exitNode = exit;
    sequence.nodeFlags = reverse ? 1 : 0;
}

// The table is square and stored row by row: the row is the node left, the column the node wanted,
// and the cell the node to go to next, or 0 for none. For 3 <-> 4, row 3 column 4 holds 4 and row
// 4 column 3 holds 3.
TEST_F(BoneTest, TransitionGraphHeadsForTheFirstNodeOnTheWay) {
    // 1 -> 2 -> 3, and 3 <-> 4 both ways.
    AddNodeSequence("stand", 1, 1);
    AddNodeSequence("stand_to_crouch", 1, 2);
    AddNodeSequence("crouch_to_prone", 2, 3);
    AddNodeSequence("prone_roll", 3, 4, true);
    // A sequence that stays on its node links the node to itself.
    const std::vector<int32_t> direct = {1, 2, 0, 0,  //
                                         0, 0, 3, 0,  //
                                         0, 0, 0, 4,  //
                                         0, 0, 3, 0};
    BuildTransitionGraph();
    EXPECT_EQ(g_compileState.transitionNodeCount, 4);
    EXPECT_EQ(g_compileState.transitions, direct);

    g_compileState.calcTransitions = true;
    // Closing the graph fills in longer ways: 1 to 3 heads for 2, and 2 to 4 heads for 3. The pair
    // (1, 4) is skipped, so that cell stays 0 although a way through 2 and 3 exists.
    g_compileState.skipTransitions.emplace_back(1, 4);
    g_options.printGraph = true;
    log.text.clear();
    BuildTransitionGraph();
    const std::vector<int32_t> closed = {1, 2, 2, 0,  //
                                         0, 0, 3, 3,  //
                                         0, 0, 0, 4,  //
                                         0, 0, 3, 0};
    EXPECT_EQ(g_compileState.transitions, closed);
    EXPECT_NE(log.text.find(" 1 : stand\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("1 2 2 0\n"), std::string::npos) << log.text;

    AddNodeSequence("bad", 101, 1);
    EXPECT_EQ(ExitStatusOf([] { BuildTransitionGraph(); }), 255);
}

}  // namespace

namespace {

TEST_F(BoneTest, ForceRealignPointsTheBoneAtItsChild) {
    AddTestSource("a.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"hand", 1, {0, 0, 5}}},
                  {{0, {}}, {1, {0, 0, 10}}, {2, {0, 0, 15}}});
    g_compileState.forceRealign.emplace_back("arm");
    BuildBoneTable();
    // Realigning turns arm so that its x axis runs along +z to hand. The hand's offset must be
    // re-expressed in the turned frame, from (0, 0, 5) to (5, 0, 0), or it would swing away from z
    // 15.
    ForceRealignBones();
    ComputeFinalBoneToPose();
    const s_finalbone_t& arm = g_bonetable[1];
    const Vector x = Mat34_GetColumn(arm.boneToPose, 0);
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);
    EXPECT_NEAR(x.y, 0.0f, 1e-6f);
    EXPECT_NEAR(x.z, 1.0f, 1e-6f);
    EXPECT_TRUE(arm.hasRealign);
    // Bones keep their places in the model.
    EXPECT_EQ(Mat34_GetOrigin(arm.boneToPose), Vector(0, 0, 10));
    const Vector hand = Mat34_GetOrigin(g_bonetable[2].boneToPose);
    EXPECT_NEAR(hand.z, 15.0f, 1e-5f);
    EXPECT_NEAR(hand.x, 0.0f, 1e-5f);

    g_compileState.forceRealign.emplace_back("ghost");
    EXPECT_EQ(ExitStatusOf([] { ForceRealignBones(); }), 255);
    EXPECT_NE(log.text.find("unknown bone ghost in $forcedrealign\n"), std::string::npos);
}

TEST_F(BoneTest, CenterBonesOnVertsMovesOnlyBonesWithVertices) {
    s_loadedsource_t& source = AddTestSource("a.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"hand", 1, {0, 0, 5}}},
                                             {{1, {2, 0, 10}}, {1, {4, 2, 12}}, {2, {0, 0, 15}}});
    AddTestModel("a", source);
    g_bonetable.Clear();
    BuildBoneTable();
    ComputeFinalBoneToPose();
    // Arm's vertices (2, 0, 10) and (4, 2, 12) have their centre at (3, 1, 11), where the bone
    // goes. Hand stays at (0, 0, 15), so its offset from arm becomes (0 - 3, 0 - 1, 15 - 11) =
    // (-3, -1, 4).
    CenterBonesOnVerts();
    ComputeFinalBoneToPose();
    EXPECT_EQ(Mat34_GetOrigin(g_bonetable[0].boneToPose), Vector(0, 0, 0));  // no vertex of its own
    EXPECT_EQ(Mat34_GetOrigin(g_bonetable[1].boneToPose), Vector(3, 1, 11));
    EXPECT_EQ(Mat34_GetOrigin(g_bonetable[2].boneToPose), Vector(0, 0, 15));
    EXPECT_EQ(g_bonetable[2].pos, Vector(-3, -1, 4));
}

TEST_F(BoneTest, ProceduralBonesAreMarkedAndMissingControlsFatal) {
    AddTestSource("a.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"twist", 1, {0, 0, 5}}},
                  {{0, {}}, {1, {0, 0, 10}}, {2, {0, 0, 15}}});
    s_jigglebone_t& jiggle = g_compileState.jiggleBones.Append();
    std::strcpy(jiggle.boneName, "gone");
    s_axisinterpbone_t& axis = g_compileState.axisInterpBones.Append();
    std::strcpy(axis.boneName, "twist");
    // A qualified control name matches by the part after the dot, so model.arm finds bone 1.
    std::strcpy(axis.controlName, "model.arm");
    BuildBoneTable();
    EXPECT_NE(log.text.find("jigglebone \"gone\" unused\n"), std::string::npos) << log.text;
    EXPECT_TRUE(g_bonetable[2].usageFlags & BONE_USED_BY_PROCEDURAL);
    EXPECT_EQ(axis.control, 1);
    g_bonetable[2].usageFlags |= 0x800;
    // Flags on a procedural bone spread to its control and on to the control's parent, here from
    // twist to arm to root.
    MarkProceduralBoneControls();
    EXPECT_TRUE(g_bonetable[1].usageFlags & 0x800);
    EXPECT_TRUE(g_bonetable[0].usageFlags & 0x800);

    // A missing jigglebone is just logged, but a missing control is fatal.
    std::strcpy(axis.controlName, "ghost");
    EXPECT_EQ(ExitStatusOf([] { CheckProceduralBones(); }), 255);
    EXPECT_NE(log.text.find("Missing control bone \"ghost\" for procedural bone \"twist\"\n"), std::string::npos);
}

TEST_F(BoneTest, ConstraintBonesResolveTheirBones) {
    AddTestSource("a.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"elbow", 1, {0, 0, 5}}},
                  {{0, {}}, {1, {0, 0, 10}}, {2, {0, 0, 15}}});
    auto constraint = std::make_unique<COrientConstraint>();
    constraint->targets.push_back(s_constraintbonetarget_t{});
    std::strcpy(constraint->targets[0].boneName, "arm");
    std::strcpy(constraint->slave.boneName, "elbow");
    // The list takes ownership and constraint is empty after the move, so the test goes on through
    // the returned reference.
    CConstraintBoneBase& added = *g_compileState.constraintBones.Append(std::move(constraint));
    BuildBoneTable();
    EXPECT_EQ(added.targets[0].bone, 1);
    EXPECT_EQ(added.slave.bone, 2);
    EXPECT_TRUE(g_bonetable[2].usageFlags & BONE_USED_BY_PROCEDURAL);

    std::strcpy(added.slave.boneName, "ghost");
    EXPECT_EQ(ExitStatusOf([] { CheckProceduralBones(); }), 255);
    EXPECT_NE(log.text.find("<constraintbone> Can't find slave bone \"ghost\"\n"), std::string::npos) << log.text;
}

TEST_F(BoneTest, SameNamedAttachmentsMustAgree) {
    for (float x : {1.0f, 1.0f, 2.0f}) {
        s_attachment_t& attachment = g_compileState.attachments.Append();
        std::strcpy(attachment.name, "muzzle");
        std::strcpy(attachment.boneName, "gun");
        Mat34_SetIdentity(attachment.local);
        Mat34_SetOrigin(attachment.local, Vector(x, 0, 0));
    }
    CheckAttachmentMerge();
    // The equal pair is quiet; the third differs from both.
    size_t count = 0;
    // Searching again from at + 1 steps past the match just found, so the loop counts matches and
    // ends at npos.
    for (size_t at = log.text.find("Attachments with the same name"); at != std::string::npos;
         at = log.text.find("Attachments with the same name", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_NE(log.text.find("  muzzle: ParentBone: gun Type: 0 Flags: 0x00000000 P:   2.00   0.00   0.00 R:"),
              std::string::npos)
        << log.text;
}

}  // namespace
