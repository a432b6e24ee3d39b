// The typed log's layer filters over a time selection (noise, ease in and
// out of the falloffs, a straight line across the hold, smoothing) and the
// blend of a lower layer into the top layer. One template over the twelve
// value types; what differs by type is the value arithmetic in the
// namespace below.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/framework.h"
#include "datamodel/undo.h"
#include "elements/logs/logblendtraits.h"
#include "elements/logs/logkeybuild.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/randomsource.h"
#include "elements/logs/typedlog.h"
#include "platform/base/logging.h"

using logkeys::AsTyped;
using logkeys::SaturatedTime;
using logkeys::Ticks;
using logkeys::TruncatedCount;

namespace {

// The kind arrives as a plain int. The two ease values are also passed unchanged to
// GetInterpolatorCurveValue as the curve to evaluate, so renumbering them changes which curve is
// used. A kind that matches none of the other four is handled as smoothing.
enum LayerFilterKind : int {
    LAYER_FILTER_SMOOTH = 0,
    LAYER_FILTER_NOISE = 1,
    LAYER_FILTER_EASE_IN = 2,
    LAYER_FILTER_EASE_OUT = 3,
    LAYER_FILTER_STRAIGHT_HOLD = 4,
};

// The lower bound is -INT32_MAX, not INT32_MIN, so the result can be negated without overflow.
// NoiseRule relies on this when it passes -m_nHalfRange as a bound.
int SaturatedInt(int64_t x) { return int(std::clamp<int64_t>(x, -INT32_MAX, INT32_MAX)); }

template <class T>
T FilterLerp(const T& a, const T& b, float f) {
    return logblend::Interp(a, b, f);
}

// The ease filters' v + k (hold - outer). Rotations compose: the scaled
// rotation from the outer value to the hold-edge value is applied to v, so
// a constant rotation (difference the identity) is left alone, as a
// constant float is. Integer-valued types truncate k (hold - outer) and
// saturate.
template <class T>
T EaseValue(const T& v, const T& hold, const T& outer, float k) {
    if constexpr (std::is_same_v<T, float>) {
        return v + k * (hold - outer);
    } else if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, Vector2D> || std::is_same_v<T, Vector4D> ||
                         std::is_same_v<T, QAngle>) {
        return v + (hold - outer) * k;
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        // d is the rotation that takes outer to hold, and it must be applied on the same side as
        // it was formed because rotations do not commute. With k = 1 and v equal to outer, the
        // result is hold.
        const Quaternion d = Quat_Multiply(hold, Quat_Invert(outer));
        return Quat_Multiply(QuaternionScaleAngle(d, k), v);
    } else if constexpr (std::is_same_v<T, Color>) {
        Color r = v;
        for (int c = 0; c < 4; ++c) {
            // The step can be negative or larger than a byte, so the sum is clamped before it is
            // narrowed. With v = 250, hold = 200, outer = 100 and k = 0.25 the step is 25, and 275
            // is stored as 255 instead of wrapping to 19.
            const int64_t step = TruncatedCount(double(k) * double(int(hold[c]) - int(outer[c])));
            r[c] = uint8_t(std::clamp<int64_t>(int64_t(v[c]) + step, 0, 255));
        }
        return r;
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix r = v;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r[i][j] = v[i][j] + k * (hold[i][j] - outer[i][j]);
        return r;
    } else if constexpr (std::is_same_v<T, int>) {
        // The difference is taken in 64 bits because two ints can lie further apart than an int
        // can hold: 2000000000 and -2000000000 differ by 4000000000.
        return SaturatedInt(int64_t(v) + TruncatedCount(double(k) * double(int64_t(hold) - int64_t(outer))));
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        return SaturatedTime(Ticks(v) + TruncatedCount(double(k) * double(Ticks(hold) - Ticks(outer))));
    } else {
        (void)hold, (void)outer, (void)k;
        // Types with no arithmetic here keep the key's own value, so an ease filter copies their
        // keys unchanged.
        return v;
    }
}

// The noise filter's amplitude (from every value of the source layer and
// the strength) and its draw. The float bound keeps its sign; the source
// accepts bounds in either order.
template <class T>
class NoiseRule {
public:
    // The amplitude is worked out once, before any key is written, so each draw of a filter run
    // uses the same bounds. It is a twentieth of a typical value times the strength: a float
    // average of 40 at strength 0.5 gives 40 * 0.5 * 0.05 = 1, hence noise within 1 either way.
    // Vector4D and int take the first key as the typical value, or T() when the source has no
    // keys.
    NoiseRule(const CDmeTypedLogLayer<T>* source, float strength) {
        const int n = source->GetKeyCount();
        // The whole value array, decoded (a compressed layer has no plain one).
        const auto collect = [&] {
            std::vector<T> values;
            values.reserve(size_t(n));
            for (int i = 0; i < n; ++i) values.push_back(source->GetKeyValue(i));
            return values;
        };
        const auto first = [&] { return n > 0 ? source->GetKeyValue(0) : T(); };
        const float scale = strength * 0.05f;
        if constexpr (std::is_same_v<T, float>) {
            m_Amplitude[0] = AverageFloatValues(collect().data(), n) * strength * 0.05f;
        } else if constexpr (std::is_same_v<T, Vector>) {
            const Vector a = AverageVectorValues(collect().data(), n);
            for (int c = 0; c < 3; ++c) m_Amplitude[c] = std::fabs(a[c] * strength * 0.05f);
        } else if constexpr (std::is_same_v<T, Vector2D>) {
            const Vector2D a = AverageVector2DValues(collect().data(), n);
            for (int c = 0; c < 2; ++c) m_Amplitude[c] = std::fabs(a[c] * strength * 0.05f);
        } else if constexpr (std::is_same_v<T, Vector4D>) {
            const Vector4D a = first();
            for (int c = 0; c < 4; ++c) m_Amplitude[c] = std::fabs(a[c] * strength * 0.05f);
        } else if constexpr (std::is_same_v<T, Quaternion>) {
            // The average rotation is scaled by angle first and only then split into Euler angles,
            // giving one bound per axis in the same form in which Apply adds the noise.
            const QAngle a = Quat_ToAngles(QuaternionScaleAngle(AverageQuaternionValues(collect().data(), n), scale));
            for (int c = 0; c < 3; ++c) m_Amplitude[c] = std::fabs(a[c]);
        } else if constexpr (std::is_same_v<T, int>) {
            // Truncation means small values get no noise: at strength 1 a first key of 30 gives
            // 1.5 and so a half range of 1, while 19 gives 0.95 and so 0.
            m_nHalfRange = SaturatedInt(TruncatedCount(double(scale * float(first()))));
        } else if constexpr (std::is_same_v<T, DmeTime_t>) {
            const DmeTime_t mean = AverageTimeValues(collect().data(), n);
            m_nHalfRange = SaturatedInt(TruncatedCount(double(scale * float(mean.GetTenthsOfMS()))));
        } else {
            (void)collect, (void)first, (void)scale;
        }
    }

    // Draws in component order; the types without noise draw nothing.
    T Apply(const T& v, RandomNumberSource& random) const {
        // Each call advances the generator, so a caller must call this once per key and in a fixed
        // order for the same generator state to give the same keys again.
        if constexpr (std::is_same_v<T, float>) {
            return v + random.RandomFloat(-m_Amplitude[0], m_Amplitude[0]);
        } else if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, Vector2D> || std::is_same_v<T, Vector4D>) {
            T r = v;
            // The component count comes from the size of the type, which relies on these vectors
            // holding nothing but floats.
            for (int c = 0; c < int(sizeof(T) / sizeof(float)); ++c)
                r[c] += random.RandomFloat(-m_Amplitude[c], m_Amplitude[c]);
            return r;
        } else if constexpr (std::is_same_v<T, Quaternion>) {
            QAngle angles = Quat_ToAngles(v);
            for (int c = 0; c < 3; ++c) angles[c] += random.RandomFloat(-m_Amplitude[c], m_Amplitude[c]);
            return Angles_ToQuat(angles);
        } else if constexpr (std::is_same_v<T, int>) {
            return SaturatedInt(int64_t(v) + random.RandomInt(-m_nHalfRange, m_nHalfRange));
        } else if constexpr (std::is_same_v<T, DmeTime_t>) {
            return SaturatedTime(Ticks(v) + random.RandomInt(-m_nHalfRange, m_nHalfRange));
        } else {
            (void)random;
            return v;
        }
    }

private:
    // One bound per component, or per Euler axis for a Quaternion; float uses only the first. The
    // entries stay zero for types that draw integers or nothing.
    float m_Amplitude[4] = {0, 0, 0, 0};
    int m_nHalfRange = 0;
};

// The walks of the filter: the source keys inside [t0, t3], or samples every
// g = (interval + 1) / 2 ticks from t0 with the last on t3. Sample times are
// formed in 64 bits, so a selection reaching the maximum time ends.
class FilterWalk {
public:
    // The resample interval must be positive. An interval of 0 would give a step of 0 and a
    // division by zero in SampleCount; an interval of 1 still gives a step of 1. The source is
    // borrowed and must outlive the walk.
    FilterWalk(const LogTimeSelectionParams& params, const CDmeLogLayer* source)
        : m_t0(Ticks(params.m_nFalloffStart)),
          m_t3(Ticks(params.m_nFalloffEnd)),
          m_nStep((Ticks(params.m_nResampleInterval) + 1) / 2),
          m_pSource(source) {}

    // This is the span divided by the step, rounded up, plus one for the start. From 0 to 12 with
    // a step of 5 it is (17 + 4) / 5 = 4, for samples at 0, 5, 10 and 12; from 0 to 10 it is 3, so
    // the end is not sampled twice. An end a full step or more before the start gives 0.
    int64_t SampleCount() const {
        const int64_t span = m_t3 - m_t0 + m_nStep;
        return span <= 0 ? 0 : (span + m_nStep - 1) / m_nStep;
    }
    template <class F>
    void ForEachSample(F&& f) const {
        const int64_t count = SampleCount();
        for (int64_t k = 0; k < count; ++k) f(DmeTime_t(int32_t(std::min(m_t0 + k * m_nStep, m_t3))));
    }
    // Any source step segment from the sample up to the next one.
    bool SampleStep(DmeTime_t s) const {
        // The look-ahead is a full step even for the last sample, so it can reach past the end of
        // the selection; saturating keeps it from wrapping at the maximum time.
        return m_pSource->HasNonInterpolatedSegments(s, SaturatedTime(Ticks(s) + m_nStep), true);
    }
    template <class F>
    void ForEachKey(F&& f) const {
        // Both ends of the selection are included. The index handed on is the source's, which
        // differs from the target's once a key before the selection has been skipped.
        const int count = m_pSource->GetKeyCount();
        for (int i = 0; i < count; ++i) {
            const DmeTime_t t = m_pSource->GetKeyTime(i);
            if (Ticks(t) < m_t0 || Ticks(t) > m_t3) continue;
            f(i, t);
        }
    }

private:
    int64_t m_t0, m_t3, m_nStep;
    const CDmeLogLayer* m_pSource;
};

// The key reduction that ends an edit runs only in the edit phase.
void ReduceInEditPhase(CDmeLogLayer* layer, float threshold) {
    if (g_pDmElementFramework->GetPhase() == PH_EDIT) layer->RemoveRedundantKeysWithThreshold(threshold, false);
}

}  // namespace

// Each kind reads only the source and writes the target in ascending time, then returns; smoothing
// alone reaches the end of the function. The early exits before ClearKeys leave the target as it
// was.
template <class T>
void CDmeTypedLog<T>::FilterLayerOverTimeSelection(RandomNumberSource* random, float strength,
                                                   const LogTimeSelectionParams& params, int kind, bool resample,
                                                   bool useWeight, CDmeLogLayer* sourceLayer,
                                                   CDmeLogLayer* targetLayer) {
    CDmeTypedLogLayer<T>* source = AsTyped<T>(sourceLayer);
    CDmeTypedLogLayer<T>* target = AsTyped<T>(targetLayer);
    // The target is cleared before the source is read: one layer cannot be both.
    if (params.m_nResampleInterval <= DMETIME_ZERO || !source || !target || source == target) return;
    const FilterWalk walk(params, source);
    const bool ease = kind == LAYER_FILTER_EASE_IN || kind == LAYER_FILTER_EASE_OUT;
    // The ease kinds are exempt because they walk the source keys even when resampling is asked
    // for, so their cost does not depend on the interval. The test comes before the target is
    // cleared, so a refused filter loses no keys.
    if (resample && !ease && walk.SampleCount() > kMaxResampleGridTimes) {
        Warning(
            "CDmeLog: filter over %lld samples refused (interval %d too fine "
            "for the selection)\n",
            (long long)walk.SampleCount(), params.m_nResampleInterval.GetTenthsOfMS());
        return;
    }
    target->ClearKeys();

    const int curveType = GetDefaultCurveType();
    const DmeTime_t t0 = params.m_nFalloffStart, t1 = params.m_nHoldStart;
    const DmeTime_t t2 = params.m_nHoldEnd, t3 = params.m_nFalloffEnd;
    // Without useWeight the weight is 1 everywhere: noise then applies in full across the falloffs
    // too, and the ease kinds copy their keys unchanged.
    const auto weight = [&](DmeTime_t t) { return useWeight ? ComputeTimeSelectionWeight(params, t) : 1.0f; };
    const auto at = [&](DmeTime_t t) { return source->GetValueAtTime(t); };
    // The index must be a source index, since the step flag is read from the source segment that
    // starts at that key.
    const auto writeKey = [&](int i, DmeTime_t t, const T& value) {
        logkeys::WriteKeyInOrder(target, t, value, source->IsSegmentNonInterpolated(i), curveType);
    };

    if (kind == LAYER_FILTER_STRAIGHT_HOLD) {
        // A hold of no length would make the span below zero and divide by it. The target has
        // already been cleared, so it stays empty.
        if (t1 == t2) return;
        const T a = at(t1), b = at(t2);
        const float span = float(Ticks(t2) - Ticks(t1));
        // Inside the hold the fraction is the elapsed share of it: with the hold from 100 to 300,
        // time 150 gives 50 / 200 = 0.25. Falloff times keep the source value, and neither the
        // strength nor the weight plays a part.
        const auto value = [&](DmeTime_t x) {
            if (x < t1 || x > t2) return at(x);
            return FilterLerp(a, b, float(Ticks(x) - Ticks(t1)) / span);
        };
        if (resample)
            walk.ForEachSample(
                [&](DmeTime_t s) { logkeys::WriteKeyInOrder(target, s, value(s), walk.SampleStep(s), curveType); });
        else
            walk.ForEachKey([&](int i, DmeTime_t t) { writeKey(i, t, value(t)); });
        return;
    }

    if (kind == LAYER_FILTER_NOISE) {
        RandomNumberSource fallback;
        RandomNumberSource& draws = random ? *random : fallback;
        const NoiseRule<T> noise(source, strength);
        // The draw is made before the weight is looked at, so the falloff weights never shift the
        // random sequence for later keys. A weight below 1 then mixes the noisy value back toward
        // the source value.
        const auto value = [&](DmeTime_t x) {
            const T v = at(x);
            const T r = noise.Apply(v, draws);
            const float w = weight(x);
            return w != 1.0f ? FilterLerp(v, r, w) : r;
        };
        if (resample)
            walk.ForEachSample(
                [&](DmeTime_t s) { target->AppendKey(s, value(s), walk.SampleStep(s) ? 1 : 0, curveType, true); });
        else
            walk.ForEachKey([&](int i, DmeTime_t t) { writeKey(i, t, value(t)); });
        return;
    }

    if (ease) {
        const T v0 = at(t0), v1 = at(t1), v2 = at(t2), v3 = at(t3);
        walk.ForEachKey([&](int i, DmeTime_t t) {
            const T v = at(t);
            const float w = weight(t);
            if (w == 1.0f) {
                writeKey(i, t, v);
                return;
            }
            // A key that gets here has a weight other than 1, so its side of the hold decides
            // which pair of edge values measures the falloff's rise.
            const bool left = t <= t1;
            const float e = std::clamp(GetInterpolatorCurveValue(kind, w), 0.0f, 1.0f);
            // The shift follows the gap between the linear weight and the eased one, so it
            // vanishes where they agree. If the weight is 0.25 and the curve gives 0.0625, k is
            // 0.1875 at strength 1; with an outer value of 0 and a hold-edge value of 8, a key of
            // 2 becomes 2 + 0.1875 * 8 = 3.5.
            const float k = (w - e) * strength;
            writeKey(i, t, EaseValue(v, left ? v1 : v2, left ? v0 : v3, k));
        });
        return;
    }

    // Smoothing: copy, filter by the time window, fade the falloffs back.
    if (resample)
        walk.ForEachSample(
            [&](DmeTime_t s) { target->AppendKey(s, at(s), walk.SampleStep(s) ? 1 : 0, curveType, true); });
    else
        walk.ForEachKey([&](int i, DmeTime_t t) {
            logkeys::WriteKeyInOrder(target, t, source->GetKeyValue(i), source->IsStepSegmentAtTime(t), curveType);
        });
    // Both products are rounded to the nearest whole tick: an interval of 100 at strength 0.5
    // gives 95, then 47.5, and so a half width of 48 ticks.
    const float window =
        std::floor(std::floor(float(Ticks(params.m_nResampleInterval)) * 0.95f + 0.5f) * strength + 0.5f);
    // The clamp comes before the conversion because turning an out-of-range floating value into an
    // integer is undefined.
    target->FilterByTimeWindow(
        DmeTime_t(int32_t(TruncatedCount(std::clamp(double(window), -double(INT32_MAX), double(INT32_MAX))))));
    // The window filter has run over the whole target, falloffs included. This pass mixes falloff
    // keys back toward the source by their weight, while keys in the hold keep the full smoothing.
    if (useWeight) {
        const auto outsideHold = [&](DmeTime_t t) { return t < t1 || t > t2; };
        if (resample) {
            walk.ForEachSample([&](DmeTime_t s) {
                if (!outsideHold(s)) return;
                const T r = FilterLerp(at(s), target->GetValueAtTime(s), weight(s));
                target->InsertKey(s, r, walk.SampleStep(s) ? 1 : 0, curveType, false);
            });
        } else {
            // The count is taken once and the indices are used after inserts, so this loop relies
            // on an insert at an existing key's time replacing that key rather than adding
            // another.
            const int count = target->GetKeyCount();
            for (int i = 0; i < count; ++i) {
                const DmeTime_t t = target->GetKeyTime(i);
                if (t < t0 || t > t3 || !outsideHold(t)) continue;
                const T r = FilterLerp(at(t), target->GetValueAtTime(t), weight(t));
                // The last key has no following key, so the invalid time stands as the end of its
                // range. A step is kept if either the source has one in the range or the target
                // key already carries one.
                const DmeTime_t next = i + 1 < count ? target->GetKeyTime(i + 1) : DmeTime_t::InvalidTime();
                const bool step =
                    source->HasNonInterpolatedSegments(t, next, true) || target->IsSegmentNonInterpolated(i);
                target->InsertKey(t, r, step ? 1 : 0, curveType, false);
            }
            return;
        }
    }
    // Only resampled smoothing is thinned here. Resampled noise and straight-hold results have
    // already returned with the samples they wrote.
    if (resample) ReduceInEditPhase(target, params.m_flReductionThreshold);
}

// Blends the top layer over a lower one within the selection and stores the result in the top. The
// index must name a layer strictly below the top; a negative one ends in the null check with
// nothing changed. Unlike the filter, an interval of zero is accepted.
template <class T>
void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelectionParams& params, int layerIndex) {
    const int n = GetNumLayers();
    if (n < 2 || layerIndex >= n - 1 || params.m_nResampleInterval < DMETIME_ZERO) return;
    CDmeTypedLogLayer<T>* top = GetTypedLayer(n - 1);
    CDmeTypedLogLayer<T>* other = layerIndex >= 0 ? GetTypedLayer(layerIndex) : nullptr;
    if (!top || !other) return;
    // The scratch layer is working state: only the copy into the top is an
    // edit the caller's undo records.
    CDmeTypedLogLayer<T>* scratch = nullptr;
    {
        CUndoSuspendGuard suspend;
        scratch = CreateLayerForLog<T>(this);
        if (!scratch) return;
        // The lower layer is the base and the top is the source, so the top must stay intact until
        // the blend is complete; that is why the result goes to a scratch layer first.
        BlendIntoLayerUsingTimeSelection(other, top, scratch, params, true, true, true, DMETIME_ZERO);
    }
    top->CopyLayer(scratch);
    // The scratch layer was created with undo suspended, so its removal must be unrecorded too, or
    // undo would hold a removal with no matching creation. This guard has to come after CopyLayer,
    // which must be recorded.
    CUndoSuspendGuard suspend;
    g_pDataModel->DestroyElement(scratch->GetHandle());
}

#define TQ_INSTANTIATE_FILTERS(T, word, name)                                                                      \
    template void CDmeTypedLog<T>::FilterLayerOverTimeSelection(                                                   \
        RandomNumberSource*, float, const LogTimeSelectionParams&, int, bool, bool, CDmeLogLayer*, CDmeLogLayer*); \
    template void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelectionParams&, int);
// These templates are defined in a source file, so other units can link to them only through
// explicit instantiations. Driving them from the type list means a type added there is covered
// here as well.
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_FILTERS)
#undef TQ_INSTANTIATE_FILTERS
