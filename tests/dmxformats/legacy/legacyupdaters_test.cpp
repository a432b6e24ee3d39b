// The legacy session conversions, from files with the single-line header.
#include "dmxformats/legacy/legacyupdaters.h"

#include <cmath>

#include "dmxformats/formattestutil.h"

namespace {

// Offers two ways into the conversions: RunFrom starts at a version and continues along the chain,
// RunOnly applies a single step. Tests of one step use the latter, so that later steps do not
// change what they check.
class LegacyUpdatersTest : public FormatTest {
protected:
    // Runs one version's conversion (and the versions after it).
    bool RunFrom(int version, CDmElement* root) {
        // Updaters are registered by format name, so version 4 is looked up as "qmv_v4". An
        // unknown name gives false.
        const std::string name = "qmv_v" + std::to_string(version);
        IDmLegacyUpdater* u = g_pDmSerializers->FindLegacyUpdater(name.c_str());
        // Update receives the address of this function's own copy of the pointer, so a root
        // replaced by the updater would not be seen by the caller. The tests rely on the tree
        // being changed in place.
        return u && u->Update(&root);
    }
    static bool RunOnly(int version, CDmElement* root) {
        // The list of updaters counts from zero, so version 1 is at index 0. The cast assumes that
        // the entry is a CDmeBaseImporter, and calling DoUpdate directly is what keeps the later
        // versions from running.
        return static_cast<CDmeBaseImporter*>(GetLegacyUpdater(version - 1))->DoUpdate(root);
    }
};

// A tick is a ten-thousandth of a second and the conversion rounds to the nearest one: 0.00004 s
// is 0.4 ticks and gives 0, 0.00005 s is 0.5 ticks and gives 1. A time too large is held at
// kMaxTicks and NaN becomes 0, both with a report.
TEST_F(LegacyUpdatersTest, VersionOneTimesBecomeTicks) {
    struct Case {
        float seconds;
        int ticks;
        bool warned;
    };
    const Case kCases[] = {
        {1.5f, 15000, false}, {0.00004f, 0, false}, {0.00005f, 1, false},
        {1e9f, DmeTime_t::kMaxTicks, true}, {NAN, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.seconds);
        log.text.clear();
        CDmElement* frame = Create("DmeTimeFrame", "frame");
        frame->SetValueFloat("start", c.seconds);
        frame->SetValueFloat("duration", 2.0f);
        frame->SetValueFloat("offset", 0.0f);
        ASSERT_TRUE(RunOnly(1, frame));
        EXPECT_EQ(frame->GetValueInt("startTime"), c.ticks);
        // 2 seconds times 10000; the frame's other times are valid, so a report can only come from
        // the start value.
        EXPECT_EQ(frame->GetValueInt("durationTime"), 20000);
        // The old attribute in seconds is removed once its tick version has been stored.
        EXPECT_FALSE(frame->HasAttribute("start"));
        EXPECT_EQ(log.text.find("*** Problem in file encountered!\n") != std::string::npos, c.warned);
    }
}

// Three situations in one frame: start has the wrong type, duration is fine and offset is missing.
// In addition, a string already sits under the name offsetTime, so the zero meant for it cannot be
// stored.
TEST_F(LegacyUpdatersTest, VersionOneReportsMissingAndMistypedAttributes) {
    CDmElement* frame = Create("DmeTimeFrame", "tf");
    frame->SetValueInt("start", 3);
    frame->SetValueFloat("duration", 1.0f);
    frame->SetValueString("offsetTime", "taken");
    ASSERT_TRUE(RunOnly(1, frame));
    // Compares the whole log, so the order of the reports is fixed too: start before offset, with
    // duration silent between them.
    EXPECT_EQ(log.text,
              "*** Problem in file encountered!\n"
              "*** TimeFrame \"tf\" has attribute \"start\" with an unexpected type (expected float)!\n"
              "*** Problem in file encountered!\n"
              "*** TimeFrame \"tf\" is missing attribute \"offset\"!\n"
              "*** Setting new attribute \"offsetTime\" to 0\n"
              "*** Converter error - element \"tf\" already has a non-int attribute \"offsetTime\"!\n");
    // A mistyped attribute is not removed, so its data is not lost, and the new startTime still
    // gets a defined value of 0.
    EXPECT_TRUE(frame->HasAttribute("start", AT_INT));
    EXPECT_EQ(frame->GetValueInt("startTime"), 0);
}

// Log times are multiplied by ten, 33 giving 330. For 300000000 the product is 3000000000, which
// does not fit an int, so it is held at 2147483647 and reported.
TEST_F(LegacyUpdatersTest, VersionOneLogTimesAreTenfoldAndSaturate) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* log1 = Create("DmeFloatLog", "log");
    CDmArrayAttributeOp<int> times(log1->AddAttribute("times", AT_INT_ARRAY));
    for (int t : {0, 33, 67, 300000000}) times.AddToTail(t);
    CDmElement* lower = Create("dmefloatlog", "lower");  // version 1 compares exactly
    CDmArrayAttributeOp<int>(lower->AddAttribute("times", AT_INT_ARRAY)).AddToTail(5);
    Append(root, "logs", log1);
    Append(root, "logs", lower);
    ASSERT_TRUE(RunOnly(1, root));
    const CDmArrayRef<int> result(log1->FindAttribute("times"));
    ASSERT_EQ(result.Count(), 4);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[1], 330);
    EXPECT_EQ(result[2], 670);
    EXPECT_EQ(result[3], 2147483647);
    EXPECT_NE(log.text.find("*** Problem in file encountered!\n"), std::string::npos);
    // Still 5, because the lowercase type name does not match in this version.
    EXPECT_EQ(CDmArrayRef<int>(lower->FindAttribute("times"))[0], 5);
}

// The keys of a log move into a new layer element whose type is the log's type with "Layer" added.
// Values, times and curve types must leave the log once the layer holds them.
TEST_F(LegacyUpdatersTest, VersionTwoMovesKeysIntoALayer) {
    CDmElement* log1 = Create("DmeFloatLog", "log");
    CDmArrayAttributeOp<float> values(log1->AddAttribute("values", AT_FLOAT_ARRAY));
    CDmArrayAttributeOp<int> times(log1->AddAttribute("times", AT_INT_ARRAY));
    for (int i = 0; i < 3; ++i) values.AddToTail(float(i) + 0.5f);
    for (int t : {0, 100, 200, 300}) times.AddToTail(t);  // one time too many: min(count) keys
    // Set so that the curve types count as part of the keys and are moved along with them.
    log1->SetValueBool("usecurvetypes", true);
    CDmArrayAttributeOp<int> curveTypes(log1->AddAttribute("curvetypes", AT_INT_ARRAY));
    for (int c : {4, 5, 6}) curveTypes.AddToTail(c);
    ASSERT_TRUE(RunOnly(2, log1));
    const CDmArrayRef<DmElementHandle_t> layers(log1->FindAttribute("layers"));
    ASSERT_EQ(layers.Count(), 1);
    CDmElement* layer = g_pDataModel->GetElement(layers[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetTypeString(), "DmeFloatLogLayer");
    EXPECT_STREQ(layer->GetName(), "DmeFloatLogLayer");
    EXPECT_EQ(CDmArrayRef<float>(layer->FindAttribute("values")).Count(), 3);
    // Three values and four times make three keys, so the time 300 has no partner and is dropped.
    EXPECT_EQ(CDmArrayRef<int>(layer->FindAttribute("times")).Count(), 3);
    EXPECT_EQ(CDmArrayRef<int>(layer->FindAttribute("times"))[2], 200);
    EXPECT_EQ(CDmArrayRef<int>(layer->FindAttribute("curvetypes"))[2], 6);
    // The layer points back to its log here; the conversion of version 3 removes this link again.
    EXPECT_EQ(layer->GetValueElementHandle("ownerlog"), log1->GetHandle());
    EXPECT_FALSE(log1->HasAttribute("times"));
    EXPECT_FALSE(log1->HasAttribute("values"));
    EXPECT_FALSE(log1->HasAttribute("curvetypes"));

    // Values of the wrong type cannot be copied: the log keeps them.
    CDmElement* wrong = Create("DmeIntLog", "wrong");
    CDmArrayAttributeOp<float>(wrong->AddAttribute("values", AT_FLOAT_ARRAY)).AddToTail(1.0f);
    CDmArrayAttributeOp<int>(wrong->AddAttribute("times", AT_INT_ARRAY)).AddToTail(0);
    ASSERT_TRUE(RunOnly(2, wrong));
    // Both arrays stay, the well-typed times included: moving one without the other would break
    // the pairing of keys.
    EXPECT_TRUE(wrong->HasAttribute("values", AT_FLOAT_ARRAY));
    EXPECT_TRUE(wrong->HasAttribute("times", AT_INT_ARRAY));
    // The layers attribute does exist in this case, but it holds no layer.
    EXPECT_EQ(CDmArrayRef<DmElementHandle_t>(wrong->FindAttribute("layers")).Count(), 0);
    EXPECT_NE(log.text.find("*** Problem in file encountered!\n"), std::string::npos);

    // A log without keys still gets its (empty) layer.
    CDmElement* empty = Create("DmeVector3Log", "empty");
    ASSERT_TRUE(RunOnly(2, empty));
    const CDmArrayRef<DmElementHandle_t> emptyLayers(empty->FindAttribute("layers"));
    ASSERT_EQ(emptyLayers.Count(), 1);
    EXPECT_STREQ(g_pDataModel->GetElement(emptyLayers[0])->GetTypeString(), "DmeVector3LogLayer");
}

// Curve settings leave the log for a new element stored under "curveinfo", with its type built
// from the log's type: DmeFloatLog gives DmeFloatCurveInfo. The names change on the way, such as
// left_edge_value to leftEdgeValue.
TEST_F(LegacyUpdatersTest, VersionThreeMovesCurveSettingsIntoALinkedCurveInfo) {
    CDmElement* log1 = Create("DmeFloatLog", "log");
    log1->SetValueBool("usecurvetypes", true);
    log1->SetValueInt("defaultcurvetype", 7);
    log1->SetValueFloat("left_edge_value", 0.25f);
    log1->SetValueFloat("useedgeinfo", 1.0f);  // should be a bool
    CDmElement* layer = Create("DmeFloatLogLayer", "layer");
    // Set up as version 2 would leave it, so that the removal of the back link can be checked.
    layer->SetValueElement("ownerlog", log1);
    Append(log1, "layers", layer);
    ASSERT_TRUE(RunOnly(3, log1));
    EXPECT_FALSE(layer->HasAttribute("ownerlog"));
    CDmElement* info = log1->GetValueElement("curveinfo");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetTypeString(), "DmeFloatCurveInfo");
    EXPECT_STREQ(info->GetName(), "curve info");
    EXPECT_EQ(info->GetValueInt("defaultCurveType"), 7);
    EXPECT_FLOAT_EQ(info->GetValueFloat("leftEdgeValue"), 0.25f);
    // The mistyped setting cannot be taken over, yet the new element still gets a proper bool
    // under this name.
    EXPECT_TRUE(info->HasAttribute("useEdgeInfo", AT_BOOL));
    // All four old settings must be gone, also the one that was reported for its type.
    for (const char* gone : {"usecurvetypes", "defaultcurvetype", "left_edge_value", "useedgeinfo"})
        EXPECT_FALSE(log1->HasAttribute(gone)) << gone;
    EXPECT_NE(log.text.find("*** Element \"log\" has attribute \"useedgeinfo\" with an unexpected type!\n"),
              std::string::npos);
}

// Puts one element for each kind of change under a common root and runs versions 4 and later over
// all of them in a single pass. The elements are reached through "children", so the checks also
// show that the conversions visit nested elements and not just the root.
TEST_F(LegacyUpdatersTest, VersionsFourToNine) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* camera = Create("dmecamera", "camera");  // versions 2 to 9 ignore case
    camera->SetValueFloat("toneMapScale", 3.0f);
    CDmElement* spot = Create("DmeSpotLight", "spot");
    CDmElement* ahead = Create("DmeProjectedLight", "ahead");
    ahead->SetValueVector("direction", Vector(2, 0, 0));  // not unit length
    CDmElement* up = Create("DmeProjectedLight", "up");
    // The forward axis is +x, so (1, 0, 0) needs no turn. Turning it to +z is expected as (0.7071,
    // 0, 0.7071, 0), half a turn about the axis midway between x and z, which maps (1, 0, 0) to
    // (0, 0, 1).
    up->SetValueVector("direction", Vector(0, 0, 1));
    CDmElement* none = Create("DmeProjectedLight", "none");
    // A zero vector has no direction to normalise, and the expected result is the rotation that
    // changes nothing.
    none->SetValueVector("direction", Vector(0, 0, 0));
    CDmElement* light = Create("DmeLight", "light");
    // Covers each edge of the float to byte conversion: 300 is held at 255, -5 at 0, and 127.9 is
    // cut to 127 instead of rounded up.
    light->SetValueVector4D("color", Vector4D(300, -5, 127.9f, 255));
    CDmElement* nan = Create("DmePointLight", "nan");
    // A NaN channel becomes 0 and leaves the other three as they are.
    nan->SetValueVector4D("color", Vector4D(NAN, 10, 20, 30));
    CDmElement* set = Create("DmeAnimationSet", "set");
    CDmElement* preset = Create("DmElement", "preset");
    Append(set, "presets", preset);
    CDmElement* control = Create("DmElement", "control");
    control->SetValueFloat("midpoint", 1.0f);
    CDmElement* transformControl = Create("DmElement", "transformControl");
    // Marks the control as one for a transform, which the midpoint conversion has to leave alone.
    transformControl->SetValueBool("transform", true);
    transformControl->SetValueFloat("midpoint", 1.0f);
    Append(set, "controls", control);
    Append(set, "controls", transformControl);
    for (CDmElement* e : {camera, spot, ahead, up, none, light, nan, set}) Append(root, "children", e);

    ASSERT_TRUE(RunFrom(4, root));
    EXPECT_FLOAT_EQ(camera->GetValueFloat("bloomScale"), 3.0f);
    // The value has moved to bloomScale, so the tone map scale goes back to its neutral 1 instead
    // of being applied twice.
    EXPECT_FLOAT_EQ(camera->GetValueFloat("toneMapScale"), 1.0f);
    EXPECT_STREQ(spot->GetTypeString(), "DmeProjectedLight");
    // Version 6 runs after 5: the retyped spot light has no direction.
    EXPECT_TRUE(spot->HasAttribute("orientation", AT_QUATERNION));

    const Quaternion qa = ahead->GetValue<Quaternion>("orientation");
    EXPECT_NEAR(qa.x, 0, 1e-6f);
    EXPECT_NEAR(qa.y, 0, 1e-6f);
    EXPECT_NEAR(qa.z, 0, 1e-6f);
    // A quaternion and its negative describe the same rotation, so the test accepts either sign of
    // w.
    EXPECT_NEAR(std::fabs(qa.w), 1, 1e-6f);
    const Quaternion qu = up->GetValue<Quaternion>("orientation");
    // Flips the result where x is negative, for the same reason, so that x and z can be compared
    // with positive numbers.
    const float sign = qu.x < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * qu.x, 0.7071068f, 1e-5f);
    EXPECT_NEAR(qu.y, 0, 1e-5f);
    EXPECT_NEAR(sign * qu.z, 0.7071068f, 1e-5f);
    EXPECT_NEAR(qu.w, 0, 1e-5f);
    const Quaternion qn = none->GetValue<Quaternion>("orientation");
    EXPECT_NEAR(std::fabs(qn.w), 1, 1e-6f);
    EXPECT_FALSE(up->HasAttribute("direction"));

    EXPECT_EQ(light->GetValueColorOr("color", Color()), Color(255, 0, 127, 255));
    EXPECT_EQ(nan->GetValueColorOr("color", Color()), Color(0, 10, 20, 30));

    EXPECT_FALSE(set->HasAttribute("presets"));
    const CDmArrayRef<DmElementHandle_t> groups(set->FindAttribute("presetGroups"));
    ASSERT_EQ(groups.Count(), 1);
    CDmElement* group = g_pDataModel->GetElement(groups[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetName(), "custom");
    EXPECT_STREQ(group->GetTypeString(), "DmePresetGroup");
    EXPECT_STREQ(preset->GetTypeString(), "DmePreset");
    // The handle is the same as before: the preset was moved into the group and retyped in place,
    // not copied.
    EXPECT_EQ(CDmArrayRef<DmElementHandle_t>(group->FindAttribute("presets"))[0], preset->GetHandle());

    // The midpoint of 1 turns into a balance of 0.5 and the old attribute is removed.
    EXPECT_FLOAT_EQ(control->GetValueFloat("defaultBalance"), 0.5f);
    EXPECT_FALSE(control->HasAttribute("midpoint"));
    EXPECT_TRUE(transformControl->HasAttribute("midpoint"));
}

// Version 5 changes the type of a spot light, which the data model refuses when unknown element
// types are not allowed. The step still returns true, keeps the old type and leaves the refusal in
// the log.
TEST_F(LegacyUpdatersTest, TypeChangesAreRefusedWhileTyped) {
    CDmElement* spot = Create("DmeSpotLight", "spot");
    // Switched off after the element has been created, so the refusal concerns the change of type
    // and not the creation.
    g_pDataModel->SetAllowUnknownElementTypes(false);
    ASSERT_TRUE(RunOnly(5, spot));
    EXPECT_STREQ(spot->GetTypeString(), "DmeSpotLight");
    EXPECT_EQ(log.text, "Unable to set type unless you're creating untyped elements!\n");
}

TEST_F(LegacyUpdatersTest, LegacyFilesRunTheChainThenEveryStandardStep) {
    // A version-1 file: the time frame's seconds become ticks (version 1),
    // then the standard step 1 turns the ticks into a time.
    LegacyBinaryWriter w;
    // Add returns an index that names the element in the later Ref and Float calls, so an element
    // must be added before it is referred to.
    const int root = w.Add("DmElement", "root");
    const int frame = w.Add("DmeTimeFrame", "frame");
    const int camera = w.Add("DmeCamera", "camera");
    w.Ref(root, "timeFrame", frame);
    w.Ref(root, "camera", camera);
    w.Float(frame, "start", 1.5f);
    w.Float(frame, "duration", 2.0f);
    w.Float(frame, "offset", 0.0f);
    w.Float(camera, "toneMapScale", 2.0f);
    CDmElement* loaded = LoadInPlace(w.Write("qmv_v1"));
    ASSERT_NE(loaded, nullptr);
    CDmElement* f = loaded->GetValueElement("timeFrame");
    ASSERT_NE(f, nullptr);
    // 1.5 s becomes 15000 ticks and then a time of 15000 tenths of a millisecond. The attribute is
    // called "start" again, and the startTime of the step between must be gone.
    EXPECT_EQ(f->GetValueTime("start").GetTenthsOfMS(), 15000);
    EXPECT_FALSE(f->HasAttribute("startTime"));
    EXPECT_FLOAT_EQ(loaded->GetValueElement("camera")->GetValueFloat("bloomScale"), 2.0f);

    // A version-3 file skips the tick conversion: the float seconds go
    // straight to a time in step 1, and version 4 still runs.
    ResetDataModel();
    // Unknown types are allowed again after the reset and before the second load, since the legacy
    // types have to load and change freely.
    g_pDataModel->SetAllowUnknownElementTypes(true);
    // The writer still holds the same elements; just the format name in the header differs, and
    // that name decides where the chain begins.
    loaded = LoadInPlace(w.Write("qmv_v3"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetValueElement("timeFrame")->GetValueTime("start").GetTenthsOfMS(), 15000);
    EXPECT_FLOAT_EQ(loaded->GetValueElement("camera")->GetValueFloat("bloomScale"), 2.0f);
}

// The walk goes depth first and records an element when it is first reached. Because "first" was
// set last, it is followed before "second", giving root, a, c and then b.
TEST_F(LegacyUpdatersTest, CollectionIsInFirstReachedOrder) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* a = Create("DmElement", "a");
    CDmElement* b = Create("DmElement", "b");
    CDmElement* c = Create("DmElement", "c");
    // Attributes are listed newest first.
    root->SetValueElement("second", b);
    root->SetValueElement("first", a);
    a->SetValueElement("child", c);
    // Leads back to the root; elements already recorded are not entered again, or the walk would
    // not end.
    c->SetValueElement("cycle", root);
    // Reaches c a second time, after it was found through a, so it must not appear twice in the
    // result.
    b->SetValueElement("shared", c);
    std::vector<DmElementHandle_t> order;
    CollectLegacyElements(root, order);
    EXPECT_EQ(order, (std::vector<DmElementHandle_t>{root->GetHandle(), a->GetHandle(), c->GetHandle(),
                                                     b->GetHandle()}));
}

}  // namespace
