// Control values: balance into left and right values (with the key merge
// of their channels), multilevel values into elements of their own, and
// the attributes left behind.
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/animsettestutil.h"

namespace {

// Each test builds a small tree, runs one update step on it and checks three things: the
// attributes written or removed, the order of the lists, and which handles still resolve. Trees
// are linked only through attributes, since the walk starts at the root passed to Run and has to
// reach the rest from there. StereoKeysTest further down adds a builder for trees with channels
// and keys, where deleted elements make it necessary to save handles before the step runs.
class ControlValuesTest : public AnimSetStepsTest {};

// A set owned by a film clip, with a combo control, two presets and a
// combination operator beside it.
TEST_F(ControlValuesTest, BalanceBecomesLeftAndRight) {
    CDmElement* clip = Create("DmeFilmClip", "clip");
    CDmElement* set = Create("DmeAnimationSet", "set");
    // This link is what makes the step treat the set's controls; the next test leaves it out and
    // the balance stays.
    SetList(clip, "animationSets", {set});

    CDmElement* combo = Create("DmElement", "smile");
    combo->SetValueBool("combo", true);
    combo->SetValueFloat("value", 1.0f);
    combo->SetValueFloat("balance", 0.5f);
    combo->SetValueFloat("defaultValue", 1.0f);
    combo->SetValueFloat("defaultBalance", 0.8f);
    combo->SetValueFloat("multilevel", 0.3f);
    CDmElement* plain = Create("DmElement", "blink");
    // No combo flag here: the control keeps its single value and only loses its balance
    // attributes.
    plain->SetValueFloat("value", 0.2f);
    plain->SetValueFloat("balance", 0.1f);
    plain->SetValueFloat("defaultBalance", 0.1f);
    SetList(set, "controls", {combo, plain});

    CDmElement* jaw = Create("DmElement", "JawV");
    jaw->SetValueFloat("value", 1.0f);
    jaw->SetValueFloat("balance", 0.0f);
    CDmElement* brow = Create("DmElement", "browRaise");  // neutral balance 0
    brow->SetValueFloat("value", 1.0f);
    brow->SetValueFloat("balance", 0.25f);
    CDmElement* face = Create("DmePreset", "face");
    SetList(face, "controlValues", {jaw, brow});
    // Same name and balance as jaw, but in the preset ZERO. The table expects equal sides of 0.6
    // here, while jaw's right side drops to half.
    CDmElement* zeroJaw = Create("DmElement", "JawV");
    zeroJaw->SetValueFloat("value", 0.6f);
    zeroJaw->SetValueFloat("balance", 0.0f);
    CDmElement* zero = Create("DmePreset", "ZERO");
    SetList(zero, "controlValues", {zeroJaw});
    CDmElement* presetGroup = Create("DmePresetGroup", "group");
    SetList(presetGroup, "presets", {face, zero});
    SetList(set, "presetGroups", {presetGroup});
    CDmElement* calculator = Create("DmeBalanceToStereoCalculatorOperator", "calc");
    CDmElement* keptOperator = Create("DmeOperator", "kept");
    // The null entry checks the cleanup of the list: both it and the calculator must be gone
    // afterwards, leaving only "kept".
    SetList(set, "operators", {calculator, nullptr, keptOperator});

    CDmElement* op = Create("DmeCombinationOperator", "combo");
    CDmElement* twoRaw = Create("DmElement", "twoRaw");
    twoRaw->SetValueBool("stereo", true);
    SetStrings(twoRaw, "rawControlNames", {"a", "b"});
    CDmElement* oneRaw = Create("DmElement", "oneRaw");
    oneRaw->SetValueBool("stereo", true);
    SetStrings(oneRaw, "rawControlNames", {"a"});
    CDmElement* mono = Create("DmElement", "mono");
    SetStrings(mono, "rawControlNames", {"a", "b"});
    // Entry i of controls goes with entry i of both value lists below, so the order twoRaw,
    // oneRaw, mono fixes the order of the expected vectors.
    SetList(op, "controls", {twoRaw, oneRaw, mono});
    for (const char* list : {"controlValues", "controlValuesLagged"}) {
        CDmArrayAttributeOp<Vector> values(op->AddAttribute(list, AT_VECTOR3_ARRAY));
        // All three entries start out equal, so any difference in the result comes from the
        // control at that index. The 7 in z has to come through unchanged.
        values.AddToTail(Vector(1, 0.25f, 7));
        values.AddToTail(Vector(1, 0.25f, 7));
        values.AddToTail(Vector(1, 0.25f, 7));
    }
    CDmElement* root = Create("DmElement", "root");
    // Clip and operator do not refer to each other; the common root lets one walk cover both.
    SetList(root, "children", {clip, op});
    // Saved now because the step deletes the calculator and its pointer must not be used
    // afterwards.
    const DmElementHandle_t calculatorHandle = calculator->GetHandle();

    ASSERT_TRUE(Run(ConvertBalanceToStereo, root)) << log.text;

    struct Expected {
        const CDmElement* control;
        const char* name;
        float value;
    };
    // For value v, balance b up to 0.5 and neutral n, left is v and right is v * (n + (1 - n) *
    // 2b). JawV in "face" has n = 0.5, so b = 0 gives 0.5; browRaise has n = 0, so b = 0.25 gives
    // 2 * 0.25 = 0.5. Above 0.5 the left side shrinks instead: the default balance 0.8 of "smile"
    // gives left (1 - 0.8) / 0.5 = 0.4 and right 1.
    const Expected table[] = {
        {combo, "leftValue", 1.0f},         {combo, "rightValue", 1.0f}, {combo, "defaultLeftValue", 0.4f},
        {combo, "defaultRightValue", 1.0f}, {jaw, "leftValue", 1.0f},    {jaw, "rightValue", 0.5f},
        {brow, "leftValue", 1.0f},          {brow, "rightValue", 0.5f},  {zeroJaw, "leftValue", 0.6f},
        {zeroJaw, "rightValue", 0.6f},
    };
    for (const Expected& e : table) {
        // Presence and type are checked first, so a missing attribute is reported as such and not
        // as a wrong number.
        ASSERT_TRUE(e.control->HasAttribute(e.name, AT_FLOAT)) << e.control->GetName() << " " << e.name;
        // A tolerance is needed because 0.8f and 0.6f have no exact binary form.
        EXPECT_NEAR(e.control->GetValueFloat(e.name), e.value, 1e-6f) << e.control->GetName() << " " << e.name;
    }
    for (const char* gone : {"value", "balance", "defaultValue", "defaultBalance", "multilevel"})
        EXPECT_FALSE(combo->HasAttribute(gone)) << gone;
    for (const char* gone : {"balance", "defaultBalance"}) EXPECT_FALSE(plain->HasAttribute(gone)) << gone;
    EXPECT_TRUE(plain->HasAttribute("value"));
    for (const CDmElement* entry : {jaw, brow, zeroJaw}) EXPECT_FALSE(entry->HasAttribute("balance"));

    EXPECT_FALSE(Alive(calculatorHandle));
    EXPECT_EQ(Names(set, "operators"), std::vector<std::string>{"kept"});

    // Two raw names: neutral 0.5; one raw name: neutral 0; not stereo: as it was.
    const std::vector<Vector> expected = {Vector(1, 0.75f, 7), Vector(1, 0.5f, 7), Vector(1, 0.25f, 7)};
    for (const char* list : {"controlValues", "controlValuesLagged"}) {
        const std::vector<Vector> values = Values<Vector>(op, list);
        ASSERT_EQ(values.size(), expected.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i].x, expected[i].x, 1e-6f) << list << i;
            EXPECT_NEAR(values[i].y, expected[i].y, 1e-6f) << list << i;
            EXPECT_EQ(values[i].z, expected[i].z) << list << i;
        }
    }
}

TEST_F(ControlValuesTest, SetWithoutOwnerAndOperatorWithoutListsStayOrFail) {
    CDmElement* set = Create("DmeAnimationSet", "orphan");
    CDmElement* combo = Create("DmElement", "smile");
    combo->SetValueBool("combo", true);
    combo->SetValueFloat("balance", 0.3f);
    SetList(set, "controls", {combo});
    // A set without an owner is no error: the step succeeds and leaves the control as it was.
    ASSERT_TRUE(Run(ConvertBalanceToStereo, set));
    EXPECT_TRUE(combo->HasAttribute("balance"));  // no film clip owns the set

    CDmElement* op = Create("DmeCombinationOperator", "combo");
    // The list is empty but present, and controlValues follows, so controlValuesLagged is the one
    // list the step can complain about.
    SetList(op, "controls", {});
    op->AddAttribute("controlValues", AT_VECTOR3_ARRAY);
    EXPECT_FALSE(Run(ConvertBalanceToStereo, op));
    // The message has to name the step, the element's type and its name, so that a failed load can
    // be traced to one element.
    EXPECT_NE(log.text.find("ConvertBalanceToStereo: DmeCombinationOperator \"combo\""), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("controlValuesLagged"), std::string::npos);
}

// A combo control whose value and balance channels sit in a channels clip
// under the film clip, with left and right channels from the combination
// operator.
struct StereoKeysFixture {
    // Plain pointers into the data model, which owns the elements. A successful step deletes the
    // value and balance channels with their layers, after which those four pointers dangle; the
    // left and right ones and the control stay valid.
    CDmElement* clip;
    CDmElement* control;
    CDmElement* channelsClip;
    CDmElement *valueChannel, *balanceChannel, *leftChannel, *rightChannel;
    CDmElement *valueLayer, *balanceLayer, *leftLayer, *rightLayer;
};

class StereoKeysTest : public AnimSetStepsTest {
protected:
    // Builds channel, log and one layer under the same name and hands the layer back through the
    // reference. The layer has no times or values yet; Build adds them. The local log hides the
    // log whose text the tests read.
    CDmElement* Channel(const char* name, CDmElement*& layer) {
        CDmElement* channel = Create("DmeChannel", name);
        CDmElement* log = Create("DmeFloatLog", name);
        layer = Create("DmeFloatLogLayer", name);
        SetList(log, "layers", {layer});
        channel->SetValueElement("log", log);
        return channel;
    }
    // vt and vv are the times and values of the value channel, bt and bv those of the balance
    // channel. The lengths of a pair may differ, which one of the merge cases relies on.
    StereoKeysFixture Build(const std::vector<int>& vt, const std::vector<float>& vv, const std::vector<int>& bt,
                            const std::vector<float>& bv, float defaultValue, float defaultBalance) {
        StereoKeysFixture f;
        f.clip = Create("DmeFilmClip", "shot");
        CDmElement* set = Create("DmeAnimationSet", "face");
        // The clip holds both the set and, through track group and track, the channels clip, so a
        // walk from the clip reaches the control and its channels.
        SetList(f.clip, "animationSets", {set});
        CDmElement* trackGroup = Create("DmeTrackGroup", "tg");
        CDmElement* track = Create("DmeTrack", "track");
        f.channelsClip = Create("DmeChannelsClip", "channels");
        SetList(f.clip, "trackGroups", {trackGroup});
        SetList(trackGroup, "tracks", {track});
        SetList(track, "children", {f.channelsClip});

        CDmElement* op = Create("DmeCombinationOperator", "combo");
        // All three lists must exist even when empty, because the step fails on an operator that
        // lacks one.
        op->AddAttribute("controls", AT_ELEMENT_ARRAY);
        op->AddAttribute("controlValues", AT_VECTOR3_ARRAY);
        op->AddAttribute("controlValuesLagged", AT_VECTOR3_ARRAY);
        f.valueChannel = Channel("smile_value", f.valueLayer);
        f.valueChannel->SetValueElement("toElement", op);
        f.valueChannel->SetValueString("toAttribute", "value");
        // Set on the value channel alone, so finding 3 on the left channel later proves that the
        // step copied it.
        f.valueChannel->SetValueInt("mode", 3);
        f.balanceChannel = Channel("smile_balance", f.balanceLayer);
        f.balanceChannel->SetValueElement("toElement", op);
        f.balanceChannel->SetValueString("toAttribute", "balance");
        f.leftChannel = Channel("smile_left", f.leftLayer);
        f.leftChannel->SetValueElement("fromElement", op);
        // The side channels are told apart by this attribute: changing the right one's text makes
        // the step fail in a later test.
        f.leftChannel->SetValueString("fromAttribute", "result_left");
        f.rightChannel = Channel("smile_right", f.rightLayer);
        f.rightChannel->SetValueElement("fromElement", op);
        f.rightChannel->SetValueString("fromAttribute", "result_right");
        SetList(f.channelsClip, "channels", {f.valueChannel, f.balanceChannel, f.leftChannel, f.rightChannel});

        SetInts(f.valueLayer, "times", vt);
        SetFloats(f.valueLayer, "values", vv);
        SetInts(f.balanceLayer, "times", bt);
        SetFloats(f.balanceLayer, "values", bv);
        // Present but empty, so every key found here after the step was written by the merge.
        for (CDmElement* layer : {f.leftLayer, f.rightLayer}) {
            SetInts(layer, "times", {});
            SetFloats(layer, "values", {});
        }

        f.control = Create("DmElement", "smile");
        f.control->SetValueBool("combo", true);
        // The control gets defaults but no current value or balance. The defaults stand in for a
        // channel without keys.
        f.control->SetValueFloat("defaultValue", defaultValue);
        f.control->SetValueFloat("defaultBalance", defaultBalance);
        // These two links lead the step from the control to the channels it merges; afterwards
        // leftvaluechannel and rightvaluechannel point to the side channels.
        f.control->SetValueElement("valuechannel", f.valueChannel);
        f.control->SetValueElement("balancechannel", f.balanceChannel);
        SetList(set, "controls", {f.control});
        return f;
    }
};

TEST_F(StereoKeysTest, ValueAndBalanceKeysMergeIntoLeftAndRight) {
    // The result has a key at each time of either channel. The balance is 0 at tick 0 and at 50,
    // half way to 1 at 100 and 1 at 150, while the value holds at 1 past its last key. That gives
    // left 1, 1, 1, 0 and right 0, 0, 1, 1, since a balance of 0.5 leaves both sides full.
    StereoKeysFixture f = Build({0, 100}, {1, 1}, {50, 150}, {0, 1}, 0.0f, 0.0f);
    // Handles are taken before the step, as these four elements are deleted by it.
    const DmElementHandle_t gone[] = {f.valueChannel->GetHandle(), f.balanceChannel->GetHandle(),
                                      f.valueLayer->GetHandle(), f.balanceLayer->GetHandle()};
    ASSERT_TRUE(Run(ConvertBalanceToStereo, f.clip)) << log.text;

    EXPECT_EQ(Ticks(f.leftLayer, "times"), (std::vector<int>{0, 50, 100, 150}));
    EXPECT_EQ(Ticks(f.rightLayer, "times"), (std::vector<int>{0, 50, 100, 150}));
    EXPECT_EQ(Values<float>(f.leftLayer, "values"), (std::vector<float>{1, 1, 1, 0}));
    EXPECT_EQ(Values<float>(f.rightLayer, "values"), (std::vector<float>{0, 0, 1, 1}));

    // The side channels used to read the operator's results; now they read the control's own
    // attributes.
    EXPECT_EQ(f.leftChannel->GetValueElementHandle("fromElement"), f.control->GetHandle());
    EXPECT_STREQ(f.leftChannel->GetValueString("fromAttribute"), "leftValue");
    EXPECT_EQ(f.leftChannel->GetValueInt("mode"), 3);
    EXPECT_EQ(f.rightChannel->GetValueElementHandle("fromElement"), f.control->GetHandle());
    EXPECT_STREQ(f.rightChannel->GetValueString("fromAttribute"), "rightValue");
    EXPECT_EQ(f.control->GetValueElementHandle("leftvaluechannel"), f.leftChannel->GetHandle());
    EXPECT_EQ(f.control->GetValueElementHandle("rightvaluechannel"), f.rightChannel->GetHandle());
    for (DmElementHandle_t h : gone) EXPECT_FALSE(Alive(h));
    // Deleting a channel must also take its entry out of the clip's list, without leaving a null
    // or changing the order of the rest.
    EXPECT_EQ(Names(f.channelsClip, "channels"), (std::vector<std::string>{"smile_left", "smile_right"}));
}

TEST_F(StereoKeysTest, KeyMergeCases) {
    struct Case {
        const char* what;
        std::vector<int> vt;
        std::vector<float> vv;
        std::vector<int> bt;
        std::vector<float> bv;
        float defaultValue, defaultBalance;
        std::vector<int> times;
        std::vector<float> left, right;
    };
    // The lists are compared exactly, which works because every number here is a binary fraction
    // such as 0.5 or 0.25. In the first case the default balance 0.25 halves the right side: 1
    // gives 0.5 and 0.5 gives 0.25. In "equal times" one shared tick yields one key, with left (1
    // - 0.75) / 0.5 = 0.5. "zero span" starts with both keys at 100 and balance 0, then takes 50
    // from the value list and 100 from the balance list, so the times come out in merge order and
    // not sorted.
    const Case cases[] = {
        {"no balance keys: db", {0, 10}, {1, 0.5f}, {}, {}, 0, 0.25f, {0, 10}, {1, 0.5f}, {0.5f, 0.25f}},
        {"no value keys: dv", {}, {}, {0}, {1}, 0.5f, 0, {0}, {0.5f}, {0.5f}},
        {"equal times advance both", {0}, {1}, {0}, {0.75f}, 0, 0, {0}, {0.5f}, {1}},
        // Times beyond the values (and values beyond the times) are no keys.
        {"shorter of times and values", {0, 100, 200}, {1, 1}, {0}, {0.5f, 0.5f, 0.5f}, 0, 0, {0, 100}, {1, 1}, {1, 1}},
        // Balance keys at one time: the later one, not a division by zero.
        {"zero span", {100, 50}, {1, 1}, {100, 100}, {0, 1}, 0, 0, {100, 50, 100}, {1, 0, 0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty model, so nothing from the previous tree can be found or
        // counted again.
        ResetDataModel();
        g_pDataModel->SetAllowUnknownElementTypes(true);
        StereoKeysFixture f = Build(c.vt, c.vv, c.bt, c.bv, c.defaultValue, c.defaultBalance);
        ASSERT_TRUE(Run(ConvertBalanceToStereo, f.clip)) << c.what << log.text;
        EXPECT_EQ(Ticks(f.leftLayer, "times"), c.times) << c.what;
        EXPECT_EQ(Values<float>(f.leftLayer, "values"), c.left) << c.what;
        EXPECT_EQ(Values<float>(f.rightLayer, "values"), c.right) << c.what;
    }
}

TEST_F(StereoKeysTest, MissingSideChannelOrFloatTimesFailTheLoad) {
    StereoKeysFixture f = Build({0}, {1}, {0}, {0}, 0, 0);
    // The control still links its value and balance channels, but no channel qualifies as the
    // right side any more.
    f.rightChannel->SetValueString("fromAttribute", "result_other");
    EXPECT_FALSE(Run(ConvertBalanceToStereo, f.clip));
    EXPECT_NE(log.text.find("ConvertBalanceToStereo: DmElement \"smile\""), std::string::npos) << log.text;

    // A whole version-3 file whose layer has float times.
    ResetDataModel();
    g_pDataModel->SetAllowUnknownElementTypes(true);
    // Without this the search below could be satisfied by text from the first failure.
    log.text.clear();
    CDmElement* layer = Create("DmeFloatLogLayer", "layer");
    SetFloats(layer, "times", {0, 1});
    CDmElement* root = Create("DmElement", "root");
    SetList(root, "layers", {layer});
    // Conversion stops at the bad layer, so a null result is expected here and the reason must be
    // in the log.
    EXPECT_EQ(ConvertWhole(root, "dmx", 3), nullptr);
    EXPECT_NE(log.text.find("ConvertBalanceToStereo: DmeFloatLogLayer \"layer\" has no int or time list \"times\""),
              std::string::npos)
        << log.text;
}

TEST_F(ControlValuesTest, IntTimesBecomeTimes) {
    CDmElement* layer = Create("DmeVector3LogLayer", "layer");
    // The ints are taken over as tenths of a millisecond without scaling: 5 stays tick 5. The
    // layer is a vector one, so the conversion is not limited to float layers.
    SetInts(layer, "times", {5, 10});
    ASSERT_TRUE(Run(ConvertBalanceToStereo, layer));
    EXPECT_EQ(Ticks(layer, "times"), (std::vector<int>{5, 10}));
    // Calling it on a list that already holds times succeeds, so repeating the conversion does no
    // harm; a null attribute reports false.
    EXPECT_TRUE(EnsureTimeArray(layer->FindAttribute("times")));
    EXPECT_FALSE(EnsureTimeArray(nullptr));
}

// Multilevel controls in a group tree: the child group's control first,
// then the root's; the tree holds a cycle back to the root.
TEST_F(ControlValuesTest, MultilevelControlsGetElementsOfTheirOwn) {
    CDmElement* set = Create("DmeAnimationSet", "set");
    CDmElement* plain = Create("DmElement", "plain");
    // The flag is false, so this control gets no second element and stays in its group, yet its
    // multilevel attributes are removed all the same.
    plain->SetValueBool("multi", false);
    plain->SetValueFloat("multilevel", 0.1f);
    CDmElement* channels[2];
    CDmElement* multis[2];
    const char* names[2] = {"eyes", "brow"};
    for (int i = 0; i < 2; ++i) {
        multis[i] = Create("DmElement", names[i]);
        channels[i] = Create("DmeChannel", names[i]);
        multis[i]->SetValueBool("multi", true);
        // The numbers differ per control (0.25 and 0.5 for eyes, 1.25 and 1.5 for brow), so mixing
        // up the two would show.
        multis[i]->SetValueFloat("multilevel", 0.25f + float(i));
        multis[i]->SetValueFloat("defaultMultilevel", 0.5f + float(i));
        multis[i]->SetValueElement("multilevelchannel", channels[i]);
    }
    SetList(set, "controls", {plain, multis[0], multis[1]});
    CDmElement* root = CreateControlGroup("rootGroup", set);
    CDmElement* child = CreateControlGroup("child", root);
    SetList(root, "controls", {plain, multis[1]});
    SetList(child, "controls", {multis[0]});
    // Closes the loop root, child, root. The step has to end despite it and convert each control
    // once.
    SetList(child, "children", {root});
    set->SetValueElement("rootControlGroup", root);

    ASSERT_TRUE(Run(ConvertMultilevelControls, set)) << log.text;
    // brow (in the root group) was converted last.
    EXPECT_EQ(Names(set, "controls"), (std::vector<std::string>{"brow", "multi_brow", "eyes", "multi_eyes", "plain"}));
    CDmElement* multiBrow = Elements(set, "controls")[1];
    EXPECT_FLOAT_EQ(multiBrow->GetValueFloat("value"), 1.25f);
    EXPECT_FLOAT_EQ(multiBrow->GetValueFloat("defaultValue"), 1.5f);
    // The link runs both ways: the new element points to the old multilevel channel, and the
    // channel now reads "value" from the new element.
    EXPECT_EQ(multiBrow->GetValueElementHandle("channel"), channels[1]->GetHandle());
    EXPECT_EQ(channels[1]->GetValueElementHandle("fromElement"), multiBrow->GetHandle());
    EXPECT_STREQ(channels[1]->GetValueString("fromAttribute"), "value");

    EXPECT_EQ(Names(root, "controls"), std::vector<std::string>{"plain"});
    // The control leaves the group's own list and moves into a new child group of the same name,
    // which holds it together with its multi_ element and is added after the existing children.
    EXPECT_EQ(Names(root, "children"), (std::vector<std::string>{"child", "brow"}));
    EXPECT_EQ(Names(Elements(root, "children")[1], "controls"), (std::vector<std::string>{"brow", "multi_brow"}));
    EXPECT_EQ(Names(child, "children"), (std::vector<std::string>{"rootGroup", "eyes"}));
    EXPECT_TRUE(Names(child, "controls").empty());
    for (const CDmElement* control : {plain, multis[0], multis[1]})
        for (const char* gone : {"multi", "multilevel", "defaultMultilevel", "multilevelchannel"})
            EXPECT_FALSE(control->HasAttribute(gone)) << control->GetName() << " " << gone;
}

TEST_F(ControlValuesTest, PresetMultilevelAndStaleAttributes) {
    CDmElement* preset = Create("DmePreset", "preset");
    CDmElement* eyes = Create("DmElement", "eyes");
    // In a preset no multi flag is needed; a float multilevel attribute is enough to produce the
    // extra entry.
    eyes->SetValueFloat("multilevel", 0.3f);
    CDmElement* odd = Create("DmElement", "odd");
    odd->SetValueInt("multilevel", 2);  // not a float: left alone
    SetList(preset, "controlValues", {eyes, odd});
    ASSERT_TRUE(Run(ConvertMultilevelControls, preset));
    // Unlike in a set, the order of the preset's entries is kept and the new one goes directly
    // after its source.
    EXPECT_EQ(Names(preset, "controlValues"), (std::vector<std::string>{"eyes", "multi_eyes", "odd"}));
    EXPECT_FLOAT_EQ(Elements(preset, "controlValues")[1]->GetValueFloat("value"), 0.3f);
    EXPECT_FALSE(eyes->HasAttribute("multilevel"));
    EXPECT_TRUE(odd->HasAttribute("multilevel"));

    CDmElement* set = Create("DmeAnimationSet", "set");
    CDmElement* stereo = Create("DmElement", "stereo");
    stereo->SetValueBool("combo", true);
    // Two sides collapse into one default by averaging: (0.2 + 0.6) / 2 = 0.4.
    stereo->SetValueFloat("defaultLeftValue", 0.2f);
    stereo->SetValueFloat("defaultRightValue", 0.6f);
    stereo->SetValueFloat("value", 1);
    CDmElement* mono = Create("DmElement", "mono");
    mono->SetValueBool("combo", false);
    // A control whose combo flag is false has no use for side values, so this one must be dropped.
    mono->SetValueFloat("leftValue", 1);
    CDmElement* half = Create("DmElement", "arm - pos");
    // Marks the position half of a transform: valuePosition stays, valueOrientation goes, and the
    // flag itself goes once it has been used.
    half->SetValueBool("isPosition", true);
    half->SetValueVector("valuePosition", Vector(1, 2, 3));
    half->SetValueQuaternion("valueOrientation", Quaternion());
    half->SetValueBool("transform", true);
    SetList(set, "controls", {stereo, mono, half});
    ASSERT_TRUE(Run(RemoveStaleControlAttributes, set));
    EXPECT_FLOAT_EQ(stereo->GetValueFloat("defaultValue"), 0.4f);
    for (const char* gone : {"value", "combo", "defaultLeftValue", "defaultRightValue"})
        EXPECT_FALSE(stereo->HasAttribute(gone)) << gone;
    EXPECT_FALSE(mono->HasAttribute("leftValue"));
    EXPECT_TRUE(half->HasAttribute("valuePosition"));
    for (const char* gone : {"valueOrientation", "transform", "isPosition"}) EXPECT_FALSE(half->HasAttribute(gone));

    // A set without a controls list is an error for both steps, unlike a set whose controls need
    // no change.
    CDmElement* bare = Create("DmeAnimationSet", "bare");
    EXPECT_FALSE(Run(RemoveStaleControlAttributes, bare));
    EXPECT_FALSE(Run(ConvertMultilevelControls, bare));
}

}  // namespace
