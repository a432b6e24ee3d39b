// Copies of a layer whose keys keep their values and get new times: the hold
// shifted with the falloffs stretched to keep the outer borders, falloff
// keys warped by the square or root of their weight, and keys spaced by how
// much the value changes from key to key. One template over the twelve
// value types; only the measure of a value change differs by type.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "elements/logs/logkeybuild.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/logvalueutils.h"
#include "elements/logs/typedlog.h"

using logkeys::AsTyped;
using logkeys::Nearest;
using logkeys::SaturatedTime;
using logkeys::Ticks;

namespace {

template <class T>
float ComponentDistance(const T& a, const T& b) {
    float sum = 0.0f;
    for (int c = 0; c < int(sizeof(T) / sizeof(float)); ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
    return std::sqrt(sum);
}

// How much the value changes from the earlier key a to the later key b.
// Types with no measure give 0, so their layers are copied unchanged.
template <class T>
float ValueChange(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, float>) {
        return std::fabs(a - b);
    } else if constexpr (std::is_same_v<T, int>) {
        return float(std::fabs(double(int64_t(a) - int64_t(b))));
    } else if constexpr (std::is_same_v<T, bool>) {
        return a != b ? 1.0f : 0.0f;
    } else if constexpr (std::is_same_v<T, Color>) {
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c) {
            const float d = float(int(a[c]) - int(b[c]));
            sum += d * d;
        }
        return std::sqrt(sum);
    } else if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, Vector2D> || std::is_same_v<T, Vector4D> ||
                         std::is_same_v<T, QAngle>) {
        return ComponentDistance(a, b);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        return QuaternionAngleBetween(b, a);
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        return float(std::fabs(double(Ticks(a) - Ticks(b)) * 0.0001));
    } else {
        (void)a, (void)b;
        return 0.0f;
    }
}

// The start of every copy: both layers of the log's type and distinct (the
// output is cleared before the source is read), the output emptied.
template <class T>
bool StartCopy(CDmeLogLayer* sourceLayer, CDmeLogLayer* outputLayer, CDmeTypedLogLayer<T>*& source,
               CDmeTypedLogLayer<T>*& output) {
    source = AsTyped<T>(sourceLayer);
    output = AsTyped<T>(outputLayer);
    if (!source || !output || source == output) return false;
    output->ClearKeys();
    return true;
}

}  // namespace

template <class T>
void CDmeTypedLog<T>::CopyLayerWithShiftedHold(const LogTimeSelectionParams& params, DmeTime_t offsetIn,
                                               CDmeLogLayer* sourceLayer, CDmeLogLayer* outputLayer) {
    CDmeTypedLogLayer<T>*source, *output;
    if (!StartCopy(sourceLayer, outputLayer, source, output)) return;
    const int curveType = GetDefaultCurveType();
    const int64_t t0 = Ticks(params.m_nFalloffStart), t1 = Ticks(params.m_nHoldStart);
    const int64_t t2 = Ticks(params.m_nHoldEnd), t3 = Ticks(params.m_nFalloffEnd);
    // A shift past a falloff's length would turn its scale negative and
    // mirror its keys onto the other side of the border.
    const int64_t offset = std::max(t0 - t1, std::min(t3 - t2, Ticks(offsetIn)));
    const float inScale = t1 - t0 > 0 ? float(double(t1 + offset - t0) / double(t1 - t0)) : 1.0f;
    const float outScale = t3 - t2 > 0 ? float(double(t3 - t2 - offset) / double(t3 - t2)) : 1.0f;

    for (int i = 0; i < source->GetKeyCount(); ++i) {
        const int64_t t = Ticks(source->GetKeyTime(i));
        int64_t moved;
        if (t <= t1)
            moved = t0 + Nearest(float(t - t0) * inScale);
        else if (t < t2)
            moved = t + offset;
        else
            moved = t3 - Nearest(float(t3 - t) * outScale);
        logkeys::WriteKeyInOrder(output, SaturatedTime(moved), source->GetKeyValue(i),
                                 source->IsSegmentNonInterpolated(i), curveType);
    }
}

template <class T>
void CDmeTypedLog<T>::WarpKeyTimesInFalloff(const LogTimeSelectionParams& params, bool square,
                                            CDmeLogLayer* sourceLayer, CDmeLogLayer* outputLayer) {
    CDmeTypedLogLayer<T>*source, *output;
    if (!StartCopy(sourceLayer, outputLayer, source, output)) return;
    const int curveType = GetDefaultCurveType();
    const DmeTime_t t0 = params.m_nFalloffStart, t1 = params.m_nHoldStart;
    const DmeTime_t t2 = params.m_nHoldEnd, t3 = params.m_nFalloffEnd;

    for (int i = 0; i < source->GetKeyCount(); ++i) {
        const DmeTime_t t = source->GetKeyTime(i);
        int64_t a = Ticks(t), b = Ticks(t);
        if (t0 < t && t < t1)
            a = Ticks(t0), b = Ticks(t1);
        else if (t2 < t && t < t3)
            a = Ticks(t3), b = Ticks(t2);
        const float w = ComputeTimeSelectionWeight(params, t);
        const float g = square ? w * w : std::sqrt(w);
        int64_t moved = a + Nearest(float(b - a) * g);
        // Keys that would meet stay one tick apart.
        const int written = output->GetKeyCount();
        if (written > 0) moved = std::max(moved, Ticks(output->GetKeyTime(written - 1)) + 1);
        logkeys::WriteKeyInOrder(output, SaturatedTime(moved), source->GetKeyValue(i),
                                 source->IsSegmentNonInterpolated(i), curveType);
    }
}

template <class T>
void CDmeTypedLog<T>::RetimeKeysByValueChange(const LogTimeSelectionParams&, CDmeLogLayer* sourceLayer,
                                              CDmeLogLayer* outputLayer) {
    CDmeTypedLogLayer<T>*source, *output;
    if (!StartCopy(sourceLayer, outputLayer, source, output)) return;
    const int curveType = GetDefaultCurveType();
    const int n = source->GetKeyCount();
    const auto copyKey = [&](int i, DmeTime_t t, bool step) {
        logkeys::WriteKeyInOrder(output, t, source->GetKeyValue(i), step, curveType);
    };

    float total = 0.0f;
    for (int i = 1; i < n; ++i) total += ValueChange(source->GetKeyValue(i - 1), source->GetKeyValue(i));
    const int64_t first = n > 0 ? Ticks(source->GetKeyTime(0)) : 0;
    const int64_t last = n > 0 ? Ticks(source->GetKeyTime(n - 1)) : 0;
    // n keys need n - 1 ticks to keep strictly increasing times.
    if (n <= 2 || !(total > 0.0f) || !std::isfinite(total) || last - first < n - 1) {
        for (int i = 0; i < n; ++i) copyKey(i, source->GetKeyTime(i), source->IsSegmentNonInterpolated(i));
        return;
    }
    const float span = float(last - first);
    const float inverse = 1.0f / total;
    copyKey(0, DmeTime_t(int32_t(first)), source->IsSegmentNonInterpolated(0));
    int64_t previous = first;
    float running = 0.0f;
    for (int i = 1; i < n - 1; ++i) {
        running += ValueChange(source->GetKeyValue(i - 1), source->GetKeyValue(i));
        int64_t t = first + Nearest(inverse * running * span);
        // At least a tick after the previous key, leaving a tick for each key still
        // to come.
        t = std::clamp(t, previous + 1, last - (n - 1 - i));
        copyKey(i, DmeTime_t(int32_t(t)), source->HasStepSegmentInKeyRange(i - 1, i));
        previous = t;
    }
    copyKey(n - 1, DmeTime_t(int32_t(last)), source->IsSegmentNonInterpolated(n - 1));
}

#define TQ_INSTANTIATE_RETIME(T, word, name)                                                                         \
    template void CDmeTypedLog<T>::CopyLayerWithShiftedHold(const LogTimeSelectionParams&, DmeTime_t, CDmeLogLayer*, \
                                                            CDmeLogLayer*);                                          \
    template void CDmeTypedLog<T>::WarpKeyTimesInFalloff(const LogTimeSelectionParams&, bool, CDmeLogLayer*,         \
                                                         CDmeLogLayer*);                                             \
    template void CDmeTypedLog<T>::RetimeKeysByValueChange(const LogTimeSelectionParams&, CDmeLogLayer*, CDmeLogLayer*);
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_RETIME)
#undef TQ_INSTANTIATE_RETIME
