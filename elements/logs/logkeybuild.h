// Small helpers of the typed-log operations that rebuild one layer from
// another (filters, retimed copies): tick arithmetic that saturates instead
// of wrapping, the rounding of scaled times, and a key write for layers
// filled in increasing time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "elements/logs/typedloglayer.h"

namespace logkeys {

inline int64_t Ticks(DmeTime_t t) { return t.GetTenthsOfMS(); }

// A tick count clamped to the valid range (never the invalid time).
inline DmeTime_t SaturatedTime(int64_t ticks) {
    return DmeTime_t(int32_t(std::clamp<int64_t>(ticks, DmeTime_t::kMinTicks, DmeTime_t::kMaxTicks)));
}

// A double truncated toward zero into a 64-bit count that cannot overflow
// later tick sums; NaN gives 0.
inline int64_t TruncatedCount(double x) {
    if (!(x == x)) return 0;
    return int64_t(std::clamp(x, -4.0e18, 4.0e18));
}

// floor(x + 0.5) in single precision: halves go up, negative ones too.
inline int64_t Nearest(float x) { return TruncatedCount(double(std::floor(x + 0.5f))); }

template <class T>
CDmeTypedLogLayer<T>* AsTyped(CDmeLogLayer* layer) {
    return CastElement<CDmeTypedLogLayer<T>>(layer);
}

// Writes a key with exactly the given step flag. A key after the layer's
// last one is appended; otherwise the layer's insert applies (a key at the
// same time is replaced). Building a layer in order through InsertKey
// alone would give every key after a stepped one its step flag.
template <class T>
void WriteKeyInOrder(CDmeTypedLogLayer<T>* layer, DmeTime_t time, const T& value, bool step, int curveType) {
    const int n = layer->GetKeyCount();
    if (n == 0 || layer->GetKeyTime(n - 1) < time)
        layer->AppendKey(time, value, step ? 1 : 0, curveType, false);
    else
        layer->InsertKey(time, value, step ? 1 : 0, curveType, false);
}

}  // namespace logkeys
