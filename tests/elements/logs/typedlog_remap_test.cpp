// Remapping a layer from one time selection into another: key placement,
// falloff blending, the reversed walk, the mask pass and the bookmarks.
#include <gtest/gtest.h>

#include "datamodel/undo.h"
#include "datamodel/undomanager.h"
#include "elements/logs/logtimeselection.h"
#include "foundation/curveinterp.h"
#include "logtestutil.h"

namespace {

using FloatKeys = std::vector<std::pair<int, float>>;

// Times must match exactly, since remapping places keys on whole ticks, while values may differ by
// rounding from the blend. A size mismatch ends the helper before the loop indexes either list.
void ExpectKeysNear(const FloatKeys& actual, const FloatKeys& expected, const char* what = "") {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << what << " key " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5f) << what << " at " << actual[i].first;
    }
}

// Reads the times back in tenths of a millisecond, the same unit as the plain integers used for
// times in these tests.
std::vector<int> TimesOf(CDmAttribute* attribute) {
    CDmArrayAttributeOp<DmeTime_t> times(attribute);
    std::vector<int> out;
    for (int i = 0; i < times.Count(); ++i) out.push_back(times[i].GetTenthsOfMS());
    return out;
}

// Left falloff from 1000 to 2000, hold from 2000 to 3000, right falloff from 3000 to 5000. The
// falloffs differ in length, so swapping them in a reversed remap changes the key times.
const DmeTime_t kSourceSelection[4] = {DmeTime_t(1000), DmeTime_t(2000), DmeTime_t(3000), DmeTime_t(5000)};
// Relative to the source selection's start: L1 = 1000, L2 = 2000, L3 = 4000.
const FloatKeys kSourceKeys = {{0, 0}, {250, 2}, {1000, 8}, {2000, 8}, {3000, 4}, {4000, 0}};

// Each test gets its log from Log(), which also replaces `source`. A test that works with two logs
// has to save the first source pointer before it calls Log() again.
class RemapTest : public LogTest {
protected:
    // A float log with a base of 1 everywhere and an empty top layer, and
    // a source layer of the log holding `keys`.
    CDmeFloatLog* Log(const FloatKeys& keys = kSourceKeys, const FloatKeys& base = {{0, 1}}) {
        // The empty second layer receives the remapped keys. The source is created separately and
        // isn't one of the log's layers, so the top layer stays the target.
        CDmeFloatLog* log = FloatLog(base, {{}});
        source = CreateLayerForLog(log);
        Fill(source, keys);
        return log;
    }
    CDmeFloatLogLayer* source = nullptr;
};

// Each source region is stretched linearly onto its destination region. Relative 3000 is halfway
// through the right falloff, so it lands at 25000 + 0.5 * 2000 = 26000. The outer ends are pinned
// to the base value 1, not to the source's 0.
TEST_F(RemapTest, RegionsAreStretchedOntoTheDestination) {
    struct Case {
        const char* what;
        bool blend, reverse;
        FloatKeys expected;
    };
    // Blending weighs source against base: at 20250 the weight is 0.25, giving 0.75 * 1 + 0.25 * 2
    // = 1.25. In reverse, the source's right falloff fills the destination's left one, so relative
    // 3000 lands at 20500, and relative 250, a quarter into the left falloff, lands three quarters
    // into the right one at 26500.
    const Case cases[] = {
        {"plain", false, false, {{20000, 1}, {20250, 2}, {21000, 8}, {25000, 8}, {26000, 4}, {27000, 1}}},
        {"blended", true, false, {{20000, 1}, {20250, 1.25f}, {21000, 8}, {25000, 8}, {26000, 2.5f}, {27000, 1}}},
        {"reversed", false, true, {{20000, 1}, {20500, 4}, {21000, 8}, {25000, 8}, {26500, 2}, {27000, 1}}},
    };
    for (const Case& c : cases) {
        CDmeFloatLog* log = Log();
        log->RemapLayerIntoTopLayer(source, kSourceSelection, MakeTimeSelection(20000, 21000, 25000, 27000), c.blend,
                                    c.reverse);
        ExpectKeysNear(Keys(log->GetTypedTopLayer()), c.expected, c.what);
        EXPECT_EQ(Keys(log->GetTypedLayer(0)), (FloatKeys{{0, 1}})) << c.what;
    }
}

TEST_F(RemapTest, RightFalloffBlendFollowsTheSelectionWeight) {
    // Ease-in is not symmetric: weighting by 1 - curve(f) instead of
    // curve(1 - f) would give another value.
    LogTimeSelectionParams params = MakeTimeSelection(20000, 21000, 25000, 27000);
    params.m_nRightFalloffCurve = INTERP_EASE_IN;
    // Checks that the two formulas really differ at 26000, the middle of the right falloff. With a
    // symmetric curve the test would pass for either one and prove nothing.
    ASSERT_GT(std::fabs(ComputeTimeSelectionWeight(params, DmeTime_t(26000)) -
                        (1.0f - GetInterpolatorCurveValue(INTERP_EASE_IN, 0.5f))),
              0.01f);

    // Forward, relative 3000 (value 4) lands at 26000; reversed, relative
    // 250 (value 2) at 26500.
    const struct {
        bool reverse;
        int time;
        float source;
    } cases[] = {{false, 26000, 4}, {true, 26500, 2}};
    for (const auto& c : cases) {
        CDmeFloatLog* log = Log();
        log->RemapLayerIntoTopLayer(source, kSourceSelection, params, true, c.reverse);
        // The expected value is built from the selection's own weight function, so the remap has
        // to agree with it. The 1 is the base value.
        const float w = ComputeTimeSelectionWeight(params, DmeTime_t(c.time));
        // The zero tolerance demands a key at exactly this time; without it, GetValueAtTime could
        // return a value interpolated between neighbours.
        ASSERT_GE(log->GetTypedTopLayer()->FindKeyNearTime(DmeTime_t(c.time), DMETIME_ZERO), 0) << c.time;
        EXPECT_NEAR(log->GetTypedTopLayer()->GetValueAtTime(DmeTime_t(c.time)), (1 - w) * 1 + w * c.source, 1e-5f)
            << c.time;
    }
}

// Bookmarks inside the selection are stretched like keys: 2500 is mid-hold and moves to 23000.
// Those outside keep their distance from the nearer end: 500 is 500 before the start and becomes
// 19500, and 6000 is 1000 past the end and becomes 28000.
TEST_F(RemapTest, BookmarksMoveWithTheSelectionAndFollowTheCallersUndo) {
    const std::vector<int> original = {500, 1500, 2000, 2500, 6000};
    const std::vector<int> moved = {19500, 20500, 21000, 23000, 28000};
    const LogTimeSelectionParams params = MakeTimeSelection(20000, 21000, 25000, 27000);
    // The first log's source is saved here because the next Log() call overwrites the member.
    CDmeFloatLog* recorded = Log();
    CDmeFloatLogLayer* recordedSource = source;
    CDmeFloatLog* log = Log();
    for (CDmeFloatLog* each : {log, recorded}) {
        CDmArrayAttributeOp<DmeTime_t> bookmarks(each->GetBookmarkAttribute(0));
        for (const int t : original) bookmarks.AddToTail(DmeTime_t(t));
    }

    // Enabled only after the logs, keys and bookmarks are set up, so that the later undo takes
    // back the remap and not the setup.
    g_pDataModel->SetUndoEnabled(true);
    {
        // Undo is on but suspended by the caller. The remap must respect that and leave no undo
        // data, while still moving the bookmarks.
        CUndoSuspendGuard suspend;
        log->RemapLayerIntoTopLayer(source, kSourceSelection, params, false, false);
    }
    EXPECT_FALSE(g_pUndoManager->HasUndoData());
    EXPECT_EQ(TimesOf(log->GetBookmarkAttribute(0)), moved);

    // Recorded with the keys when the caller records: one undo puts them back.
    {
        // The guard's scope ends before Undo is called, so the keys and bookmarks changed by the
        // remap form one finished undo step.
        CUndoScopeGuard undo("remap");
        recorded->RemapLayerIntoTopLayer(recordedSource, kSourceSelection, params, false, false);
    }
    g_pDataModel->SetUndoEnabled(false);
    EXPECT_EQ(TimesOf(recorded->GetBookmarkAttribute(0)), moved);
    g_pUndoManager->Undo();
    EXPECT_EQ(TimesOf(recorded->GetBookmarkAttribute(0)), original);
    // The top layer was empty before the remap, so an empty layer here shows that the same undo
    // also removed the keys.
    EXPECT_EQ(recorded->GetTypedTopLayer()->GetKeyCount(), 0);
}

TEST_F(RemapTest, EdgesOfTheSelections) {
    struct Case {
        const char* what;
        FloatKeys keys;
        DmeTime_t from[4];
        LogTimeSelectionParams to;
        FloatKeys expected;
    };
    // All four times are equal, so there is no length to divide by when mapping source times onto
    // the destination.
    const DmeTime_t zero[4] = {DmeTime_t(1000), DmeTime_t(1000), DmeTime_t(1000), DmeTime_t(1000)};
    // Without a right falloff the closing pin goes one tick after the hold, to 25001, mirroring
    // the left side. In "squeezed", a hold of 99000 ticks shrinks to 2: 5 stays at 21000, and 7
    // ends up at 21001 in place of 6. For unordered selections the expected list is empty, so not
    // even the pins are written.
    const Case cases[] = {
        // No left falloff: the pin lands a tick before the hold and the
        // source's left falloff writes nothing.
        {"no left falloff",
         kSourceKeys,
         {kSourceSelection[0], kSourceSelection[1], kSourceSelection[2], kSourceSelection[3]},
         MakeTimeSelection(21000, 21000, 25000, 27000),
         {{20999, 1}, {21000, 8}, {25000, 8}, {26000, 4}, {27000, 1}}},
        {"no right falloff",
         kSourceKeys,
         {kSourceSelection[0], kSourceSelection[1], kSourceSelection[2], kSourceSelection[3]},
         MakeTimeSelection(20000, 21000, 25000, 25000),
         {{20000, 1}, {20250, 2}, {21000, 8}, {25000, 8}, {25001, 1}}},
        // A zero-length source selection: only the value at relative 0,
        // written at the hold start.
        {"zero-length source", {{-500, 3}, {0, 6}, {700, 9}}, {zero[0], zero[1], zero[2], zero[3]},
         MakeTimeSelection(20000, 21000, 25000, 27000), {{20000, 1}, {21000, 6}, {27000, 1}}},
        // Three source keys one tick apart squeezed onto one destination
        // tick: written a tick apart, never past the end of their region.
        {"squeezed",
         {{1000, 5}, {1001, 6}, {1002, 7}},
         {DmeTime_t(0), DmeTime_t(1000), DmeTime_t(100000), DmeTime_t(101000)},
         MakeTimeSelection(20000, 21000, 21002, 22000),
         {{20000, 1}, {21000, 5}, {21001, 7}, {22000, 1}}},
        // Selections out of order change nothing.
        {"unordered destination",
         kSourceKeys,
         {kSourceSelection[0], kSourceSelection[1], kSourceSelection[2], kSourceSelection[3]},
         MakeTimeSelection(21000, 20000, 25000, 27000),
         {}},
        {"unordered source",
         kSourceKeys,
         {DmeTime_t(2000), DmeTime_t(1000), DmeTime_t(3000), DmeTime_t(5000)},
         MakeTimeSelection(20000, 21000, 25000, 27000),
         {}},
    };
    for (const Case& c : cases) {
        // The log is fresh for each case, so its top layer starts empty and holds only what this
        // remap wrote.
        CDmeFloatLog* log = Log(c.keys);
        log->RemapLayerIntoTopLayer(source, c.from, c.to, false, false);
        ExpectKeysNear(Keys(log->GetTypedTopLayer()), c.expected, c.what);
    }
}

TEST_F(RemapTest, BaseKeysInsideTheDestinationAreSampled) {
    // A base key at 23000 maps to relative 1500, mid-hold, where the source
    // is 8: the destination keeps a key there.
    CDmeFloatLog* log = Log(kSourceKeys, {{0, 1}, {23000, 1}, {40000, 1}});
    log->RemapLayerIntoTopLayer(source, kSourceSelection, MakeTimeSelection(20000, 21000, 25000, 27000), false, false);
    ExpectKeysNear(Keys(log->GetTypedTopLayer()),
                   {{20000, 1}, {20250, 2}, {21000, 8}, {23000, 8}, {25000, 8}, {26000, 4}, {27000, 1}});
}

TEST_F(RemapTest, NothingWithoutTwoLayersOrMatchingLayers) {
    // With one layer, the top layer is also the base, so there is no separate layer to remap into
    // and the base must stay untouched.
    CDmeFloatLog* single = FloatLog({{0, 1}});
    CDmeFloatLogLayer* floats = CreateLayerForLog(single);
    Fill(floats, kSourceKeys);
    single->RemapLayerIntoTopLayer(floats, kSourceSelection, MakeTimeSelection(20000, 21000, 25000, 27000), false, false);
    EXPECT_EQ(Keys(single->GetTypedLayer(0)), (FloatKeys{{0, 1}}));

    CDmeFloatLog* log = Log();
    CDmeIntLog* ints = CreateTypedLog<int>(file);
    // The int key lies inside the source selection, so it would show up if the type mismatch were
    // ignored. The final count of 0 covers both calls and includes the pins.
    ints->GetTypedLayer(0)->InsertKey(DmeTime_t(250), 3);
    log->RemapLayerIntoTopLayer(ints->GetTypedLayer(0), kSourceSelection, MakeTimeSelection(20000, 21000, 25000, 27000),
                                false, false);
    log->RemapLayerIntoTopLayer(nullptr, kSourceSelection, MakeTimeSelection(20000, 21000, 25000, 27000), false, false);
    EXPECT_EQ(log->GetTypedTopLayer()->GetKeyCount(), 0);
}

TEST_F(RemapTest, PartialMaskKeepsTheBaseComponentsAndItsKeyTimes) {
    CDmeVector3Log* log = CreateTypedLog<Vector>(file);
    // The base's z climbs from 1 to 4, so it differs at each key time; a constant z would hide
    // keys that took it from the wrong time.
    Fill(log->GetTypedLayer(0), std::vector<std::pair<int, Vector>>{{0, Vector(1, 1, 1)}, {30000, Vector(1, 1, 4)}});
    auto* top = static_cast<CDmeVector3LogLayer*>(log->AddNewLayer());
    CDmeVector3LogLayer* vectors = CreateLayerForLog(log);
    Fill(vectors, std::vector<std::pair<int, Vector>>{{250, Vector(2, 2, 2)}, {1000, Vector(8, 8, 8)}});
    LogTimeSelectionParams params = MakeTimeSelection(20000, 21000, 25000, 27000);
    // Bits 0 and 1 select x and y, which leaves z to the base.
    params.m_nComponentMask = 3;
    log->RemapLayerIntoTopLayer(vectors, kSourceSelection, params, false, false);

    std::vector<int> times;
    for (int i = 0; i < top->GetKeyCount(); ++i) {
        const DmeTime_t t = top->GetKeyTime(i);
        times.push_back(t.GetTenthsOfMS());
        // The z of each top key has to equal the base at that time: at 21000 it is 1 + 3 * 21000 /
        // 30000 = 3.1, not the source's 8.
        EXPECT_FLOAT_EQ(top->GetKeyValue(i).z, log->GetTypedLayer(0)->GetValueAtTime(t).z) << t.GetTenthsOfMS();
    }
    // The base's key times 0 and 30000 appear although they are outside the destination selection,
    // because the top layer now has to carry the base's z. There is no key at 25000, since the
    // source has none at relative 2000.
    EXPECT_EQ(times, (std::vector<int>{0, 20000, 20250, 21000, 27000, 30000}));
    EXPECT_FLOAT_EQ(top->GetValueAtTime(DmeTime_t(21000)).x, 8.0f);
}

TEST_F(RemapTest, HoldingTypesKeepTheBaseInBlendedFalloffs) {
    CDmeIntLog* log = CreateTypedLog<int>(file);
    log->GetTypedLayer(0)->InsertKey(DmeTime_t(0), 1);
    auto* top = static_cast<CDmeIntLogLayer*>(log->AddNewLayer());
    CDmeIntLogLayer* ints = CreateLayerForLog(log);
    Fill(ints, std::vector<std::pair<int, int>>{{250, 2}, {1000, 8}, {3000, 4}});
    log->RemapLayerIntoTopLayer(ints, kSourceSelection, MakeTimeSelection(20000, 21000, 25000, 27000), true, false);
    // Ints aren't mixed: where a float would blend to 1.25 at 20250, the key keeps the base's 1,
    // and so does the one at 26000. The key at 21000 is at full weight and takes the source's 8.
    EXPECT_EQ(Keys(top), (std::vector<std::pair<int, int>>{{20000, 1}, {20250, 1}, {21000, 8}, {26000, 1}, {27000, 1}}));
}

TEST_F(RemapTest, StepFlagsTravelWithTheKeys) {
    CDmeFloatLog* log = Log({});
    // The hold runs from a flagged 8 to a 2. If the flag were lost on the way, the value at 24999
    // would be interpolated to almost 2 instead of staying at 8.
    source->InsertKey(DmeTime_t(1000), 8, 1);
    source->InsertKey(DmeTime_t(2000), 2);
    log->RemapLayerIntoTopLayer(source, kSourceSelection, MakeTimeSelection(20000, 21000, 25000, 27000), false, false);
    const CDmeFloatLogLayer* top = log->GetTypedTopLayer();
    EXPECT_TRUE(top->IsStepSegmentAtTime(DmeTime_t(21000)));
    EXPECT_FLOAT_EQ(top->GetValueAtTime(DmeTime_t(24999)), 8.0f);
}

TEST_F(RemapTest, LongLayersAreNotCapped) {
    // More distinct times than a 16-bit index can name.
    constexpr int kKeys = 70000;
    CDmeFloatLog* log = Log({});
    for (int i = 0; i < kKeys; ++i) source->AppendKey(DmeTime_t(1000 + i), float(i));
    // The source and destination regions have equal lengths, so keys map one to one and none are
    // merged by squeezing.
    const DmeTime_t from[4] = {DmeTime_t(0), DmeTime_t(1000), DmeTime_t(1000 + kKeys), DmeTime_t(2000 + kKeys)};
    log->RemapLayerIntoTopLayer(source, from, MakeTimeSelection(0, 1000, 1000 + kKeys, 2000 + kKeys), false, false);
    const CDmeFloatLogLayer* top = log->GetTypedTopLayer();
    // The two extra keys are the pins at the outer ends, 0 and 72000.
    ASSERT_EQ(top->GetKeyCount(), kKeys + 2);
    EXPECT_FLOAT_EQ(top->GetValueAtTime(DmeTime_t(1000 + kKeys - 1)), float(kKeys - 1));
}

}  // namespace
