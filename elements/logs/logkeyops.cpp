/*
 * Picks the keys that survive a reduction, smooths values and lays out sample times, on the
 * caller's arrays alone. A reduction trims the ends, marks the keys to keep in a builder, by error
 * refinement for floats and by comparing neighbours for the other types, and the builder then
 * lists them in index order. The refinement and the append test measure a key's position between
 * its neighbours with the same fraction. Both time builders clear their output before checking the
 * rate or interval, so a false return leaves it empty.
 */
#include "elements/logs/logkeyops.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "elements/logs/logvalueutils.h"
#include "platform/base/logging.h"

namespace {

// The keys a reduction keeps. Each kept key keeps its own step flag: a flag
// inherited from the kept key before it, or taken from any step in the range
// it was chosen from, would turn interpolated segments into steps.
class ReducedKeyBuilder {
public:
    // Borrows the flags: the array must hold `count` entries and outlive the builder, or be null
    // for a layer without flags.
    ReducedKeyBuilder(int count, const bool* steps) : m_Kept(size_t(count), false), m_pSteps(steps) {}

    // Marks may come twice or in any order, as the refinement makes them; Finish still lists each
    // kept key once, ascending.
    void Insert(int index) { m_Kept[size_t(index)] = true; }
    bool IsStep(int index) const { return m_pSteps && m_pSteps[index]; }

    void Finish(ReducedLogKeys& out) const {
        out.kept.RemoveAll();
        out.steps.RemoveAll();
        out.hasSteps = m_pSteps != nullptr;
        for (size_t i = 0; i < m_Kept.size(); ++i) {
            if (!m_Kept[i]) continue;
            out.kept.AddToTail(int(i));
            if (m_pSteps) out.steps.AddToTail(m_pSteps[i]);
        }
    }

private:
    std::vector<bool> m_Kept;
    const bool* m_pSteps;
};

// The subtraction is done in 64 bits because two far apart 32-bit times can differ by more than an
// int32_t holds.
float SegmentFraction(DmeTime_t t, DmeTime_t from, DmeTime_t to) {
    const int64_t span = int64_t(to.GetTenthsOfMS()) - from.GetTenthsOfMS();
    if (span == 0) return 0.0f;
    return float(int64_t(t.GetTenthsOfMS()) - from.GetTenthsOfMS()) / float(span);
}

// Largest-error refinement between kept keys, depth first on an explicit
// stack so that the input cannot drive the recursion depth.
void RefineFloatKeys(const DmeTime_t* times, const float* values, int first, int last, float squaredThreshold,
                     ReducedKeyBuilder& builder) {
    struct Range {
        int first, last;
    };
    std::vector<Range> stack;
    stack.push_back({first, last});
    while (!stack.empty()) {
        const Range range = stack.back();
        stack.pop_back();
        // Neighbouring keys have nothing between them to test, which is what ends the splitting.
        if (range.last <= range.first + 1) continue;
        // A step holds its first value up to the next key, so inner keys are measured against that
        // value, not against a line.
        const bool holds = builder.IsStep(range.first);
        float largest = -1.0f;
        int chosen = -1;
        for (int j = range.first + 1; j < range.last; ++j) {
            const float predicted =
                holds ? values[range.first]
                      : InterpolateLogValue(values[range.first], values[range.last],
                                            SegmentFraction(times[j], times[range.first], times[range.last]));
            const float error = (values[j] - predicted) * (values[j] - predicted);
            if (error >= largest) largest = error, chosen = j;
        }
        // `chosen` stays -1 when every error is NaN, since no comparison with NaN succeeds. At
        // threshold 0, a key exactly on the line has error 0 and is dropped.
        if (chosen < 0 || largest <= squaredThreshold) continue;
        builder.Insert(chosen);
        // (first, chosen) completes before (chosen, last), as the key order of
        // a recursive descent would have it.
        stack.push_back({chosen, range.last});
        stack.push_back({range.first, chosen});
    }
}

}  // namespace

template <class T>
bool ReduceLogKeys(const DmeTime_t* times, const T* values, const bool* steps, int count, bool keepEnds,
                   float threshold, ReducedLogKeys& out) {
    // Written as a negated >= so that a NaN threshold is refused too.
    if (count <= 2 || !(threshold >= 0.0f)) return false;
    auto stepOf = [&](int i) { return steps != nullptr && steps[i]; };
    int first = 0, last = count - 1;
    // Values 1, 1, 1, 5 move `first` to 2 and leave `last` at 3, so keys 0 and 1 go. The flag test
    // at the tail keeps a key whose segment steps differently from the last key's.
    if (!keepEnds) {
        while (first + 1 < count && LogValuesIdentical(values[first + 1], values[0])) ++first;
        while (last - 1 >= 0 && LogValuesIdentical(values[last - 1], values[count - 1]) &&
               stepOf(last - 1) == stepOf(count - 1))
            --last;
    }
    ReducedKeyBuilder builder(count, steps);
    // Reached when all values are identical: `first` has then run to the last key. With `keepEnds`
    // it cannot happen, as count is at least 3.
    if (last <= first) {
        builder.Insert(0);
        builder.Finish(out);
        return true;
    }
    if constexpr (std::is_same_v<T, float>) {
        builder.Insert(first);
        builder.Insert(last);
        // The refinement compares squared errors, hence the squared threshold.
        RefineFloatKeys(times, values, first, last, threshold * threshold, builder);
    } else {
        builder.Insert(first);
        int previous = first;
        for (int j = first + 1; j < last; ++j) {
            // Comparing with the last kept key, not with j - 1, stops a slow drift of small
            // changes from being dropped whole. Comparing with the next key keeps the end of a
            // flat run: 1, 1, 1, 5 with `keepEnds` keeps keys 0, 2 and 3, so the value does not
            // start moving early.
            if (!LogValuesEqualWithinThreshold(values[j], values[previous], threshold) ||
                !LogValuesEqualWithinThreshold(values[j], values[j + 1], threshold)) {
                builder.Insert(j);
                previous = j;
            }
        }
        builder.Insert(last);
    }
    builder.Finish(out);
    return true;
}

template <class T>
T PredictLogKeyFromNeighbours(DmeTime_t tPrev, const T& vPrev, DmeTime_t t, DmeTime_t tNext, const T& vNext,
                              bool step) {
    if (step) return vPrev;
    return InterpolateLogValue(vPrev, vNext, SegmentFraction(t, tPrev, tNext));
}

template <class T>
bool IsAppendedMiddleKeyRedundant(const DmeTime_t times[3], const T values[3], bool firstIsStep, bool middleIsStep,
                                  float threshold) {
    // Without the middle key, the first key's segment would run on to the last key, so a step on
    // either side would change the curve.
    if (firstIsStep || middleIsStep) return false;
    const T predicted = PredictLogKeyFromNeighbours(times[0], values[0], times[1], times[2], values[2], false);
    return LogValuesEqualWithinThreshold(values[1], predicted, threshold);
}

template <class T>
bool FilterValuesByKeyWindow(T* values, int count, int halfWidth) {
    if (halfWidth < 0) return false;
    if (count <= 0) return true;
    // Averages read from this copy; reading `values` would mix in results already written for
    // earlier keys.
    CUtlVector<T> unfiltered;
    unfiltered.EnsureCapacity(count);
    for (int i = 0; i < count; ++i) unfiltered.AddToTail(values[i]);
    for (int i = 0; i < count; ++i) {
        // The window shrinks evenly on both sides near the ends: 5 values with half width 2
        // average 1, 3, 5, 3 and 1 values.
        const int w = std::min({i, count - 1 - i, halfWidth});
        values[i] = AverageLogValues(unfiltered.Base() + (i - w), 2 * w + 1);
    }
    return true;
}

bool ComputeResampleTimes(DmeTime_t first, DmeTime_t last, FrameRate_t rate, CUtlVector<DmeTime_t>& times) {
    times.RemoveAll();
    const int64_t num = rate.numerator, den = rate.denominator;
    if (num == 0 || den == 0) {
        Warning("Resample: frame rate %d/%d has a zero part; the layer is left as it is\n", int(num), int(den));
        return false;
    }
    const int64_t span = std::max<int64_t>(0, int64_t(last.GetTenthsOfMS()) - first.GetTenthsOfMS());
    // At 30 / 10000 over 10000 ticks this is 300030 / 10000 + 2 = 32 samples; from time 0 the last
    // two fall at 10000 and 10333, so the last key's time is reached.
    int64_t count = (span * num + num) / den + 2;
    // The cut comes before the reservation, so the count fits an int and the memory stays bounded.
    if (count > RESAMPLE_MAX_SAMPLES) {
        Warning("Resample: %lld samples cut to %d\n", (long long)count, RESAMPLE_MAX_SAMPLES);
        count = RESAMPLE_MAX_SAMPLES;
    }
    times.EnsureCapacity(int(count));
    int64_t t = first.GetTenthsOfMS();
    for (int64_t i = 0; i < count; ++i) {
        times.AddToTail(DmeTime_t(int32_t(t)));
        // The extra `num` makes up for frame starts being truncated. At 30 / 10000 frame 1 starts
        // at 333, and 333 * 30 = 9990 alone would count as frame 0 and give 333 again; 10020 gives
        // frame 1 and the next start 666.
        int64_t numerator = t * num + num;
        // Division truncates toward zero, so negative times are moved down one frame: t = -1 gives
        // frame -1 and the next start 0.
        if (t < 0) numerator -= den;
        const int64_t frame = numerator / den;
        int64_t next = ((frame + 1) * den) / num;
        // Rates above one frame a tick would repeat a time.
        if (next <= t) next = t + 1;
        if (next > DmeTime_t::kMaxTicks) break;
        t = next;
    }
    return true;
}

bool ComputeResampledCopyTimes(DmeTime_t start, DmeTime_t end, DmeTime_t interval, CUtlVector<DmeTime_t>& times) {
    times.RemoveAll();
    const int64_t step = interval.GetTenthsOfMS();
    if (step < 1) return false;
    const int64_t stop = end.GetTenthsOfMS();
    // From 0 to 100 by 30 this samples 0, 30 and 60; 90 is left out because 120 is past the end.
    // The 64-bit sum cannot wrap near the largest time.
    for (int64_t t = start.GetTenthsOfMS(); t + step < stop; t += step) {
        if (times.Count() == RESAMPLE_MAX_SAMPLES) {
            Warning("CopyResampledLayer: samples cut to %d\n", RESAMPLE_MAX_SAMPLES);
            break;
        }
        times.AddToTail(DmeTime_t(int32_t(t)));
    }
    return true;
}

// The template bodies are only in this source file, so a value type used elsewhere must be in this
// list or it will not link.
#define TQ_INSTANTIATE_KEY_OPS(T)                                                                        \
    template bool ReduceLogKeys<T>(const DmeTime_t*, const T*, const bool*, int, bool, float, ReducedLogKeys&); \
    template bool FilterValuesByKeyWindow<T>(T*, int, int);                                             \
    template T PredictLogKeyFromNeighbours<T>(DmeTime_t, const T&, DmeTime_t, DmeTime_t, const T&, bool); \
    template bool IsAppendedMiddleKeyRedundant<T>(const DmeTime_t[3], const T[3], bool, bool, float);
TQ_INSTANTIATE_KEY_OPS(int)
TQ_INSTANTIATE_KEY_OPS(float)
TQ_INSTANTIATE_KEY_OPS(bool)
TQ_INSTANTIATE_KEY_OPS(Color)
TQ_INSTANTIATE_KEY_OPS(Vector2D)
TQ_INSTANTIATE_KEY_OPS(Vector)
TQ_INSTANTIATE_KEY_OPS(Vector4D)
TQ_INSTANTIATE_KEY_OPS(QAngle)
TQ_INSTANTIATE_KEY_OPS(Quaternion)
TQ_INSTANTIATE_KEY_OPS(KMatrix)
TQ_INSTANTIATE_KEY_OPS(DmeTime_t)
TQ_INSTANTIATE_KEY_OPS(CUtlSymbolLarge)
#undef TQ_INSTANTIATE_KEY_OPS
