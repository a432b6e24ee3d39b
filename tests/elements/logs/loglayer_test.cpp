/*
 * Works on single float layers that belong to no log: finding keys by time, reading step flags,
 * and changing key times by scaling or remapping. Lookups are repeated in varying order because
 * FindKey remembers a position between calls, which must never alter its answer. The time-changing
 * tests share one rule: key times stay strictly increasing, even where rounding or a collapsed
 * region would make them equal.
 */
#include <algorithm>
#include <random>

#include "logtestutil.h"

namespace {

class LogLayerTest : public LogTest {
protected:
    // Each key's value equals its time, so tests can describe a layer by its times alone.
    CDmeFloatLogLayer* Layer(const std::vector<int>& times) {
        CDmeFloatLogLayer* layer = CreateTypedLogLayer<float>(file);
        for (int t : times) layer->InsertKey(DmeTime_t(t), float(t));
        return layer;
    }
    static std::vector<int> Times(const CDmeLogLayer* layer) {
        std::vector<int> out;
        for (int i = 0; i < layer->GetKeyCount(); ++i) out.push_back(layer->GetKeyTime(i).GetTenthsOfMS());
        return out;
    }
};

}  // namespace

TEST_F(LogLayerTest, FindKeyGivesTheLastKeyAtOrBefore) {
    CDmeFloatLogLayer* empty = Layer({});
    EXPECT_EQ(empty->FindKey(DmeTime_t(5)), -1);
    CDmeFloatLogLayer* layer = Layer({0, 100, 200});
    // Time 150 lies between the keys at 100 and 200 and gives key 1. Before the first key the
    // answer is -1, and past the last key it stays on the last one.
    const std::pair<int, int> cases[] = {{-5, -1}, {0, 0}, {150, 1}, {200, 2}, {10000, 2}};
    for (const auto& [time, key] : cases) EXPECT_EQ(layer->FindKey(DmeTime_t(time)), key) << time;
    // Backwards from a cached position.
    EXPECT_EQ(layer->FindKey(DmeTime_t(150)), 1);
    EXPECT_EQ(layer->FindKey(DmeTime_t(50)), 0);
}

// Whatever the cache holds, the answer is the binary search's.
TEST_F(LogLayerTest, FindKeyAgreesWithABinarySearchInAnyOrder) {
    std::vector<int> times;
    // The gaps vary between 5 and 8 ticks, so a lookup that guesses from even spacing would be
    // caught.
    for (int i = 0; i < 500; ++i) times.push_back(i * 7 + (i % 3));
    CDmeFloatLogLayer* layer = Layer(times);
    std::vector<int> queries;
    for (int t = -20; t < 3600; t += 3) queries.push_back(t);
    // A fixed seed keeps the query order the same from run to run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::shuffle(queries.begin(), queries.end(), random);
    // A forward sweep, then the shuffled queries.
    std::vector<int> all;
    // Single-tick steps move the remembered position slowly forward, and the shuffled queries then
    // make it jump both ways. Both start before the first key and run past the last, at 3494.
    for (int t = -20; t < 3600; ++t) all.push_back(t);
    all.insert(all.end(), queries.begin(), queries.end());
    for (int t : all) {
        // upper_bound gives the first key after t, so one less is the last key at or before it, or
        // -1 if t comes before them all.
        const int expected = int(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
        ASSERT_EQ(layer->FindKey(DmeTime_t(t)), expected) << t;
    }
}

TEST_F(LogLayerTest, FindKeyNearTimeTakesTheNearestWithinTolerance) {
    CDmeFloatLogLayer* layer = Layer({0, 100});
    // The key at 100 is exactly 30 away, so the tolerance includes its limit.
    EXPECT_EQ(layer->FindKeyNearTime(DmeTime_t(70), DmeTime_t(30)), 1);
    EXPECT_EQ(layer->FindKeyNearTime(DmeTime_t(50), DmeTime_t(60)), 0);  // a tie keeps the earlier probe
    EXPECT_EQ(layer->FindKeyNearTime(DmeTime_t(40), DmeTime_t(30)), -1);
    EXPECT_EQ(layer->FindKeyNearTime(DmeTime_t(100), DmeTime_t(0)), 1);
    // Distances beyond 32 bits do not wrap into a match.
    CDmeFloatLogLayer* far = Layer({DmeTime_t::kMinTicks});
    EXPECT_EQ(far->FindKeyNearTime(DmeTime_t::MaxTime(), DmeTime_t(100)), -1);
    EXPECT_EQ(Layer({})->FindKeyNearTime(DmeTime_t(0), DmeTime_t(1000)), -1);
}

TEST_F(LogLayerTest, StepFlagTests) {
    CDmeFloatLogLayer* layer = Layer({0, 100, 200, 300});
    EXPECT_FALSE(layer->HasNonInterpolatedSegments(DmeTime_t::InvalidTime(), DmeTime_t::InvalidTime(), false));
    // A key already exists at 300, so it is replaced and the count stays at four. Its step flag
    // makes the flag array grow to one entry per key.
    layer->InsertKey(DmeTime_t(300), 3.0f, 1);
    EXPECT_EQ(layer->NonInterpolatedSegments().Count(), 4);
    EXPECT_TRUE(layer->IsSegmentNonInterpolated(3));
    EXPECT_FALSE(layer->IsSegmentNonInterpolated(2));
    EXPECT_TRUE(layer->HasStepSegmentInKeyRange(10, 20));  // beyond the last flag: only the last
    EXPECT_FALSE(layer->HasStepSegmentInKeyRange(-5, 2));
    EXPECT_FALSE(layer->IsStepSegmentAtTime(DmeTime_t(-1)));
    // Time 350 is past the last key and belongs to the segment that starts at key 3, the flagged
    // one.
    EXPECT_TRUE(layer->IsStepSegmentAtTime(DmeTime_t(350)));
    // A pair of invalid times means no limits, so the step at the last key is found.
    EXPECT_TRUE(layer->HasNonInterpolatedSegments(DmeTime_t::InvalidTime(), DmeTime_t::InvalidTime(), false));
    // With the last argument true, the step that begins right at the range's end, 300, is not
    // counted.
    EXPECT_FALSE(layer->HasNonInterpolatedSegments(DmeTime_t(0), DmeTime_t(300), true));
}

TEST_F(LogLayerTest, ScaleKeyTimesRoundsInDoubleAndKeepsTimesIncreasing) {
    CDmeFloatLogLayer* small = Layer({0, 1, 2});
    small->ScaleKeyTimes(0.5);
    // Halving gives 0, 0.5 and 1, which cannot all become different whole ticks by rounding alone;
    // the later keys are moved up so that none share a time.
    EXPECT_EQ(Times(small), (std::vector<int>{0, 1, 2}));

    // 16777217 is 2^24 + 1, the first whole number that a float cannot hold, so arithmetic in
    // float would shift this key even at a scale of 1.
    CDmeFloatLogLayer* big = Layer({16777217, 2000000000});
    big->ScaleKeyTimes(1.0);
    EXPECT_EQ(Times(big), (std::vector<int>{16777217, 2000000000}));
    big->ScaleKeyTimes(2.0);  // saturates instead of wrapping
    EXPECT_EQ(Times(big), (std::vector<int>{33554434, DmeTime_t::kMaxTicks}));

    CDmeFloatLogLayer* kept = Layer({10, 20});
    // A factor of zero, below zero, NaN or infinity is ignored and the times stay as they were.
    for (double factor : {0.0, -1.0, std::nan(""), double(INFINITY)}) kept->ScaleKeyTimes(factor);
    EXPECT_EQ(Times(kept), (std::vector<int>{10, 20}));
}

TEST_F(LogLayerTest, RemapKeyTimesMapsEachRegion) {
    const DmeTime_t from[4] = {DmeTime_t(0), DmeTime_t(1000), DmeTime_t(2000), DmeTime_t(3000)};
    const DmeTime_t to[4] = {DmeTime_t(0), DmeTime_t(500), DmeTime_t(2500), DmeTime_t(3000)};
    // One key before the mapped range, one in the middle of each of its three regions, and one
    // after it. 500 is halfway through 0 to 1000 and lands halfway through 0 to 500, at 250;
    // likewise 2500 lands at 2750. The outer keys do not move.
    CDmeFloatLogLayer* layer = Layer({-100, 500, 1500, 2500, 3500});
    layer->RemapKeyTimes(from, to);
    EXPECT_EQ(Times(layer), (std::vector<int>{-100, 250, 1500, 2750, 3500}));

    // A region mapped onto one time still leaves the times increasing.
    const DmeTime_t collapsed[4] = {DmeTime_t(0), DmeTime_t(0), DmeTime_t(2000), DmeTime_t(3000)};
    // The first four keys all map to 0 and have to be spread apart again.
    CDmeFloatLogLayer* squeezed = Layer({0, 250, 500, 750, 1500});
    squeezed->RemapKeyTimes(from, collapsed);
    const std::vector<int> times = Times(squeezed);
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]);
    // 1500 is halfway through its region and maps halfway into 0 to 2000; spreading the squeezed
    // keys must not push this one along.
    EXPECT_EQ(times[4], 1000);
}
