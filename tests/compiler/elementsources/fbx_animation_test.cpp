// FBX animation: the first stack sampled into clip "anim".
#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "fbx_importfixture.h"

using namespace fbxscene;

namespace {

// Gives the first entry of the "animationList" under the root, or null when the root is null or
// the list has no entries. FindChannel and LayerOf take that null in turn, so a test can chain the
// three and check the last result.
CDmeChannelsClip* ClipOf(CDmElement* root) {
    CDmeAnimationList* list = root ? root->GetValueElement<CDmeAnimationList>("animationList") : nullptr;
    CDmArrayRef<DmElementHandle_t> animations;
    animations.InitFromElement(list, "animations");
    return animations.Count() ? GetElement<CDmeChannelsClip>(animations[0]) : nullptr;
}

// Compares whole names in channel order, and the first match wins. The loop condition also tests
// the clip, so a null clip gives null without a call on it.
CDmeChannel* FindChannel(CDmeChannelsClip* clip, const char* name) {
    for (int i = 0; clip && i < clip->GetChannelCount(); ++i)
        if (std::string(clip->GetChannel(i)->GetName()) == name) return clip->GetChannel(i);
    return nullptr;
}

// T has to be the value type of the channel's log: float for the flex channels, Quaternion for
// names ending in _o and Vector for names ending in _p. A missing channel gives null.
template <class T>
CDmeTypedLogLayer<T>* LayerOf(CDmeChannelsClip* clip, const char* name) {
    CDmeChannel* channel = FindChannel(clip, name);
    CDmeTypedLog<T>* log = channel ? CastElement<CDmeTypedLog<T>>(channel->GetLogElement()) : nullptr;
    return log ? log->GetTypedTopLayer() : nullptr;
}

}  // namespace

TEST_F(FbxImportTest, TheSampleTakeIsSampledIntoClipAnim) {
    // The threshold is state shared by the whole process, so it is read before the import and
    // compared afterwards. An import that left its own value behind would change how later logs
    // are reduced.
    const float floatThreshold = GetKeyReductionThreshold(AT_FLOAT);
    CDmFbxSerializer importer;
    importer.animationOnly = true;
    CDmElement* root = Import(fbxtest::MakeSampleScene(), importer);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(GetKeyReductionThreshold(AT_FLOAT), floatThreshold) << "restored after the read";
    EXPECT_EQ(root->GetValueElement<CDmElement>("model"), nullptr);
    CDmeChannelsClip* clip = ClipOf(root);
    ASSERT_NE(clip, nullptr);
    // Times count tenths of a millisecond, so 10000 is one second.
    EXPECT_EQ(clip->GetDuration().GetTenthsOfMS(), 10000);
    EXPECT_EQ(clip->GetValueInt("frameRate"), 30);
    // The skeleton model and the root must refer to one and the same list element, not to two
    // equal lists.
    EXPECT_EQ(ModelOf(root)->GetValueElement<CDmElement>("animationList"), root->GetValueElement<CDmElement>("animationList"));

    // The shape's cubic curve keeps a key per frame: 0, 333, 667 … 10000.
    CDmeTypedLogLayer<float>* smile = LayerOf<float>(clip, "smile_flex_channel");
    ASSERT_NE(smile, nullptr);
    // One second at 30 frames has 30 steps and therefore 31 keys, both ends included. Frame 1 lies
    // at 10000 / 30 = 333.3 and frame 2 at 666.7, which round to 333 and 667; adding a rounded
    // step of 333 twice would give 666.
    ASSERT_EQ(smile->GetKeyCount(), 31);
    EXPECT_EQ(smile->GetKeyTime(1).GetTenthsOfMS(), 333);
    EXPECT_EQ(smile->GetKeyTime(2).GetTenthsOfMS(), 667);
    EXPECT_EQ(smile->GetKeyTime(30).GetTenthsOfMS(), 10000);
    // Keyed as sliders are, 0..1: the 100 percent key gives 1.
    EXPECT_NEAR(smile->GetValueAtTime(DmeTime_t(5000)), 1.0f, 1e-4);
    EXPECT_STREQ(FindChannel(clip, "smile_flex_channel")->GetValueString("channelType"), "morph");
    // Tip turns through 90 degrees about z; a steady turn reduces to its ends.
    CDmeTypedLogLayer<Quaternion>* turn = LayerOf<Quaternion>(clip, "Tip_o");
    ASSERT_NE(turn, nullptr);
    // The last key is looked up through the count, because the number of keys left after reduction
    // is not part of this check.
    EXPECT_EQ(turn->GetKeyTime(turn->GetKeyCount() - 1).GetTenthsOfMS(), 10000);
    // Tip is keyed relative to Root: its offset stays (0, 2, 0).
    CDmeTypedLogLayer<Vector>* tipPosition = LayerOf<Vector>(clip, "Tip_p");
    ASSERT_NE(tipPosition, nullptr);
    EXPECT_NEAR(tipPosition->GetKeyValue(0).y, 2.0f, 1e-5);
    // A constant position: two keys after reduction.
    CDmeTypedLogLayer<Vector>* rootPosition = LayerOf<Vector>(clip, "Root_p");
    ASSERT_NE(rootPosition, nullptr);
    EXPECT_EQ(rootPosition->GetKeyCount(), 2);
    // Tip is a skeleton node: its slider-like property makes no channel.
    EXPECT_EQ(FindChannel(clip, "kstFlexSlider_flex_channel"), nullptr);
}

TEST_F(FbxImportTest, SliderLimitsMapValues) {
    struct Case {
        float minimum, maximum, value, keyed;
    };
    // With a real range the key is (value - minimum) / (maximum - minimum): (0 + 1) / (1 + 1) =
    // 0.5. Equal limits leave nothing to divide by, so the value is compared with the limit
    // instead: 2 and 3 reach it and give 1, 1.9 falls short and gives 0.
    const Case cases[] = {{-1, 1, 0, 0.5f}, {2, 2, 2, 1}, {2, 2, 3, 1}, {2, 2, 1.9f, 0}};
    for (const Case& c : cases) {
        ResetDataModel();
        Scene s = fbxtest::MakeSampleScene();
        // A Null node, unlike the skeleton node Tip in the test above, does get channels for its
        // slider properties. Both properties are added before the next s.Object call, which may
        // move the record.
        Record& controls = s.Object("Model", 250, "Controls", "Null");
        // The value comes first, followed by the lower and the upper limit.
        Scene::P(controls, "kstFlexSlider", "double", "AU", {Value::D(c.value), Value::D(c.minimum), Value::D(c.maximum)});
        Scene::P(controls, "jaw", "double", "AU", {Value::D(0.75)});
        s.Object("NodeAttribute", 251, "Controls", "Null");
        s.OO(250, 0);
        s.OO(251, 250);
        CDmFbxSerializer importer;
        importer.animationOnly = true;
        // The root is not kept here; the jaw check below gets back to it through the file id of
        // this layer.
        CDmeTypedLogLayer<float>* slider = LayerOf<float>(ClipOf(Import(s, importer)), "kstFlexSlider_flex_channel");
        ASSERT_NE(slider, nullptr) << log.text;
        EXPECT_NEAR(slider->GetKeyValue(0), c.keyed, 1e-6) << c.minimum << " " << c.maximum << " " << c.value;
        // Without limits the value is keyed as it stands.
        CDmeTypedLogLayer<float>* jaw = LayerOf<float>(ClipOf(g_pDataModel->GetElement(g_pDataModel->GetFileRoot(slider->GetFileId()))), "jaw_flex_channel");
        ASSERT_NE(jaw, nullptr);
        EXPECT_NEAR(jaw->GetKeyValue(0), 0.75f, 1e-6);
    }
}

TEST_F(FbxImportTest, MeshReadsTakeTheAnimationOnRequestAndLongTakesAreRefused) {
    CDmFbxSerializer importer;
    importer.importAnimation = true;
    CDmElement* root = Import(fbxtest::MakeSampleScene(), importer);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(MeshOf(ModelOf(root), "Body"), nullptr);
    EXPECT_NE(ClipOf(root), nullptr);

    ResetDataModel();
    Scene s = fbxtest::MakeSampleScene();
    // The length of the take is stored twice, in the Takes section and in the properties of the
    // animation stack, so both are changed. 200 seconds at 30 frames a second make 6000 frames,
    // over the limit of 5000.
    Record* takes = s.root.Find("Takes");
    for (Record& take : takes->children)
        if (Record* local = take.Find("LocalTime")) local->values[1] = Value::L(fbxtest::kTicksPerSecond * 200);
    for (Record& r : s.Objects().children)
        if (r.name == "AnimationStack")
            for (Record& p : r.Child("Properties70").children) p.values[4] = Value::L(fbxtest::kTicksPerSecond * 200);
    CDmElement* longRoot = Import(s, importer);
    // Refusing the animation does not refuse the file: the read still returns a root, just without
    // a clip, and the reason goes to the log.
    ASSERT_NE(longRoot, nullptr);
    EXPECT_EQ(ClipOf(longRoot), nullptr);
    EXPECT_NE(log.text.find("frames, more than 5000"), std::string::npos) << log.text;
}
