// The typed log's layers rebuilt at given key times: the values of another
// layer at the key times of a third, and a pair of time and value arrays
// sampled at a layer's key times through a clip's time scale.
//
// Both compute every key before they clear the output, so an output that
// is also one of the layers read is rewritten from what it held instead of
// being emptied.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "datamodel/dmarray.h"
#include "elements/logs/logblendtraits.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/typedlog.h"

namespace {

template <class T>
struct PendingKey {
    DmeTime_t m_Time;
    T m_Value;
    bool m_bStep;
};

// The keys go in through the layer's insert, which merges equal times and
// sorts. Its insert also hands a new key the step flag of the key before
// it (right for a key put into a held segment); here every key's flag is
// computed, so the flags are set afterwards to exactly those (a time given
// twice is a step when either write was).
template <class T>
void WriteKeys(CDmeTypedLogLayer<T>* output, const std::vector<PendingKey<T>>& keys, int curveType) {
    output->ClearKeys();
    for (const PendingKey<T>& key : keys) output->InsertKey(key.m_Time, key.m_Value, key.m_bStep ? 1 : 0, curveType);
    if (!output->HasStepFlags()) return;
    CUtlVector<bool> flags;
    flags.EnsureCount(output->GetKeyCount());
    for (int i = 0; i < flags.Count(); ++i) flags[i] = false;
    for (const PendingKey<T>& key : keys) {
        const int i = output->FindKey(key.m_Time);
        if (i >= 0 && i < flags.Count()) flags[i] = flags[i] || key.m_bStep;
    }
    CDmArrayAttributeOp<bool>(output->FindAttribute("noninterpolatedsegments")).CopyArray(flags.Base(), flags.Count());
}

// The sample time of a key: nearest tick of (t - offset) / scale, rounded
// in single precision. As seconds do, quotients past the tick range
// saturate and NaN gives 0; scale 0 gives the quotient's limit (an end of
// time, 0 at the offset itself).
int64_t SampleTicks(DmeTime_t t, DmeTime_t offset, float scale) {
    const double difference = double(int64_t(t.GetTenthsOfMS()) - int64_t(offset.GetTenthsOfMS()));
    // The quotient's limit at scale 0, without dividing by it.
    const double x = scale != 0.0f ? difference / double(scale)
                     : difference > 0 ? HUGE_VAL
                     : difference < 0 ? -HUGE_VAL
                                      : std::nan("");
    if (x != x) return 0;
    if (x >= double(DmeTime_t::kMaxTicks)) return DmeTime_t::kMaxTicks;
    if (x <= double(DmeTime_t::kMinTicks)) return DmeTime_t::kMinTicks;
    return int64_t(std::clamp(double(std::floor(float(x) + 0.5f)), double(DmeTime_t::kMinTicks),
                              double(DmeTime_t::kMaxTicks)));
}

// The scale of the clip's "timeFrame"; none (every key samples at time 0)
// without a clip or a time frame. The logs sit below the scene elements,
// so the clip is read as the element it is: CDmeClip derives from
// CDmElement alone, which puts the element at the clip's address.
std::optional<float> ClipTimeScale(const CDmeClip* clip) {
    if (!clip) return std::nullopt;
    const CDmElement* element = reinterpret_cast<const CDmElement*>(clip);
    const CDmElement* timeFrame = element->GetValueElement<CDmElement>("timeFrame");
    if (!timeFrame) return std::nullopt;
    return timeFrame->GetValue<float>("scale", 1.0f);
}

// The blend of two neighbouring samples: the interpolating types blend,
// the others hold the earlier sample.
template <class T>
T BlendSamples(const T& a, const T& b, float f) {
    if constexpr (std::is_same_v<T, DmeTime_t>) {
        const double ticks = (1.0 - double(f)) * double(a.GetTenthsOfMS()) + double(f) * double(b.GetTenthsOfMS());
        return DmeTime_t(int32_t(std::clamp(std::trunc(ticks), double(DmeTime_t::kMinTicks),
                                            double(DmeTime_t::kMaxTicks))));
    } else {
        return logblend::Interp(a, b, f);
    }
}

// Index of the first sample time at or after s (the count when none is):
// a plain binary search, which stays inside the array even when a file's
// times are not ascending.
int FirstSampleAtOrAfter(const CUtlVector<DmeTime_t>& times, int64_t s) {
    int low = 0, high = times.Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (int64_t(times[mid].GetTenthsOfMS()) < s) low = mid + 1;
        else high = mid;
    }
    return low;
}

}  // namespace

template <class T>
void CDmeTypedLog<T>::CopyValuesAtKeyTimes(CDmeLogLayer* keyTimes, CDmeLogLayer* sourceLayer, CDmeLogLayer* outputLayer) {
    const CDmeTypedLogLayer<T>* source = CastElement<CDmeTypedLogLayer<T>>(sourceLayer);
    CDmeTypedLogLayer<T>* output = CastElement<CDmeTypedLogLayer<T>>(outputLayer);
    if (!keyTimes || !source || !output) return;
    const CDmeLog* keyOwner = keyTimes->GetOwnerLog();
    const int curveType = keyOwner && keyOwner->HasCurveInfo() ? GetDefaultCurveType() : 0;

    const int n = keyTimes->GetKeyCount();
    std::vector<PendingKey<T>> keys;
    keys.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const DmeTime_t t = keyTimes->GetKeyTime(i);
        const DmeTime_t next = i + 1 < n ? keyTimes->GetKeyTime(i + 1) : DmeTime_t::InvalidTime();
        keys.push_back({t, source->GetValueAtTime(t), source->HasNonInterpolatedSegments(t, next, true)});
    }
    WriteKeys(output, keys, curveType);
}

template <class T>
void CDmeTypedLog<T>::SampleArraysAtKeyTimes(const LogTimeSelectionParams& params, CDmAttribute* sampleValues,
                                             CDmAttribute* sampleTimes, DmeTime_t offset, CDmeClip* clip,
                                             CDmeLogLayer* sourceLayer, CDmeLogLayer* outputLayer) {
    const CDmeTypedLogLayer<T>* source = CastElement<CDmeTypedLogLayer<T>>(sourceLayer);
    CDmeTypedLogLayer<T>* output = CastElement<CDmeTypedLogLayer<T>>(outputLayer);
    if (params.m_nResampleInterval <= DMETIME_ZERO || !source || !output) return;
    const CDmArrayRef<DmeTime_t> times(sampleTimes);
    const CDmArrayRef<T> values(sampleValues);
    if (!times.IsValid() || !values.IsValid() || times.Count() == 0 || times.Count() != values.Count()) return;

    const int n = times.Count();
    const std::optional<float> scale = ClipTimeScale(clip);
    std::vector<PendingKey<T>> keys;
    keys.reserve(size_t(source->GetKeyCount()));
    for (int i = 0; i < source->GetKeyCount(); ++i) {
        const DmeTime_t t = source->GetKeyTime(i);
        const int64_t s = scale ? SampleTicks(t, offset, *scale) : 0;
        const int j = FirstSampleAtOrAfter(times.Get(), s) - 1;
        T value;
        if (j < 0) {
            value = values[0];
        } else if (j >= n - 1) {
            value = values[n - 1];
        } else {
            const int64_t tj = times[j].GetTenthsOfMS(), tk = times[j + 1].GetTenthsOfMS();
            const float f = tk == tj ? 0.0f : float(double(s - tj) / double(tk - tj));
            value = BlendSamples(values[j], values[j + 1], f);
        }
        keys.push_back({t, value, source->IsSegmentNonInterpolated(i)});
    }
    WriteKeys(output, keys, 0);
}

#define TQ_INSTANTIATE_SAMPLING(T, word, name)                                                                 \
    template void CDmeTypedLog<T>::CopyValuesAtKeyTimes(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*);          \
    template void CDmeTypedLog<T>::SampleArraysAtKeyTimes(const LogTimeSelectionParams&, CDmAttribute*,         \
                                                          CDmAttribute*, DmeTime_t, CDmeClip*, CDmeLogLayer*, \
                                                          CDmeLogLayer*);
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_SAMPLING)
#undef TQ_INSTANTIATE_SAMPLING
