#include "elements/logs/typedloglayer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "datamodel/datamodel.h"
#include "elements/logs/log.h"

namespace {

template <class T>
float& ThresholdOf() {
    static float s_threshold = std::is_same_v<T, Vector> ? 0.01f
                               : (std::is_same_v<T, Quaternion> || std::is_same_v<T, QAngle>) ? 0.001f
                                                                                                : 0.0f;
    return s_threshold;
}

// The default of keys a compressed layer holds without a codec.
template <class T>
T CompressedKeyDefault() {
    if constexpr (std::is_same_v<T, DmeTime_t>) return DmeTime_t::InvalidTime();
    else if constexpr (std::is_same_v<T, Quaternion>) return Quaternion(0, 0, 0, 1);
    else return logvalue::ZeroValue<T>();
}

// Fraction of `time` between two key times; 0 when they do not increase.
float Fraction(DmeTime_t time, DmeTime_t from, DmeTime_t to) {
    if (!(from < to)) return 0.0f;
    const float num = float(int64_t(time.GetTenthsOfMS()) - int64_t(from.GetTenthsOfMS()));
    const float den = float(int64_t(to.GetTenthsOfMS()) - int64_t(from.GetTenthsOfMS()));
    return num / den;
}

float Seconds(DmeTime_t t) { return float(double(t.GetTenthsOfMS()) * 0.0001); }

// Curve parameter in seconds between b and c; 0 when they do not increase.
float SegmentParameter(DmeTime_t time, DmeTime_t b, DmeTime_t c) {
    if (!(b < c)) return 0.0f;
    return (Seconds(time) - Seconds(b)) / (Seconds(c) - Seconds(b));
}

// Index of the first time greater than t.
int UpperBound(const CUtlVector<DmeTime_t>& times, DmeTime_t t) {
    int lo = 0, hi = times.Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
int LowerBound(const CUtlVector<DmeTime_t>& times, DmeTime_t t) {
    int lo = 0, hi = times.Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

// Segment evaluation --------------------------------------------------------------------

float EvaluateFloatCurveSegment(const DmeTime_t times[4], const float values[4], const int entries[4], float t,
                                float minValue, float maxValue) {
    float result;
    if (CurveTypeLeaving(entries[1]) == INTERP_HOLD) {
        result = values[1];
    } else if (CurveTypeArriving(entries[2]) == INTERP_HOLD) {
        result = values[2];
    } else {
        Vector p[4];
        for (int i = 0; i < 4; ++i) p[i] = Vector(Seconds(times[i]), values[i], 0.0f);
        auto curve = [&](int type) {
            Vector out;
            Interpolate_CurvePoint(type, p[0], p[1], p[2], p[3], t, out);
            return out.y;
        };
        const int u = CurveTypeLeaving(entries[1]), v = CurveTypeArriving(entries[2]);
        if (u == v) {
            result = curve(u);
        } else {
            const float eu = curve(u), ev = curve(v);
            result = eu + (ev - eu) * t;
        }
    }
    if (result < minValue) return minValue;
    if (result > maxValue) return maxValue;
    return result;
}

Vector EvaluateVectorCurveSegment(const DmeTime_t times[4], const Vector values[4], const int entries[4], float t) {
    if (CurveTypeLeaving(entries[1]) == INTERP_HOLD) return values[1];
    if (CurveTypeArriving(entries[2]) == INTERP_HOLD) return values[2];
    auto curve = [&](int type) {
        Vector out;
        if (type == INTERP_CATMULLROM_NORMALIZE_X) {
            for (int c = 0; c < 3; ++c) {
                Vector p[4], point;
                for (int i = 0; i < 4; ++i) p[i] = Vector(Seconds(times[i]), values[i][c], 0.0f);
                Interpolate_CurvePoint(type, p[0], p[1], p[2], p[3], t, point);
                out[c] = point.y;
            }
        } else {
            Interpolate_Points(type, values[0], values[1], values[2], values[3], t, out);
        }
        return out;
    };
    const int u = CurveTypeLeaving(entries[1]), v = CurveTypeArriving(entries[2]);
    if (u == v) return curve(u);
    const Vector eu = curve(u), ev = curve(v);
    return eu + (ev - eu) * t;
}

Quaternion EvaluateQuaternionCurveSegment(const Quaternion values[4], const int entries[4], float t) {
    if (CurveTypeLeaving(entries[1]) == INTERP_HOLD) return values[1];
    if (CurveTypeArriving(entries[2]) == INTERP_HOLD) return values[2];
    const int u = CurveTypeLeaving(entries[1]), v = CurveTypeArriving(entries[2]);
    Quaternion eu;
    Interpolate_Quaternion(u, values[1], values[2], t, eu);
    if (u == v) return eu;
    Quaternion ev, out;
    Interpolate_Quaternion(v, values[1], values[2], t, ev);
    Quat_Slerp(eu, ev, t, out);
    return out;
}

// Registration and storage --------------------------------------------------------------

template <class T>
void CDmeTypedLogLayer<T>::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nValueType = CDmAttributeInfo<T>::ATTRIBUTE_TYPE;
    m_Values.Init(this, "values");
    m_pCompressed = AddExternalAttribute("compressed", AT_BINARY, &m_Compressed);
    if (m_pCompressed) m_pCompressed->AddFlag(FATTRIB_CARRIED);
}

template <class T>
int CDmeTypedLogLayer<T>::GetValueSize() const {
    if constexpr (std::is_same_v<T, bool>) return 1;
    else if constexpr (std::is_same_v<T, CUtlSymbolLarge>) return 4;
    else return int(sizeof(T));
}

template <class T>
float CDmeTypedLogLayer<T>::GetKeyReductionThreshold() {
    return ThresholdOf<T>();
}
template <class T>
void CDmeTypedLogLayer<T>::SetKeyReductionThreshold(float threshold) {
    ThresholdOf<T>() = threshold;
}

template <class T>
void CDmeTypedLogLayer<T>::MatchArrayLengths() {
    const int n = GetKeyCount();
    if (m_Values.Count() != n) {
        if (m_Values.Count() > n) {
            m_Values.Edit().RemoveMultiple(n, m_Values.Count() - n);
        } else {
            CUtlVector<T> values;
            values.CopyArray(m_Values.Get().Base(), m_Values.Count());
            while (values.Count() < n) values.AddToTail(logvalue::EmptyValue<T>());
            m_Values.Edit().CopyArray(values.Base(), n);
        }
    }
    if (OwnerHasCurveInfo() && m_CurveTypes.Count() != n) {
        CUtlVector<int> entries;
        for (int i = 0; i < n; ++i) entries.AddToTail(i < m_CurveTypes.Count() ? m_CurveTypes[i] : OwnerDefaultCurveType());
        m_CurveTypes.Edit().CopyArray(entries.Base(), n);
    }
    if (m_NonInterpolatedSegments.Count() > 0 && m_NonInterpolatedSegments.Count() != n) {
        CUtlVector<bool> flags;
        for (int i = 0; i < n; ++i)
            flags.AddToTail(i < m_NonInterpolatedSegments.Count() && m_NonInterpolatedSegments[i]);
        m_NonInterpolatedSegments.Edit().CopyArray(flags.Base(), n);
    }
}

template <class T>
void CDmeTypedLogLayer<T>::Compress() {}

// Without a codec of the type the blob's keys cannot be read back: they
// become the type's compressed-key default.
template <class T>
void CDmeTypedLogLayer<T>::Decompress() {
    if (IsCompressed()) {
        const int n = GetKeyCount();
        CUtlVector<T> values;
        for (int i = 0; i < n; ++i) values.AddToTail(CompressedKeyDefault<T>());
        m_Values.Edit().CopyArray(values.Base(), n);
        if (m_pCompressed) m_pCompressed->SetValueBinary(nullptr, 0);
    }
    MatchArrayLengths();
}

// Values --------------------------------------------------------------------------------

template <class T>
T CDmeTypedLogLayer<T>::GetKeyValue(int keyIndex) const {
    if (IsCompressed()) return CompressedKeyDefault<T>();
    if (keyIndex < 0 || keyIndex >= m_Values.Count()) return logvalue::EmptyValue<T>();
    return m_Values[keyIndex];
}

template <class T>
T CDmeTypedLogLayer<T>::EmptyLayerValue(const CDmeLog* owner) const {
    if (owner && owner->GetUseDefaultValue()) return owner->GetValue<T>("defaultvalue", logvalue::EmptyValue<T>());
    return logvalue::EmptyValue<T>();
}

template <class T>
T CDmeTypedLogLayer<T>::GetValueAtTimeWithOwner(DmeTime_t time, const CDmeLog* owner) const {
    if constexpr (logvalue::HasCurves<T>()) {
        if (owner && owner->HasCurveInfo()) return GetCurveValueAtTime(time);
    }
    const int n = GetKeyCount();
    const int b = FindKey(time);
    if (b < 0) return n > 0 ? GetKeyValue(0) : EmptyLayerValue(owner);
    if (b >= n - 1 || IsSegmentNonInterpolated(b)) return GetKeyValue(b);
    if constexpr (!logvalue::IsInterpolable<T>()) {
        return GetKeyValue(b);
    } else {
        const float f = Fraction(time, m_Times[b], m_Times[b + 1]);
        if (!IsCompressed() && b + 1 < m_Values.Count()) return logvalue::Interpolate(m_Values[b], m_Values[b + 1], f);
        return logvalue::Interpolate(GetKeyValue(b), GetKeyValue(b + 1), f);
    }
}

template <class T>
void CDmeTypedLogLayer<T>::GetValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const {
    if (attribute) WriteValueToAttribute(GetValueAtTime(time), attribute, index);
}

template <class T>
void CDmeTypedLogLayer<T>::WriteValueToAttribute(const T& value, CDmAttribute* attribute, int index) {
    if (attribute->IsArray()) {
        if (attribute->GetType() == ArrayTypeOf<T>()) CDmArrayAttributeOp<T>(attribute).Set(index, value);
        return;
    }
    if (attribute->GetType() == CDmAttributeInfo<T>::ATTRIBUTE_TYPE)
        attribute->SetValue<T>(value);
    else
        attribute->SetValueFromType(CDmAttributeInfo<T>::ATTRIBUTE_TYPE, &value);
}

template <class T>
bool CDmeTypedLogLayer<T>::IsConstantValued() const {
    const int n = GetKeyCount();
    if (n < 2) return true;
    if (n > 2) return false;
    return logvalue::WithinThreshold(GetKeyValue(0), GetKeyValue(1), GetKeyReductionThreshold());
}

// Curves ------------------------------------------------------------------------------

template <class T>
const CDmeTypedCurveInfo<T>* CDmeTypedLogLayer<T>::OwnerCurveInfo() const {
    const CDmeLog* log = GetOwnerLog();
    return log ? static_cast<const CDmeTypedCurveInfo<T>*>(log->GetCurveInfo()) : nullptr;
}

template <class T>
void CDmeTypedLogLayer<T>::GetCurveKey(int keyIndex, DmeTime_t& time, T& value, int& curveEntry) const {
    const CDmeLog* log = GetOwnerLog();
    if (!log) {
        time = DmeTime_t(0), value = logvalue::ZeroValue<T>(), curveEntry = 0;
        return;
    }
    const CDmeTypedCurveInfo<T>* curveInfo = OwnerCurveInfo();
    const int defaultEntry = log->GetDefaultCurveType();
    const int n = GetKeyCount();
    auto edgeEntry = [&](int side) {
        if (curveInfo && curveInfo->IsEdgeActive(side) && curveInfo->GetEdgeCurveType(side) != 0)
            return curveInfo->GetEdgeCurveType(side);
        return defaultEntry;
    };
    if (keyIndex < 0) {
        time = DmeTime_t(0);
        value = curveInfo ? curveInfo->GetEdgeValue(0) : logvalue::ZeroValue<T>();
        curveEntry = edgeEntry(0);
    } else if (keyIndex >= n) {
        const DmeTime_t right = curveInfo ? curveInfo->GetRightEdgeTime() : DmeTime_t(0);
        if (right.GetTenthsOfMS() != 0)
            time = right;
        else
            time = n > 0 ? m_Times[n - 1] + DmeTime_t(1) : DmeTime_t(1);
        value = curveInfo ? curveInfo->GetEdgeValue(1) : logvalue::ZeroValue<T>();
        curveEntry = edgeEntry(1);
    } else {
        time = m_Times[keyIndex];
        value = GetKeyValue(keyIndex);
        curveEntry = GetCurveTypeEntry(keyIndex);
    }
}

template <class T>
T CDmeTypedLogLayer<T>::GetCurveValueAtTime(DmeTime_t time) const {
    if constexpr (std::is_same_v<T, DmeTime_t>) {
        return DmeTime_t::InvalidTime();
    } else if constexpr (!logvalue::HasCurves<T>()) {
        return GetValueAtTime(time);
    } else {
        if (!GetOwnerLog()) return std::is_same_v<T, Quaternion> ? logvalue::EmptyValue<T>() : logvalue::ZeroValue<T>();
        const int n = GetKeyCount();
        if (n == 0) return EmptyLayerValue(GetOwnerLog());
        const int k = FindKey(time);
        const CDmeTypedCurveInfo<T>* curveInfo = OwnerCurveInfo();
        const DmeTime_t right = curveInfo ? curveInfo->GetRightEdgeTime() : DmeTime_t(0);
        if (right.GetTenthsOfMS() != 0 && right < time) return curveInfo->GetEdgeValue(1);
        if (right.GetTenthsOfMS() == 0 && k >= n - 1) return GetKeyValue(n - 1);
        DmeTime_t times[4];
        T values[4];
        int entries[4];
        for (int i = 0; i < 4; ++i) GetCurveKey(k - 1 + i, times[i], values[i], entries[i]);
        const float t = SegmentParameter(time, times[1], times[2]);
        if constexpr (std::is_same_v<T, float>) {
            const CDmeCurveInfo* info = GetOwnerLog()->GetCurveInfo();
            return EvaluateFloatCurveSegment(times, values, entries, t, info->GetMinValue(), info->GetMaxValue());
        } else if constexpr (std::is_same_v<T, Vector>) {
            return EvaluateVectorCurveSegment(times, values, entries, t);
        } else {
            return EvaluateQuaternionCurveSegment(values, entries, t);
        }
    }
}

template <class T>
T CDmeTypedLogLayer<T>::GetCurveValueAtKey(int keyIndex) const {
    if constexpr (std::is_same_v<T, DmeTime_t>) {
        return DmeTime_t::InvalidTime();
    } else if constexpr (!logvalue::HasCurves<T>()) {
        return GetKeyValue(keyIndex);
    } else {
        const int n = GetKeyCount();
        if (!GetOwnerLog() || n == 0) return GetKeyValue(keyIndex);
        const CDmeTypedCurveInfo<T>* curveInfo = OwnerCurveInfo();
        const DmeTime_t ti = GetKeyTime(keyIndex);
        const DmeTime_t right = curveInfo ? curveInfo->GetRightEdgeTime() : DmeTime_t(0);
        if (right.GetTenthsOfMS() != 0 && ti.IsValid() && right < ti) return curveInfo->GetEdgeValue(1);
        if (keyIndex >= n - 1) return GetKeyValue(n - 1);
        DmeTime_t times[4];
        T values[4];
        int entries[4];
        const int around[4] = {keyIndex - 2, keyIndex - 1, keyIndex + 1, keyIndex + 2};
        for (int i = 0; i < 4; ++i) GetCurveKey(around[i], times[i], values[i], entries[i]);
        const float t = SegmentParameter(ti, times[1], times[2]);
        if constexpr (std::is_same_v<T, float>) {
            const CDmeCurveInfo* info = GetOwnerLog()->GetCurveInfo();
            const float lo = info ? info->GetMinValue() : 0.0f, hi = info ? info->GetMaxValue() : 1.0f;
            return EvaluateFloatCurveSegment(times, values, entries, t, lo, hi);
        } else if constexpr (std::is_same_v<T, Vector>) {
            return EvaluateVectorCurveSegment(times, values, entries, t);
        } else {
            return EvaluateQuaternionCurveSegment(values, entries, t);
        }
    }
}

template <class T>
T CDmeTypedLogLayer<T>::PredictValueAtKey(int keyIndex) const {
    if constexpr (logvalue::HasCurves<T>()) {
        if (OwnerHasCurveInfo()) return GetCurveValueAtKey(keyIndex);
    }
    DmeTime_t tp, tn;
    T vp, vn;
    int ep, en;
    GetCurveKey(keyIndex - 1, tp, vp, ep);
    GetCurveKey(keyIndex + 1, tn, vn, en);
    if (HasStepFlags() && (IsSegmentNonInterpolated(keyIndex - 1) || IsSegmentNonInterpolated(keyIndex))) return vp;
    return logvalue::Interpolate(vp, vn, Fraction(GetKeyTime(keyIndex), tp, tn));
}

// Key editing -----------------------------------------------------------------------------

template <class T>
int CDmeTypedLogLayer<T>::InsertKey(DmeTime_t time, const T& value, int stepMode, int curveType, bool alwaysInsert) {
    Decompress();
    const CUtlVector<DmeTime_t>& times = m_Times.Get();
    const int n = times.Count();
    const int after = UpperBound(times, time);
    const bool found = after > 0 && times[after - 1] == time;
    const bool curves = OwnerHasCurveInfo();
    int index;
    if (found && !alwaysInsert) {
        index = after - 1;
        m_Values.Edit().Set(index, value);
        if (curves) m_CurveTypes.Edit().Set(index, curveType);
    } else {
        index = after;
        m_Times.Edit().InsertBefore(index, time);
        m_Values.Edit().InsertBefore(index, value);
        if (curves) m_CurveTypes.Edit().InsertBefore(index, curveType);
        if (HasStepFlags()) {
            const bool inherited = index > 0 && IsSegmentNonInterpolated(index - 1);
            m_NonInterpolatedSegments.Edit().InsertBefore(index, stepMode == 1 ? true : inherited);
            return index;
        }
    }
    if (stepMode == 1) {
        CDmArrayAttributeOp<bool> flags = m_NonInterpolatedSegments.Edit();
        if (flags.Count() == 0) {
            // The flag array is empty or one entry per key: fill it first.
            CUtlVector<bool> zeros;
            zeros.EnsureCount(n + (found && !alwaysInsert ? 0 : 1));
            for (int i = 0; i < zeros.Count(); ++i) zeros[i] = false;
            flags.CopyArray(zeros.Base(), zeros.Count());
        }
        flags.Set(index, true);
    }
    return index;
}

template <class T>
void CDmeTypedLogLayer<T>::AppendKey(DmeTime_t time, const T& value, int stepMode, int curveType, bool reduce) {
    Decompress();
    int n = GetKeyCount();
    // Appends usually come in time order: no search then.
    const int from = (n == 0 || m_Times[n - 1] < time) ? n : LowerBound(m_Times.Get(), time);
    if (from < n) RemoveKeys(from, n - from);
    n = GetKeyCount();
    const bool curves = OwnerHasCurveInfo();
    m_Times.Edit().AddToTail(time);
    m_Values.Edit().AddToTail(value);
    if (curves) m_CurveTypes.Edit().AddToTail(curveType);
    if (HasStepFlags()) {
        m_NonInterpolatedSegments.Edit().AddToTail(stepMode == 1);
    } else if (stepMode == 1) {
        CUtlVector<bool> flags;
        flags.EnsureCount(n + 1);
        for (int i = 0; i < n; ++i) flags[i] = false;
        flags[n] = true;
        m_NonInterpolatedSegments.Edit().CopyArray(flags.Base(), n + 1);
    }
    ++n;
    if (!reduce || n < 3 || stepMode == 1) return;
    const int middle = n - 2;
    if (curves && GetCurveTypeEntry(middle) != curveType) return;
    if (IsSegmentNonInterpolated(middle - 1) || IsSegmentNonInterpolated(middle)) return;
    if (logvalue::WithinThreshold(GetKeyValue(middle), PredictValueAtKey(middle), GetKeyReductionThreshold()))
        RemoveKeys(middle, 1);
}

template <class T>
void CDmeTypedLogLayer<T>::SetAllKeys(const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values) {
    if (times.Count() != values.Count() || OwnerHasCurveInfo()) return;
    m_Times.Edit().CopyArray(times.Base(), times.Count());
    m_Values.Edit().CopyArray(values.Base(), values.Count());
    ResetFindKeyCache();
    m_CurveTypes.Edit().RemoveAll();
    m_NonInterpolatedSegments.Edit().RemoveAll();
}

template <class T>
void CDmeTypedLogLayer<T>::RemoveKeys(int firstKey, int count) {
    const int n = GetKeyCount();
    if (firstKey < 0) {
        count += firstKey;
        firstKey = 0;
    }
    if (count <= 0 || firstKey >= n) return;
    count = std::min(count, n - firstKey);
    auto cut = [&](auto member) {
        const int c = member.Count();
        if (firstKey < c) member.RemoveMultiple(firstKey, std::min(count, c - firstKey));
    };
    cut(m_Times.Edit());
    cut(m_Values.Edit());
    cut(m_CurveTypes.Edit());
    cut(m_NonInterpolatedSegments.Edit());
    if (m_nLastKey >= GetKeyCount()) m_nLastKey = 0;
}

template <class T>
void CDmeTypedLogLayer<T>::ClearKeys() {
    m_Times.Edit().RemoveAll();
    m_Values.Edit().RemoveAll();
    m_CurveTypes.Edit().RemoveAll();
    m_NonInterpolatedSegments.Edit().RemoveAll();
    m_nLastKey = 0;
}

template <class T>
void CDmeTypedLogLayer<T>::CopyLayer(const CDmeLogLayer* source) {
    const CDmeTypedLogLayer<T>* from = CastElement<CDmeTypedLogLayer<T>>(source);
    if (!from || from == this) return;
    m_Times.Edit().CopyFromVector(from->m_Times.Get());
    m_nLastKey = from->m_nLastKey;
    m_bInfiniteLeft = from->m_bInfiniteLeft;
    m_bInfiniteRight = from->m_bInfiniteRight;
    m_Values.Edit().CopyFromVector(from->m_Values.Get());
    m_CurveTypes.Edit().CopyFromVector(from->m_CurveTypes.Get());
    if (m_pCompressed) m_pCompressed->SetValueBinary(from->m_Compressed);
    m_NonInterpolatedSegments.Edit().CopyFromVector(from->m_NonInterpolatedSegments.Get());
}

template <class T>
void CDmeTypedLogLayer<T>::AppendKeyFromAttribute(DmeTime_t time, const CDmAttribute* attribute, int index,
                                                  int stepMode, int curveType) {
    if (!attribute) return;
    T value;
    if (attribute->IsArray()) {
        if (attribute->GetType() != ArrayTypeOf<T>()) return;
        const CUtlVector<T>& values = attribute->GetValue<CUtlVector<T>>();
        if (index < 0 || index >= values.Count()) return;
        value = values[index];
    } else if (attribute->GetType() == CDmAttributeInfo<T>::ATTRIBUTE_TYPE) {
        value = attribute->GetValue<T>();
    } else if constexpr (std::is_same_v<T, float>) {
        value = attribute->GetValueFloat();
    } else if constexpr (std::is_same_v<T, int>) {
        value = attribute->GetValueInt();
    } else if constexpr (std::is_same_v<T, bool>) {
        value = attribute->GetValueBool();
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        value = attribute->GetValueTime();
    } else {
        value = logvalue::EmptyValue<T>();
    }
    AppendKey(time, value, stepMode, curveType, true);
}

template <class T>
bool CDmeTypedLogLayer<T>::AppendKeyAtTime(DmeTime_t time) {
    Decompress();
    const int n = GetKeyCount();
    if (n == 0 || time == m_Times[n - 1]) return false;
    AppendKey(time, GetValueAtTime(time), IsStepSegmentAtTime(time) ? 1 : 0, 0, true);
    return true;
}

template <class T>
int CDmeTypedLogLayer<T>::InsertKeyAtTime(DmeTime_t time, int curveType) {
    Decompress();
    return InsertKey(time, GetValueAtTime(time), IsStepSegmentAtTime(time) ? 1 : 0, curveType, false);
}

// Reduction: keys that their kept neighbours predict go. Float keys are
// thinned recursively by the largest squared error; the other types drop
// keys equal to both the last kept value and the next value.
template <class T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeysWithThreshold(float threshold, bool keepEnds) {
    Decompress();
    if (!GetOwnerLog()) return;
    const float saved = GetKeyReductionThreshold();
    SetKeyReductionThreshold(threshold);
    RemoveRedundantKeys(keepEnds);
    SetKeyReductionThreshold(saved);
}

template <class T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeys(bool keepEnds) {
    const float threshold = GetKeyReductionThreshold();
    const int n = GetKeyCount();
    if (!GetOwnerLog() || n <= 2 || threshold < 0) return;
    Decompress();
    int first = 0, last = n - 1;
    if (!keepEnds) {
        const T v0 = GetKeyValue(0);
        while (first + 1 < n && IsAttributeValueEqual(GetKeyValue(first + 1), v0)) ++first;
        const T vl = GetKeyValue(n - 1);
        const bool fl = IsSegmentNonInterpolated(n - 1);
        while (last - 1 >= 0 && IsAttributeValueEqual(GetKeyValue(last - 1), vl) &&
               IsSegmentNonInterpolated(last - 1) == fl)
            --last;
    }
    CUtlVector<int> kept;
    if (last <= first) {
        kept.AddToTail(0);
    } else if constexpr (std::is_same_v<T, float>) {
        kept.AddToTail(first);
        const float limit = threshold * threshold;
        // After Decompress there is one value per key.
        const float* values = m_Values.Get().Base();
        const DmeTime_t* times = m_Times.Get().Base();
        // Explicit stack of (first, last) ranges in place of recursion.
        struct Range {
            int a, b;
        };
        CUtlVector<Range> work;
        CUtlVector<bool> inner;
        inner.EnsureCount(n);
        for (int j = 0; j < n; ++j) inner[j] = false;
        work.AddToTail({first, last});
        while (work.Count() > 0) {
            Range r = work.Tail();
            work.RemoveMultipleFromTail(1);
            int best = -1;
            float bestError = -1.0f;
            const bool hold = IsSegmentNonInterpolated(r.a);
            const float va = values[r.a], vb = values[r.b];
            for (int j = r.a + 1; j < r.b; ++j) {
                const float predicted =
                    hold ? va : logvalue::Interpolate(va, vb, Fraction(times[j], times[r.a], times[r.b]));
                const float d = values[j] - predicted;
                if (d * d >= bestError) {
                    bestError = d * d;
                    best = j;
                }
            }
            if (best < 0 || bestError <= limit) continue;
            inner[best] = true;
            work.AddToTail({best, r.b});
            work.AddToTail({r.a, best});
        }
        for (int j = first + 1; j < last; ++j)
            if (inner[j]) kept.AddToTail(j);
        kept.AddToTail(last);
    } else {
        kept.AddToTail(first);
        for (int j = first + 1; j < last; ++j) {
            const T v = GetKeyValue(j);
            if (!logvalue::WithinThreshold(v, GetKeyValue(kept.Tail()), threshold) ||
                !logvalue::WithinThreshold(v, GetKeyValue(j + 1), threshold))
                kept.AddToTail(j);
        }
        kept.AddToTail(last);
    }
    CUtlVector<DmeTime_t> times;
    CUtlVector<T> values;
    CUtlVector<int> entries;
    CUtlVector<bool> flags;
    for (int j : kept) {
        times.AddToTail(m_Times[j]);
        values.AddToTail(GetKeyValue(j));
        entries.AddToTail(0);
        flags.AddToTail(IsSegmentNonInterpolated(j));
    }
    m_Times.Edit().CopyFromVector(times);
    m_Values.Edit().CopyFromVector(values);
    if (OwnerHasCurveInfo()) m_CurveTypes.Edit().CopyFromVector(entries);
    if (HasStepFlags()) m_NonInterpolatedSegments.Edit().CopyFromVector(flags);
    m_nLastKey = 0;
}

#include "elements/logs/typedloglayerpending.h"

#define TQ_INSTANTIATE_TYPED_LOG_LAYER(T, word, name) template class CDmeTypedLogLayer<T>;
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_TYPED_LOG_LAYER)
#undef TQ_INSTANTIATE_TYPED_LOG_LAYER
