// DMX clips sampled into source animations: frame counts, frame times and
// the faults of hostile clips.
#include "compiler/driver/driver.h"
#include "compiler/elementsources/dmxsource.h"
#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/joint.h"
#include "elements/scene/model.h"
#include "support/compilestate_fixture.h"

namespace {

class DmxAnimationTest : public CompileStateTest {
protected:
    void SetUp() override {
        // Registered before any element is created or any DMX data loaded.
        Driver_RegisterLibraries();
        CompileStateTest::SetUp();
        skeleton = CreateTypedElement<CDmeDag>("skeleton");
        joint = CreateTypedElement<CDmeJoint>("root");
        transform = CreateTypedElement<CDmeTransform>("root");
        joint->SetTransform(transform);
        skeleton->AddChild(joint);
        // Fills the map that LoadDmxAnimations takes later, which is how a channel that drives
        // this transform finds its bone in the source. An animation load has to follow a model
        // load with the same source and map.
        ASSERT_TRUE(LoadModelFromDmx(&source, map, skeleton, nullptr, nullptr));
        list = CreateTypedElement<CDmeAnimationList>("animations");
    }

    // A clip from 0 lasting `ticks` whose channel moves the joint up 3 units
    // per 10 ticks.
    CDmeChannelsClip* Clip(const char* name, int ticks, int frameRate) {
        CDmeChannelsClip* clip = CreateTypedElement<CDmeChannelsClip>(name);
        clip->SetStartTime(DmeTime_t(0));
        clip->SetDuration(DmeTime_t(ticks));
        // Zero leaves the attribute out altogether, so the loader has to fall back on its own
        // rate.
        if (frameRate != 0) clip->SetValueInt("frameRate", frameRate);
        CDmeChannel* channel = CreateTypedElement<CDmeChannel>("position");
        channel->SetOutput(transform, "position");
        auto* log = static_cast<CDmeTypedLog<Vector>*>(channel->CreateLog(AT_VECTOR3));
        log->GetTypedTopLayer()->InsertKey(DmeTime_t(0), Vector(0, 0, 0));
        // The keys stay at 0 and 10000 whatever the clip's length. Times between them are
        // interpolated, so tick 333 gives 99.9.
        log->GetTypedTopLayer()->InsertKey(DmeTime_t(10000), Vector(0, 0, 3000));
        clip->AddChannel(channel);
        list->AddAnimation(clip);
        return clip;
    }

    CDmeDag* skeleton = nullptr;
    CDmeJoint* joint = nullptr;
    CDmeTransform* transform = nullptr;
    CDmeAnimationList* list = nullptr;
    s_loadedsource_t source;
    DmxNodeMap map;
};

}  // namespace

TEST_F(DmxAnimationTest, FramesIncludeTheEndAndRoundToTheNearestTick) {
    // A second is 10000 ticks, so a rate of 30 gives 30 steps plus the end frame, 31 in all. Frame
    // 2 falls at 666.67 and rounds to 667; cutting it to 666 would give 199.8, outside the
    // tolerance. The rate 70000 is out of range and gives the same frames as no rate at all.
    struct Case {
        int frameRate;  // 0: none stored
        int frames;
        int frame;
        float z;  // 0.3 per tick
    };
    const Case cases[] = {
        {30, 31, 1, 99.9f},   // tick 333
        {30, 31, 2, 200.1f},  // tick 667
        {0, 31, 30, 3000.0f},
        {24, 25, 3, 375.0f},  // tick 1250
        {70000, 31, 1, 99.9f},
    };
    for (const Case& c : cases) {
        // Clip adds to the current list, so a new one keeps the earlier cases' clips out of this
        // load.
        list = CreateTypedElement<CDmeAnimationList>("animations");
        Clip("walk", 10000, c.frameRate);
        LoadDmxAnimations(&source, list, map);
        s_sourceanim_t* anim = FindEnabledSourceAnimation(&source, "walk");
        ASSERT_NE(anim, nullptr);
        ASSERT_EQ(anim->frameCount, c.frames) << c.frameRate;
        ASSERT_EQ((int)anim->frames.size(), c.frames);
        EXPECT_NEAR(anim->frames[(size_t)c.frame][0].pos.z, c.z, 1e-2f) << c.frameRate;
    }
}

TEST_F(DmxAnimationTest, HostileClipsStopBeforeAllocating) {
    // This is 100000 seconds, or about three million frames at 30 a second, far above the limit of
    // 5000 named in the message.
    Clip("long", 1000000000, 30);
    EXPECT_EQ(ExitStatusOf([&] { LoadDmxAnimations(&source, list, map); }), 255);
    EXPECT_NE(log.text.find("(at most 5000)"), std::string::npos) << log.text;

    // A new list without the long clip, which would otherwise end the load before the name is
    // looked at.
    list = CreateTypedElement<CDmeAnimationList>("animations");
    Clip("BindPose", 10000, 30);
    EXPECT_EQ(ExitStatusOf([&] { LoadDmxAnimations(&source, list, map); }), 255);
    EXPECT_NE(log.text.find("Cannot use \"BindPose\" as an animation name"), std::string::npos);
}
