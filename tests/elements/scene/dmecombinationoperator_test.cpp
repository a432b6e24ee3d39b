/*
 * Checks how combination operators turn control values into delta state weights. A control's value
 * row becomes weights of its raw controls; a delta state named after raw controls joined by
 * underscores gets their product, reduced by domination rules, and Operate writes it into the
 * target's weight arrays. The fixture builds controls and targets by writing attributes directly,
 * so the operator has to be resolved and its targets bound again before it operates. Later tests
 * send the same data through files, and the facial fixture runs a whole chain of operators through
 * the element framework. The fake clock and the framework's operator list are global and are
 * cleared after each test.
 */
#include "elements/scene/dmecombinationoperator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "datamodel/framework.h"
#include "elements/scene/dmeflexrules.h"
#include "elements/scene/mesh.h"
#include "elements/scene/meshgeometry.h"
#include "meshbuild.h"
#include "platform/base/plat.h"
#include "scenetestutil.h"

namespace {

// The time source is a plain function pointer and cannot carry state, so the fake time is a
// global. A test that installs FakeClock sets its own starting time.
double g_fakeNow = 0.0;
double FakeClock() { return g_fakeNow; }

class CombinationOperatorTest : public SceneElementTest {
protected:
    // The clock and the operator list outlive a test. The list holds plain pointers to operators,
    // so it is emptied before the base class tears down.
    void TearDown() override {
        Plat_SetFloatTimeSource(nullptr);
        g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
        SceneElementTest::TearDown();
    }
    CDmeCombinationOperator* MakeOperator() { return CreateTypedElement<CDmeCombinationOperator>("combo"); }
    CDmeMayaCombinationOperator* MakeMaya() { return CreateTypedElement<CDmeMayaCombinationOperator>("maya"); }

    // A control driving the raw controls, its value (both rows) set to v.
    CDmeCombinationInputControl* AddControl(CDmeCombinationOperator* op, const char* name,
                                            std::initializer_list<const char*> raws, const Vector& v,
                                            bool stereo = false, bool eyelid = false) {
        auto* control = CreateTypedElement<CDmeCombinationInputControl>(name);
        control->SetStereo(stereo);
        control->SetEyelid(eyelid);
        for (const char* raw : raws) control->AddRawControlName(raw);
        // Row i of both value arrays belongs to control i, so each control adds one entry to all
        // three arrays. These direct writes bypass the operator's methods, which is why Rebuild
        // must follow.
        CDmArrayAttributeOp<DmElementHandle_t>(op->FindAttribute("controls")).AddToTail(control->GetHandle());
        CDmArrayAttributeOp<Vector>(op->FindAttribute("controlValues")).AddToTail(v);
        CDmArrayAttributeOp<Vector>(op->FindAttribute("controlValuesLagged")).AddToTail(v);
        Rebuild(op);
        return control;
    }
    // Resolving comes first because bindings refer to raw controls by index; a target bound before
    // that could point at the wrong ones. Call this after any direct edit of the operator's
    // attributes or controls.
    static void Rebuild(CDmeCombinationOperator* op) {
        op->ResolveElement();
        for (int t = 0; t < op->GetTargetCount(); ++t) op->BindTarget(t);
    }
    // A plain element with delta states of the names and weights of zero.
    CDmElement* MakeTarget(std::initializer_list<const char*> names, bool lagged = true) {
        CDmElement* target = Create("DmElement", "target");
        CDmAttribute* states = target->AddAttribute("deltaStates", AT_ELEMENT_ARRAY);
        CDmArrayAttributeOp<DmElementHandle_t> statesOp(states);
        CDmArrayAttributeOp<Vector2D> weights(target->AddAttribute("deltaStateWeights", AT_VECTOR2_ARRAY));
        // State i and weight i belong together, so both arrays grow in step. The operator binds
        // nothing on a target whose arrays differ in length.
        for (const char* name : names) {
            statesOp.AddToTail(Create("DmElement", name)->GetHandle());
            weights.AddToTail(Vector2D(0.0f, 0.0f));
        }
        // The lagged array is optional: without it a target still binds and receives its current
        // weights only.
        if (lagged) {
            CDmArrayAttributeOp<Vector2D> laggedWeights(target->AddAttribute("deltaStateWeightsLagged", AT_VECTOR2_ARRAY));
            for (size_t i = 0; i < names.size(); ++i) laggedWeights.AddToTail(Vector2D(0.0f, 0.0f));
        }
        return target;
    }
    // An index past the end gives (-1, -1), which no test expects as a weight, so a missing entry
    // shows up as a failed comparison instead of a read past the array. The index must not be
    // negative.
    static Vector2D WeightOf(CDmElement* target, int i, const char* array = "deltaStateWeights") {
        CDmArrayRef<Vector2D> weights;
        weights.InitFromElement(target, array);
        return i < weights.Count() ? weights[i] : Vector2D(-1.0f, -1.0f);
    }
    // Reads a raw control's left and right weights straight from the current values, with no
    // target and no Operate. The name must be a known raw control for the result to mean anything.
    static void RawWeight(const CDmeCombinationOperator* op, const char* raw, float& l, float& r) {
        op->ComputeRawControlWeight(op->FindRawControl(raw), CDmeCombinationOperator::VALUES_CURRENT, l, r);
    }
};

TEST_F(CombinationOperatorTest, RampsByControlShape) {
    CDmeCombinationOperator* op = MakeOperator();
    AddControl(op, "smile", {"smile"}, Vector(0, 0, 0.5f));
    AddControl(op, "brow", {"browIn", "browOut"}, Vector(0, 0, 0.5f));
    AddControl(op, "mouth", {"mA", "mB", "mC"}, Vector(0, 0, 0.5f));
    // Control indices follow the order of the AddControl calls above.
    const int single = 0, pair = 1, triple = 2;
    EXPECT_FALSE(op->IsMultiControl(single));
    // Two raw controls form a two-sided control, not a multi control; it takes three, or the
    // eyelid flag, to bring the level in z into play.
    EXPECT_FALSE(op->IsMultiControl(pair));
    EXPECT_TRUE(op->IsMultiControl(triple));

    struct Case {
        int control;
        Vector value;
        const char* raw;
        float expected;
    };
    // x and y are the left and right values, z the level. A single control passes 0.3 through, but
    // 12 weighs 0 instead of being clamped to 1. A pair is neutral at 0.5: the first raw control
    // weighs 1 - 2x below it (0.25 gives 0.5), the second 2x - 1 above it. With three, z * 2 is
    // the position among them: 0.5 lands on mB with the full 0.6, while 0.25 lies halfway between
    // mA and mB and gives each 0.3.
    const Case cases[] = {
        {single, Vector(0.3f, 0.3f, 0.5f), "smile", 0.3f},  {single, Vector(12, 12, 0.5f), "smile", 0.0f},
        {pair, Vector(0.5f, 0.5f, 0.5f), "browIn", 0.0f},   {pair, Vector(0.5f, 0.5f, 0.5f), "browOut", 0.0f},
        {pair, Vector(0, 0, 0.5f), "browIn", 1.0f},         {pair, Vector(0, 0, 0.5f), "browOut", 0.0f},
        {pair, Vector(1, 1, 0.5f), "browIn", 0.0f},         {pair, Vector(1, 1, 0.5f), "browOut", 1.0f},
        {pair, Vector(0.25f, 0.25f, 0.5f), "browIn", 0.5f}, {pair, Vector(0.25f, 0.25f, 0.5f), "browOut", 0.0f},
        {triple, Vector(0.6f, 0.6f, 0.5f), "mA", 0.0f},     {triple, Vector(0.6f, 0.6f, 0.5f), "mB", 0.6f},
        {triple, Vector(0.6f, 0.6f, 0.5f), "mC", 0.0f},     {triple, Vector(0.6f, 0.6f, 0.25f), "mA", 0.3f},
        {triple, Vector(0.6f, 0.6f, 0.25f), "mB", 0.3f},    {triple, Vector(0.6f, 0.6f, 0.25f), "mC", 0.0f},
    };
    for (const Case& c : cases) {
        op->SetControlValue(c.control, c.value);
        // Starting at -1 makes an output that is never written fail the comparison.
        float l = -1, r = -1;
        RawWeight(op, c.raw, l, r);
        EXPECT_FLOAT_EQ(l, c.expected) << c.raw << " at " << c.value.x << "," << c.value.z;
        EXPECT_FLOAT_EQ(r, c.expected) << c.raw;
    }
}

TEST_F(CombinationOperatorTest, NewControlsStartNeutral) {
    CDmeCombinationOperator* op = MakeOperator();
    const int single = op->FindOrCreateControl("smile");
    const int pair = op->FindOrCreateControl("brow");
    // Creating a control also creates a raw control of its name, so this is the second one. The
    // control becomes two-sided and its neutral value moves from 0 to 0.5, in the lagged row as
    // well as the current one; left at 0, it would put the full weight on "brow".
    op->AddRawControl(pair, "browOther");
    EXPECT_EQ(op->GetControlRawControlCount(pair), 2);
    for (int row : {0, 1}) {
        const Vector p = op->GetControlValue(pair, row);
        EXPECT_FLOAT_EQ(p.x, 0.5f);
        EXPECT_FLOAT_EQ(p.y, 0.5f);
        EXPECT_FLOAT_EQ(p.z, 0.5f);
        const Vector s = op->GetControlValue(single, row);
        EXPECT_FLOAT_EQ(s.x, 0.0f);
        EXPECT_FLOAT_EQ(s.z, 0.5f);
    }
    // Names match without regard to case, so the existing control is returned. The raw control
    // count of 3 confirms that nothing was added.
    EXPECT_EQ(op->FindOrCreateControl("SMILE"), single);
    EXPECT_EQ(op->GetRawControlCount(), 3);
    EXPECT_STREQ(op->GetRawControlName(2), "browOther");
}

TEST_F(CombinationOperatorTest, EyelidSplitsByLevel) {
    CDmeCombinationOperator* op = MakeOperator();
    const int lid = op->FindOrCreateControl("lid");
    // The eyelid flag makes a control with only two raw controls a multi control, so z shares out
    // the value instead of x being split around 0.5.
    op->GetControl(lid)->SetEyelid(true);
    op->AddRawControl(lid, "lidOpen");
    EXPECT_TRUE(op->IsMultiControl(lid));
    op->SetControlValue(lid, Vector(1, 0.5f, 0.25f));
    float l, r;
    // The first raw control gets value * (1 - z), the second value * z, on each side separately.
    // Left is 1 * 0.75 and 1 * 0.25; right is 0.5 * 0.75 = 0.375 and 0.5 * 0.25 = 0.125.
    RawWeight(op, "lid", l, r);
    EXPECT_FLOAT_EQ(l, 0.75f);
    EXPECT_FLOAT_EQ(r, 0.375f);
    RawWeight(op, "lidOpen", l, r);
    EXPECT_FLOAT_EQ(l, 0.25f);
    EXPECT_FLOAT_EQ(r, 0.125f);
}

TEST_F(CombinationOperatorTest, CombinationsDominationAndStereo) {
    CDmeCombinationOperator* op = MakeOperator();
    AddControl(op, "smile", {"smile"}, Vector(0.5f, 0.5f, 0.5f));
    AddControl(op, "blink", {"blink"}, Vector(0.5f, 0.5f, 0.5f));
    AddControl(op, "brow", {"brow"}, Vector(1, 0, 0.5f), true);
    auto* rule = CreateTypedElement<CDmeCombinationDominationRule>("rule");
    // The rule's spelling differs in case from the control "blink" and must still match it.
    rule->AddDominator("Blink");
    rule->AddSuppressed("smile");
    auto* ignored = CreateTypedElement<CDmeCombinationDominationRule>("ignored");
    ignored->AddDominator("brow");
    // No raw control has this name, so the whole rule is dropped, and the operator keeps one
    // domination row for its two rules.
    ignored->AddSuppressed("nosuch");
    op->AddDominationRule(rule);
    op->AddDominationRule(ignored);
    Rebuild(op);
    EXPECT_EQ(op->GetDominationRowCount(), 1);

    CDmElement* target = MakeTarget({"smile", "blink", "smile_blink", "brow", "unknown", "blink_nosuch"});
    ASSERT_EQ(op->AddTarget(target), 0);
    // Four of the six states bind. "unknown" and "blink_nosuch" contain names that are no raw
    // controls, and a single unknown part is enough to leave a state out.
    EXPECT_EQ(op->GetDeltaBindingCount(0), 4);
    ASSERT_NE(op->GetTargetDeltaState(0, 2), nullptr);
    EXPECT_STREQ(op->GetTargetDeltaState(0, 2)->GetName(), "smile_blink");
    EXPECT_EQ(op->GetDeltaBindingDeltaIndex(0, 3), 3);
    // State 4 is unbound. A weight other than 0 shows that Operate leaves such entries alone and
    // does not clear them.
    for (const char* array : {"deltaStateWeights", "deltaStateWeightsLagged"})
        CDmArrayAttributeOp<Vector2D>(target->FindAttribute(array)).Set(4, Vector2D(0.9f, 0.9f));
    op->Operate();

    struct Expect {
        int index;
        float l, r;
    };
    // A dominated weight is multiplied by one minus the dominator: smile is 0.5 * (1 - 0.5) =
    // 0.25, and smile_blink is 0.5 * 0.5 * (1 - 0.5) = 0.125. Blink itself keeps 0.5. The stereo
    // control brow keeps its sides apart, 1 on the left and 0 on the right.
    for (const Expect& e : {Expect{0, 0.25f, 0.25f}, Expect{1, 0.5f, 0.5f}, Expect{2, 0.125f, 0.125f},
                            Expect{3, 1.0f, 0.0f}, Expect{4, 0.9f, 0.9f}, Expect{5, 0.0f, 0.0f}}) {
        for (const char* array : {"deltaStateWeights", "deltaStateWeightsLagged"}) {
            const Vector2D w = WeightOf(target, e.index, array);
            EXPECT_FLOAT_EQ(w.x, e.l) << e.index << " " << array;
            EXPECT_FLOAT_EQ(w.y, e.r) << e.index << " " << array;
        }
    }
    EXPECT_TRUE(op->IsRawControlStereo("brow"));
    // One stereo part makes a combination stereo, but a name that does not parse completely is not
    // stereo, even with brow in it.
    EXPECT_TRUE(op->IsRawControlStereo("smile_brow"));
    EXPECT_FALSE(op->IsRawControlStereo("smile_blink"));
    EXPECT_FALSE(op->IsRawControlStereo("brow_nosuch"));

    // A rule edited later reaches the operator through its referrers.
    g_pDmElementFramework->ResolveDirtyElements();
    ignored->AddSuppressed("smile");
    EXPECT_TRUE(op->IsDirty());
    g_pDmElementFramework->ResolveDirtyElements();
    EXPECT_EQ(op->GetDominationRowCount(), 1) << "a rule with an unknown name stays ignored";
}

TEST_F(CombinationOperatorTest, DuplicateRawControlIsRefusedWithWarning) {
    CDmeCombinationOperator* op = MakeOperator();
    const int smile = op->FindOrCreateControl("smile");
    const int other = op->FindOrCreateControl("other");
    // The clash is with a raw control of another control, and only in different case. The raw
    // control is refused, both controls keep their single one, and the warning shows the name as
    // it was passed in.
    op->AddRawControl(other, "SMILE");
    EXPECT_NE(log.text.find("Attempted to add the same remapped control \"SMILE\" twice!\n"), std::string::npos);
    EXPECT_EQ(op->GetControlRawControlCount(other), 1);
    EXPECT_EQ(op->GetControlRawControlCount(smile), 1);
    // The control refuses a repeated name on its own as well and reports it by returning false.
    EXPECT_FALSE(op->GetControl(smile)->AddRawControlName("Smile"));
}

TEST_F(CombinationOperatorTest, LaggedValuesFollowTheSettableClock) {
    Plat_SetFloatTimeSource(&FakeClock);
    g_fakeNow = 100.0;
    CDmeMayaCombinationOperator* op = MakeMaya();
    // A new Maya operator is its own target, so the delta states and weights below are added to
    // the operator itself.
    ASSERT_EQ(op->GetTargetCount(), 1);
    EXPECT_EQ(op->GetTarget(0), op);
    AddControl(op, "smile", {"smile"}, Vector(1, 1, 0.5f));
    const int smile = 0;
    // Only the lagged row is set back to 0; the current row stays at 1 and is the goal the lagged
    // value moves towards.
    op->SetControlValue(smile, Vector(0, 0, 0), CDmeCombinationOperator::VALUES_LAGGED);
    CDmArrayAttributeOp<DmElementHandle_t>(op->FindAttribute("deltaStates")).AddToTail(Create("DmElement", "smile")->GetHandle());
    CDmArrayAttributeOp<Vector2D>(op->FindAttribute("deltaStateWeights")).AddToTail(Vector2D(0, 0));
    CDmArrayAttributeOp<Vector2D>(op->FindAttribute("deltaStateWeightsLagged")).AddToTail(Vector2D(0, 0));
    // The target was bound while it had no delta states, so it has to be bound again after the
    // arrays are filled by hand.
    op->BindTarget(0);
    ASSERT_EQ(op->GetDeltaBindingCount(0), 1);

    // Not using lagged values: both weight arrays follow the values.
    op->Operate();
    EXPECT_FLOAT_EQ(op->GetDeltaStateWeight(0).x, 1.0f);
    EXPECT_FLOAT_EQ(op->GetDeltaStateWeight(0, true).x, 1.0f);
    // While lagging is off the lagged row does not move, although the lagged weight array is
    // already written from the current values.
    EXPECT_FLOAT_EQ(op->GetControlValue(smile, 1).x, 0.0f);

    op->SetUsesLaggedValues(true);
    // The clock stands at 100, but the operator has no earlier time to measure from. Taking the
    // 100 seconds as elapsed would bring the lagged value to its goal at once.
    op->Operate();  // the first update sees no time pass
    EXPECT_FLOAT_EQ(op->GetControlValue(smile, 1).x, 0.0f);
    EXPECT_FLOAT_EQ(op->GetDeltaStateWeight(0, true).x, 0.0f);
    EXPECT_FLOAT_EQ(op->GetDeltaStateWeight(0).x, 1.0f);

    g_fakeNow += 0.25;
    op->Operate();
    // Each quarter second multiplies the remaining distance to the goal by 0.1844307. One step
    // leaves 1 - 0.1844307 = 0.8155693; two leave 1 - 0.1844307 * 0.1844307 = 0.9659853. The decay
    // is exponential, so the result depends on the time passed and not on the number of updates.
    EXPECT_NEAR(op->GetControlValue(smile, 1).x, 0.8155693f, 1e-6f);
    EXPECT_NEAR(op->GetDeltaStateWeight(0, true).x, 0.8155693f, 1e-6f);
    g_fakeNow += 0.25;
    op->Operate();
    const float twoSteps = op->GetControlValue(smile, 1).x;
    EXPECT_NEAR(twoSteps, 0.9659853f, 1e-6f);

    // One half-second step lands where two quarter steps did.
    op->SetControlValue(smile, Vector(0, 0, 0), CDmeCombinationOperator::VALUES_LAGGED);
    g_fakeNow += 0.5;
    op->Operate();
    EXPECT_NEAR(op->GetControlValue(smile, 1).x, twoSteps, 1e-6f);

    op->SetControlValue(smile, Vector(0, 0, 0), CDmeCombinationOperator::VALUES_LAGGED);
    g_fakeNow += 1.0;
    op->Operate();
    // A full second is four quarter steps: the distance left is 0.0340147 * 0.0340147 = 0.001157,
    // so the value is 0.998843.
    EXPECT_NEAR(op->GetControlValue(smile, 1).x, 0.9988430f, 1e-6f);
}

TEST_F(CombinationOperatorTest, ShortValueArraysWeighNothingAndAreNotOverrun) {
    CDmeCombinationOperator* op = MakeOperator();
    AddControl(op, "smile", {"smile"}, Vector(0.5f, 0.5f, 0.5f));
    AddControl(op, "blink", {"blink"}, Vector(0.5f, 0.5f, 0.5f));
    // As a file may have it: one row fewer than there are controls.
    CDmArrayAttributeOp<Vector>(op->FindAttribute("controlValues")).Remove(1);
    CDmArrayAttributeOp<Vector>(op->FindAttribute("controlValuesLagged")).RemoveAll();
    // Lagging is on so that Operate would also move the lagged rows, of which there are none.
    op->SetUsesLaggedValues(true);
    CDmElement* target = MakeTarget({"smile", "blink"});
    op->AddTarget(target);
    op->Operate();
    // Control 0 still has its current row and weighs 0.5. Blink has lost its row, and the lagged
    // array has none at all, so those weights are 0.
    EXPECT_FLOAT_EQ(WeightOf(target, 0).x, 0.5f);
    EXPECT_FLOAT_EQ(WeightOf(target, 1).x, 0.0f);
    EXPECT_FLOAT_EQ(WeightOf(target, 0, "deltaStateWeightsLagged").x, 0.0f);
    // Operate must not lengthen the arrays to fit the controls either; their sizes stay as they
    // were found.
    EXPECT_EQ(op->FindAttribute("controlValues")->GetValue<CUtlVector<Vector>>().Count(), 1);
    EXPECT_EQ(op->FindAttribute("controlValuesLagged")->GetValue<CUtlVector<Vector>>().Count(), 0);
}

TEST_F(CombinationOperatorTest, LongDeltaNamesParseWhole) {
    CDmeCombinationOperator* op = MakeOperator();
    std::string name;
    for (int i = 0; i < 60; ++i) {
        // Raw names must not contain an underscore, since that is what separates the parts of a
        // delta state name.
        const std::string raw = "raw" + std::to_string(i) + "abcd";
        op->FindOrCreateControl(raw.c_str());
        name += (i ? "_" : "") + raw;
    }
    // Ten names of 8 characters, fifty of 9 and 59 underscores make 589 characters.
    ASSERT_GT(name.size(), 511u);
    std::vector<int> raws;
    // The return value is the number of raw controls found, and 0 means that the name as a whole
    // did not parse.
    EXPECT_EQ(op->ParseDeltaStateName(name.c_str(), raws), 60);
    // A name whose part past the 511th character is no raw control does not
    // parse at all.
    EXPECT_EQ(op->ParseDeltaStateName((name + "_nosuch").c_str(), raws), 0);
    EXPECT_EQ(op->ParseDeltaStateName("", raws), 0);
    // Two underscores in a row enclose an empty part, which is no raw control, so the name fails
    // although both ends are known.
    EXPECT_EQ(op->ParseDeltaStateName("raw0abcd__raw1abcd", raws), 0);
}

TEST_F(CombinationOperatorTest, AddingRawControlsRebindsTargets) {
    CDmeCombinationOperator* op = MakeOperator();
    AddControl(op, "smile", {"smile"}, Vector(0.5f, 0.5f, 0.5f));
    const int smile = op->FindOrCreateControl("smile");
    AddControl(op, "blink", {"blink"}, Vector(1, 1, 0.5f));
    auto* rule = CreateTypedElement<CDmeCombinationDominationRule>("rule");
    rule->AddDominator("blink");
    rule->AddSuppressed("smile");
    op->AddDominationRule(rule);
    // AddDominationRule is followed by a rebuild here, so the rule and the bindings are up to date
    // before the raw control is inserted below.
    Rebuild(op);
    CDmElement* target = MakeTarget({"smile", "blink", "smile_blink"});
    op->AddTarget(target);
    // A raw control added to the first control shifts blink's raw index;
    // the binding must follow, or "blink" would read the new raw control.
    op->AddRawControl(smile, "smileWide");
    ASSERT_EQ(op->GetRawControlCount(), 3);
    // Raw controls are numbered control by control, so the new one takes index 1 and blink moves
    // from 1 to 2. Both the target's bindings and the domination rule have to follow.
    EXPECT_STREQ(op->GetRawControlName(2), "blink");
    // Smile is a two-sided control now, so x = 0 gives its first raw control the full weight 1.
    // Blink at 1 then suppresses it: 1 * (1 - 1) = 0. With an outdated rule or binding the weight
    // would not be 0.
    op->SetControlValue(smile, Vector(0, 0, 0.5f));
    op->Operate();
    EXPECT_FLOAT_EQ(WeightOf(target, 0).x, 0.0f) << "smile fully dominated by blink";
    EXPECT_FLOAT_EQ(WeightOf(target, 1).x, 1.0f);
    EXPECT_FLOAT_EQ(WeightOf(target, 2).x, 0.0f);
}

TEST_F(CombinationOperatorTest, OutOfRangeIndicesGiveNothing) {
    CDmeCombinationOperator* op = MakeOperator();
    op->FindOrCreateControl("smile");
    // There is one control and no target, so the indices below are past the end or negative.
    // Lookups answer with null, counts with 0 and AddTarget with -1.
    EXPECT_EQ(op->GetControl(5), nullptr);
    EXPECT_EQ(op->GetControlName(-1), nullptr);
    EXPECT_EQ(op->GetEyesUpDownFlexName(3), nullptr);
    EXPECT_EQ(op->GetTarget(0), nullptr);
    EXPECT_EQ(op->GetTargetDeltaState(0, 0), nullptr);
    EXPECT_EQ(op->GetTargetDeltaState(-1, 2), nullptr);
    EXPECT_EQ(op->GetDeltaBindingCount(7), 0);
    EXPECT_EQ(op->GetRawControlName(9), nullptr);
    EXPECT_EQ(op->AddTarget(nullptr), -1);
    // Starting at 1 shows that the outputs are set to 0 for an unknown raw control and not merely
    // left alone.
    float l = 1, r = 1;
    op->ComputeRawControlWeight(42, 0, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    // These calls return nothing to compare; the test is that they come back without touching
    // memory outside the arrays.
    op->ClearTargetBinding(3);
    op->ResetControlValue(8);
    op->SetControlValue(8, Vector(1, 1, 1));
}

TEST_F(CombinationOperatorTest, EyesUpDownFlexNameAndUnbindableTargets) {
    CDmeCombinationOperator* op = MakeOperator();
    const int lid = op->FindOrCreateControl("lid");
    const int other = op->FindOrCreateControl("other");
    op->GetControl(lid)->SetValueString("eyesUpDownFlex", "eyes_look");
    // The attribute exists but holds an int, and that counts as having no flex name.
    op->GetControl(other)->SetValueInt("eyesUpDownFlex", 3);
    EXPECT_STREQ(op->GetEyesUpDownFlexName(lid), "eyes_look");
    EXPECT_EQ(op->GetEyesUpDownFlexName(other), nullptr);

    CDmElement* shortWeights = MakeTarget({"lid", "other"});
    CDmArrayAttributeOp<Vector2D>(shortWeights->FindAttribute("deltaStateWeights")).Remove(1);
    CDmElement* shortLagged = MakeTarget({"lid", "other"});
    // A lagged array that is present must match the states in length, or the target is not bound
    // at all. A lagged array that is missing altogether does no harm.
    CDmArrayAttributeOp<Vector2D>(shortLagged->FindAttribute("deltaStateWeightsLagged")).Remove(1);
    CDmElement* noLagged = MakeTarget({"lid", "other"}, false);
    op->AddTarget(shortWeights);
    op->AddTarget(shortLagged);
    op->AddTarget(noLagged);
    EXPECT_EQ(op->GetDeltaBindingCount(0), 0);
    EXPECT_EQ(op->GetDeltaBindingCount(1), 0);
    EXPECT_EQ(op->GetDeltaBindingCount(2), 2);
    CUtlVector<CDmAttribute*> outputs;
    op->GetOutputAttributes(outputs);
    // Only arrays that will be written are reported: the two unbound targets add nothing, and the
    // bound one has no lagged array.
    ASSERT_EQ(outputs.Count(), 1);
    EXPECT_EQ(outputs[0], noLagged->FindAttribute("deltaStateWeights"));
    CUtlVector<CDmAttribute*> inputs;
    op->GetInputAttributes(inputs);
    EXPECT_EQ(inputs.Count(), 2);
}

TEST_F(CombinationOperatorTest, WrinkleDeltasFollowTheRawControlsScales) {
    CDmeCombinationOperator* op = MakeOperator();
    CDmeCombinationInputControl* smile = AddControl(op, "smile", {"smile"}, Vector(0, 0, 0.5f));
    AddControl(op, "blink", {"blink"}, Vector(0, 0, 0.5f));
    AddControl(op, "brow", {"brow"}, Vector(0, 0, 0.5f));  // no delta of its name
    // The scale changes after AddControl has resolved the operator, so another Rebuild is needed
    // before the deltas are generated.
    smile->SetWrinkleScale(0, 0.5f);
    Rebuild(op);

    CDmeMesh* mesh = CreateTypedElement<CDmeMesh>("face");
    CDmeVertexData* bind = MakeBaseState("bind", {{0, 0, 0}, {1, 0, 0}}, {0, 1});
    AddTestField(bind, FIELD_TEXCOORD, AT_VECTOR2, std::vector<Vector2D>{{0, 0}, {1, 0}}, {0, 1});
    mesh->AddBaseState(bind);
    auto addDelta = [&](const char* name) {
        CDmeVertexDeltaData* delta = CreateTypedElement<CDmeVertexDeltaData>(name);
        // The two vertices move by lengths 2 and 1; the wrinkle values checked below follow from
        // these.
        AddTestField(delta, FIELD_POSITION, AT_VECTOR3, std::vector<Vector>{{2, 0, 0}, {0, 1, 0}}, {0, 1});
        mesh->AddDeltaState(delta);
        return delta;
    };
    CDmeVertexDeltaData* smileDelta = addDelta("smile");
    CDmeVertexDeltaData* blinkDelta = addDelta("blink");
    op->AddTarget(mesh);
    op->AddTarget(MakeTarget({"smile"}));  // not a mesh: skipped

    op->GenerateWrinkleDeltas();
    const int wrinkle = smileDelta->FindFieldIndex(FIELD_WRINKLE);
    ASSERT_GE(wrinkle, 0);
    const CUtlVector<float>* values = FieldValuesOf<float>(smileDelta, wrinkle);
    ASSERT_NE(values, nullptr);
    // The vertex that moves furthest gets the control's full scale: length 2 gives 0.5, and length
    // 1, half as far, gives 0.25.
    EXPECT_EQ(std::vector<float>(values->Base(), values->Base() + values->Count()), (std::vector<float>{0.5f, 0.25f}));
    const CUtlVector<int>* indices = smileDelta->GetFieldIndices(wrinkle);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(std::vector<int>(indices->Base(), indices->Base() + indices->Count()), (std::vector<int>{0, 1}));
    // Scale 0: the field is made and left empty.
    const int blinkWrinkle = blinkDelta->FindFieldIndex(FIELD_WRINKLE);
    ASSERT_GE(blinkWrinkle, 0);
    EXPECT_EQ(blinkDelta->GetFieldValueCount(blinkWrinkle), 0);
}

TEST_F(CombinationOperatorTest, ControlFitsWrinkleScalesWhenRead) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("controls.dmx");
    CDmElement* root = Create("DmElement", "root", file);
    auto* fewer = CreateTypedElement<CDmeCombinationInputControl>("fewer", file);
    auto* more = CreateTypedElement<CDmeCombinationInputControl>("more", file);
    fewer->AddRawControlName("a");
    fewer->AddRawControlName("b");
    more->AddRawControlName("c");
    // Editing the attribute directly breaks the rule of one wrinkle scale per raw control, as a
    // file may. One control has two names and no scales, the other one name and two scales.
    CDmArrayAttributeOp<float>(fewer->FindAttribute("wrinkleScales")).RemoveAll();
    CDmArrayAttributeOp<float>(more->FindAttribute("wrinkleScales")).AddToTail(0.75f);
    more->SetWrinkleScale(0, 0.5f);
    CDmArrayAttributeOp<DmElementHandle_t> list(root->AddAttribute("controls", AT_ELEMENT_ARRAY));
    list.AddToTail(fewer->GetHandle());
    list.AddToTail(more->GetHandle());
    const std::string bytes = Write("binary", root);
    // The originals are unloaded before reading, so the elements checked below can only come from
    // the bytes.
    g_pDataModel->UnloadFile(file);
    CDmElement* back = Read(bytes, "binary", "controls.dmx");
    ASSERT_NE(back, nullptr) << log.text;
    const auto& handles = back->GetValue<CUtlVector<DmElementHandle_t>>("controls");
    ASSERT_EQ(handles.Count(), 2);
    auto* fewerBack = GetElement<CDmeCombinationInputControl>(handles[0]);
    auto* moreBack = GetElement<CDmeCombinationInputControl>(handles[1]);
    ASSERT_TRUE(fewerBack && moreBack);
    // Missing scales are filled with 0. Surplus ones are cut from the end, so the control with one
    // name keeps its first scale, 0.5, and loses 0.75.
    EXPECT_EQ(fewerBack->FindAttribute("wrinkleScales")->GetValue<CUtlVector<float>>().Count(), 2);
    EXPECT_EQ(fewerBack->GetWrinkleScale(1), 0.0f);
    EXPECT_EQ(moreBack->FindAttribute("wrinkleScales")->GetValue<CUtlVector<float>>().Count(), 1);
    EXPECT_EQ(moreBack->GetWrinkleScale(0), 0.5f);
}

TEST_F(CombinationOperatorTest, MayaOperatorKeepsTheTargetsOfItsFile) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("maya.dmx");
    auto* op = CreateTypedElement<CDmeMayaCombinationOperator>("maya", file);
    ASSERT_EQ(op->GetTargetCount(), 1);
    const std::string bytes = Write("binary", op);
    g_pDataModel->UnloadFile(file);
    auto* back = CastElement<CDmeMayaCombinationOperator>(Read(bytes, "binary", "maya.dmx"));
    ASSERT_NE(back, nullptr) << log.text;
    // Creating the operator makes it its own target, and the file lists that target too. Reading
    // must leave one entry, pointing at the operator that was read and not at the old one.
    EXPECT_EQ(back->GetTargetCount(), 1);
    EXPECT_EQ(back->GetTarget(0), back);
}

// ---------------------------------------------------------------------------
// The facial fixture through the element framework.

class FacialFixtureTest : public CombinationOperatorTest {
protected:
    // A file that cannot be opened gives an empty string, which the test checks before parsing.
    // Binary mode keeps the bytes as they are on disk.
    static std::string ReadFixture() {
        std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/elements/facial.dmx", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every operator below the combination operator, in no particular order.
    static void RunOperators(CDmeCombinationOperator* op) {
        CUtlVector<IDmeOperator*> operators;
        operators.AddToTail(op);
        for (int t = 0; t < op->GetTargetCount(); ++t) {
            auto* rules = CastElement<CDmeFlexRules>(op->GetTarget(t));
            if (!rules) continue;
            // The rules are listed backwards and ahead of the flex rules element that holds them.
            // Correct results must therefore come from the framework's own ordering, not from the
            // order of this list.
            for (int i = rules->GetRuleCount() - 1; i >= 0; --i)
                if (CDmeFlexRuleBase* rule = rules->GetRule(i)) operators.AddToTail(rule);
            operators.AddToTail(rules);
        }
        g_pDmElementFramework->SetOperators(operators);
        g_pDmElementFramework->Operate(true);
    }
    // ASSERT macros end only the function they stand in, so after a failure here the test itself
    // goes on; it has to check HasFailure.
    static void CheckValues(CDmElement* root) {
        auto* op = root->GetValueElement<CDmeCombinationOperator>("combinationOperator");
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->GetControlCount(), 6);
        EXPECT_EQ(op->GetRawControlCount(), 10);
        EXPECT_EQ(op->GetDominationRowCount(), 1);
        // The file gives the mouth control no wrinkle scales.
        const CDmeCombinationInputControl* mouth = op->GetControl(op->FindControlIndex("mouth"));
        ASSERT_NE(mouth, nullptr);
        EXPECT_EQ(mouth->FindAttribute("wrinkleScales")->GetValue<CUtlVector<float>>().Count(), 3);
        RunOperators(op);
        // The combination operator does not drive the face directly. Its first target is the flex
        // rules element, which holds the input weights and has the face as its own target.
        auto* rules = CastElement<CDmeFlexRules>(op->GetTarget(0));
        ASSERT_NE(rules, nullptr);
        struct Input {
            const char* name;
            float l, r;
        };
        // The first stage: what the combination operator has written into the flex rules element.
        // There is a row for each of the ten raw controls and one for the combination smile_blink.
        const Input inputs[] = {{"smile", 0.25f, 0.25f},  {"blink", 0.5f, 0.5f},   {"smile_blink", 0.125f, 0.125f},
                                {"brow", 1.0f, 0.0f},     {"lipIn", 0.5f, 0.5f},   {"lipOut", 0.0f, 0.0f},
                                {"mA", 0.4f, 0.4f},       {"mB", 0.4f, 0.4f},      {"mC", 0.0f, 0.0f},
                                {"lidClose", 0.75f, 0.75f}, {"lidOpen", 0.25f, 0.25f}};
        for (const Input& in : inputs) {
            const Vector2D w = rules->GetDeltaStateWeight(rules->FindDeltaStateIndex(in.name));
            EXPECT_NEAR(w.x, in.l, 1e-6f) << in.name;
            EXPECT_NEAR(w.y, in.r, 1e-6f) << in.name;
        }
        CDmElement* face = rules->GetTarget();
        ASSERT_NE(face, nullptr);
        const auto& states = face->GetValue<CUtlVector<DmElementHandle_t>>("deltaStates");
        // The face may list its states in another order than the rules, so weights are looked up
        // by name. A missing name gives -1 and fails the comparison.
        auto finalWeight = [&](const char* name) {
            for (int i = 0; i < states.Count(); ++i)
                if (std::string(g_pDataModel->GetElement(states[i])->GetName()) == name) return WeightOf(face, i);
            return Vector2D(-1, -1);
        };
        struct Final {
            const char* name;
            float l, r;
        };
        // The second stage: the weights on the face after the rules have run. Brow goes in as 1
        // and 0 and comes out as 1 on both sides, which shows that the rules took part, while
        // smile_blink and lidClose arrive unchanged.
        for (const Final& f : {Final{"brow", 1, 1}, Final{"combo_expr", 0.5f, 0.5f}, Final{"held", 0.3f, 0.3f},
                               Final{"other", 0.7f, 0.7f}, Final{"smile_blink", 0.125f, 0.125f},
                               Final{"lidClose", 0.75f, 0.75f}}) {
            const Vector2D w = finalWeight(f.name);
            EXPECT_NEAR(w.x, f.l, 1e-6f) << f.name;
            EXPECT_NEAR(w.y, f.r, 1e-6f) << f.name;
        }
    }
};

TEST_F(FacialFixtureTest, OperatesEndToEndAndAfterBinaryRoundTrip) {
    const std::string text = ReadFixture();
    ASSERT_FALSE(text.empty());
    CDmElement* root = Read(text, "keyvalues2", "facial.dmx");
    ASSERT_NE(root, nullptr) << log.text;
    CheckValues(root);
    // If the first read already gives wrong values, a second pass would only repeat the same
    // failures.
    if (HasFailure()) return;

    // The bytes have to be written while the file is still loaded, since the root belongs to it.
    const std::string binary = Write("binary", root);
    g_pDataModel->UnloadFile(g_pDataModel->FindFileId("facial.dmx"));
    // The framework's list still names the operators of the first read; it is emptied before new
    // ones are made.
    g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
    CDmElement* back = Read(binary, "binary", "facial.dmx");
    ASSERT_NE(back, nullptr) << log.text;
    CheckValues(back);
}

}  // namespace

namespace {

// Targets of the wrong shape in a file: no binding, no weight written, no
// read past an array.
TEST_F(CombinationOperatorTest, MisshapenTargetsFromAFileStayUnbound) {
    // The control has two raw names but five scales. The first target holds strings where elements
    // belong, the second floats where 2D vectors belong. The third can be bound, although its
    // second state is an empty reference and its lagged array has the wrong type.
    const char* text = R"(<!-- dmx encoding keyvalues2 1 format dmx -1 -->
"DmeCombinationOperator"
{
	"name" "string" "combo"
	"controls" "element_array"
	[
		"DmeCombinationInputControl"
		{
			"name" "string" "smile"
			"rawControlNames" "string_array" [ "frown", "smile" ]
			"wrinkleScales" "float_array" [ "1", "2", "3", "4", "5" ]
		}
	]
	"controlValues" "vector3_array" [ "1 1 0.5" ]
	"targets" "element_array"
	[
		"DmElement"
		{
			"name" "string" "stringStates"
			"deltaStates" "string_array" [ "smile" ]
			"deltaStateWeights" "vector2_array" [ "0.5 0.5" ]
		},
		"DmElement"
		{
			"name" "string" "floatWeights"
			"deltaStates" "element_array" [ "DmElement" { "name" "string" "smile" } ]
			"deltaStateWeights" "float_array" [ "0.5" ]
		},
		"DmElement"
		{
			"name" "string" "good"
			"deltaStates" "element_array" [ "DmElement" { "name" "string" "smile" }, "element" "" ]
			"deltaStateWeights" "vector2_array" [ "0 0", "0.5 0.5" ]
			"deltaStateWeightsLagged" "float_array" [ "0.5" ]
		}
	]
}
)";
    auto* op = CastElement<CDmeCombinationOperator>(Read(text, "keyvalues2", "misshapen.dmx"));
    ASSERT_NE(op, nullptr) << log.text;
    ASSERT_EQ(op->GetTargetCount(), 3);
    // The five scales are cut to the two raw controls, leaving 1 and 2. Raw control 1 is "smile",
    // so its scale is 2.
    EXPECT_EQ(op->GetControl(0)->FindAttribute("wrinkleScales")->GetValue<CUtlVector<float>>().Count(), 2);
    EXPECT_EQ(op->GetControl(0)->GetWrinkleScale(1), 2.0f);
    EXPECT_EQ(op->GetRawControlWrinkleScale(1), 2.0f);
    EXPECT_EQ(op->GetDeltaBindingCount(0), 0);
    EXPECT_EQ(op->GetDeltaBindingCount(1), 0);
    // Only the state that refers to an element is bound. A lagged array of the wrong type is
    // treated like a missing one and does not stop the binding, unlike one of the right type that
    // is too short.
    ASSERT_EQ(op->GetDeltaBindingCount(2), 1);
    op->Operate();
    CDmElement* good = op->GetTarget(2);
    // The value 1 on a pair gives the second raw control, smile, 2 * 1 - 1 = 1. The empty state
    // beside it and the unbound first target keep the 0.5 from the file.
    EXPECT_FLOAT_EQ(WeightOf(good, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(WeightOf(good, 1).x, 0.5f);
    EXPECT_FLOAT_EQ(WeightOf(op->GetTarget(0), 0).x, 0.5f);
    CUtlVector<CDmAttribute*> outputs;
    op->GetOutputAttributes(outputs);
    // The one output is the third target's current weight array; its float array is not reported
    // as an output.
    EXPECT_EQ(outputs.Count(), 1);
}

}  // namespace
