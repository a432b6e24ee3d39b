/*
 * Turns a selection's four borders into a region, a falloff weight or a first helper-key time, and
 * supplies the key times and range-crossing keys that go with stamped values. A weight is found by
 * picking the falloff, turning the time into a fraction of it and passing that through the
 * interpolator curve. Tick arithmetic is done in 64 bits and narrowed back only once the result is
 * known to fit. The functions share no mutable state: what must last between calls, such as the
 * previous key, is held by the caller, who has to pass keys in increasing time for crossings to be
 * found.
 */
#include "elements/logs/logtimeselection.h"

#include <algorithm>
#include <cmath>

#include "foundation/curveinterp.h"
#include "platform/base/logging.h"

namespace {

// The falloff's points (time, value, 0): the curve leaves 0 flat-footed and
// arrives at 1.
const Vector kFalloffPoints[4] = {Vector(0, 0, 0), Vector(0, 0, 0), Vector(1, 1, 0), Vector(1, 1, 0)};

// Fraction of the way from `from` to `to` over a span, in single precision
// as the system has it: (10000 / span) * (difference * 0.0001). The span
// and the difference are taken in 64 bits (they can pass 2^31 ticks) and
// the first factor is a float division (in integers it is 0 past 10000).
float FalloffFraction(int64_t difference, int64_t span) {
    // For 2500 ticks into a span of 5000 this gives (10000 / 5000) * (2500 * 0.0001) = 2 * 0.25 =
    // 0.5.
    return (10000.0f / float(span)) * (float(difference) * 0.0001f);
}

// Widened so that differences and sums of two times cannot overflow.
int64_t Ticks(DmeTime_t t) { return t.GetTenthsOfMS(); }

// Clamps before narrowing; the cast alone could turn a time past the end into an unrelated one.
DmeTime_t ClampedTime(int64_t ticks) {
    return DmeTime_t(int32_t(std::clamp<int64_t>(ticks, DmeTime_t::kMinTicks, DmeTime_t::kMaxTicks)));
}

} // namespace

LogTimeSelectionParams& LogTimeSelectionParams::Init() {
    m_nFalloffStart = m_nHoldStart = m_nHoldEnd = m_nFalloffEnd = DMETIME_ZERO;
    m_nLeftFalloffCurve = m_nRightFalloffCurve = kTimeSelectionLinearCurve;
    m_nResampleInterval = DmeTime_t::FromSeconds(0.05f);
    m_flIntensity = 1.0f;
    m_flReductionThreshold = 0.0001f;
    m_pValueAttribute = nullptr;
    m_nPresetWord = 0;
    m_pReferenceAttribute = nullptr;
    m_nReferenceIndex = -1;
    m_nHeadTime = DMETIME_ZERO;
    m_nBlendMode = 2;
    // Clears bits 0 and 1, then sets bit 0 again. The old byte is read here, so it must hold a
    // value before Init runs, which is why the constructor zeroes it first.
    m_nFlags = uint8_t((m_nFlags & ~0x03u) | TIMESELECTION_FLAG_ALLOW_LAST_VALUE_STAMP);
    m_nComponentMask = 7;
    m_bInfiniteLeft = 0;
    m_bInfiniteRight = 0;
    m_nRequestFlags = uint8_t(m_nRequestFlags & ~unsigned(TIMESELECTION_REQUEST_ONE_SHOT));
    m_nValueSupplied = 0;
    return *this;
}

DmeTime_t LogTimeSelectionParams::GetBorder(int i) const {
    switch (i) {
    case 0: return m_nFalloffStart;
    case 1: return m_nHoldStart;
    case 2: return m_nHoldEnd;
    default: return m_nFalloffEnd;
    }
}

void LogTimeSelectionParams::GetBorders(DmeTime_t borders[4]) const {
    for (int i = 0; i < 4; ++i) borders[i] = GetBorder(i);
}

int LogTimeSelectionParams::ClassifyTime(DmeTime_t time) const {
    DmeTime_t borders[4];
    GetBorders(borders);
    return ClassifyTime(borders, time);
}

// The hold owns both its borders, so a falloff of zero length has no times of its own: with t0 ==
// t1 the answer goes from BEFORE straight to HOLD. The tests run in order and the first match
// wins, so borders out of order still give one of the five regions.
int LogTimeSelectionParams::ClassifyTime(const DmeTime_t borders[4], DmeTime_t time) {
    if (time < borders[0]) return TIMESELECTION_BEFORE;
    if (time < borders[1]) return TIMESELECTION_LEFT_FALLOFF;
    if (time <= borders[2]) return TIMESELECTION_HOLD;
    if (time <= borders[3]) return TIMESELECTION_RIGHT_FALLOFF;
    return TIMESELECTION_AFTER;
}

DmeTime_t LogTimeSelectionParams::GetFirstResampleTime(int side) const {
    const bool left = side == 0;
    const int curve = left ? m_nLeftFalloffCurve : m_nRightFalloffCurve;
    if (curve == kTimeSelectionLinearCurve && !(m_nFlags & TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE))
        return DMETIME_MAXTIME;
    const int64_t a = Ticks(left ? m_nFalloffStart : m_nHoldEnd);
    const int64_t b = Ticks(left ? m_nHoldStart : m_nFalloffEnd);
    const int64_t interval = Ticks(m_nResampleInterval);
    // No grid fits (and a zero or negative interval has none at all).
    if (interval <= 0 || interval >= b - a) return DMETIME_MAXTIME;
    // The part of the falloff that whole intervals do not fill is split between both ends. For a =
    // 0, b = 1200 and interval 500 the remainder is 200 and the result 100, so steps from there
    // fall on 100, 600 and 1100, each end 100 ticks from a border. With no remainder the result is
    // a itself. It is an absolute time, with a already added.
    const int64_t remainder = (b - a) % interval;
    return ClampedTime(a + (remainder + 1) / 2);
}

LogStampParams& LogStampParams::InitIdentity() {
    // The fourth column never meets row == col, so the translation part becomes zero.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) m_Frame[row][col] = row == col ? 1.0f : 0.0f;
    m_Rotation1.Init(0, 0, 0, 1);
    m_Rotation2.Init(0, 0, 0, 1);
    m_Position.Init(0, 0, 0);
    m_nOperationType = 0;
    m_pRotationLog = nullptr;
    return *this;
}

float GetInterpolatorCurveValue(int curveType, float t) {
    // The fallback is type 0, not the linear type that Init sets.
    if (curveType < 0 || curveType >= kTimeSelectionCurveTypeCount) curveType = 0;
    Vector out;
    Interpolate_CurvePoint(curveType, kFalloffPoints[0], kFalloffPoints[1], kFalloffPoints[2], kFalloffPoints[3], t,
                           out);
    return out.y;
}

float ComputeTimeSelectionWeight(const LogTimeSelectionParams& params, const int falloffCurveTypes[2],
                                 DmeTime_t time) {
    const int64_t t = Ticks(time);
    const int64_t t0 = Ticks(params.m_nFalloffStart), t1 = Ticks(params.m_nHoldStart);
    const int64_t t2 = Ticks(params.m_nHoldEnd), t3 = Ticks(params.m_nFalloffEnd);
    // Only the borders and curves count here: the infinite bytes and the intensity are not applied
    // to the weight.
    if (t < t0 || t > t3) return 0.0f;
    float f;
    int curve;
    // Past the checks above each span is positive: no division by zero.
    if (t < t1) {
        f = FalloffFraction(t - t0, t1 - t0);
        curve = falloffCurveTypes[0];
    } else if (t <= t2) {
        return 1.0f;
    } else {
        // Measured back from t3, so that on both sides the fraction is 0 at the outer border and
        // grows towards the hold. With t2 = 1000, t3 = 2000 and t = 1250 it is 750 / 1000 = 0.75.
        f = FalloffFraction(t3 - t, t3 - t2);
        curve = falloffCurveTypes[1];
    }
    float w = GetInterpolatorCurveValue(curve, f);
    if (w < 0.0f) return 0.0f;
    if (w > 1.0f) return 1.0f;
    return w;
}

float ComputeTimeSelectionWeight(const LogTimeSelectionParams& params, DmeTime_t time) {
    const int curves[2] = {params.m_nLeftFalloffCurve, params.m_nRightFalloffCurve};
    return ComputeTimeSelectionWeight(params, curves, time);
}

bool MergeResampleTimes(CUtlVector<DmeTime_t>& times, int from, DmeTime_t start, DmeTime_t end,
                        DmeTime_t interval) {
    const int64_t step = Ticks(interval);
    if (step <= 0) return false;
    const int count = times.Count();
    if (from < 0 || from > count) {
        Warning("MergeResampleTimes: start index %d outside the %d times\n", from, count);
        return false;
    }
    const int64_t first = Ticks(start) + step, last = Ticks(end);
    // Rounds up to count the grid times below end. For start 0, end 1000 and interval 250, first
    // is 250 and (750 + 249) / 250 = 3: the times 250, 500 and 750. The limit is checked before
    // anything is allocated, and it also makes the cast to int below fit.
    const int64_t gridCount = first < last ? (last - first + step - 1) / step : 0;
    if (gridCount > kMaxResampleGridTimes) {
        Warning("MergeResampleTimes: %lld resample times from %d to %d every %d ticks exceed the limit of %lld\n",
                (long long)gridCount, start.GetTenthsOfMS(), end.GetTenthsOfMS(), interval.GetTenthsOfMS(),
                (long long)kMaxResampleGridTimes);
        return false;
    }

    CUtlVector<DmeTime_t> merged;
    merged.EnsureCapacity(count + int(gridCount));
    for (int i = 0; i < from; ++i) merged.AddToTail(times[i]);
    int64_t grid = first;
    int j = from;
    // An ordinary two-way merge, which relies on the times from `from` on being sorted. With that
    // grid and existing times 0, 500, 1000 the result is 0, 250, 500, 500, 750, 1000.
    for (;;) {
        const bool haveGrid = grid < last;
        const bool haveExisting = j < count && Ticks(times[j]) < last;
        if (!haveGrid && !haveExisting) break;
        // On equal times the grid time goes first and both stay.
        if (haveGrid && (!haveExisting || grid <= Ticks(times[j]))) {
            merged.AddToTail(DmeTime_t(int32_t(grid)));
            grid += step;
        } else {
            merged.AddToTail(times[j++]);
        }
    }
    for (; j < count; ++j) merged.AddToTail(times[j]);
    // Replaced only here, so the early returns leave the caller's times untouched.
    times = std::move(merged);
    return true;
}

float ClampToCurveRange(float value, const LogValueRange* range) {
    const float minValue = range ? range->m_flMinValue : 0.0f;
    const float maxValue = range ? range->m_flMaxValue : 1.0f;
    if (value < minValue) return minValue;
    if (value > maxValue) return maxValue;
    return value;
}

void TimeSelectionFloatRange::InitValueRange(const LogValueRange* curveRange) {
    m_flMinValue = curveRange ? curveRange->m_flMinValue : 0.0f;
    m_flMaxValue = curveRange ? curveRange->m_flMaxValue : 1.0f;
}

// Each of the two if/else pairs yields at most one key, so out[2] is enough. From {0, -1} to {100,
// 3} with the range [0, 1], the first pair gives {25, 0} and the second {50, 1}.
int TimeSelectionFloatRange::FindRangeCrossingKeys(DmeTime_t time, TimeSelectionPreviousKey<float>& previous,
                                                   float value, TimeSelectionKey out[2]) const {
    int count = 0;
    const int64_t pt = Ticks(previous.m_Time), e = Ticks(time);
    // A time at or before the previous key leaves both clamp ranges empty.
    if (previous.IsSet() && e > pt) {
        const double p = previous.m_Value, v = value, m = m_flMinValue, M = m_flMaxValue;
        // Each rule below needs p != v, so h is finite where it is used.
        const double h = 1.0 / (v - p), g = double(e - pt);
        // The limits keep a rounded crossing off the key on the inner side: a re-entry may land on
        // the previous time but not on this one, a leaving key the other way round.
        auto crossing = [&](double bound, int64_t lo, int64_t hi) {
            double c = double(pt) + std::floor((bound - p) * h * g + 0.5);
            if (!(c >= double(lo))) c = double(lo); // also a NaN from an infinite bound
            if (c > double(hi)) c = double(hi);
            return DmeTime_t(int32_t(int64_t(c)));
        };
        // Coming back into the range: the key lands before this one.
        if (p < m && v >= m)
            out[count++] = {crossing(m, pt, e - 1), m_flMinValue};
        else if (p > M && v <= M)
            out[count++] = {crossing(M, pt, e - 1), m_flMaxValue};
        // Leaving the range: the key lands after the previous one.
        if (p >= m && v < m)
            out[count++] = {crossing(m, pt + 1, e), m_flMinValue};
        else if (p <= M && v > M)
            out[count++] = {crossing(M, pt + 1, e), m_flMaxValue};
    }
    // The value is stored unclamped, even when no key was found. If 3 were stored as 1 in the
    // range [0, 1], a following 0.5 would look like a segment wholly inside and its re-entry key
    // would be lost.
    previous.m_Time = time;
    previous.m_Value = value;
    return count;
}

void TimeSelectionFloatRange::InsertRangeCrossingKeys(CUtlVector<DmeTime_t>& times, CUtlVector<float>& values,
                                                      DmeTime_t time, TimeSelectionPreviousKey<float>& previous,
                                                      float value) const {
    // Only the crossing keys go into the arrays; the key {time, value} itself is left to the
    // caller.
    InsertRangeCrossingKeys(
        [&](DmeTime_t t, float v) {
            // Times and values are parallel arrays. If their counts differ nothing is inserted,
            // though the previous key still moves on.
            if (values.Count() != times.Count()) return;
            int i = int(std::lower_bound(times.begin(), times.end(), t) - times.begin());
            if (i < times.Count() && times[i] == t) {
                values[i] = v;
            } else {
                times.InsertBefore(i, t);
                values.InsertBefore(i, v);
            }
        },
        time, previous, value);
}
