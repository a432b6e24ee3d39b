// IK rules: the "ikrule" words read from a script, and the IK rule pass
// computing each rule's target and per-frame errors from the final frames.
#include "anim_script_fixture.h"

#include "compiler/process/ikrules.h"

#include <cmath>

namespace {

using IkRuleScriptTest = AnimScriptFixture;

}  // namespace

TEST_F(IkRuleScriptTest, RuleWordsFillTheRecord) {
    // Parse gives -1 when the script is read to its end without a fatal exit; the bad rules below
    // give 255 instead.
    ASSERT_EQ(Parse("$sequence walk \"walk.tqa\" {\n"
                    "  ikrule lfoot footstep range 0 1 2 3 contact 2 height 4 radius 5 floor -1 target 6\n"
                    "  ikrule rfoot touch pelvis\n"
                    "  ikfixup lfoot attachment hand\n"
                    "  ikrule lfoot release range 1 1 3 3\n"
                    "}\n"),
              -1)
        << log.text;
    const auto& rules = g_animation[0].ikRules;
    ASSERT_EQ(rules.size(), 4u);
    const s_ikrule_t& step = rules[0];
    EXPECT_STREQ(step.chainName, "lfoot");
    EXPECT_EQ(step.type, IK_FOOTSTEP);
    // The four range numbers are stored in the order start, peak, tail, end.
    EXPECT_EQ(step.start, 0);
    EXPECT_EQ(step.peak, 1);
    EXPECT_EQ(step.tail, 2);
    EXPECT_EQ(step.end, 3);
    EXPECT_EQ(step.contact, 2);
    EXPECT_EQ(step.height, 4.0f);
    EXPECT_EQ(step.radius, 5.0f);
    EXPECT_EQ(step.floor, -1.0f);
    // The number after "target" is kept as the slot.
    EXPECT_EQ(step.slot, 6);
    EXPECT_FALSE(step.fixupOnly);
    EXPECT_EQ(rules[1].type, IK_TOUCH);
    EXPECT_STREQ(rules[1].boneName, "pelvis");
    EXPECT_EQ(rules[1].start, -1);  // whole animation, settled by the pass
    EXPECT_EQ(rules[2].type, IK_ATTACHMENT);
    EXPECT_STREQ(rules[2].attachmentName, "hand");
    // ikfixup takes the same words as ikrule and is stored in the same list; this flag is what
    // tells the two apart.
    EXPECT_TRUE(rules[2].fixupOnly);
    EXPECT_EQ(rules[3].type, IK_RELEASE);
}

TEST_F(IkRuleScriptTest, BadRulesAreFatalAtTheirLine) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"ikrule", "missing chain name"},
        {"ikrule lfoot", "missing rule type"},
        {"ikrule lfoot hop", "unknown rule type 'hop'"},
        {"ikrule lfoot touch", "missing touch bone"},
        {"ikrule lfoot footstep range 0 2 1 3", "is not in order"},
        {"ikrule lfoot footstep range 0 1 2", "missing range end"},
        {"ikrule lfoot footstep contact -1", "is negative"},
        {"ikrule lfoot footstep height tall", "expected a number"},
        {"ikrule lfoot footstep bounce", "unknown option 'bounce'"},
    };
    for (const auto& c : cases) {
        log.text.clear();
        // Every case defines the sequence "walk" again, so the records of the case before are
        // cleared first.
        g_sequence.Clear();
        g_animation.Clear();
        EXPECT_EQ(Parse(std::string("$sequence walk \"walk.tqa\" ") + c.line + "\n"), 255) << c.line;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << c.line << "\n" << log.text;
    }
}

namespace {

// hip (root) -> knee -> foot, and a free bone "ref". The hip walks +2 in x
// per frame; at frame 3 it has turned 90 degrees about z.
class IkRulePassTest : public AnimTest {
protected:
    // In the bind pose the hip stands at z 40 and the two links of -20 put the foot at z 0,
    // straight below it. The hip's turn in the last frame therefore changes the foot's orientation
    // but not its position, which lets the tests check the two apart.
    void SetUp() override {
        AnimTest::SetUp();
        AddBone("hip", -1, Vector(0, 0, 40));
        AddBone("knee", 0, Vector(0, 0, -20));
        AddBone("foot", 1, Vector(0, 0, -20));
        AddBone("ref", -1, Vector(0, 0, 40));
        s_ikchain_t& chain = g_compileState.ikChains.Append();
        std::strcpy(chain.name, "lfoot");
        std::strcpy(chain.boneName, "foot");
        chain.linkCount = 3;
        // Bones were added in chain order, so link i is simply bone i: hip, knee, foot.
        for (int i = 0; i < 3; ++i) chain.link[i].bone = i;
        // The hip and "ref" share the same x in each frame, so the foot keeps a constant offset
        // from "ref" while both travel from x 0 to x 6.
        AddAnim("walk", 4, [](int f, int b) {
            if (b == 0) return At(2.0f * float(f), 0, 40, f == 3 ? float(M_PI / 2) : 0.0f);
            if (b == 3) return At(2.0f * float(f), 0, 40);
            return At(0, 0, -20);
        });
    }
    // Sets just the chain name and the type, leaving range, contact and slot at their defaults for
    // the pass to settle. The reference points into a vector, so adding another rule may
    // invalidate it: finish with one rule before adding the next.
    s_ikrule_t& AddRule(int type) {
        s_ikrule_t& rule = g_animation[0].ikRules.emplace_back();
        std::strcpy(rule.chainName, "lfoot");
        rule.type = type;
        return rule;
    }
};

// Poses go through float rotations and matrix products, so positions are compared with a small
// tolerance and not exactly.
void ExpectNear(const Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

}  // namespace

TEST_F(IkRulePassTest, FootstepHoldsTheFootWhereItStoodAtContact) {
    s_ikrule_t& rule = AddRule(IK_FOOTSTEP);
    rule.contact = 1;
    BuildIkRules();
    EXPECT_EQ(rule.chain, 0);
    EXPECT_EQ(rule.slot, 0);
    // No range was given, so the rule is spread over the whole animation, frames 0 to 3.
    EXPECT_EQ(rule.start, 0);
    EXPECT_EQ(rule.end, 3);
    // At contact frame 1 the hip is at x 2 and the foot right below it on the ground, which makes
    // 2 0 0 the target.
    ExpectNear(rule.pos, 2, 0, 0);
    EXPECT_NEAR(rule.q.w, 1.0f, 1e-5f);
    ASSERT_EQ(rule.errorPos.size(), 4u);
    ASSERT_EQ(rule.errorQ.size(), 4u);
    // The error is the foot's distance from that target: x is -2, 0, 2 and 4 for frames 0 to 3.
    for (int f = 0; f < 4; ++f) ExpectNear(rule.errorPos[size_t(f)], 2.0f * float(f) - 2.0f, 0, 0);
    EXPECT_NEAR(rule.errorQ[0].w, 1.0f, 1e-5f);
    // The turned frame reads as a quarter turn about z from the target.
    const float half = std::sqrt(0.5f);
    // A quaternion holds half the angle, so for 90 degrees z is sin 45 and w is cos 45, both the
    // square root of 0.5.
    EXPECT_NEAR(rule.errorQ[3].z, half, 1e-4f);
    EXPECT_NEAR(rule.errorQ[3].w, half, 1e-4f);
}

TEST_F(IkRulePassTest, TouchAndAttachmentAreInTheFollowedSpace) {
    s_attachment_t& hand = g_compileState.attachments.Append();
    std::strcpy(hand.name, "hand");
    hand.bone = 3;
    Mat34_SetIdentity(hand.local);
    // Hangs the attachment 10 below "ref", at z 30, so that its result differs from that of the
    // touch rule on the bone itself.
    Mat34_SetOrigin(hand.local, Vector(0, 0, -10));
    s_ikrule_t& touch = AddRule(IK_TOUCH);
    std::strcpy(touch.boneName, "ref");
    // The range stops at frame 2, so the turned frame 3 stays out of this rule and three errors
    // are expected instead of four.
    touch.start = 0, touch.peak = 1, touch.tail = 1, touch.end = 2;
    s_ikrule_t& attach = AddRule(IK_ATTACHMENT);
    std::strcpy(attach.attachmentName, "hand");
    BuildIkRules();
    // Fetched again by index, because adding the second rule may have moved the first.
    const s_ikrule_t& t = g_animation[0].ikRules[0];
    const s_ikrule_t& a = g_animation[0].ikRules[1];
    EXPECT_EQ(t.bone, 3);
    // No contact was set; the pass settles on frame 1, where this range has its peak.
    EXPECT_EQ(t.contact, 1);
    // The target is given relative to "ref": the foot at z 0 seen from z 40 is -40. Seen from the
    // attachment at z 30 it is -30.
    ExpectNear(t.pos, 0, 0, -40);
    ASSERT_EQ(t.errorPos.size(), 3u);  // frames 0..2: ref and foot move together
    for (const Vector& error : t.errorPos) ExpectNear(error, 0, 0, 0);
    ExpectNear(a.pos, 0, 0, -30);
    ASSERT_EQ(a.errorPos.size(), 4u);
    ExpectNear(a.errorPos[2], 0, 0, 0);
}

TEST_F(IkRulePassTest, ReleaseHasNoTarget) {
    s_ikrule_t& rule = AddRule(IK_RELEASE);
    BuildIkRules();
    EXPECT_TRUE(rule.errorPos.empty());
    // The range is still settled for a release, even though no errors are computed.
    EXPECT_EQ(rule.end, 3);
}

TEST_F(IkRulePassTest, UnresolvedNamesAndRangesAreFatal) {
    // Each edit spoils one thing in an otherwise valid footstep rule. The animation has four
    // frames, so its last is 3 and an end of 4 is the smallest that fails.
    const struct {
        std::function<void(s_ikrule_t&)> edit;
        const char* message;
    } cases[] = {
        {[](s_ikrule_t& r) { std::strcpy(r.chainName, "rfoot"); }, "unknown ikchain \"rfoot\" in ikrule of animation walk"},
        {[](s_ikrule_t& r) { r.type = IK_TOUCH, std::strcpy(r.boneName, "tail"); }, "unknown bone \"tail\""},
        {[](s_ikrule_t& r) { r.type = IK_ATTACHMENT, std::strcpy(r.attachmentName, "nose"); }, "unknown attachment \"nose\""},
        {[](s_ikrule_t& r) { r.start = 0, r.peak = 1, r.tail = 2, r.end = 4; }, "range end 4 is past the last frame 3"},
        {[](s_ikrule_t& r) { r.contact = 7; }, "contact frame 7 is past the last frame 3"},
    };
    for (const auto& c : cases) {
        // Leaves only the rule under test, so a bad rule from an earlier case can't stop the pass
        // first with its own message.
        g_animation[0].ikRules.clear();
        c.edit(AddRule(IK_FOOTSTEP));
        log.text.clear();
        EXPECT_EQ(ExitStatusOf([] { BuildIkRules(); }), 255) << c.message;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}
