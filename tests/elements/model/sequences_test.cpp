#include "elements/model/sequences.h"

#include "datamodel/datamodel.h"
#include "modeltestutil.h"

namespace {

class SequenceFramesTest : public ModelElementTest {
protected:
    // A sequence whose animation list holds one channels clip with that time
    // frame (ticks).
    CDmElement* MakeClip(CDmeSequence* sequence, int start, int duration) {
        CDmElement* animationList = Create("DmeAnimationList", "animations");
        CDmElement* clip = Create("DmeChannelsClip", "clip");
        CDmElement* timeFrame = clip->GetValueElement<CDmElement>("timeFrame");
        if (!timeFrame) {
            timeFrame = Create("DmeTimeFrame", "timeFrame");
            clip->SetValueElement("timeFrame", timeFrame);
        }
        timeFrame->SetValueTime("start", DmeTime_t(start));
        timeFrame->SetValueTime("duration", DmeTime_t(duration));
        CDmArrayAttributeOp<DmElementHandle_t> animations(
            animationList->AddAttribute("animations", AT_ELEMENT_ARRAY));
        animations.AddToTail(Create("DmElement", "not a clip")->GetHandle());
        animations.AddToTail(DMELEMENT_HANDLE_INVALID);
        animations.AddToTail(clip->GetHandle());
        EXPECT_TRUE(sequence->m_AnimationList.Set(animationList));
        return clip;
    }
};

const FrameRate_t kThirty = {30, 10000};

TEST_F(SequenceFramesTest, FrameCountsCountBothEnds) {
    struct Case {
        int start, duration, frames;
    };
    const Case cases[] = {
        {0, 10000, 31}, {0, 9667, 30}, {0, 0, 1}, {-1, 1, 1}, {-10000, 10000, 31}, {-334, 0, 1}, {5000, 5000, 16},
    };
    for (const Case& c : cases) {
        CDmeSequence* sequence = Make<CDmeSequence>("s");
        MakeClip(sequence, c.start, c.duration);
        EXPECT_EQ(sequence->GetFrameCount(kThirty), c.frames) << c.start << " " << c.duration;
    }
    CDmeSequence* empty = Make<CDmeSequence>("empty");
    EXPECT_EQ(empty->GetChannelsClip(), nullptr);
    EXPECT_EQ(empty->GetFrameCount(kThirty), 0);
    EXPECT_EQ(empty->GetFrameRate(kThirty), kThirty);
}

TEST_F(SequenceFramesTest, TheClipsFrameRateHoldsWhenItIsARate) {
    struct Case {
        bool present;
        int rate;
        FrameRate_t expected;
    };
    const Case cases[] = {
        {true, 24, {24, 10000}},   {false, 0, kThirty},      {true, 0, kThirty},
        {true, -5, kThirty},       {true, 65535, {65535, 10000}}, {true, 65536, kThirty},
    };
    for (const Case& c : cases) {
        CDmeSequence* sequence = Make<CDmeSequence>("s");
        CDmElement* clip = MakeClip(sequence, 0, 10000);
        EXPECT_EQ(sequence->GetChannelsClip(), clip);
        if (c.present) clip->SetValueInt("frameRate", c.rate);
        EXPECT_EQ(sequence->GetFrameRate(kThirty), c.expected) << c.rate;
    }
    CDmeSequence* sequence = Make<CDmeSequence>("s");
    MakeClip(sequence, 0, 10000)->SetValueInt("frameRate", 24);
    EXPECT_EQ(sequence->GetFrameCount(kThirty), 25);
    // A zero default cannot divide by zero.
    CDmeSequence* noRate = Make<CDmeSequence>("n");
    MakeClip(noRate, 0, 10000);
    EXPECT_EQ(noRate->GetFrameCount(FrameRate_t{30, 0}), 0);
}

}  // namespace
