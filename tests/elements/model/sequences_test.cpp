/*
 * Checks how a sequence finds its channels clip, derives a frame rate and a frame count from it,
 * and plays it back. MakeClip builds the animation list, and the frame queries work from the time
 * frame and the optional frame rate of the clip found there. For playback, PrepareForPlayback
 * fills a list of operators that EvaluateAtTime then runs for a given time, so the two calls share
 * the caller's list and must come in that order. CollectOperators, the walk from one operator to
 * those it drives, is tested separately.
 */
#include "elements/model/sequences.h"

#include "datamodel/datamodel.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/dmeconnectionoperator.h"
#include "elements/scene/dmetimeframe.h"
#include "modeltestutil.h"

namespace {

class SequenceFramesTest : public ModelElementTest {
protected:
    // A sequence whose animation list holds a plain element, an empty entry
    // and then one channels clip with that time frame (ticks).
    CDmeChannelsClip* MakeClip(CDmeSequence* sequence, int start, int duration) {
        CDmeAnimationList* animationList = CreateTypedElement<CDmeAnimationList>("animations");
        CDmeChannelsClip* clip = CreateTypedElement<CDmeChannelsClip>("clip");
        EXPECT_NE(clip->GetTimeFrame(), nullptr);
        // EXPECT_NE records a failure but lets the function go on, so the pointer is tested again
        // before it is used.
        if (CDmeTimeFrame* timeFrame = clip->GetTimeFrame()) {
            timeFrame->SetStartTime(DmeTime_t(start));
            timeFrame->SetDuration(DmeTime_t(duration));
        }
        // The handle array is edited directly to put two entries that are no clip ahead of the
        // real one. A lookup that simply took entry 0 would fail.
        CDmArrayAttributeOp<DmElementHandle_t> animations(animationList->FindAttribute("animations"));
        animations.AddToTail(Create("DmElement", "not a clip")->GetHandle());
        animations.AddToTail(DMELEMENT_HANDLE_INVALID);
        animationList->AddAnimation(clip);
        EXPECT_TRUE(sequence->m_AnimationList.Set(animationList));
        return clip;
    }
};

// Thirty frames per 10000 ticks; a tick is a tenth of a millisecond, so this is 30 frames a
// second.
const FrameRate_t kThirty = {30, 10000};

TEST_F(SequenceFramesTest, FrameCountsCountBothEnds) {
    struct Case {
        int start, duration, frames;
    };
    // 10000 ticks are 30 steps and so 31 frames; 9667 ticks are 9667 * 30 / 10000 = 29.001 steps
    // and so 30 frames. The clip from -1 to 0 guards the rounding: rounding both ends down would
    // give frames -1 and 0, two instead of one.
    const Case cases[] = {
        {0, 10000, 31}, {0, 9667, 30}, {0, 0, 1}, {-1, 1, 1}, {-10000, 10000, 31}, {-334, 0, 1}, {5000, 5000, 16},
    };
    for (const Case& c : cases) {
        CDmeSequence* sequence = Make<CDmeSequence>("s");
        MakeClip(sequence, c.start, c.duration);
        EXPECT_EQ(sequence->GetFrameCount(kThirty), c.frames) << c.start << " " << c.duration;
    }
    // With no clip the count is 0, not the 1 of a clip without length, and the rate is the one
    // passed in.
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
    // Rates from 1 to 65535 are taken from the clip. A missing attribute, zero, a negative value
    // or 65536 falls back to the caller's rate.
    const Case cases[] = {
        {true, 24, {24, 10000}}, {false, 0, kThirty},           {true, 0, kThirty},
        {true, -5, kThirty},     {true, 65535, {65535, 10000}}, {true, 65536, kThirty},
    };
    for (const Case& c : cases) {
        CDmeSequence* sequence = Make<CDmeSequence>("s");
        CDmeChannelsClip* clip = MakeClip(sequence, 0, 10000);
        EXPECT_EQ(sequence->GetChannelsClip(), clip);
        if (c.present) clip->SetValueInt("frameRate", c.rate);
        EXPECT_EQ(sequence->GetFrameRate(kThirty), c.expected) << c.rate;
    }
    CDmeSequence* sequence = Make<CDmeSequence>("s");
    MakeClip(sequence, 0, 10000)->SetValueInt("frameRate", 24);
    // The clip's 24 wins over the 30 passed in: one second gives 24 + 1 frames.
    EXPECT_EQ(sequence->GetFrameCount(kThirty), 25);
    // A zero default cannot divide by zero.
    CDmeSequence* noRate = Make<CDmeSequence>("n");
    MakeClip(noRate, 0, 10000);
    EXPECT_EQ(noRate->GetFrameCount(FrameRate_t{30, 0}), 0);
}

using SequencePlaybackTest = SequenceFramesTest;

TEST_F(SequencePlaybackTest, ChannelsTakeTheClipsTimeAndDrivenOperatorsRun) {
    CDmeSequence* sequence = Make<CDmeSequence>("walk");
    CDmeChannelsClip* clip = MakeClip(sequence, 1000, 5000);
    clip->GetTimeFrame()->SetTimeOffset(DmeTime_t(200));
    clip->GetTimeFrame()->SetTimeScale(2.0f);

    // channel -> source."value"; a connection operator copies it on to
    // target."copy".
    CDmElement* source = Create("DmElement", "source");
    source->SetValueFloat("value", 0.0f);
    CDmElement* target = Create("DmElement", "target");
    target->SetValueFloat("copy", 0.0f);
    CDmeChannel* channel = CreateTypedElement<CDmeChannel>("channel");
    channel->SetOutput(source, "value");
    channel->SetMode(CM_PASS);
    clip->AddChannel(channel);
    CDmeConnectionOperator* connection = CreateTypedElement<CDmeConnectionOperator>("connection");
    connection->SetInput(source, "value");
    ASSERT_TRUE(connection->AddOutput(target, "copy"));

    CUtlVector<IDmeOperator*> ops;
    ops.AddToTail(nullptr);  // emptied first
    sequence->PrepareForPlayback(ops);
    ASSERT_EQ(ops.Count(), 2);
    // The channel must run before the connection, because the connection reads the attribute the
    // channel writes.
    EXPECT_EQ(ops[0], static_cast<IDmeOperator*>(channel));
    EXPECT_EQ(ops[1], static_cast<IDmeOperator*>(connection));
    EXPECT_EQ(channel->GetMode(), CM_PLAY);

    struct Case {
        int t, clipTime;
    };
    // The time is clamped to the clip's 1000 to 6000, then mapped as (t - start + offset) * scale.
    // For 3500 that is (2500 + 200) * 2 = 5400; 0 is held at the start and gives 200 * 2 = 400;
    // 10000 is held at the end and gives 5200 * 2 = 10400.
    const Case cases[] = {{0, 400}, {1000, 400}, {3500, 5400}, {10000, 10400}};
    for (const Case& c : cases) {
        source->SetValueFloat("value", float(c.t));
        sequence->EvaluateAtTime(ops, DmeTime_t(c.t));
        EXPECT_EQ(channel->GetCurrentTime().GetTenthsOfMS(), c.clipTime) << c.t;
        EXPECT_EQ(target->GetValueFloat("copy"), float(c.t)) << c.t;
    }
    // Times outside the range saturate instead of wrapping.
    clip->GetTimeFrame()->SetTimeScale(1e6f);
    // Here the mapping gives 5200 * 1e6 = 5.2e9 ticks, more than a 32-bit integer holds.
    sequence->EvaluateAtTime(ops, DmeTime_t(10000));
    EXPECT_EQ(channel->GetCurrentTime(), DMETIME_MAXTIME);
}

TEST_F(SequencePlaybackTest, CollectingVisitsEachOperatorOnceInDepthFirstOrder) {
    // a writes to b, b to c, c back to a: a, b, c, each once.
    CDmeChannel* a = CreateTypedElement<CDmeChannel>("a");
    CDmeChannel* b = CreateTypedElement<CDmeChannel>("b");
    CDmeChannel* c = CreateTypedElement<CDmeChannel>("c");
    a->SetOutput(b, "fromIndex");
    b->SetOutput(c, "fromIndex");
    c->SetOutput(a, "fromIndex");  // a cycle back to the start
    CUtlVector<IDmeOperator*> ops;
    CDmeSequence::CollectOperators(ops, a);
    ASSERT_EQ(ops.Count(), 3);
    EXPECT_EQ(ops[0], static_cast<IDmeOperator*>(a));
    EXPECT_EQ(ops[1], static_cast<IDmeOperator*>(b));
    EXPECT_EQ(ops[2], static_cast<IDmeOperator*>(c));
    // A null start adds nothing, and b is already in the list, so operators collected by earlier
    // calls count as visited too.
    CDmeSequence::CollectOperators(ops, nullptr);
    CDmeSequence::CollectOperators(ops, b);
    EXPECT_EQ(ops.Count(), 3);

    // A long chain of operators walks without recursion.
    std::vector<CDmeChannel*> chain;
    for (int i = 0; i < 5000; ++i) chain.push_back(CreateTypedElement<CDmeChannel>("link"));
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->SetOutput(chain[i + 1], "fromIndex");
    CUtlVector<IDmeOperator*> all;
    CDmeSequence::CollectOperators(all, chain.front());
    ASSERT_EQ(all.Count(), 5000);
    EXPECT_EQ(all[4999], static_cast<IDmeOperator*>(chain.back()));
}

TEST_F(SequencePlaybackTest, WithoutAnAnimationListNothingHappens) {
    CDmeSequence* sequence = Make<CDmeSequence>("s");
    CUtlVector<IDmeOperator*> ops;
    ops.AddToTail(nullptr);
    // The list is emptied even when there is nothing to collect, so no stale entry is left for
    // EvaluateAtTime.
    sequence->PrepareForPlayback(ops);
    EXPECT_EQ(ops.Count(), 0);
    sequence->EvaluateAtTime(ops, DmeTime_t(100));
    EXPECT_EQ(sequence->GetChannelsClip(), nullptr);
}

}  // namespace
