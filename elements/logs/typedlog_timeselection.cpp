// The typed log's edits over a time selection: cross-fading and blending
// layers into an output layer, the blend of a layer into the top layer, its
// remapped copy, the spline resampling of a layer and moving key times
// toward another layer. Each is one template over the twelve value types;
// the per-type blend and mask step come from logblendtraits.h.
//
// Times that the walks compute (a tick before or after a border, a shifted
// key) are formed in 64 bits and saturated to the valid tick range, so a
// selection at the ends of time neither wraps nor lands on the invalid time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/framework.h"
#include "datamodel/undo.h"
#include "elements/logs/logblendtraits.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/typedlog.h"
#include "platform/base/logging.h"

namespace {

// Edits the keys of a log's layers over a selection with four borders: falloff start, hold start,
// hold end and falloff end. Each edit casts its layers to the log's value type, reads the inputs
// at key times, mixes them by selection weight and intensity and writes one layer. Cross-fade and
// blend-into write through a batching copy of the output's keys, while the other edits write to
// the layer directly. Where an offset is given, inputs are read in layer time, while borders,
// weights and written keys use layer time plus offset. Key reduction comes after the bulk write,
// and border keys are inserted after the reduction.
DmeTime_t SaturatedTime(int64_t ticks) {
    return DmeTime_t(int32_t(std::clamp<int64_t>(ticks, DmeTime_t::kMinTicks, DmeTime_t::kMaxTicks)));
}
// Widening to 64 bits here lets callers add an offset, double a time or subtract two times without
// overflow before SaturatedTime narrows the result.
int64_t Ticks(DmeTime_t t) { return t.GetTenthsOfMS(); }

// The callers test the result for null before they touch any layer, so an edit with an unusable
// layer leaves the output as it was.
template <class T>
CDmeTypedLogLayer<T>* AsTyped(CDmeLogLayer* layer) {
    return CastElement<CDmeTypedLogLayer<T>>(layer);
}

// The key reduction that ends an edit runs only in the edit phase: during
// an evaluation pass the channel rebuilds the layer every frame.
void ReduceInEditPhase(CDmeLogLayer* layer, float threshold) {
    if (g_pDmElementFramework->GetPhase() == PH_EDIT) layer->RemoveRedundantKeysWithThreshold(threshold, false);
}

// Used for the layers that do not own the key at t: a written key becomes a step when any input is
// held somewhere between t and the next key.
bool Step(const CDmeLogLayer* layer, DmeTime_t t, DmeTime_t next) {
    return layer->HasNonInterpolatedSegments(t, next, true);
}
// InvalidTime stands for the open end after the last key, so the step test gets no upper time
// there.
DmeTime_t NextKeyTime(const CDmeLogLayer* layer, int i) {
    return i + 1 < layer->GetKeyCount() ? layer->GetKeyTime(i + 1) : DmeTime_t::InvalidTime();
}

// The Quaternion blend of the top-layer blend keeps the unmasked Euler
// angles of the base value in every key it writes, so that they neither
// drift in the falloffs nor jump at the hold borders.
template <class T>
T MaskedBlend(const T& base, const T& blended, int mask) {
    if constexpr (std::is_same_v<T, Quaternion>) {
        // With a full mask there is nothing of the base to keep, so the Euler round trip is
        // skipped.
        return logblend::IsPartialMask(mask) ? MergeQuaternionEulerComponents(base, blended, mask) : blended;
    } else {
        (void)base, (void)mask;
        return blended;
    }
}

// Blend of the base value toward the given layer's value by w' (the top
// layer blend): the interpolating types interpolate, the others keep vB.
template <class T>
T TopLayerBlend(const T& vB, const T& vX, float w, int mask) {
    // A type that cannot interpolate keeps the base value for a partial weight. The sampling loop
    // of BlendLayersIntoTop switches to TopLayerFull from weight 1 on, so such a value changes in
    // one jump.
    if constexpr (logvalue::IsInterpolable<T>()) {
        if constexpr (std::is_same_v<T, Vector>) {
            // Componentwise, so a weight of 0.25 between 0 and 8 gives 2.
            return Vector((1 - w) * vB.x + w * vX.x, (1 - w) * vB.y + w * vX.y, (1 - w) * vB.z + w * vX.z);
        } else {
            return MaskedBlend(vB, logblend::Interp(vB, vX, w), mask);
        }
    } else {
        (void)vX, (void)w, (void)mask;
        return vB;
    }
}
template <class T>
T TopLayerFull(const T& vB, const T& vX, int mask) {
    if constexpr (std::is_same_v<T, Quaternion>) {
        // The hold keeps the base's unmasked angles just as MaskedBlend does in the falloffs,
        // otherwise the rotation would jump where the weight reaches 1.
        return MergeQuaternionEulerComponents(vB, vX, mask);
    } else {
        (void)vB, (void)mask;
        return vX;
    }
}

// The types whose spline resampling has no curve but interpolate between
// keys: they warn once per run.
template <class T>
const char* MissingSplineTypeName() {
    // Null for every other type, which tells SplineResampleLayer to hold the value without a
    // warning.
    if constexpr (std::is_same_v<T, Color>) return "color";
    else if constexpr (std::is_same_v<T, Vector2D>) return "vector2";
    else if constexpr (std::is_same_v<T, DmeTime_t>) return "time";
    else if constexpr (std::is_same_v<T, QAngle>) return "qangle";
    else return nullptr;
}
template <class T>
bool& SplineWarningPending() {
    // A static inside a template exists once for each T, so every type has its own flag. It is
    // returned by reference so that the caller can clear it.
    static bool pending = true;
    return pending;
}

// The output writes of cross-fade and blend-into, batched: an append
// (every key at or after its time removed first) and inserts in increasing
// time (replacing a key at the same time; a new key without a step flag
// takes its predecessor's) act on a copy of the keys, written back once.
// The result is that of the layer's own AppendKey and InsertKey; done key
// by key, inserts into the middle of a long layer would make the edit
// quadratic.
template <class T>
class BatchedKeyWriter {
public:
    // Takes the snapshot that all later calls work on. Until Finish the layer's keys are
    // unchanged, so an output that is also an input is still read with its old keys. Nothing else
    // may edit the layer in between, because Finish overwrites its arrays with the copy.
    explicit BatchedKeyWriter(CDmeTypedLogLayer<T>* layer) : m_pLayer(layer) {
        layer->Decompress();
        m_bCurves = layer->OwnerHasCurveInfo();
        m_bHasFlags = layer->HasStepFlags();
        const int n = layer->GetKeyCount();
        m_Keys.reserve(size_t(n));
        // The curve type array may be shorter than the key array; keys past its end get type 0.
        const CUtlVector<int>& curveTypes = layer->CurveTypes();
        for (int i = 0; i < n; ++i) {
            m_Keys.push_back({layer->GetKeyTime(i), layer->GetKeyValue(i), layer->IsSegmentNonInterpolated(i),
                              i < curveTypes.Count() ? curveTypes[i] : 0});
        }
    }

    // Unlike Insert, this neither replaces a single key nor inherits a step flag. With keys at 10,
    // 20 and 30, an append at 15 leaves 10 and 15.
    void Append(DmeTime_t time, const T& value, bool step) {
        // Appends come in time order: past the last key there is nothing to cut.
        if (!m_Keys.empty() && !(m_Keys.back().m_Time < time)) {
            // The first key at or after the time starts the cut, so a key at the same time goes
            // too and times stay strictly increasing.
            const auto from = std::lower_bound(m_Keys.begin(), m_Keys.end(), time,
                                               [](const Key& k, DmeTime_t t) { return k.m_Time < t; });
            m_Keys.erase(from, m_Keys.end());
        }
        // One step key is enough to make Finish write a flag for every key.
        if (step) m_bHasFlags = true;
        m_Keys.push_back({time, value, step, 0});
        m_bChanged = true;
    }

    // Inserts of one run must come in increasing time.
    void BeginInserts() {
        // Starts a merge: m_Merged collects the finished front part, and m_Keys from m_nCursor on
        // is what has not been passed yet. Each run must be closed with EndInserts before m_Keys
        // is complete again.
        m_Merged.clear();
        m_Merged.reserve(m_Keys.size());
        m_nCursor = 0;
    }
    // Moves the keys before the given time across, then replaces or adds one. With keys at 10, 20
    // and 30, an insert at 20 moves 10 and replaces 20; a following insert at 25 adds a key after
    // it, and EndInserts brings 30. Each old key moves once per run, so a run is linear in the
    // number of keys.
    void Insert(DmeTime_t time, const T& value, bool step) {
        m_bChanged = true;
        // The last merged key is the one inserted last, so this compares with the previous insert.
        // An equal time is no disorder and falls through to the replacement below.
        if (!m_Merged.empty() && time < m_Merged.back().m_Time) {
            // Out of order (times saturated at the ends): insert in place.
            EndInserts();
            // Needs the complete m_Keys that EndInserts has just restored; the merge then starts
            // over from the front.
            InsertInPlace(time, value, step);
            BeginInserts();
            return;
        }
        while (m_nCursor < m_Keys.size() && m_Keys[m_nCursor].m_Time < time) m_Merged.push_back(m_Keys[m_nCursor++]);
        // After the loop the last merged key is either earlier than the time or, on a repeated
        // insert, exactly at it. Only the first case has to look for an old key or create one.
        if (m_Merged.empty() || m_Merged.back().m_Time != time) {
            if (m_nCursor < m_Keys.size() && m_Keys[m_nCursor].m_Time == time) {
                // The old key is carried across first and overwritten below, so that its step flag
                // survives.
                m_Merged.push_back(m_Keys[m_nCursor++]);
            } else {
                // A key put into a held segment splits it, and without the inherited flag the
                // second half would start to interpolate. The predecessor may itself have been
                // written in this run.
                const bool inherited = m_bHasFlags && !m_Merged.empty() && m_Merged.back().m_bStep;
                if (step) m_bHasFlags = true;
                m_Merged.push_back({time, value, step || inherited, 0});
                return;
            }
        }
        Replace(m_Merged.back(), value, step);
    }
    // Carries the untouched keys behind the last insert across and makes the merged list current.
    // Finish reads only m_Keys, so a run left open would lose its inserts.
    void EndInserts() {
        while (m_nCursor < m_Keys.size()) m_Merged.push_back(m_Keys[m_nCursor++]);
        m_Keys.swap(m_Merged);
        m_Merged.clear();
        m_nCursor = 0;
    }

    // Writes the keys back through the layer's arrays.
    void Finish() {
        // An edit that found no key inside the selection leaves the layer's arrays untouched.
        if (!m_bChanged) return;
        const int n = int(m_Keys.size());
        CUtlVector<DmeTime_t> times;
        CUtlVector<T> values;
        times.EnsureCount(n);
        values.EnsureCount(n);
        for (int i = 0; i < n; ++i) times[i] = m_Keys[size_t(i)].m_Time, values[i] = m_Keys[size_t(i)].m_Value;
        // The arrays are parallel: one index is one key in all of them, so each is written with
        // the same count n.
        CDmArrayAttributeOp<DmeTime_t>(m_pLayer->FindAttribute("times")).CopyArray(times.Base(), n);
        CDmArrayAttributeOp<T>(m_pLayer->FindAttribute("values")).CopyArray(values.Base(), n);
        if (m_bCurves) {
            CUtlVector<int> curveTypes;
            curveTypes.EnsureCount(n);
            for (int i = 0; i < n; ++i) curveTypes[i] = m_Keys[size_t(i)].m_nCurveType;
            CDmArrayAttributeOp<int>(m_pLayer->FindAttribute("curvetypes")).CopyArray(curveTypes.Base(), n);
        }
        // Set when the layer already had flags or a step was written. Otherwise the flag array is
        // left alone.
        if (m_bHasFlags) {
            CUtlVector<bool> flags;
            flags.EnsureCount(n);
            for (int i = 0; i < n; ++i) flags[i] = m_Keys[size_t(i)].m_bStep;
            CDmArrayAttributeOp<bool>(m_pLayer->FindAttribute("noninterpolatedsegments")).CopyArray(flags.Base(), n);
        }
        // The arrays were replaced without going through the layer's own insert, so a remembered
        // search position could belong to another key.
        m_pLayer->ResetFindKeyCache();
        m_bChanged = false;
    }

private:
    // One key gathered from the layer's parallel arrays, so that moving or erasing it cannot
    // separate its time from its value or flags.
    struct Key {
        DmeTime_t m_Time;
        T m_Value;
        bool m_bStep;
        int m_nCurveType;
    };
    // A step flag is only ever raised here: overwriting a step key with a value that is no step
    // leaves it a step. The curve type goes back to 0.
    void Replace(Key& key, const T& value, bool step) {
        key.m_Value = value;
        key.m_nCurveType = 0;
        if (step) {
            m_bHasFlags = true;
            key.m_bStep = true;
        }
    }
    void InsertInPlace(DmeTime_t time, const T& value, bool step) {
        // Finds the first key after the time. The key before it is therefore the only one that can
        // share the time, and otherwise the one whose step flag is inherited.
        auto at = std::upper_bound(m_Keys.begin(), m_Keys.end(), time,
                                   [](DmeTime_t t, const Key& k) { return t < k.m_Time; });
        if (at != m_Keys.begin() && (at - 1)->m_Time == time) {
            Replace(*(at - 1), value, step);
            return;
        }
        const bool inherited = m_bHasFlags && at != m_Keys.begin() && (at - 1)->m_bStep;
        if (step) m_bHasFlags = true;
        m_Keys.insert(at, Key{time, value, step || inherited, 0});
    }

    CDmeTypedLogLayer<T>* m_pLayer;
    std::vector<Key> m_Keys, m_Merged;
    // Index of the first key in m_Keys that the current run has not yet moved to m_Merged.
    size_t m_nCursor = 0;
    bool m_bCurves = false;
    bool m_bHasFlags = false;
    bool m_bChanged = false;
};

}  // namespace

// --- cross-fade and blend-into --------------------------------------------------------------

template <class T>
void CDmeTypedLog<T>::CrossFadeLayersUsingTimeSelection(CDmeLogLayer* baseLayer, CDmeLogLayer* fromLayer,
                                                        CDmeLogLayer* toLayer, CDmeLogLayer* outputLayer,
                                                        const LogTimeSelectionParams& params, bool includeBaseKeys,
                                                        DmeTime_t offset) {
    CDmeTypedLogLayer<T>* a = AsTyped<T>(baseLayer);
    CDmeTypedLogLayer<T>* b = AsTyped<T>(fromLayer);
    CDmeTypedLogLayer<T>* d = AsTyped<T>(toLayer);
    CDmeTypedLogLayer<T>* out = AsTyped<T>(outputLayer);
    if (!a || !b || !d || !out) return;
    const float f = params.m_flIntensity;
    const int mask = params.m_nComponentMask;
    const DmeTime_t t0 = params.m_nFalloffStart, t3 = params.m_nFalloffEnd;
    const auto value = [&](const T& va, const T& vb, const T& vd, float w) {
        // The inner blend fades between the two layers by intensity, the outer one brings in the
        // base by selection weight. With linear blending, base 0, from 10, to 20, intensity 0.5
        // and weight 0.5 give 15 inside and 7.5 as the result.
        return logblend::Interp(va, logblend::Interp(vb, vd, f, mask), w, mask);
    };

    // Every layer's keys are tested and weighted at their selection time,
    // so the result is one function of time whichever layer gives the key.
    BatchedKeyWriter<T> writer(out);
    if (includeBaseKeys) {
        for (int i = 0; i < a->GetKeyCount(); ++i) {
            // t is the key's layer time, x its selection time. With an offset of 100, a key at 50
            // reads the inputs at 50 but is weighted and written at 150.
            const DmeTime_t t = a->GetKeyTime(i), x = SaturatedTime(Ticks(t) + Ticks(offset));
            if (x < t0) continue;
            // Stopping here relies on ascending key times. Both outer borders belong to the
            // selection.
            if (x > t3) break;
            const DmeTime_t next = NextKeyTime(a, i);
            // A hold in any of the three layers makes the key a step, since interpolating across
            // it would smear that layer's jump.
            const bool step = a->IsSegmentNonInterpolated(i) || Step(b, t, next) || Step(d, t, next);
            // The first append cuts all the output's keys from x on, so the base keys must be
            // written before the other layers' keys are inserted.
            writer.Append(x, value(a->GetKeyValue(i), b->GetValueAtTime(t), d->GetValueAtTime(t),
                                    ComputeTimeSelectionWeight(params, x)),
                           step);
        }
    }
    writer.BeginInserts();
    for (int i = 0; i < b->GetKeyCount(); ++i) {
        const DmeTime_t t = b->GetKeyTime(i), x = SaturatedTime(Ticks(t) + Ticks(offset));
        if (x < t0) continue;
        if (x > t3) break;
        const DmeTime_t next = NextKeyTime(b, i);
        const bool step = Step(a, t, next) || b->IsSegmentNonInterpolated(i) || Step(d, t, next);
        writer.Insert(x, value(a->GetValueAtTime(t), b->GetKeyValue(i), d->GetValueAtTime(t),
                                ComputeTimeSelectionWeight(params, x)),
                       step);
    }
    writer.EndInserts();
    // The third layer's keys begin again at the selection's start, so they need a second run,
    // which merges into the result of the first.
    writer.BeginInserts();
    for (int i = 0; i < d->GetKeyCount(); ++i) {
        const DmeTime_t t = d->GetKeyTime(i), x = SaturatedTime(Ticks(t) + Ticks(offset));
        if (x < t0) continue;
        if (x > t3) break;
        const DmeTime_t next = NextKeyTime(d, i);
        const bool step = Step(a, t, next) || Step(b, t, next) || d->IsSegmentNonInterpolated(i);
        writer.Insert(x, value(a->GetValueAtTime(t), b->GetValueAtTime(t), d->GetKeyValue(i),
                                ComputeTimeSelectionWeight(params, x)),
                       step);
    }
    writer.EndInserts();
    // Masking and reduction work on the layer and not on the writer's copy, so the keys have to be
    // written back first.
    writer.Finish();
    // The unmasked components come from the log's layer 0, whichever layer was passed as the base.
    if (logblend::IsPartialMask(mask)) MaskLayerComponents<T>(out, AsTyped<T>(GetLayer(0)), mask);
    ReduceInEditPhase(out, params.m_flReductionThreshold);
}

template <class T>
void CDmeTypedLog<T>::BlendIntoLayerUsingTimeSelection(CDmeLogLayer* baseLayer, CDmeLogLayer* sourceLayer,
                                                       CDmeLogLayer* outputLayer, const LogTimeSelectionParams& params,
                                                       bool includeBaseKeys, bool useWeight, bool stampSelectionTimes,
                                                       DmeTime_t offset) {
    CDmeTypedLogLayer<T>* a = AsTyped<T>(baseLayer);
    CDmeTypedLogLayer<T>* b = AsTyped<T>(sourceLayer);
    CDmeTypedLogLayer<T>* out = AsTyped<T>(outputLayer);
    if (!a || !b || !out) return;
    const float f = params.m_flIntensity;
    const int mask = params.m_nComponentMask;
    const DmeTime_t t0 = params.m_nFalloffStart, t3 = params.m_nFalloffEnd;
    // Without the weight, the intensity applies evenly across the whole selection, falloffs
    // included. With it, intensity 0.5 at weight 0.5 gives a fraction of 0.25.
    const auto fraction = [&](DmeTime_t x) { return useWeight ? f * ComputeTimeSelectionWeight(params, x) : f; };

    BatchedKeyWriter<T> writer(out);
    if (includeBaseKeys) {
        for (int i = 0; i < a->GetKeyCount(); ++i) {
            const DmeTime_t t = a->GetKeyTime(i), x = SaturatedTime(Ticks(t) + Ticks(offset));
            if (x < t0) continue;
            if (x > t3) break;
            const bool step = a->IsSegmentNonInterpolated(i) || Step(b, t, NextKeyTime(a, i));
            writer.Append(x, logblend::Interp(a->GetKeyValue(i), b->GetValueAtTime(t), fraction(x), mask),
                           step);
        }
    }
    writer.BeginInserts();
    for (int i = 0; i < b->GetKeyCount(); ++i) {
        const DmeTime_t t = b->GetKeyTime(i), x = SaturatedTime(Ticks(t) + Ticks(offset));
        if (x < t0) continue;
        if (x > t3) break;
        const bool step = Step(a, t, NextKeyTime(b, i)) || b->IsSegmentNonInterpolated(i);
        writer.Insert(x, logblend::Interp(a->GetValueAtTime(t), b->GetKeyValue(i), fraction(x), mask),
                       step);
    }
    writer.EndInserts();
    writer.Finish();
    ReduceInEditPhase(out, params.m_flReductionThreshold);
    if (stampSelectionTimes) {
        // Written after the reduction, so that it never removes them.
        for (int k = 0; k < 4; ++k) {
            const DmeTime_t border = params.GetBorder(k);
            // The reverse of the key conversion: borders are selection times, so the inputs are
            // read at the border minus the offset. With an offset of 100, the border at 150 is
            // read at 50 and written at 150.
            const DmeTime_t u = SaturatedTime(Ticks(border) - Ticks(offset));
            const DmeTime_t next =
                k < 3 ? SaturatedTime(Ticks(params.GetBorder(k + 1)) - Ticks(offset)) : DmeTime_t::InvalidTime();
            // Covers the stretch up to the next border, or the open end after the last one.
            const bool step = Step(a, u, next) || Step(b, u, next);
            out->InsertKey(border, logblend::Interp(a->GetValueAtTime(u), b->GetValueAtTime(u), fraction(border), mask),
                           step);
        }
    }
    // Comes after the stamping so that the border keys are masked as well.
    if (logblend::IsPartialMask(mask)) MaskLayerComponents<T>(out, AsTyped<T>(GetLayer(0)), mask);
}

// --- blend of a layer into the top layer ------------------------------------------------------

template <class T>
static void BlendLayersIntoTop(const LogTimeSelectionParams& params, CDmeTypedLogLayer<T>* base,
                               CDmeTypedLogLayer<T>* given, CDmeTypedLogLayer<T>* top) {
    if (!base || !given || !top) return;
    const int mask = params.m_nComponentMask;
    const DmeTime_t t1 = params.m_nHoldStart, t2 = params.m_nHoldEnd;
    // The start lies at least one tick before the hold, which leaves room for the change from base
    // to blend. A falloff start of 60 with the hold at 100 stays 60; without a falloff the start
    // becomes 99. The end is widened the same way.
    const DmeTime_t start = std::min(params.m_nFalloffStart, SaturatedTime(Ticks(t1) - 1));
    const DmeTime_t end = std::max(params.m_nFalloffEnd, SaturatedTime(Ticks(t2) + 1));
    const DmeTime_t borders[4] = {start, t1, t2, end};
    const auto weight = [&](DmeTime_t t) { return params.m_flIntensity * ComputeTimeSelectionWeight(params, t); };

    CUtlVector<DmeTime_t> times;
    CUtlVector<T> values;
    const int baseCount = base->GetKeyCount(), givenCount = given->GetKeyCount();
    times.EnsureCapacity(baseCount + givenCount);
    values.EnsureCapacity(baseCount + givenCount);

    int bi = 0;
    // Base keys up to and including the start are copied with their values unchanged.
    for (; bi < baseCount && base->GetKeyTime(bi) <= start; ++bi) {
        times.AddToTail(base->GetKeyTime(bi));
        values.AddToTail(base->GetKeyValue(bi));
    }
    // From this index on, times run ahead of values: the steps below only collect times, and the
    // values are filled in once the list is final.
    const int prefix = times.Count();
    // A time both layers hold is listed once: key times stay strictly increasing.
    int gi = given->FindKey(start) + 1;
    for (;;) {
        // MaxTime stands for an exhausted layer, so the other layer's key wins the minimum and the
        // loop ends when both have run out.
        const DmeTime_t tb = bi < baseCount ? base->GetKeyTime(bi) : DmeTime_t::MaxTime();
        const DmeTime_t tg = gi < givenCount ? given->GetKeyTime(gi) : DmeTime_t::MaxTime();
        const DmeTime_t t = std::min(tb, tg);
        if (t >= end) break;
        // Both cursors advance on a tie, so base keys 10 and 20 with given keys 20 and 30 yield
        // 10, 20 and 30.
        if (tb == t) ++bi;
        if (tg == t) ++gi;
        times.AddToTail(t);
    }
    // A curved falloff needs samples between the keys, because the segments between two distant
    // keys would not follow the curve.
    if (params.m_nLeftFalloffCurve != kTimeSelectionLinearCurve)
        MergeResampleTimes(times, prefix, start, t1, params.m_nResampleInterval);
    if (params.m_nRightFalloffCurve != kTimeSelectionLinearCurve) {
        int from = times.Count();
        while (from > prefix && times[from - 1] > t2) --from;
        // The walk back has found the first time after the hold end, so only the right falloff is
        // merged. With times 10, 50 and 90 and the hold ending at 60, that is index 2.
        MergeResampleTimes(times, from, t2, end, params.m_nResampleInterval);
    }
    // A falloff sample on a key time is listed once too.
    times.SetCount(int(std::unique(times.begin(), times.end()) - times.begin()));
    // Adds one value for each time after the prefix, which brings both arrays back to equal
    // length.
    for (int i = prefix; i < times.Count(); ++i) {
        const float w = weight(times[i]);
        const T vB = base->GetValueAtTime(times[i]), vX = given->GetValueAtTime(times[i]);
        // From weight 1 on the given value is taken whole, so an intensity above 1 does not
        // extrapolate past it.
        values.AddToTail(1.0f > w ? TopLayerBlend(vB, vX, w, mask) : TopLayerFull(vB, vX, mask));
    }
    for (; bi < baseCount && base->GetKeyTime(bi) <= end; ++bi) {
        if (times.Count() > 0 && times.Tail() >= base->GetKeyTime(bi)) continue;
        times.AddToTail(base->GetKeyTime(bi));
        values.AddToTail(base->GetKeyValue(bi));
    }

    // A curve log's keys get its default curve type.
    top->SetAllKeys(times, values);
    ReduceInEditPhase(top, params.m_flReductionThreshold);
    // The borders are inserted after the reduction, which therefore cannot remove them.
    for (int k = 0; k < 4; ++k) {
        const DmeTime_t t = borders[k], next = k < 3 ? borders[k + 1] : DmeTime_t::InvalidTime();
        const T vB = base->GetValueAtTime(t), vX = given->GetValueAtTime(t);
        const bool step = Step(base, t, next) || Step(given, t, next);
        top->InsertKey(t, TopLayerBlend(vB, vX, weight(t), mask), step ? 1 : 0,
                       top->OwnerHasCurveInfo() ? top->OwnerDefaultCurveType() : 0, false);
    }
}

template <class T>
void CDmeTypedLog<T>::BlendLayersUsingTimeSelection(const LogTimeSelectionParams& params, CDmeLogLayer* layer) {
    // With a single layer, layer 0 would be both the base that is read and the top that is
    // overwritten.
    if (!layer || GetNumLayers() < 2) return;
    CDmeTypedLogLayer<T>* top = GetTypedTopLayer();
    if (!top) return;
    BlendLayersIntoTop<T>(params, GetTypedLayer(0), AsTyped<T>(layer), top);
}

template <class T>
void CDmeTypedLog<T>::CopyLayerWithRemappedTimes(const LogTimeSelectionParams& newSelection,
                                                 const LogTimeSelectionParams& oldSelection, CDmeLogLayer* source) {
    // The guard lasts to the end of the function, so it covers the temporary layer's creation, the
    // blend and the destruction alike.
    CUndoSuspendGuard suspend;
    CDmeTypedLogLayer<T>* copy = CreateTypedLogLayer<T>(GetFileId());
    if (!copy) return;
    copy->SetOwnerLog(this);
    if (source) copy->CopyLayer(source);
    DmeTime_t oldTimes[4], newTimes[4];
    oldSelection.GetBorders(oldTimes);
    newSelection.GetBorders(newTimes);
    // Only the temporary copy is retimed from the old borders to the new ones; the source layer
    // keeps its key times.
    copy->RemapKeyTimes(oldTimes, newTimes);
    // Without a source the null makes the blend return at once instead of blending an empty copy,
    // and the temporary layer is still destroyed below.
    BlendLayersUsingTimeSelection(newSelection, source ? copy : nullptr);
    g_pDataModel->DestroyElement(copy->GetHandle());
}

// --- spline resampling --------------------------------------------------------------------------

template <class T>
void CDmeTypedLog<T>::SplineResampleLayer(const LogTimeSelectionParams& params,
                                          const CUtlVector<DmeTime_t>& controlTimesIn, CDmeLogLayer* sourceLayer,
                                          CDmeLogLayer* destinationLayer) {
    CDmeTypedLogLayer<T>* source = AsTyped<T>(sourceLayer);
    CDmeTypedLogLayer<T>* destination = AsTyped<T>(destinationLayer);
    if (params.m_nResampleInterval <= DMETIME_ZERO || !source || !destination || controlTimesIn.Count() == 0) return;
    // The segment search needs increasing times: an unsorted list is read
    // as its sorted copy without repeats.
    CUtlVector<DmeTime_t> controlTimes;
    controlTimes.CopyArray(controlTimesIn.Base(), controlTimesIn.Count());
    std::sort(controlTimes.begin(), controlTimes.end());
    // Strictly increasing times also keep a segment from having zero length, which the fraction
    // below divides by.
    controlTimes.SetCount(int(std::unique(controlTimes.begin(), controlTimes.end()) - controlTimes.begin()));
    const int n = controlTimes.Count();
    if (source == destination) return;  // the clear below would leave nothing to read
    destination->ClearKeys();

    constexpr int kCatmullRomBoth = 0x101;
    // All four control points get the same entry, so the source keys' own curve types play no
    // part.
    const int entries[4] = {kCatmullRomBoth, kCatmullRomBoth, kCatmullRomBoth, kCatmullRomBoth};
    for (int i = 0; i < source->GetKeyCount(); ++i) {
        const DmeTime_t t = source->GetKeyTime(i);
        // The last control time strictly before t. With controls 10, 20 and 30, a key at 20 gets
        // index 0 and lies at the end of the first segment, while a key at 10 gets -1.
        const int b = int(std::lower_bound(controlTimes.begin(), controlTimes.end(), t) - controlTimes.begin()) - 1;
        T value;
        int step = 0;
        // A key outside the control segments, or exactly on the first control time, keeps its
        // source value and step flag.
        if (b < 0 || b > n - 2) {
            value = source->GetValueAtTime(t);
            step = source->IsSegmentNonInterpolated(i) ? 1 : 0;
        } else {
            const DmeTime_t k0 = controlTimes[b], k1 = controlTimes[b + 1];
            // Beyond the list the spline's outer points mirror the segment.
            const DmeTime_t p = b > 0 ? controlTimes[b - 1] : SaturatedTime(2 * Ticks(k0) - Ticks(k1));
            // For a list of just 10 and 20 the outer points become 0 and 30.
            const DmeTime_t q = b + 2 < n ? controlTimes[b + 2] : SaturatedTime(2 * Ticks(k1) - Ticks(k0));
            // The curve draws on all four points, so a hold anywhere between the outer two would
            // be smoothed away. Such a key keeps its source value and becomes a step.
            if (source->HasNonInterpolatedSegments(p, q, true)) {
                value = source->GetValueAtTime(t);
                step = 1;
            } else {
                // A key at 12 between controls 10 and 20 gets 0.2.
                const float fraction =
                    k1 == k0 ? 0.0f : float(double(Ticks(t) - Ticks(k0)) / double(Ticks(k1) - Ticks(k0)));
                const DmeTime_t times[4] = {p, k0, k1, q};
                // The curve is built from the source's values at the control times only. The key's
                // own value is replaced, so detail between control times disappears.
                const T values[4] = {source->GetValueAtTime(p), source->GetValueAtTime(k0),
                                     source->GetValueAtTime(k1), source->GetValueAtTime(q)};
                if constexpr (std::is_same_v<T, float>) {
                    value = EvaluateFloatCurveSegment(times, values, entries, fraction, -3.4028235e38f, 3.4028235e38f);
                } else if constexpr (std::is_same_v<T, Vector>) {
                    value = EvaluateVectorCurveSegment(times, values, entries, fraction);
                } else if constexpr (std::is_same_v<T, Quaternion>) {
                    value = EvaluateQuaternionCurveSegment(values, entries, fraction);
                } else {
                    if (const char* name = MissingSplineTypeName<T>(); name && SplineWarningPending<T>()) {
                        SplineWarningPending<T>() = false;
                        Warning("CDmeLog: interpolable type %s doesn't have an interpolation function!\n", name);
                    }
                    // A type without a curve holds the value from the start of its control
                    // segment.
                    value = values[1];
                }
            }
        }
        // The key stays at its source time; only values and step flags differ from the source.
        destination->InsertKey(t, value, step, 0, false);
    }
}

// --- key times toward another layer --------------------------------------------------------------

template <class T>
void CDmeTypedLog<T>::BlendKeyTimesTowardLayer(CDmeLogLayer* layerA, CDmeLogLayer* layerB,
                                               CDmeLogLayer* destinationLayer, const LogTimeSelectionParams& params,
                                               DmeTime_t offset, bool useWeight) {
    CDmeTypedLogLayer<T>* a = AsTyped<T>(layerA);
    CDmeTypedLogLayer<T>* b = AsTyped<T>(layerB);
    CDmeTypedLogLayer<T>* destination = AsTyped<T>(destinationLayer);
    if (!a || !b || !destination) return;
    destination->ClearKeys();
    const DmeTime_t t0 = params.m_nFalloffStart, t3 = params.m_nFalloffEnd;
    const int mask = params.m_nComponentMask;
    const int count = a->GetKeyCount();
    // Selection time of A's key i. Borders and weights use it, while the pairing with B compares
    // plain layer times.
    const auto selectionTime = [&](int i) { return SaturatedTime(Ticks(a->GetKeyTime(i)) + Ticks(offset)); };

    for (int i = 0; i < count; ++i) {
        const DmeTime_t at = a->GetKeyTime(i), c = selectionTime(i);
        if (c < t0) continue;
        if (c > t3) break;
        DmeTime_t moved = at;
        // Keys past B's count have no time to move toward: they stay.
        if (i < b->GetKeyCount()) {
            // Keys are paired by index, not by time: A's key i moves toward B's key i by this
            // fraction.
            const double d =
                double(params.m_flIntensity) * (useWeight ? double(ComputeTimeSelectionWeight(params, c)) : 1.0);
            // Rounds to the nearest tick: from 100 toward 200 at a fraction of 0.25 the shift is
            // 25.
            const double shift = std::floor(double(Ticks(b->GetKeyTime(i)) - Ticks(at)) * d + 0.5);
            // Converting NaN or an oversized double to an integer is undefined, so both are caught
            // first. The bound exceeds the distance between any two 32-bit ticks, so it cuts no
            // shift that would stay in range.
            const double clamped = std::isnan(shift) ? 0.0 : std::clamp(shift, -8.0e9, 8.0e9);
            moved = SaturatedTime(Ticks(at) + int64_t(clamped));
        }
        T value = a->GetKeyValue(i);
        if constexpr (std::is_same_v<T, Vector>) {
            if (logblend::IsPartialMask(mask)) {
                // Components outside the mask must not travel with the key. They take A's value at
                // the new time, so with mask 1 only x moves while y and z stay on their old
                // course.
                const Vector there = a->GetValueAtTime(moved);
                value = Vector((mask & 1) ? value.x : there.x, (mask & 2) ? value.y : there.y,
                               (mask & 4) ? value.z : there.z);
            }
        } else if constexpr (std::is_same_v<T, Quaternion>) {
            if (logblend::IsPartialMask(mask)) value = MergeQuaternionEulerComponents(a->GetValueAtTime(moved), value, mask);
        }
        // A key that crosses a held stretch on its way from the old to the new time comes out as a
        // step.
        const bool step = a->HasStepFlags() && a->HasStepSegmentInKeyRange(a->FindKey(at), a->FindKey(moved));
        destination->InsertKey(SaturatedTime(Ticks(offset) + Ticks(moved)), value, step ? 1 : 0, 0, false);
    }
    // With a full mask the moved keys are the whole result. A partial mask needs the second pass,
    // because moving the keys also removed the shape of the unmasked components at the old key
    // times.
    if (!logblend::IsPartialMask(mask)) return;

    for (int i = 0; i < count; ++i) {
        const DmeTime_t c = selectionTime(i);
        if (c < t0) continue;
        if (c > t3) break;
        // The destination already holds all moved keys and the keys this loop has added so far, so
        // the masked components follow the moved timing.
        const T own = a->GetKeyValue(i), there = destination->GetValueAtTime(c);
        T value = there;
        if constexpr (std::is_same_v<T, Vector>) {
            // The reverse of the first pass: masked components come from the destination, the
            // others from A's key at its original time.
            value = Vector((mask & 1) ? there.x : own.x, (mask & 2) ? there.y : own.y, (mask & 4) ? there.z : own.z);
        } else if constexpr (std::is_same_v<T, Quaternion>) {
            value = MergeQuaternionEulerComponents(own, there, mask);
        }
        const bool last = i + 1 >= count;
        // The last key has no segment after it, so its range shrinks to the key itself.
        const int j = last ? i : i + 1;
        const bool step = a->HasStepSegmentInKeyRange(i, j) ||
                          destination->HasNonInterpolatedSegments(c, selectionTime(j), !last);
        destination->InsertKey(c, value, step ? 1 : 0, 0, false);
    }
}

#include "elements/logs/typedlog_stamp.inl"

// The template bodies live in source files, so other files can link only against the
// instantiations listed here. A new method of this kind needs its own entry. The list has to stand
// after the included .inl, since an explicit instantiation needs the definition in view.
#define TQ_INSTANTIATE_TIME_SELECTION(T, word, name)                                                                 \
    template void CDmeTypedLog<T>::CrossFadeLayersUsingTimeSelection(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*,    \
                                                                     CDmeLogLayer*, const LogTimeSelectionParams&,   \
                                                                     bool, DmeTime_t);                               \
    template void CDmeTypedLog<T>::BlendIntoLayerUsingTimeSelection(                                                 \
        CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*, const LogTimeSelectionParams&, bool, bool, bool, DmeTime_t);    \
    template void CDmeTypedLog<T>::BlendLayersUsingTimeSelection(const LogTimeSelectionParams&, CDmeLogLayer*);      \
    template void CDmeTypedLog<T>::CopyLayerWithRemappedTimes(const LogTimeSelectionParams&,                         \
                                                              const LogTimeSelectionParams&, CDmeLogLayer*);         \
    template void CDmeTypedLog<T>::SplineResampleLayer(const LogTimeSelectionParams&, const CUtlVector<DmeTime_t>&,  \
                                                       CDmeLogLayer*, CDmeLogLayer*);                                \
    template void CDmeTypedLog<T>::BlendKeyTimesTowardLayer(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*,             \
                                                            const LogTimeSelectionParams&, DmeTime_t, bool);         \
    template void CDmeTypedLog<T>::StampLastValueOverTimeSelection(DmeTime_t, LogTimeSelectionParams&);              \
    template void CDmeTypedLog<T>::StampAttributeValueOverTimeSelection(                                             \
        DmeTime_t, DmeTime_t, LogTimeSelectionParams&, LogStampParams&, CDmAttribute*, int, bool, int);
// Expands the list above once for each value type.
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_TIME_SELECTION)
#undef TQ_INSTANTIATE_TIME_SELECTION
