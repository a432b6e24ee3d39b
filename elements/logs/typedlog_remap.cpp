// Remapping a layer laid out over one time selection into another: each
// region of the source selection (left falloff, hold, right falloff) is
// stretched onto the same region of the destination selection, or onto the
// mirrored one with time running backwards. The destination is pinned to the
// base layer at its outer edges and, on request, eased from the base value
// to the source value along the destination's falloff curves. The log's
// bookmarks move with the keys.
//
// The source layer's key times are relative to the source selection's
// start. Time differences are formed in 64 bits and the written times
// saturated to the valid tick range, so selections at the ends of time
// neither wrap nor land on the invalid time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "datamodel/dmarray.h"
#include "elements/logs/logblendtraits.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/typedlog.h"

namespace {

int64_t Ticks(DmeTime_t t) { return t.GetTenthsOfMS(); }
DmeTime_t SaturatedTime(int64_t ticks) {
    return DmeTime_t(int32_t(std::clamp<int64_t>(ticks, DmeTime_t::kMinTicks, DmeTime_t::kMaxTicks)));
}

bool IsOrdered(const int64_t t[4]) { return t[0] <= t[1] && t[1] <= t[2] && t[2] <= t[3]; }

// Fraction of x across [a0, a1] (a1 > a0), at most 1, in single precision in
// the order the other selection edits use.
float SpanFraction(int64_t x, int64_t a0, int64_t a1) {
    return std::min(float(x - a0) * 0.0001f * (10000.0f / float(a1 - a0)), 1.0f);
}
// The tick at fraction f of [c0, c1], rounded half up.
int64_t TickInSpan(float f, int64_t c0, int64_t c1) {
    return int64_t(std::floor(f * float(c1 - c0) + 0.5f)) + c0;
}

// A time of the `from` selection carried onto the `to` selection: shifted
// before the start and after the end, scaled region by region in between,
// the hold borders exact and a zero-length falloff collapsed onto its start.
// Monotone, so the order of mapped times is kept.
int64_t MapBetweenSelections(int64_t t, const int64_t from[4], const int64_t to[4]) {
    if (t < from[1] && t < from[0]) return t - from[0] + to[0];
    int region;
    if (t < from[1]) {
        region = 0;
    } else if (t <= from[2]) {
        region = 1;
    } else if (t > from[3]) {
        return t - from[3] + to[3];
    } else {
        region = 2;
    }
    if (region != 1 && to[region + 1] == to[region]) return to[region];
    if (t == from[1]) return to[1];
    if (t == from[2]) return to[2];
    return TickInSpan(SpanFraction(t, from[region], from[region + 1]), to[region], to[region + 1]);
}

}  // namespace

template <class T>
void CDmeTypedLog<T>::RemapLayerIntoTimeSelection(CDmeLogLayer* baseLayer, CDmeLogLayer* sourceLayer,
                                                  CDmeLogLayer* destinationLayer, const DmeTime_t sourceSelection[4],
                                                  const LogTimeSelectionParams& params, bool blendFalloffs,
                                                  bool reverse) {
    if (GetNumLayers() < 2 || !sourceSelection) return;
    const CDmeTypedLogLayer<T>* base = CastElement<CDmeTypedLogLayer<T>>(baseLayer);
    const CDmeTypedLogLayer<T>* source = CastElement<CDmeTypedLogLayer<T>>(sourceLayer);
    CDmeTypedLogLayer<T>* destination = CastElement<CDmeTypedLogLayer<T>>(destinationLayer);
    if (!base || !source || !destination) return;

    const int64_t b0 = Ticks(sourceSelection[0]);
    const int64_t sourceTimes[4] = {b0, Ticks(sourceSelection[1]), Ticks(sourceSelection[2]),
                                    Ticks(sourceSelection[3])};
    // The source selection in the source layer's relative time.
    const int64_t L[4] = {0, sourceTimes[1] - b0, sourceTimes[2] - b0, sourceTimes[3] - b0};
    const int64_t P[4] = {Ticks(params.m_nFalloffStart), Ticks(params.m_nHoldStart), Ticks(params.m_nHoldEnd),
                          Ticks(params.m_nFalloffEnd)};
    // Which region maps onto which is undefined for a selection out of order.
    if (!IsOrdered(sourceTimes) || !IsOrdered(P)) return;
    const int mask = params.m_nComponentMask;

    // Pins: the base value at the outer edges, a tick outside the hold on a
    // side without falloff.
    const DmeTime_t leftPin = SaturatedTime(P[0] == P[1] ? P[0] - 1 : P[0]);
    const DmeTime_t rightPin = SaturatedTime(P[3] == P[2] ? P[3] + 1 : P[3]);
    for (const DmeTime_t pin : {leftPin, rightPin})
        destination->InsertKey(pin, base->GetValueAtTime(pin), base->IsStepSegmentAtTime(pin) ? 1 : 0, 0, false);

    // The source key times and the base key times inside the destination,
    // as sorted distinct relative times.
    std::vector<int64_t> times;
    times.reserve(size_t(source->GetKeyCount() + base->GetKeyCount()));
    for (int i = 0; i < source->GetKeyCount(); ++i) times.push_back(Ticks(source->GetKeyTime(i)));
    for (int i = 0; i < base->GetKeyCount(); ++i) {
        const int64_t m = MapBetweenSelections(Ticks(base->GetKeyTime(i)), P, L);
        if (0 <= m && m <= L[3]) times.push_back(m);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    const int count = int(times.size());
    int64_t previous = Ticks(leftPin);
    for (int k = 0; k < count; ++k) {
        const int index = reverse ? count - 1 - k : k;
        const int64_t h = times[size_t(index)];
        const DmeTime_t hTime = SaturatedTime(h);
        T value = source->GetValueAtTime(hTime);

        int region;
        if (h < L[1]) {
            if (h <= 0) continue;
            region = 0;
        } else if (h > L[2]) {
            if (h >= L[3]) continue;
            region = 2;
        } else {
            region = 1;
        }
        const int d = reverse ? 2 - region : region;
        if (region != 1 && P[d + 1] == P[d]) continue;

        int64_t written;
        bool holdBorder = true;
        float f = 0.0f;
        if (h == L[1]) {
            written = reverse ? P[2] : P[1];
        } else if (h == L[2]) {
            written = reverse ? P[1] : P[2];
        } else {
            holdBorder = false;
            f = SpanFraction(h, L[region], L[region + 1]);
            if (reverse) f = 1.0f - f;
            written = TickInSpan(f, P[d], P[d + 1]);
            written = std::min(std::max(written, previous + 1), P[d + 1] - 1);
        }
        const DmeTime_t at = SaturatedTime(written);

        if (blendFalloffs && region != 1 && !holdBorder) {
            // The weight of the written time in the destination selection: the
            // right falloff's curve runs from its far end, as in
            // ComputeTimeSelectionWeight.
            const float s = d == 0 ? GetInterpolatorCurveValue(params.m_nLeftFalloffCurve, f)
                                   : GetInterpolatorCurveValue(params.m_nRightFalloffCurve, 1.0f - f);
            value = logblend::Interp(base->GetValueAtTime(at), value, s);
        }
        if (logblend::IsPartialMask(mask)) value = logblend::MaskValue(value, base->GetValueAtTime(at), mask);

        const int first = source->FindKey(hTime);
        const int nextIndex = reverse ? index - 1 : index + 1;
        const int64_t next = nextIndex >= 0 && nextIndex < count ? times[size_t(nextIndex)] : h;
        const int last = std::max(source->FindKey(SaturatedTime(next)), first);
        const bool step = source->HasStepSegmentInKeyRange(first, last);

        destination->InsertKey(at, value, step ? 1 : 0, 0, false);
        previous = written;
    }

    // A partial mask keeps the base's other components between the written
    // keys too: every base key gets a key in the destination.
    if (mask != 7) {
        for (int i = 0; i < base->GetKeyCount(); ++i) {
            const DmeTime_t t = base->GetKeyTime(i);
            const int64_t m = MapBetweenSelections(Ticks(t), P, L);
            T value = 0 < m && m < L[3] ? destination->GetValueAtTime(t) : base->GetValueAtTime(t);
            if (logblend::IsPartialMask(mask)) value = logblend::MaskValue(value, base->GetValueAtTime(t), mask);
            const DmeTime_t next = i + 1 < base->GetKeyCount() ? base->GetKeyTime(i + 1) : DmeTime_t::InvalidTime();
            const bool step =
                base->HasNonInterpolatedSegments(t, next, true) || destination->HasNonInterpolatedSegments(t, next, true);
            destination->InsertKey(t, value, step ? 1 : 0, 0, false);
        }
    }

    // Bookmarks follow the keys. They are recorded for undo exactly when the
    // caller records the key edits.
    for (int c = 0; c < GetNumBookmarkComponents(); ++c) {
        CDmArrayAttributeOp<DmeTime_t> bookmarks(GetBookmarkAttribute(c));
        for (int i = 0; i < bookmarks.Count(); ++i)
            bookmarks.Set(i, SaturatedTime(MapBetweenSelections(Ticks(bookmarks[i]), sourceTimes, P)));
    }
}

template <class T>
void CDmeTypedLog<T>::RemapLayerIntoTopLayer(CDmeLogLayer* source, const DmeTime_t sourceSelection[4],
                                             const LogTimeSelectionParams& params, bool blendFalloffs, bool reverse) {
    RemapLayerIntoTimeSelection(GetLayer(0), source, GetLayer(GetNumLayers() - 1), sourceSelection, params,
                                blendFalloffs, reverse);
}

#define TQ_INSTANTIATE_REMAP(T, word, name)                                                                        \
    template void CDmeTypedLog<T>::RemapLayerIntoTimeSelection(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*,        \
                                                               const DmeTime_t[4], const LogTimeSelectionParams&,  \
                                                               bool, bool);                                        \
    template void CDmeTypedLog<T>::RemapLayerIntoTopLayer(CDmeLogLayer*, const DmeTime_t[4],                       \
                                                          const LogTimeSelectionParams&, bool, bool);
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_REMAP)
#undef TQ_INSTANTIATE_REMAP
