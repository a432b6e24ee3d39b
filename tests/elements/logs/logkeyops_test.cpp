/*
 * Calls the key reduction, filter and resampling functions directly on plain arrays, without a log
 * or data model. Small helpers supply evenly spaced times and turn the kept indices into vectors
 * that can be compared. Refused input is checked along with good input, including what a refusal
 * does to the output, and a listener collects the messages that the resampling code logs.
 */
#include "elements/logs/logkeyops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elements/logs/logthresholds.h"
#include "platform/base/logging.h"

namespace {

std::vector<DmeTime_t> Times(int count, int spacing = 100) {
    std::vector<DmeTime_t> times;
    for (int i = 0; i < count; ++i) times.push_back(DmeTime_t(i * spacing));
    return times;
}

// These are indices into the input arrays, not key values.
std::vector<int> Kept(const ReducedLogKeys& r) { return std::vector<int>(r.kept.begin(), r.kept.end()); }

// Shorthand for reductions that must succeed, with keys 100 ticks apart; a null steps pointer
// means that no key has a step flag. EXPECT is used since the function returns a value, so a
// refusal is reported and the test goes on.
template <class T>
std::vector<int> Reduce(const std::vector<T>& values, bool keepEnds, float threshold, const bool* steps = nullptr) {
    const std::vector<DmeTime_t> times = Times(int(values.size()));
    ReducedLogKeys out;
    EXPECT_TRUE(ReduceLogKeys(times.data(), values.data(), steps, int(values.size()), keepEnds, threshold, out));
    return Kept(out);
}

// The logging system is given a pointer to this object, so the destructor has to take it back
// before the object goes away. Messages add up in text until a test clears it.
class Capture : public ILoggingListener {
public:
    Capture() { LoggingSystem_RegisterLoggingListener(this); }
    ~Capture() override { LoggingSystem_UnregisterLoggingListener(this); }
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

}  // namespace

TEST(LogKeyOps, ReductionPerType) {
    using V = std::vector<int>;
    // Float: the line's middle goes, a bend stays.
    EXPECT_EQ(Reduce<float>({0, 1, 2}, true, 0.0f), (V{0, 2}));
    EXPECT_EQ(Reduce<float>({0, 1, 0}, true, 0.0f), (V{0, 1, 2}));
    // The middle key is 0.0001 off the line, inside the threshold of 0.001, so it goes like an
    // exact one.
    EXPECT_EQ(Reduce<float>({0, 1.0001f, 2}, true, 0.001f), (V{0, 2}));
    // Leading and trailing runs trim to their inner key.
    EXPECT_EQ(Reduce<float>({0, 0, 0, 1, 1}, false, 0.0f), (V{2, 3}));
    EXPECT_EQ(Reduce<int>({0, 0, 0, 1, 1}, false, 0.0f), (V{2, 3}));
    // Keeping the ends brings back keys 0 and 4; key 1 still goes, as it equals both its
    // neighbours.
    EXPECT_EQ(Reduce<int>({0, 0, 0, 1, 1}, true, 0.0f), (V{0, 2, 3, 4}));
    // Holding types keep a key only where the value changes around it.
    EXPECT_EQ(Reduce<int>({1, 1, 2, 2, 2, 3}, true, 0.0f), (V{0, 1, 2, 4, 5}));
    // A layer of one value keeps its first key only.
    EXPECT_EQ(Reduce<float>({4, 4, 4, 4}, false, 0.0f), (V{0}));
    // Distance-tested types.
    EXPECT_EQ(Reduce<Vector>({Vector(0, 0, 0), Vector(0.005f, 0, 0), Vector(0.009f, 0, 0), Vector(1, 0, 0)}, true,
                             0.01f),
              (V{0, 2, 3}));
    // All four keys stay although keys 1 and 2 lie just 0.0001 from key 0, far less than the 0.01
    // that let the Vector case above drop its key 1. The threshold does not loosen the test for
    // this type.
    EXPECT_EQ(Reduce<Vector2D>({Vector2D(0, 0), Vector2D(0.0001f, 0), Vector2D(0.0001f, 0), Vector2D(1, 0)}, true,
                               0.01f),
              (V{0, 1, 2, 3}));
    const Quaternion q = Angles_ToQuat(QAngle(10, 20, 30));
    // Negating all four components gives the same rotation. Key 1 is therefore no change and goes,
    // while key 2 stays because the rotation changes after it.
    const Quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
    EXPECT_EQ(Reduce<Quaternion>({q, minusQ, q, Quaternion()}, true, 0.001f), (V{0, 2, 3}));
}

TEST(LogKeyOps, ReductionRefusals) {
    const std::vector<DmeTime_t> times = Times(3);
    const float values[] = {0, 1, 2};
    ReducedLogKeys out;
    // A marker that shows whether a refused call touches the output; it has to be there still at
    // the end.
    out.kept.AddToTail(42);
    // Two keys are refused, while three are accepted in the test above.
    EXPECT_FALSE(ReduceLogKeys(times.data(), values, nullptr, 2, false, 0.0f, out));
    EXPECT_FALSE(ReduceLogKeys(times.data(), values, nullptr, 3, false, -1.0f, out));
    // NaN needs a test of its own: every ordered comparison with it is false, so a check for
    // threshold < 0 alone would let it pass.
    EXPECT_FALSE(ReduceLogKeys(times.data(), values, nullptr, 3, false, NAN, out));
    EXPECT_EQ(Kept(out), std::vector<int>{42});
}

TEST(LogKeyOps, ReductionStepFlags) {
    // A step at key 1 holds 5 until key 2. The kept keys keep their own
    // flags, so the reduced layer gives the same value at every key time.
    const std::vector<DmeTime_t> times = Times(5);
    const float values[] = {0, 5, 5, 10, 15};
    const bool steps[] = {false, true, false, false, false};
    ReducedLogKeys out;
    ASSERT_TRUE(ReduceLogKeys(times.data(), values, steps, 5, true, 0.0f, out));
    // Key 3 goes because 10 lies on the line from 5 at key 2 to 15 at key 4. Key 2 equals key 1
    // but has to stay, as the slope starts there.
    EXPECT_EQ(Kept(out), (std::vector<int>{0, 1, 2, 4}));
    ASSERT_TRUE(out.hasSteps);
    // The flags line up with the kept list, not with the input: entry 3 belongs to input key 4.
    EXPECT_EQ(std::vector<bool>(out.steps.begin(), out.steps.end()), (std::vector<bool>{false, true, false, false}));

    // Without flags anywhere, the result has none.
    ASSERT_TRUE(ReduceLogKeys(times.data(), values, nullptr, 5, true, 0.0f, out));
    // The same output object is used again, so this also shows that flags from the previous call
    // are cleared.
    EXPECT_FALSE(out.hasSteps);
    EXPECT_EQ(out.steps.Count(), 0);
}

TEST(LogKeyOps, FloatReductionOfLongLayers) {
    // Large inputs run without recursion; a parabola keeps every key at
    // threshold 0 and its ends only at a loose one.
    const int n = 200000;
    std::vector<float> values(n);
    std::vector<DmeTime_t> times = Times(n, 1);
    for (int i = 0; i < n; ++i) values[size_t(i)] = float(i) * float(i) * 1e-6f;
    ReducedLogKeys out;
    // The curve ends at about 40000, so no key can be 1e9 away from the line between the ends.
    ASSERT_TRUE(ReduceLogKeys(times.data(), values.data(), nullptr, n, true, 1e9f, out));
    EXPECT_EQ(Kept(out), (std::vector<int>{0, n - 1}));
    // A straight line across L keys strays from this curve by up to L * L / 4 * 1e-6. A limit of
    // 0.5 is reached at about 1414 keys, so inner keys must remain.
    ASSERT_TRUE(ReduceLogKeys(times.data(), values.data(), nullptr, n, true, 0.5f, out));
    EXPECT_GT(out.kept.Count(), 2);
    // The kept indices must come out strictly ascending, without duplicates, in whatever order the
    // keys were chosen.
    for (int i = 1; i < out.kept.Count(); ++i) EXPECT_LT(out.kept[i - 1], out.kept[i]);
}

TEST(LogKeyOps, KeyWindowFilter) {
    int ints[] = {1, 2, 3, 4};
    ASSERT_TRUE(FilterValuesByKeyWindow(ints, 4, 1));
    // The end keys stay as they are. The exact means of 1, 2, 3 and of 2, 3, 4 are 2 and 3, yet 1
    // and 2 are expected: an int layer does not get the exact mean.
    EXPECT_EQ(std::vector<int>(ints, ints + 4), (std::vector<int>{1, 1, 2, 4}));

    float floats[] = {0, 3, 9, 3, 0};
    ASSERT_TRUE(FilterValuesByKeyWindow(floats, 5, 2));
    // The window shrinks evenly on both sides near an end. The middle key averages all five
    // values, 15 / 5 = 3, while key 1 reaches one key each way: (0 + 3 + 9) / 3 = 4.
    EXPECT_EQ(std::vector<float>(floats, floats + 5), (std::vector<float>{0, 4, 3, 4, 0}));

    DmeTime_t times[] = {DmeTime_t(0), DmeTime_t(1), DmeTime_t(3)};
    ASSERT_TRUE(FilterValuesByKeyWindow(times, 3, 1));
    EXPECT_EQ(times[1], DmeTime_t(1));

    // A negative width changes nothing.
    float kept[] = {1, 5, 9};
    EXPECT_FALSE(FilterValuesByKeyWindow(kept, 3, -1));
    EXPECT_EQ(std::vector<float>(kept, kept + 3), (std::vector<float>{1, 5, 9}));
}

TEST(LogKeyOps, ResampleTimesCountFrames) {
    CUtlVector<DmeTime_t> times;
    ASSERT_TRUE(ComputeResampleTimes(DmeTime_t(0), DmeTime_t(10000), FrameRate_t{30, 10000}, times));
    // Frames 0 to 30 cover the range and one more time follows past its end, 10333.
    ASSERT_EQ(times.Count(), 32);
    // Each time is worked out from its frame number. Adding a rounded step of 333 would reach 9990
    // at frame 30 in place of 10000.
    for (int f = 0; f < 32; ++f) EXPECT_EQ(times[f].GetTenthsOfMS(), f * 10000 / 30) << f;

    // The NTSC-style rate: 30 frames per 10010 ticks.
    ASSERT_TRUE(ComputeResampleTimes(DmeTime_t(0), DmeTime_t(10010), FrameRate_t{30, 10010}, times));
    ASSERT_EQ(times.Count(), 32);
    EXPECT_EQ(times[30].GetTenthsOfMS(), 10010);

    // Negative times still step forward frame by frame.
    ASSERT_TRUE(ComputeResampleTimes(DmeTime_t(-10000), DmeTime_t(0), FrameRate_t{30, 10000}, times));
    ASSERT_EQ(times.Count(), 32);
    for (int i = 1; i < times.Count(); ++i) EXPECT_LT(times[i - 1], times[i]);

    Capture capture;
    EXPECT_FALSE(ComputeResampleTimes(DmeTime_t(0), DmeTime_t(100), FrameRate_t{0, 10000}, times));
    EXPECT_FALSE(ComputeResampleTimes(DmeTime_t(0), DmeTime_t(100), FrameRate_t{30, 0}, times));
    // A refused rate empties the list, which still held 32 times, unlike ReduceLogKeys, which
    // leaves its output alone.
    EXPECT_EQ(times.Count(), 0);
    EXPECT_NE(capture.text.find("Resample: frame rate 0/10000 has a zero part"), std::string::npos);

    // The whole time range at the fastest rate: 64-bit products, a capped
    // count, no time past the largest.
    capture.text.clear();
    ASSERT_TRUE(ComputeResampleTimes(DMETIME_MINTIME, DMETIME_MAXTIME, FrameRate_t{65535, 1}, times));
    EXPECT_EQ(times.Count(), RESAMPLE_MAX_SAMPLES);
    EXPECT_NE(capture.text.find("samples cut to"), std::string::npos);
    ASSERT_TRUE(ComputeResampleTimes(DmeTime_t(DmeTime_t::kMaxTicks - 1000), DMETIME_MAXTIME, FrameRate_t{30, 10000},
                                     times));
    // The 1000 ticks are three frame steps, which makes four times. The extra time past the end is
    // left out here, as it would exceed the largest one.
    EXPECT_EQ(times.Count(), 4);
    for (int i = 1; i < times.Count(); ++i) EXPECT_LT(times[i - 1], times[i]);
}

TEST(LogKeyOps, ResampledCopyTimes) {
    CUtlVector<DmeTime_t> times;
    ASSERT_TRUE(ComputeResampledCopyTimes(DmeTime_t(0), DmeTime_t(100), DmeTime_t(30), times));
    // A time is taken when a whole further step still fits before the end: 60 + 30 is inside 100,
    // but 90 + 30 is not, so 90 is missing.
    ASSERT_EQ(times.Count(), 3);
    EXPECT_EQ(times[0], DmeTime_t(0));
    EXPECT_EQ(times[1], DmeTime_t(30));
    EXPECT_EQ(times[2], DmeTime_t(60));
    // A step of zero or less would never reach the end, so it is refused and the list emptied.
    EXPECT_FALSE(ComputeResampledCopyTimes(DmeTime_t(0), DmeTime_t(100), DmeTime_t(0), times));
    EXPECT_FALSE(ComputeResampledCopyTimes(DmeTime_t(0), DmeTime_t(100), DmeTime_t(-30), times));
    EXPECT_EQ(times.Count(), 0);
    // Near the top of the range the sum cannot wrap.
    ASSERT_TRUE(ComputeResampledCopyTimes(DmeTime_t(DmeTime_t::kMaxTicks - 10), DMETIME_MAXTIME, DmeTime_t(4), times));
    // With 10 ticks left and a step of 4, offsets 0 and 4 have room for another step and 8 does
    // not.
    EXPECT_EQ(times.Count(), 2);
}

TEST(LogKeyOps, AppendReductionOfTheMiddleKey) {
    const DmeTime_t times[] = {DmeTime_t(0), DmeTime_t(100), DmeTime_t(200)};
    const float line[] = {0, 1, 2};
    // The middle key is redundant when the two outer keys predict its value. Setting either flag
    // makes the same key necessary, as the next two lines show.
    EXPECT_TRUE(IsAppendedMiddleKeyRedundant(times, line, false, false, 0.0f));
    EXPECT_FALSE(IsAppendedMiddleKeyRedundant(times, line, true, false, 0.0f));
    EXPECT_FALSE(IsAppendedMiddleKeyRedundant(times, line, false, true, 0.0f));
    const float bent[] = {0, 1.5f, 2};
    EXPECT_FALSE(IsAppendedMiddleKeyRedundant(times, bent, false, false, 0.0f));
    // The line gives 1 at the middle and the key is 1.5; a difference equal to the threshold still
    // counts as redundant.
    EXPECT_TRUE(IsAppendedMiddleKeyRedundant(times, bent, false, false, 0.5f));
    // A holding type predicts the key before: an int middle equal to it goes.
    const int held[] = {3, 3, 7};
    EXPECT_TRUE(IsAppendedMiddleKeyRedundant(times, held, false, false, 0.0f));
    const int changed[] = {3, 5, 7};
    EXPECT_FALSE(IsAppendedMiddleKeyRedundant(times, changed, false, false, 0.0f));
    const Vector nearLine[] = {Vector(0, 0, 0), Vector(1.005f, 0, 0), Vector(2, 0, 0)};
    EXPECT_TRUE(IsAppendedMiddleKeyRedundant(times, nearLine, false, false, GetKeyReductionThreshold<Vector>()));

    // A quarter of the way from 0 to 4 gives 1. With the last argument true the earlier value is
    // held, which gives 0.
    EXPECT_EQ(PredictLogKeyFromNeighbours(DmeTime_t(0), 0.0f, DmeTime_t(25), DmeTime_t(100), 4.0f, false), 1.0f);
    EXPECT_EQ(PredictLogKeyFromNeighbours(DmeTime_t(0), 0.0f, DmeTime_t(25), DmeTime_t(100), 4.0f, true), 0.0f);
    // With all three times equal there is no span to divide by, and the earlier value is the
    // answer.
    EXPECT_EQ(PredictLogKeyFromNeighbours(DmeTime_t(5), 2.0f, DmeTime_t(5), DmeTime_t(5), 4.0f, false), 2.0f);
}
