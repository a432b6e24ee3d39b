#include "elements/logs/logtimeselection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/logging.h"

namespace {

class CaptureListener : public ILoggingListener {
public:
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

DmeTime_t T(int32_t ticks) { return DmeTime_t(ticks); }

LogTimeSelectionParams Selection(int32_t t0, int32_t t1, int32_t t2, int32_t t3, int curve = 6) {
    LogTimeSelectionParams params;
    params.m_nFalloffStart = T(t0);
    params.m_nHoldStart = T(t1);
    params.m_nHoldEnd = T(t2);
    params.m_nFalloffEnd = T(t3);
    params.m_nLeftFalloffCurve = params.m_nRightFalloffCurve = curve;
    return params;
}

std::vector<int32_t> Ticks(const CUtlVector<DmeTime_t>& times) {
    std::vector<int32_t> out;
    for (DmeTime_t t : times) out.push_back(t.GetTenthsOfMS());
    return out;
}

CUtlVector<DmeTime_t> Times(std::initializer_list<int32_t> ticks) {
    CUtlVector<DmeTime_t> out;
    for (int32_t t : ticks) out.AddToTail(T(t));
    return out;
}

} // namespace

TEST(LogTimeSelectionParams, InitGivesTheDocumentedRecord) {
    LogTimeSelectionParams params;
    std::memset(static_cast<void*>(&params), 0xff, sizeof(params));
    params.Init();
    EXPECT_EQ(params.m_nFalloffStart, DMETIME_ZERO);
    EXPECT_EQ(params.m_nHoldStart, DMETIME_ZERO);
    EXPECT_EQ(params.m_nHoldEnd, DMETIME_ZERO);
    EXPECT_EQ(params.m_nFalloffEnd, DMETIME_ZERO);
    EXPECT_EQ(params.m_nLeftFalloffCurve, 6);
    EXPECT_EQ(params.m_nRightFalloffCurve, 6);
    EXPECT_EQ(params.m_nResampleInterval, T(500));
    EXPECT_EQ(params.m_flIntensity, 1.0f);
    EXPECT_EQ(params.m_flReductionThreshold, 0.0001f);
    EXPECT_EQ(params.m_pValueAttribute, nullptr);
    EXPECT_EQ(params.m_nPresetWord, 0u);
    EXPECT_EQ(params.m_pReferenceAttribute, nullptr);
    EXPECT_EQ(params.m_nReferenceIndex, -1);
    EXPECT_EQ(params.m_nHeadTime, DMETIME_ZERO);
    EXPECT_EQ(params.m_nBlendMode, 2);
    EXPECT_EQ(params.m_nComponentMask, 7);
    EXPECT_EQ(params.m_bInfiniteLeft, 0);
    EXPECT_EQ(params.m_bInfiniteRight, 0);
    EXPECT_EQ(params.m_nValueSupplied, 0);
    // Only the flag bits the record defines are written.
    EXPECT_EQ(params.m_nFlags, 0xfd);
    EXPECT_EQ(params.m_nRequestFlags, 0xfe);

    // All borders 0: only time 0 is in the selection, and it is the hold.
    LogTimeSelectionParams fresh;
    EXPECT_EQ(fresh.m_nFlags, TIMESELECTION_FLAG_ALLOW_LAST_VALUE_STAMP);
    EXPECT_EQ(fresh.m_nRequestFlags, 0);
    EXPECT_EQ(fresh.ClassifyTime(T(-1)), TIMESELECTION_BEFORE);
    EXPECT_EQ(fresh.ClassifyTime(T(0)), TIMESELECTION_HOLD);
    EXPECT_EQ(ComputeTimeSelectionWeight(fresh, T(0)), 1.0f);
    EXPECT_EQ(ComputeTimeSelectionWeight(fresh, T(-1)), 0.0f);
}

TEST(LogStampParams, InitIdentity) {
    LogStampParams stamp;
    std::memset(static_cast<void*>(&stamp), 0x7f, sizeof(stamp));
    stamp.InitIdentity();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(stamp.m_Frame[row][col], row == col ? 1.0f : 0.0f);
    EXPECT_EQ(stamp.m_Rotation1, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(stamp.m_Rotation2, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(stamp.m_Position, Vector(0, 0, 0));
    EXPECT_EQ(stamp.m_nOperationType, 0);
    EXPECT_EQ(stamp.m_pRotationLog, nullptr);
}

TEST(TimeSelection, ClassifyTime) {
    const LogTimeSelectionParams params = Selection(0, 1000, 2000, 3000);
    const struct {
        int32_t time;
        int region;
    } cases[] = {{-1, 0}, {0, 1}, {999, 1}, {1000, 2}, {2000, 2}, {2001, 3}, {3000, 3}, {3001, 4}};
    for (const auto& c : cases) EXPECT_EQ(params.ClassifyTime(T(c.time)), c.region) << c.time;
}

TEST(TimeSelection, WeightLinear) {
    const LogTimeSelectionParams params = Selection(0, 1000, 2000, 3000);
    const struct {
        int32_t time;
        float weight;
    } cases[] = {{-1, 0},      {0, 0},        {500, 0.5f},  {999, 0.999f}, {1000, 1},     {1500, 1},
                 {2000, 1},    {2500, 0.5f},  {2750, 0.25f}, {3000, 0},     {3001, 0}};
    for (const auto& c : cases) EXPECT_NEAR(ComputeTimeSelectionWeight(params, T(c.time)), c.weight, 1e-6) << c.time;

    // The two forms agree; the first takes its curves from the caller.
    const int easeIn[2] = {2, 2};
    EXPECT_FLOAT_EQ(ComputeTimeSelectionWeight(params, easeIn, T(500)), GetInterpolatorCurveValue(2, 0.5f));
    const int linear[2] = {6, 6};
    EXPECT_EQ(ComputeTimeSelectionWeight(params, linear, T(2500)), ComputeTimeSelectionWeight(params, T(2500)));
}

TEST(TimeSelection, WeightEdges) {
    // A zero-width falloff never divides: before the hold is outside.
    const LogTimeSelectionParams sharp = Selection(1000, 1000, 2000, 2000);
    EXPECT_EQ(ComputeTimeSelectionWeight(sharp, T(999)), 0.0f);
    EXPECT_EQ(ComputeTimeSelectionWeight(sharp, T(1000)), 1.0f);
    EXPECT_EQ(ComputeTimeSelectionWeight(sharp, T(2000)), 1.0f);
    EXPECT_EQ(ComputeTimeSelectionWeight(sharp, T(2001)), 0.0f);

    // Falloffs longer than 10000 ticks keep their shape.
    const LogTimeSelectionParams wide = Selection(0, 20000, 30000, 50000);
    EXPECT_NEAR(ComputeTimeSelectionWeight(wide, T(10000)), 0.5f, 1e-6);
    EXPECT_NEAR(ComputeTimeSelectionWeight(wide, T(40000)), 0.5f, 1e-6);

    // Spans beyond 2^31 ticks do not overflow.
    const LogTimeSelectionParams all = Selection(DmeTime_t::kMinTicks, 0, 0, DmeTime_t::kMaxTicks);
    EXPECT_NEAR(ComputeTimeSelectionWeight(all, T(DmeTime_t::kMinTicks / 2)), 0.5f, 1e-6);
    EXPECT_NEAR(ComputeTimeSelectionWeight(all, T(DmeTime_t::kMaxTicks / 2)), 0.5f, 1e-6);
}

TEST(TimeSelection, InterpolatorCurves) {
    // Every curve type starts at 0 and (but for the B-spline and hold)
    // reaches 1; the weight clamps whatever a curve gives into [0, 1].
    for (int type = 0; type < 16; ++type) {
        if (type == 5) continue;
        EXPECT_NEAR(GetInterpolatorCurveValue(type, 0.0f), 0.0f, 1e-6) << type;
        if (type != 15) {
            EXPECT_NEAR(GetInterpolatorCurveValue(type, 1.0f), 1.0f, 1e-6) << type;
        }
    }
    EXPECT_EQ(GetInterpolatorCurveValue(6, 0.25f), 0.25f);
    EXPECT_EQ(GetInterpolatorCurveValue(15, 0.75f), 0.0f);
    EXPECT_LT(GetInterpolatorCurveValue(2, 0.5f), 0.5f); // ease in starts slowly
    EXPECT_GT(GetInterpolatorCurveValue(3, 0.5f), 0.5f); // ease out ends slowly
    // The shapes of the curve-type table through (0,0), (0,0), (1,1), (1,1).
    struct Shape {
        int type;
        float t, value;
    };
    const Shape shapes[] = {
        {0, 0.25f, 0.203125f},   // as Catmull-Rom
        {1, 0.25f, 0.25f},       // tangents spaced by time: a line here
        {8, 0.25f, 0.109375f},   // tangents b - a and c - b
        {9, 0.25f, 0.296875f},   // tangents c - b and d - c
        {10, 0.25f, 0.234375f},  // the cubic through the four points
        {11, 0.25f, 0.203125f},
        {13, 0.25f, 0.15625f},   // tangents b - a and d - c: both flat
        {14, 0.5f, 0.8807971f},  // (1 - e^-2) / (1 - e^-4)
    };
    for (const Shape& c : shapes) EXPECT_NEAR(GetInterpolatorCurveValue(c.type, c.t), c.value, 1e-5f) << c.type;
    // Types outside 0..15 count as type 0.
    for (int type : {-1, 16, 1000})
        EXPECT_EQ(GetInterpolatorCurveValue(type, 0.3f), GetInterpolatorCurveValue(0, 0.3f)) << type;
    const LogTimeSelectionParams odd = Selection(0, 1000, 2000, 3000, 99);
    EXPECT_FLOAT_EQ(ComputeTimeSelectionWeight(odd, T(300)), GetInterpolatorCurveValue(0, 0.3f));
}

TEST(TimeSelection, FirstResampleTime) {
    LogTimeSelectionParams params = Selection(0, 1000, 2000, 3000, 2);
    params.m_nResampleInterval = T(300);
    // 1000 = 3 * 300 + 100: the grid starts 50 in, centred in the falloff.
    EXPECT_EQ(params.GetFirstResampleTime(0), T(50));
    EXPECT_EQ(params.GetFirstResampleTime(1), T(2050));

    // A linear falloff needs no helper keys, unless flag bit 1 asks.
    params.m_nLeftFalloffCurve = params.m_nRightFalloffCurve = 6;
    EXPECT_EQ(params.GetFirstResampleTime(0), DMETIME_MAXTIME);
    params.m_nFlags |= TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE;
    EXPECT_EQ(params.GetFirstResampleTime(0), T(50));

    const struct {
        int32_t interval;
        int32_t first;
    } cases[] = {{1000, DmeTime_t::kMaxTicks}, {1500, DmeTime_t::kMaxTicks}, {0, DmeTime_t::kMaxTicks},
                 {-300, DmeTime_t::kMaxTicks}, {500, 0},            {999, 1},
                 {1, 0}};
    for (const auto& c : cases) {
        params.m_nResampleInterval = T(c.interval);
        EXPECT_EQ(params.GetFirstResampleTime(0), T(c.first)) << c.interval;
    }
}

TEST(TimeSelection, MergeResampleTimes) {
    CUtlVector<DmeTime_t> times = Times({0, 250, 1000});
    EXPECT_TRUE(MergeResampleTimes(times, 1, T(0), T(1000), T(200)));
    EXPECT_EQ(Ticks(times), (std::vector<int32_t>{0, 200, 250, 400, 600, 800, 1000}));

    // Equal times are both kept, the grid's first; entries before `from`
    // and from `end` on stay where they are, sorted or not.
    times = Times({900, 400, 1200, 50});
    EXPECT_TRUE(MergeResampleTimes(times, 1, T(0), T(1000), T(200)));
    EXPECT_EQ(Ticks(times), (std::vector<int32_t>{900, 200, 400, 400, 600, 800, 1200, 50}));

    // An empty grid copies; an empty list takes the grid.
    times = Times({});
    EXPECT_TRUE(MergeResampleTimes(times, 0, T(100), T(400), T(100)));
    EXPECT_EQ(Ticks(times), (std::vector<int32_t>{200, 300}));
    EXPECT_TRUE(MergeResampleTimes(times, 0, T(100), T(150), T(100)));
    EXPECT_EQ(Ticks(times), (std::vector<int32_t>{200, 300}));
}

TEST(TimeSelection, MergeResampleTimesRefusesBadGrids) {
    CaptureListener log;
    LoggingSystem_RegisterLoggingListener(&log);
    const std::vector<int32_t> before{0, 250, 1000};
    CUtlVector<DmeTime_t> times = Times({0, 250, 1000});
    // No grid at all: no change, no message.
    EXPECT_FALSE(MergeResampleTimes(times, 1, T(0), T(1000), T(0)));
    EXPECT_FALSE(MergeResampleTimes(times, 1, T(0), T(1000), T(-200)));
    EXPECT_EQ(log.text, "");
    // Every tick of all time is refused with a warning.
    EXPECT_FALSE(MergeResampleTimes(times, 1, DMETIME_MINTIME, DMETIME_MAXTIME, T(1)));
    EXPECT_NE(log.text.find("exceed the limit"), std::string::npos);
    log.text.clear();
    EXPECT_FALSE(MergeResampleTimes(times, 4, T(0), T(1000), T(200)));
    EXPECT_FALSE(MergeResampleTimes(times, -1, T(0), T(1000), T(200)));
    EXPECT_NE(log.text.find("start index"), std::string::npos);
    EXPECT_EQ(Ticks(times), before);
    // The grid up to the limit is still built, ending below `end`.
    EXPECT_TRUE(MergeResampleTimes(times, 3, T(0), T(int32_t(kMaxResampleGridTimes) + 1), T(1)));
    EXPECT_EQ(times.Count(), 3 + kMaxResampleGridTimes);
    EXPECT_EQ(times.Tail(), T(int32_t(kMaxResampleGridTimes)));
    LoggingSystem_UnregisterLoggingListener(&log);
}

TEST(TimeSelection, ClampToCurveRange) {
    EXPECT_EQ(ClampToCurveRange(-0.5f, nullptr), 0.0f);
    EXPECT_EQ(ClampToCurveRange(1.5f, nullptr), 1.0f);
    EXPECT_EQ(ClampToCurveRange(0.25f, nullptr), 0.25f);
    const LogValueRange range{-2.0f, 10.0f};
    EXPECT_EQ(ClampToCurveRange(-3.0f, &range), -2.0f);
    EXPECT_EQ(ClampToCurveRange(11.0f, &range), 10.0f);
    EXPECT_EQ(ClampToCurveRange(5.0f, &range), 5.0f);
}

namespace {

struct CrossingCase {
    const char* name;
    float previousValue;
    int32_t time;
    float value;
    std::vector<TimeSelectionKey> keys;
};

} // namespace

TEST(TimeSelection, RangeCrossingKeys) {
    // Range [0, 1], previous key at 1000.
    const std::vector<CrossingCase> cases = {
        {"inside", 0.2f, 2000, 0.8f, {}},
        {"outside below", -1.0f, 2000, -0.5f, {}},
        {"rising through the minimum", -1.0f, 2000, 1.0f, {{T(1500), 0.0f}}},
        {"falling through the maximum", 2.0f, 2000, 0.0f, {{T(1500), 1.0f}}},
        {"falling below the minimum", 1.0f, 2000, -1.0f, {{T(1500), 0.0f}}},
        {"rising above the maximum", 0.0f, 2000, 2.0f, {{T(1500), 1.0f}}},
        {"rising through both", -1.0f, 2000, 2.0f, {{T(1333), 0.0f}, {T(1667), 1.0f}}},
        {"falling through both", 2.0f, 2000, -1.0f, {{T(1333), 1.0f}, {T(1667), 0.0f}}},
        // Re-entering lands before the new key, leaving after the previous.
        {"re-entering next tick", -1.0f, 1001, 0.001f, {{T(1000), 0.0f}}},
        {"leaving next tick", 0.999f, 1001, 5.0f, {{T(1001), 1.0f}}},
        {"NaN value", 0.5f, 2000, std::nanf(""), {}},
    };
    TimeSelectionFloatRange range;
    range.InitValueRange(nullptr);
    for (const CrossingCase& c : cases) {
        TimeSelectionPreviousKey<float> previous;
        previous.m_Time = T(1000);
        previous.m_Value = c.previousValue;
        std::vector<TimeSelectionKey> got;
        range.InsertRangeCrossingKeys([&](DmeTime_t t, float v) { got.push_back({t, v}); }, T(c.time), previous,
                                      c.value);
        ASSERT_EQ(got.size(), c.keys.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].m_Time, c.keys[i].m_Time) << c.name;
            EXPECT_EQ(got[i].m_flValue, c.keys[i].m_flValue) << c.name;
        }
        EXPECT_EQ(previous.m_Time, T(c.time)) << c.name;
    }
}

TEST(TimeSelection, RangeCrossingKeysWithoutRoom) {
    TimeSelectionFloatRange range;
    LogValueRange curveRange{-1.0f, 1.0f};
    range.InitValueRange(&curveRange);
    EXPECT_EQ(range.m_flMinValue, -1.0f);
    EXPECT_EQ(range.m_flMaxValue, 1.0f);
    TimeSelectionKey keys[2];

    // No previous key yet: nothing, and the key becomes the previous one.
    TimeSelectionPreviousKey<float> previous;
    EXPECT_FALSE(previous.IsSet());
    EXPECT_EQ(range.FindRangeCrossingKeys(T(100), previous, 5.0f, keys), 0);
    EXPECT_EQ(previous.m_Time, T(100));
    EXPECT_EQ(previous.m_Value, 5.0f);

    // A time at or before the previous key has no room for a crossing.
    for (int32_t time : {100, 50}) {
        previous.m_Time = T(100);
        previous.m_Value = 5.0f;
        EXPECT_EQ(range.FindRangeCrossingKeys(T(time), previous, -5.0f, keys), 0) << time;
        EXPECT_EQ(previous.m_Value, -5.0f);
    }

    // Far-apart keys: the crossing time is worked out in 64 bits.
    previous.m_Time = DMETIME_MINTIME + T(1);
    previous.m_Value = -3.0f;
    ASSERT_EQ(range.FindRangeCrossingKeys(DMETIME_MAXTIME, previous, 3.0f, keys), 2);
    EXPECT_NEAR(double(keys[0].m_Time.GetTenthsOfMS()), -2147483648.0 / 3, 2);
    EXPECT_NEAR(double(keys[1].m_Time.GetTenthsOfMS()), 2147483648.0 / 3, 2);
}

TEST(TimeSelection, RangeCrossingKeysOnPlainArrays) {
    CUtlVector<DmeTime_t> times = Times({0, 1000, 3000});
    CUtlVector<float> values;
    for (float v : {0.5f, 0.0f, 0.5f}) values.AddToTail(v);
    TimeSelectionFloatRange range;
    TimeSelectionPreviousKey<float> previous;
    previous.m_Time = T(1000);
    previous.m_Value = -1.0f;
    // Re-entering the range right away lands on the previous key: its
    // (already clamped) value is overwritten, no key is added.
    range.InsertRangeCrossingKeys(times, values, T(1001), previous, 1.0f);
    EXPECT_EQ(Ticks(times), (std::vector<int32_t>{0, 1000, 3000}));
    EXPECT_EQ(values[1], 0.0f);
    // Leaving it between keys inserts a key in order.
    previous.m_Time = T(1000);
    previous.m_Value = 0.0f;
    range.InsertRangeCrossingKeys(times, values, T(3000), previous, 2.0f);
    EXPECT_EQ(Ticks(times), (std::vector<int32_t>{0, 1000, 2000, 3000}));
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values.Count(), times.Count());
}
