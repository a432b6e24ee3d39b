/*
 * Keeps and evaluates the keys of one log layer: parallel arrays of times, values, curve types and
 * step flags, where index i means the same key in each. Curve types and flags may be empty when
 * unused, and Vector and Quaternion values may live in a compressed blob instead of the value
 * array. Time lookups find a segment with FindKey, read its ends through GetKeyValue or a pair
 * decode, then interpolate or hand four points to the curve evaluators. Edits that insert, append,
 * clip, resample or filter call Decompress first, which also evens out the array lengths. The last
 * found key index is cached, so code that replaces the times resets it.
 */
#include "elements/logs/typedloglayer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "datamodel/datamodel.h"
#include "datamodel/undo.h"
#include "elements/logs/log.h"
#include "elements/logs/logcompression.h"
#include "elements/logs/logkeyops.h"
#include "elements/logs/logthresholds.h"
#include "elements/logs/logvalueutils.h"

namespace {

// The default of keys a compressed layer holds without a codec.
template <class T>
T CompressedKeyDefault() {
    // Time and Quaternion are singled out: a key without a readable value becomes an invalid time
    // or the identity rotation.
    if constexpr (std::is_same_v<T, DmeTime_t>) return DmeTime_t::InvalidTime();
    else if constexpr (std::is_same_v<T, Quaternion>) return Quaternion(0, 0, 0, 1);
    else return logvalue::ZeroValue<T>();
}

// Fraction of `time` between two key times; 0 when they do not increase.
float Fraction(DmeTime_t time, DmeTime_t from, DmeTime_t to) {
    // Also keeps the division below from dividing by zero when two keys share a time.
    if (!(from < to)) return 0.0f;
    // The difference is taken in 64 bits so that distant times cannot overflow. With from 1000, to
    // 3000 and time 1500 the result is 500 / 2000 = 0.25. It is not clamped, so a time outside the
    // two keys gives a value below 0 or above 1.
    const float num = float(int64_t(time.GetTenthsOfMS()) - int64_t(from.GetTenthsOfMS()));
    const float den = float(int64_t(to.GetTenthsOfMS()) - int64_t(from.GetTenthsOfMS()));
    return num / den;
}

// Times count tenths of a millisecond, so 10000 of them make one second. The product is formed in
// double and narrowed last.
float Seconds(DmeTime_t t) { return float(double(t.GetTenthsOfMS()) * 0.0001); }

// Curve parameter in seconds between b and c; 0 when they do not increase.
float SegmentParameter(DmeTime_t time, DmeTime_t b, DmeTime_t c) {
    if (!(b < c)) return 0.0f;
    return (Seconds(time) - Seconds(b)) / (Seconds(c) - Seconds(b));
}

// Index of the first time greater than t.
int UpperBound(const CUtlVector<DmeTime_t>& times, DmeTime_t t) {
    // Times before lo are known to be <= t and times from hi on are > t; the loop ends when the
    // two meet. For 10, 20, 20, 30 and t = 20 the result is 3, just past the equal keys. The times
    // must be sorted.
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
// Index of the first time not less than t. For 10, 20, 20, 30 and t = 20 it gives 1, the first of
// the equal keys, where UpperBound gives 3. Returns Count() when all times are smaller.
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
    // The segment runs from point 1 to point 2; points 0 and 3 just shape the curve. t is the
    // position inside the segment, 0 at point 1 and 1 at point 2.
    float result;
    // A hold leaving the first key is tested before a hold arriving at the second, so it wins when
    // both are set. The arriving hold jumps to the second value for the whole segment.
    if (CurveTypeLeaving(entries[1]) == INTERP_HOLD) {
        result = values[1];
    } else if (CurveTypeArriving(entries[2]) == INTERP_HOLD) {
        result = values[2];
    } else {
        Vector p[4];
        // Each key becomes a point with its time in seconds as x and its value as y, so curve
        // types that look at x see the real key spacing. The answer is the y of the interpolated
        // point.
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
            // When the two keys ask for different curves, both are evaluated and blended by t, so
            // the shape is the leaving curve at t = 0 and the arriving one at t = 1. With eu = 2,
            // ev = 4 and t = 0.25 the result is 2.5.
            const float eu = curve(u), ev = curve(v);
            result = eu + (ev - eu) * t;
        }
    }
    // The clamp comes after every branch, so held values are limited too, as are curves that
    // overshoot their keys.
    if (result < minValue) return minValue;
    if (result > maxValue) return maxValue;
    return result;
}

Vector EvaluateVectorCurveSegment(const DmeTime_t times[4], const Vector values[4], const int entries[4], float t) {
    // Same order of holds as for floats, but there is no value range to clamp to.
    if (CurveTypeLeaving(entries[1]) == INTERP_HOLD) return values[1];
    if (CurveTypeArriving(entries[2]) == INTERP_HOLD) return values[2];
    auto curve = [&](int type) {
        Vector out;
        // This type needs the key times on the x axis, which a Vector of values has no room for.
        // Each component is therefore run as its own time and value curve.
        if (type == INTERP_CATMULLROM_NORMALIZE_X) {
            for (int c = 0; c < 3; ++c) {
                Vector p[4], point;
                for (int i = 0; i < 4; ++i) p[i] = Vector(Seconds(times[i]), values[i][c], 0.0f);
                Interpolate_CurvePoint(type, p[0], p[1], p[2], p[3], t, point);
                out[c] = point.y;
            }
        } else {
            // The other types work on the three components at once and do not see the key times.
            Interpolate_Points(type, values[0], values[1], values[2], values[3], t, out);
        }
        return out;
    };
    const int u = CurveTypeLeaving(entries[1]), v = CurveTypeArriving(entries[2]);
    if (u == v) return curve(u);
    const Vector eu = curve(u), ev = curve(v);
    return eu + (ev - eu) * t;
}

// Only the two middle values are read, so neither the outer keys nor the key times affect a
// rotation segment.
Quaternion EvaluateQuaternionCurveSegment(const Quaternion values[4], const int entries[4], float t) {
    if (CurveTypeLeaving(entries[1]) == INTERP_HOLD) return values[1];
    if (CurveTypeArriving(entries[2]) == INTERP_HOLD) return values[2];
    const int u = CurveTypeLeaving(entries[1]), v = CurveTypeArriving(entries[2]);
    Quaternion eu;
    Interpolate_Quaternion(u, values[1], values[2], t, eu);
    if (u == v) return eu;
    Quaternion ev, out;
    Interpolate_Quaternion(v, values[1], values[2], t, ev);
    // Two differing curves are blended by slerp rather than by component, which keeps the result a
    // rotation.
    Quat_Slerp(eu, ev, t, out);
    return out;
}

// Registration and storage --------------------------------------------------------------

template <class T>
void CDmeTypedLogLayer<T>::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nValueType = CDmAttributeInfo<T>::ATTRIBUTE_TYPE;
    m_Values.Init(this, "values");
    // The attribute uses m_Compressed as its storage, so a blob set through the attribute is what
    // the decoders read from the member. The pointer may be null, and the code that writes the
    // blob tests it.
    m_pCompressed = AddExternalAttribute("compressed", AT_BINARY, &m_Compressed);
    if (m_pCompressed) m_pCompressed->AddFlag(FATTRIB_CARRIED);
}

template <class T>
int CDmeTypedLogLayer<T>::GetValueSize() const {
    // These two have a fixed size that does not depend on how the platform lays out a bool or a
    // symbol.
    if constexpr (std::is_same_v<T, bool>) return 1;
    else if constexpr (std::is_same_v<T, CUtlSymbolLarge>) return 4;
    else return int(sizeof(T));
}

template <class T>
float CDmeTypedLogLayer<T>::GetKeyReductionThreshold() {
    // The leading :: is needed because this method hides the free function of the same name. The
    // threshold belongs to the value type, not to the layer, so setting it on one layer changes it
    // for the others of that type.
    return ::GetKeyReductionThreshold<T>();
}
template <class T>
void CDmeTypedLogLayer<T>::SetKeyReductionThreshold(float threshold) {
    ::SetKeyReductionThreshold<T>(threshold);
}

template <class T>
void CDmeTypedLogLayer<T>::MatchArrayLengths() {
    // The times decide how many keys there are; the other arrays are cut or filled to match. Four
    // times with two values gain two EmptyValue entries, and surplus values are dropped from the
    // end.
    const int n = GetKeyCount();
    if (m_Values.Count() != n) {
        if (m_Values.Count() > n) {
            m_Values.Edit().RemoveMultiple(n, m_Values.Count() - n);
        } else {
            // The padding is built in a local array and written back in one copy instead of one
            // edit per added value.
            CUtlVector<T> values;
            values.CopyArray(m_Values.Get().Base(), m_Values.Count());
            while (values.Count() < n) values.AddToTail(logvalue::EmptyValue<T>());
            m_Values.Edit().CopyArray(values.Base(), n);
        }
    }
    // Existing entries keep their place and new ones take the owner's default. Without curve info
    // the array is left as it is.
    if (OwnerHasCurveInfo() && m_CurveTypes.Count() != n) {
        CUtlVector<int> entries;
        for (int i = 0; i < n; ++i) entries.AddToTail(i < m_CurveTypes.Count() ? m_CurveTypes[i] : OwnerDefaultCurveType());
        m_CurveTypes.Edit().CopyArray(entries.Base(), n);
    }
    // An empty flag array means that no segment is stepped, so it stays empty. One that is in use
    // is padded with false.
    if (m_NonInterpolatedSegments.Count() > 0 && m_NonInterpolatedSegments.Count() != n) {
        CUtlVector<bool> flags;
        for (int i = 0; i < n; ++i)
            flags.AddToTail(i < m_NonInterpolatedSegments.Count() && m_NonInterpolatedSegments[i]);
        m_NonInterpolatedSegments.Edit().CopyArray(flags.Base(), n);
    }
}

template <class T>
void CDmeTypedLogLayer<T>::Compress() {
    if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, Quaternion>) {
        // Without the attribute there is nowhere to put the blob, and a second compression would
        // start from an already emptied value array.
        if (IsCompressed() || !m_pCompressed) return;
        // A layer whose values do not match its times would lose keys.
        if (m_Values.Count() != GetKeyCount()) return;
        CUndoScopeGuard undo("CDmeTypedLogLayer::Compress");
        CUtlBinaryBlock blob;
        bool ok;
        if constexpr (std::is_same_v<T, Vector>)
            ok = CompressVectorLayerValues(m_Values.Get().Base(), m_Values.Count(), blob);
        else
            ok = CompressQuaternionLayerValues(m_Values.Get().Base(), m_Values.Count(), blob);
        // The codec can refuse the values; the layer is still untouched at this point.
        if (!ok) return;
        m_pCompressed->SetValueBinary(blob);
        // The plain values go only after the blob is seen to be in place, since otherwise the
        // keys' values would exist nowhere.
        if (IsCompressed()) m_Values.Edit().RemoveAll();
    }
}

// Vector and Quaternion decode their blob in one pass per stream. The other
// types have no codec: a blob read from a file cannot be read, so their
// "values" stay (overwriting them with defaults would lose the keys) and the
// blob goes.
template <class T>
void CDmeTypedLogLayer<T>::Decompress() {
    if (IsCompressed()) {
        CUndoScopeGuard undo("CDmeTypedLogLayer::Decompress");
        if constexpr (HasCodec()) {
            // The number of values to decode comes from the times, so the times have to be those
            // that were there when the blob was made.
            const int n = GetKeyCount();
            CUtlVector<T> values;
            if constexpr (std::is_same_v<T, Vector>)
                DecompressVectorLayerValues(m_Compressed, n, values);
            else
                DecompressQuaternionLayerValues(m_Compressed, n, values);
            m_Values.Edit().CopyArray(values.Base(), values.Count());
        }
        // Clearing the blob is what ends the compressed state; until then GetKeyValue would keep
        // decoding it for the codec types.
        if (m_pCompressed) m_pCompressed->SetValueBinary(nullptr, 0);
    }
    // Runs for uncompressed layers too. Editing methods rely on this: after Decompress they can
    // index the values by any valid key index.
    MatchArrayLengths();
}

// Values --------------------------------------------------------------------------------

template <class T>
T CDmeTypedLogLayer<T>::GetKeyValue(int keyIndex) const {
    // Codec types decode a single key straight from the blob, so reading a compressed layer does
    // not change it.
    if constexpr (HasCodec()) {
        if (IsCompressed()) {
            if (keyIndex < 0 || keyIndex >= GetKeyCount()) return logvalue::EmptyValue<T>();
            if constexpr (std::is_same_v<T, Vector>) return DecodeCompressedVector(m_Compressed, keyIndex);
            else return DecodeCompressedQuaternion(m_Compressed, keyIndex);
        }
    }
    // Reached by uncompressed layers and by types without a codec, whose stored values are used
    // even when a blob is present. A valid key of such a layer that has no stored value gets
    // CompressedKeyDefault, and an index outside the keys gets EmptyValue.
    if (keyIndex < 0 || keyIndex >= m_Values.Count()) {
        if (IsCompressed() && keyIndex >= 0 && keyIndex < GetKeyCount()) return CompressedKeyDefault<T>();
        return logvalue::EmptyValue<T>();
    }
    return m_Values[keyIndex];
}

template <class T>
T CDmeTypedLogLayer<T>::EmptyLayerValue(const CDmeLog* owner) const {
    // The owner's default counts only when the owner has switched it on; a missing attribute falls
    // back to the type's empty value.
    if (owner && owner->GetUseDefaultValue()) return owner->GetValue<T>("defaultvalue", logvalue::EmptyValue<T>());
    return logvalue::EmptyValue<T>();
}

template <class T>
T CDmeTypedLogLayer<T>::GetValueAtTimeWithOwner(DmeTime_t time, const CDmeLog* owner) const {
    // Time curves would answer the invalid time: time layers interpolate plainly.
    if constexpr (logvalue::HasCurves<T>() && !std::is_same_v<T, DmeTime_t>) {
        if (owner && owner->HasCurveInfo()) return GetCurveValueAtTime(time);
    }
    const int n = GetKeyCount();
    const int b = FindKey(time);
    // A negative index means that there is no key at or before the time. The first key's value
    // then extends to the left, and a layer without keys gives its empty value.
    if (b < 0) return n > 0 ? GetKeyValue(0) : EmptyLayerValue(owner);
    // The last key holds from its time on, and a stepped segment holds its first key's value up to
    // the next key. The first test also guarantees that key b + 1 exists below.
    if (b >= n - 1 || IsSegmentNonInterpolated(b)) return GetKeyValue(b);
    if constexpr (!logvalue::IsInterpolable<T>()) {
        return GetKeyValue(b);
    } else {
        const float f = Fraction(time, m_Times[b], m_Times[b + 1]);
        // Plain layers read both values in place. The bound check covers a value array shorter
        // than the times, which can exist until Decompress has evened them out.
        if ((!HasCodec() || !IsCompressed()) && b + 1 < m_Values.Count())
            return InterpolateLogValue(m_Values[b], m_Values[b + 1], f);
        T first, second;
        if constexpr (std::is_same_v<T, Vector>) {
            // Both ends of the segment are decoded in one call instead of two separate key reads.
            if (IsCompressed()) {
                DecodeCompressedVectorPair(m_Compressed, b, first, second);
                return InterpolateLogValue(first, second, f);
            }
        } else if constexpr (std::is_same_v<T, Quaternion>) {
            if (IsCompressed()) {
                DecodeCompressedQuaternionPair(m_Compressed, b, first, second);
                return InterpolateLogValue(first, second, f);
            }
        }
        // Gets here when a segment end has no stored value; GetKeyValue then supplies the fallback
        // for it.
        first = GetKeyValue(b), second = GetKeyValue(b + 1);
        return InterpolateLogValue(first, second, f);
    }
}

template <class T>
void CDmeTypedLogLayer<T>::GetValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const {
    if (attribute) WriteValueToAttribute(GetValueAtTime(time), attribute, index);
}

template <class T>
void CDmeTypedLogLayer<T>::WriteValueToAttribute(const T& value, CDmAttribute* attribute, int index) {
    // An array attribute is written only when its element type is exactly T; for another type the
    // value is dropped without a conversion. The index has no meaning for single attributes.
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
    // Values are compared only when there are exactly two keys. Three keys that all hold 5 still
    // count as not constant, so the answer is most useful on a layer whose redundant keys have
    // been removed.
    const int n = GetKeyCount();
    if (n < 2) return true;
    if (n > 2) return false;
    return LogValuesEqualWithinThreshold(GetKeyValue(0), GetKeyValue(1), GetKeyReductionThreshold());
}

// Curves ------------------------------------------------------------------------------

template <class T>
const CDmeTypedCurveInfo<T>* CDmeTypedLogLayer<T>::OwnerCurveInfo() const {
    const CDmeLog* log = GetOwnerLog();
    // The cast is unchecked: it relies on a log's curve info having the same value type as its
    // layers. Null means no owner or no curve info.
    return log ? static_cast<const CDmeTypedCurveInfo<T>*>(log->GetCurveInfo()) : nullptr;
}

template <class T>
void CDmeTypedLogLayer<T>::GetCurveKey(int keyIndex, DmeTime_t& time, T& value, int& curveEntry) const {
    // Answers for every index, not just real keys: negative ones give the left edge and those past
    // the end give the right edge. The evaluators can thus ask for four points around a segment at
    // either end of the layer.
    const CDmeLog* log = GetOwnerLog();
    if (!log) {
        time = DmeTime_t(0), value = logvalue::ZeroValue<T>(), curveEntry = 0;
        return;
    }
    const CDmeTypedCurveInfo<T>* curveInfo = OwnerCurveInfo();
    const int defaultEntry = log->GetDefaultCurveType();
    const int n = GetKeyCount();
    // An edge's own curve type applies when that edge is active and the type is not 0; otherwise
    // the log's default is used.
    auto edgeEntry = [&](int side) {
        if (curveInfo && curveInfo->IsEdgeActive(side) && curveInfo->GetEdgeCurveType(side) != 0)
            return curveInfo->GetEdgeCurveType(side);
        return defaultEntry;
    };
    if (keyIndex < 0) {
        // The left edge sits at time 0, and every negative index gives this same point, so -2 and
        // -1 are equal.
        time = DmeTime_t(0);
        value = curveInfo ? curveInfo->GetEdgeValue(0) : logvalue::ZeroValue<T>();
        curveEntry = edgeEntry(0);
    } else if (keyIndex >= n) {
        // A right edge time of 0 means that none is set. The edge point is then placed just after
        // the last key, so that the last segment still increases in time.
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
    // This is the opposite of the type test in GetValueAtTimeWithOwner, so each type has one path:
    // plain for these, curves for the rest.
    if constexpr (!logvalue::HasCurves<T>() || std::is_same_v<T, DmeTime_t>) {
        return GetValueAtTime(time);
    } else {
        if (!GetOwnerLog()) return std::is_same_v<T, Quaternion> ? logvalue::EmptyValue<T>() : logvalue::ZeroValue<T>();
        const int n = GetKeyCount();
        if (n == 0) return EmptyLayerValue(GetOwnerLog());
        const int k = FindKey(time);
        const CDmeTypedCurveInfo<T>* curveInfo = OwnerCurveInfo();
        const DmeTime_t right = curveInfo ? curveInfo->GetRightEdgeTime() : DmeTime_t(0);
        // Past a right edge that has been set, its value holds. The time can be nonzero only when
        // curveInfo exists, so the pointer is valid here.
        if (right.GetTenthsOfMS() != 0 && right < time) return curveInfo->GetEdgeValue(1);
        // Without a right edge the last key holds. With one, times between the last key and the
        // edge continue below as a segment that ends at the edge point.
        if (right.GetTenthsOfMS() == 0 && k >= n - 1) return GetKeyValue(n - 1);
        DmeTime_t times[4];
        T values[4];
        int entries[4];
        // Places the segment from k to k + 1 at positions 1 and 2. Before the first key k is -1,
        // so the indices are -2, -1, 0 and 1 and the segment runs from the left edge to key 0.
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
    if constexpr (!logvalue::HasCurves<T>() || std::is_same_v<T, DmeTime_t>) {
        return GetKeyValue(keyIndex);
    } else {
        // Gives the value the curve would have at this key's time if the key were not there, so
        // that the stored value can be compared with it.
        const int n = GetKeyCount();
        if (!GetOwnerLog() || n == 0) return GetKeyValue(keyIndex);
        const CDmeTypedCurveInfo<T>* curveInfo = OwnerCurveInfo();
        const DmeTime_t ti = GetKeyTime(keyIndex);
        const DmeTime_t right = curveInfo ? curveInfo->GetRightEdgeTime() : DmeTime_t(0);
        if (right.GetTenthsOfMS() != 0 && ti.IsValid() && right < ti) return curveInfo->GetEdgeValue(1);
        // The last key has no following key to predict it from, so its own value is returned.
        if (keyIndex >= n - 1) return GetKeyValue(n - 1);
        DmeTime_t times[4];
        T values[4];
        int entries[4];
        // The key itself is left out: for key 3 the points are keys 1, 2, 4 and 5, and the segment
        // tested runs from 2 to 4.
        const int around[4] = {keyIndex - 2, keyIndex - 1, keyIndex + 1, keyIndex + 2};
        for (int i = 0; i < 4; ++i) GetCurveKey(around[i], times[i], values[i], entries[i]);
        // A key at 300 between neighbours at 200 and 600 lies at t = 0.25 of the joined segment.
        const float t = SegmentParameter(ti, times[1], times[2]);
        if constexpr (std::is_same_v<T, float>) {
            const CDmeCurveInfo* info = GetOwnerLog()->GetCurveInfo();
            // Without curve info the result is limited to the range 0 to 1.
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
    if constexpr (logvalue::HasCurves<T>() && !std::is_same_v<T, DmeTime_t>) {
        // With curve info the prediction must follow the curve, because a straight line would
        // misjudge keys on a bend.
        if (OwnerHasCurveInfo()) return GetCurveValueAtKey(keyIndex);
    }
    DmeTime_t tp, tn;
    T vp, vn;
    int ep, en;
    // Neighbours beyond the ends come back as edge points, so no bounds check is needed here.
    GetCurveKey(keyIndex - 1, tp, vp, ep);
    GetCurveKey(keyIndex + 1, tn, vn, en);
    // When either adjoining segment is stepped, nothing is interpolated across the key and the
    // previous value is what would be held.
    if (HasStepFlags() && (IsSegmentNonInterpolated(keyIndex - 1) || IsSegmentNonInterpolated(keyIndex))) return vp;
    return InterpolateLogValue(vp, vn, Fraction(GetKeyTime(keyIndex), tp, tn));
}

// Key editing -----------------------------------------------------------------------------

template <class T>
int CDmeTypedLogLayer<T>::InsertKey(DmeTime_t time, const T& value, int stepMode, int curveType, bool alwaysInsert) {
    // Has to come before any index is used: it gives the value array one entry per key, so the
    // inserts below stay aligned with the times.
    Decompress();
    const CUtlVector<DmeTime_t>& times = m_Times.Get();
    const int n = times.Count();
    // Searching past equal times makes a forced insert land after existing keys of that time. For
    // times 10, 20, 30 and a new key at 20, after is 2 and the match is key 1.
    const int after = UpperBound(times, time);
    const bool found = after > 0 && times[after - 1] == time;
    const bool curves = OwnerHasCurveInfo();
    int index;
    // A key at this exact time is overwritten unless the caller insists on a second one. Its step
    // flag is kept unless stepMode is 1, which sets it.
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
            // A key placed inside a held segment takes over the hold from the key before it;
            // otherwise the second half would begin to interpolate.
            const bool inherited = index > 0 && IsSegmentNonInterpolated(index - 1);
            m_NonInterpolatedSegments.Edit().InsertBefore(index, stepMode == 1 ? true : inherited);
            return index;
        }
    }
    // Reached when a key was overwritten, or was inserted while no flags were in use. Without a
    // step there is nothing to record and the flag array can stay empty.
    if (stepMode == 1) {
        CDmArrayAttributeOp<bool> flags = m_NonInterpolatedSegments.Edit();
        if (flags.Count() == 0) {
            // The flag array is empty or one entry per key: fill it first.
            CUtlVector<bool> zeros;
            // n was read before the insert, so a newly inserted key adds one entry and an
            // overwritten one adds none.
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
    // The new key must end up last, so keys at or after its time are removed. Appending 20 to 10,
    // 20, 30 removes keys 1 and 2 and leaves 10, 20.
    if (from < n) RemoveKeys(from, n - from);
    n = GetKeyCount();
    const bool curves = OwnerHasCurveInfo();
    m_Times.Edit().AddToTail(time);
    m_Values.Edit().AddToTail(value);
    if (curves) m_CurveTypes.Edit().AddToTail(curveType);
    if (HasStepFlags()) {
        m_NonInterpolatedSegments.Edit().AddToTail(stepMode == 1);
    } else if (stepMode == 1) {
        // The first step in a layer creates the flag array, with false for the n earlier keys and
        // true for the new one.
        CUtlVector<bool> flags;
        flags.EnsureCount(n + 1);
        for (int i = 0; i < n; ++i) flags[i] = false;
        flags[n] = true;
        m_NonInterpolatedSegments.Edit().CopyArray(flags.Base(), n + 1);
    }
    ++n;
    // Reduction looks at the key before the new one, which needs a neighbour on both sides, hence
    // three keys. A stepped key ends the method here.
    if (!reduce || n < 3 || stepMode == 1) return;
    const int middle = n - 2;
    // A key with another curve type shapes its segments, so dropping it could change the curve
    // even if its value is predictable.
    if (curves && GetCurveTypeEntry(middle) != curveType) return;
    // A key next to a held segment marks where the hold begins or ends and is therefore kept.
    if (IsSegmentNonInterpolated(middle - 1) || IsSegmentNonInterpolated(middle)) return;
    // Without curves, values 0, 1, 2 at even times predict 1 for the middle key, so it goes and
    // the outer two describe the same line. A steady recording thus does not pile up keys.
    if (LogValuesEqualWithinThreshold(GetKeyValue(middle), PredictValueAtKey(middle), GetKeyReductionThreshold()))
        RemoveKeys(middle, 1);
}

template <class T>
void CDmeTypedLogLayer<T>::SetAllKeys(const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values) {
    // Everything is checked before the first edit, so refused input leaves the layer as it was.
    // Times must strictly increase; two equal ones are refused as well.
    if (times.Count() != values.Count()) return;
    for (int i = 1; i < times.Count(); ++i)
        if (!(times[i - 1] < times[i])) return;
    m_Times.Edit().CopyArray(times.Base(), times.Count());
    m_Values.Edit().CopyArray(values.Base(), values.Count());
    // A leftover blob would be read in place of the new values by GetKeyValue.
    if (m_pCompressed && IsCompressed()) m_pCompressed->SetValueBinary(nullptr, 0);
    ResetFindKeyCache();
    // A log with curve info needs one curve type per key: its default.
    if (OwnerHasCurveInfo()) {
        CUtlVector<int> entries;
        entries.EnsureCount(times.Count());
        const int entry = OwnerDefaultCurveType();
        for (int i = 0; i < entries.Count(); ++i) entries[i] = entry;
        m_CurveTypes.Edit().CopyFromVector(entries);
    } else {
        m_CurveTypes.Edit().RemoveAll();
    }
    // The input carries no steps, and an empty array says that for all keys.
    m_NonInterpolatedSegments.Edit().RemoveAll();
}

template <class T>
void CDmeTypedLogLayer<T>::RemoveKeys(int firstKey, int count) {
    const int n = GetKeyCount();
    // A negative start uses up part of the count: firstKey -2 with count 5 removes the first 3
    // keys.
    if (firstKey < 0) {
        count += firstKey;
        firstKey = 0;
    }
    if (count <= 0 || firstKey >= n) return;
    count = std::min(count, n - firstKey);
    // Each array is cut by its own length, since curve types and flags can be empty while there
    // are times. The blob is not touched, so a compressed layer has to be decompressed before keys
    // are removed, as AppendKey and ClipToTimeRange do.
    auto cut = [&](auto member) {
        const int c = member.Count();
        if (firstKey < c) member.RemoveMultiple(firstKey, std::min(count, c - firstKey));
    };
    cut(m_Times.Edit());
    cut(m_Values.Edit());
    cut(m_CurveTypes.Edit());
    cut(m_NonInterpolatedSegments.Edit());
    // The cached index must not point past the keys that remain.
    if (m_nLastKey >= GetKeyCount()) m_nLastKey = 0;
}

template <class T>
void CDmeTypedLogLayer<T>::ClearKeys() {
    // Empties the per-key arrays but leaves the blob alone; CopyResampledLayer decompresses before
    // calling this.
    m_Times.Edit().RemoveAll();
    m_Values.Edit().RemoveAll();
    m_CurveTypes.Edit().RemoveAll();
    m_NonInterpolatedSegments.Edit().RemoveAll();
    m_nLastKey = 0;
}

template <class T>
void CDmeTypedLogLayer<T>::CopyLayer(const CDmeLogLayer* source) {
    const CDmeTypedLogLayer<T>* from = CastElement<CDmeTypedLogLayer<T>>(source);
    // A source of another value type fails the cast and nothing is copied. Copying a layer onto
    // itself is skipped as well.
    if (!from || from == this) return;
    m_Times.Edit().CopyFromVector(from->m_Times.Get());
    // The cached index stays valid because the times it refers to are copied with it.
    m_nLastKey = from->m_nLastKey;
    m_bInfiniteLeft = from->m_bInfiniteLeft;
    m_bInfiniteRight = from->m_bInfiniteRight;
    m_Values.Edit().CopyFromVector(from->m_Values.Get());
    m_CurveTypes.Edit().CopyFromVector(from->m_CurveTypes.Get());
    // Values and blob are taken over as they stand, so a compressed source gives a compressed copy
    // without any decoding.
    if (m_pCompressed) m_pCompressed->SetValueBinary(from->m_Compressed);
    m_NonInterpolatedSegments.Edit().CopyFromVector(from->m_NonInterpolatedSegments.Get());
}

template <class T>
void CDmeTypedLogLayer<T>::AppendKeyFromAttribute(DmeTime_t time, const CDmAttribute* attribute, int index,
                                                  int stepMode, int curveType) {
    if (!attribute) return;
    T value;
    if (attribute->IsArray()) {
        // Array elements are not converted: another element type or an index outside the array
        // appends nothing.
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
        // A single attribute of another type is converted for float, int, bool and time layers.
        // The remaining types still get a key, but with the empty value.
        value = logvalue::EmptyValue<T>();
    }
    // Reduction is on, so recording an attribute that does not change keeps few keys.
    AppendKey(time, value, stepMode, curveType, true);
}

template <class T>
bool CDmeTypedLogLayer<T>::AppendKeyAtTime(DmeTime_t time) {
    Decompress();
    const int n = GetKeyCount();
    // With no keys there is nothing to sample, and a last key at this time already does the job.
    if (n == 0 || time == m_Times[n - 1]) return false;
    // The arguments are worked out before AppendKey starts. With keys at 10 and 30 and time 20,
    // the value is therefore sampled between them before key 30 is removed.
    AppendKey(time, GetValueAtTime(time), IsStepSegmentAtTime(time) ? 1 : 0, 0, true);
    return true;
}

template <class T>
int CDmeTypedLogLayer<T>::InsertKeyAtTime(DmeTime_t time, int curveType) {
    Decompress();
    // Adds a key without changing the value at that time. If a key is already there, it gets its
    // sampled value back along with the given curve type.
    return InsertKey(time, GetValueAtTime(time), IsStepSegmentAtTime(time) ? 1 : 0, curveType, false);
}

// Reduction: keys that their kept neighbours predict go. Float keys are
// thinned by the largest squared error (logkeyops.h); the other types drop
// keys equal to both the last kept value and the next value.
template <class T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeysWithThreshold(float threshold, bool keepEnds) {
    Decompress();
    if (!GetOwnerLog()) return;
    // RemoveRedundantKeys reads the threshold shared by the value type, so it is replaced just for
    // this call.
    CScopedKeyReductionThresholdFor<T> scoped(threshold);
    RemoveRedundantKeys(keepEnds);
}

template <class T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeys(bool keepEnds) {
    const float threshold = GetKeyReductionThreshold();
    CDmeLog* owner = GetOwnerLog();
    // A negative threshold turns reduction off, and two keys or fewer have no inner key to drop.
    if (!owner || GetKeyCount() <= 2 || threshold < 0) return;
    Decompress();
    const int n = GetKeyCount();
    ReducedLogKeys reduced;
    if (!ReduceLogKeys(m_Times.Get().Base(), m_Values.Get().Base(),
                       HasStepFlags() ? m_NonInterpolatedSegments.Get().Base() : nullptr, n, keepEnds, threshold,
                       reduced))
        return;
    // Nothing was dropped, so no copy is made and no undo step is recorded.
    if (reduced.kept.Count() == n) return;
    // The reduced keys go into a temporary layer that replaces this one's in
    // one copy, so undo sees a single edit.
    CDmeTypedLogLayer<T>* temporary;
    {
        // Building the helper layer is not an edit of its own and stays out of undo.
        CUndoSuspendGuard suspend;
        temporary = CreateTypedLogLayer<T>(GetFileId());
        if (!temporary) return;
        temporary->SetOwnerLog(owner);
        temporary->SetInfinite(IsInfiniteLeft(), IsInfiniteRight());
        CUtlVector<DmeTime_t> times;
        CUtlVector<T> values;
        CUtlVector<int> entries;
        times.EnsureCapacity(reduced.kept.Count());
        values.EnsureCapacity(reduced.kept.Count());
        for (int j : reduced.kept) {
            times.AddToTail(m_Times[j]);
            values.AddToTail(m_Values[j]);
            entries.AddToTail(0);
        }
        temporary->m_Times.Edit().CopyFromVector(times);
        temporary->m_Values.Edit().CopyFromVector(values);
        // Curve types and flags are filled only when they are in use, so that the copy leaves the
        // unused arrays empty.
        if (OwnerHasCurveInfo()) temporary->m_CurveTypes.Edit().CopyFromVector(entries);
        if (reduced.hasSteps) temporary->m_NonInterpolatedSegments.Edit().CopyFromVector(reduced.steps);
    }
    // Must run outside both suspended scopes, because this is the edit that undo has to record.
    CopyLayer(temporary);
    m_nLastKey = 0;
    CUndoSuspendGuard suspend;
    g_pDataModel->DestroyElement(temporary->GetHandle());
}

// Copies, clipping and resampling --------------------------------------------------------

namespace {

// The value with the components that `mask` selects taken from `from`; the
// types without component masks take the whole value.
template <class T>
T MergeMaskedComponents(const T& own, const T& from, int mask) {
    // The low three bits of the mask choose the components. When all are set the value is returned
    // as it is, which avoids rounding in the masked merge; a Quaternion is merged by its Euler
    // components.
    if constexpr (std::is_same_v<T, Vector>) {
        if ((mask & 7) == 7) return from;
        return LerpVectorMasked(own, from, 1.0f, mask);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        if ((mask & 7) == 7) return from;
        return MergeQuaternionEulerComponents(own, from, mask);
    } else {
        (void)own, (void)mask;
        return from;
    }
}

template <class T>
constexpr bool HasComponentMask() {
    // Callers use this to pass a full mask, or to skip merging, for types that cannot be split
    // into components.
    return std::is_same_v<T, Vector> || std::is_same_v<T, Quaternion>;
}

}  // namespace

template <class T>
void CDmeTypedLogLayer<T>::CopyPartialLayer(const CDmeLogLayer* source, DmeTime_t start, DmeTime_t end, bool rebase) {
    const CDmeTypedLogLayer<T>* from = CastElement<CDmeTypedLogLayer<T>>(source);
    if (!from || from == this) return;
    // Clears this layer's own blob, which would otherwise be read in place of the copied values.
    Decompress();
    // Rebasing moves the range to begin at 0: with start 500, a key at 700 lands at 200.
    const DmeTime_t offset = rebase ? DmeTime_t(0) - start : DmeTime_t(0);
    const bool curves = from->OwnerHasCurveInfo();
    const bool steps = from->HasStepFlags();
    CUtlVector<DmeTime_t> times;
    CUtlVector<T> values;
    CUtlVector<int> entries;
    CUtlVector<bool> flags;
    const int n = from->GetKeyCount();
    for (int i = 0; i < n; ++i) {
        const DmeTime_t t = from->m_Times[i];
        // Keys exactly on start or end are included. No keys are created at the ends, so a range
        // that falls between two keys leaves this layer empty.
        if (t < start || end < t) continue;
        times.AddToTail(t + offset);
        // A compressed source is read key by key through its codec.
        values.AddToTail(from->GetKeyValue(i));
        if (curves) entries.AddToTail(from->GetCurveTypeEntry(i));
        if (steps) flags.AddToTail(from->IsSegmentNonInterpolated(i));
    }
    m_Times.Edit().CopyFromVector(times);
    m_Values.Edit().CopyFromVector(values);
    m_CurveTypes.Edit().CopyFromVector(entries);
    m_NonInterpolatedSegments.Edit().CopyFromVector(flags);
    // The cached index moves to the last copied key, or to 0 when there were none.
    m_nLastKey = std::max(0, times.Count() - 1);
}

template <class T>
void CDmeTypedLogLayer<T>::CopyResampledLayer(const CDmeLogLayer* source, DmeTime_t start, DmeTime_t end, bool rebase,
                                              DmeTime_t interval) {
    const CDmeTypedLogLayer<T>* from = CastElement<CDmeTypedLogLayer<T>>(source);
    if (!from || from == this) return;
    // An interval under one tick would never reach the end: nothing changes.
    CUtlVector<DmeTime_t> samples;
    if (!ComputeResampledCopyTimes(start, end, interval, samples)) return;
    Decompress();
    const DmeTime_t offset = rebase ? DmeTime_t(0) - start : DmeTime_t(0);
    // The old keys go only after the source and the interval have been accepted.
    ClearKeys();
    const int curveType = from->OwnerHasCurveInfo() ? OwnerDefaultCurveType() : 0;
    for (int i = 0; i < samples.Count(); ++i) {
        const DmeTime_t t = samples[i];
        // Each sample stands for the stretch up to the next one, cut off at end. A step of the
        // source within that stretch marks the sample as stepped, so short holds are not lost
        // between samples.
        const DmeTime_t next = std::min(t + interval, end);
        const bool step = from->HasNonInterpolatedSegments(t, next, true);
        InsertKey(t + offset, from->GetValueAtTime(t), step ? 1 : 0, curveType, false);
    }
    m_nLastKey = std::max(0, GetKeyCount() - 1);
}

template <class T>
void CDmeTypedLogLayer<T>::InsertKeyFromLayer(DmeTime_t time, const CDmeLogLayer* source, DmeTime_t sourceTime) {
    const CDmeTypedLogLayer<T>* from = CastElement<CDmeTypedLogLayer<T>>(source);
    if (!from) return;
    Decompress();
    // The value and the step flag are read before anything is inserted, so the source may be this
    // very layer.
    const T value = from->GetValueAtTime(sourceTime);
    const bool step = from->HasStepFlags() && from->IsSegmentNonInterpolated(from->FindKey(sourceTime));
    InsertKey(time, value, step ? 1 : 0, 0, false);
}

template <class T>
void CDmeTypedLogLayer<T>::ClipToTimeRange(DmeTime_t start, DmeTime_t end) {
    Decompress();
    const int b = FindKey(start);
    // The key at or before start becomes the new first key. If start lies before all keys, the
    // left side is left alone.
    if (b >= 0) {
        if (m_Times[b] != start) {
            // The sample must be taken before the key moves. With keys 0, 100, 200 and start 50,
            // key 0 is moved to 50 with the value found there.
            const T value = GetValueAtTime(start);
            m_Times.Edit().Set(b, start);
            m_Values.Edit().Set(b, value);
        }
        if (b > 0) RemoveKeys(0, b);
    }
    const int n = GetKeyCount();
    // Indices have shifted if keys were removed above, so both the count and the end key are
    // looked up again.
    int e = FindKey(end);
    if (e >= 0 && e + 1 < n) {
        // When end lies between two keys, the later one is pulled back to it. Continuing with keys
        // 50, 100, 200 and end 150, key 2 moves to 150 and takes the value sampled there.
        if (m_Times[e] != end) {
            const T value = GetValueAtTime(end);
            ++e;
            m_Times.Edit().Set(e, end);
            m_Values.Edit().Set(e, value);
        }
        if (e + 1 < n) RemoveKeys(e + 1, n - e - 1);
    }
    ResetFindKeyCache();
}

template <class T>
void CDmeTypedLogLayer<T>::Resample(FrameRate_t rate) {
    Decompress();
    const int n = GetKeyCount();
    if (n == 0) return;
    CUtlVector<DmeTime_t> times;
    // The new times span the first to the last key. If they cannot be computed, the layer stays
    // unchanged.
    if (!ComputeResampleTimes(m_Times[0], m_Times[n - 1], rate, times)) return;
    const bool curves = OwnerHasCurveInfo();
    const bool steps = HasStepFlags();
    CUtlVector<T> values;
    CUtlVector<int> entries;
    CUtlVector<bool> flags;
    values.EnsureCapacity(times.Count());
    for (int i = 0; i < times.Count(); ++i) {
        // All samples read the old keys; the arrays are replaced after the loop, so new keys do
        // not influence later samples.
        values.AddToTail(GetValueAtTime(times[i]));
        if (curves) entries.AddToTail(0);
        if (steps) {
            // A step between this sample and the next one carries over to the new key. The last
            // sample has no next one and takes the state at its own time.
            const bool step = i + 1 < times.Count() ? HasNonInterpolatedSegments(times[i], times[i + 1], true)
                                                    : IsStepSegmentAtTime(times[i]);
            flags.AddToTail(step);
        }
    }
    m_Times.Edit().CopyFromVector(times);
    m_Values.Edit().CopyFromVector(values);
    if (curves) m_CurveTypes.Edit().CopyFromVector(entries);
    if (steps) m_NonInterpolatedSegments.Edit().CopyFromVector(flags);
    ResetFindKeyCache();
}

// Filters and ramps -----------------------------------------------------------------------

template <class T>
void CDmeTypedLogLayer<T>::FilterByKeyWindow(int halfWidth) {
    if (halfWidth < 0) return;
    Decompress();
    CUtlVector<T> values;
    // The filter works on a copy, so a refused filter leaves the layer untouched and a successful
    // one is a single edit.
    values.CopyArray(m_Values.Get().Base(), m_Values.Count());
    if (!FilterValuesByKeyWindow(values.Base(), values.Count(), halfWidth)) return;
    m_Values.Edit().CopyFromVector(values);
}

template <class T>
void CDmeTypedLogLayer<T>::FilterByTimeWindow(DmeTime_t halfWidth) {
    Decompress();
    const int n = GetKeyCount();
    // The first and last keys keep their values, so with fewer than three there is nothing to
    // smooth.
    if (n < 3) return;
    // Every sample comes from the unfiltered layer.
    CUtlVector<T> values;
    values.CopyArray(m_Values.Get().Base(), m_Values.Count());
    const T first = GetKeyValue(0);
    for (int i = 1; i < n - 1; ++i) {
        const DmeTime_t t = m_Times[i];
        const DmeTime_t before = t - halfWidth;
        const T at = GetValueAtTime(t);
        // Before the first key its value is used directly; sampling there could follow the curve
        // towards the left edge instead.
        const T vb = before < m_Times[0] ? first : GetValueAtTime(before);
        const T va = GetValueAtTime(t + halfWidth);
        // With a half width of 50, the key at 100 becomes the average of the samples at 50, 100
        // and 150.
        values[i] = AverageOfThreeLogValues(at, vb, va);
    }
    m_Values.Edit().CopyFromVector(values);
}

template <class T>
bool CDmeTypedLogLayer<T>::RampBetweenTimes(DmeTime_t start, DmeTime_t end, int mask, bool holdStart, bool holdEnd) {
    // An empty or reversed range is refused, which also keeps span above zero for the division
    // below.
    if (int64_t(end.GetTenthsOfMS()) - int64_t(start.GetTenthsOfMS()) <= 0) return false;
    T vs = GetValueAtTime(start), ve = GetValueAtTime(end);
    // Holding makes the ramp flat: holdEnd gives the end the start's value, holdStart the reverse,
    // and holdEnd wins when both are set. Masked types do this for the chosen components.
    if (holdEnd)
        ve = MergeMaskedComponents(ve, vs, HasComponentMask<T>() ? mask : 7);
    else if (holdStart)
        vs = MergeMaskedComponents(vs, ve, HasComponentMask<T>() ? mask : 7);
    Decompress();
    const int n = GetKeyCount();
    const double span = double(int64_t(end.GetTenthsOfMS()) - int64_t(start.GetTenthsOfMS()));
    CUtlVector<T> values;
    values.CopyArray(m_Values.Get().Base(), m_Values.Count());
    bool inRange = false, changed = false;
    for (int i = LowerBound(m_Times.Get(), start); i < n && m_Times[i] <= end; ++i) {
        inRange = true;
        // With start 100 and end 300, a key at 150 gets f = 0.25. Keys exactly on either end are
        // part of the ramp.
        const float f = float(double(int64_t(m_Times[i].GetTenthsOfMS()) - int64_t(start.GetTenthsOfMS())) / span);
        const T ramp = InterpolateLogValue(vs, ve, f);
        const T value = HasComponentMask<T>() ? MergeMaskedComponents(values[i], ramp, mask) : ramp;
        // Equal values are not counted as a change, so a ramp that alters nothing makes no edit.
        if (!IsAttributeValueEqual(value, values[i])) {
            values[i] = value;
            changed = true;
        }
    }
    if (changed) m_Values.Edit().CopyFromVector(values);
    // The result differs by type: Vector and Quaternion report whether any key lay in the range,
    // the others whether a value changed.
    return HasComponentMask<T>() ? inRange : changed;
}

template <class T>
void CDmeTypedLogLayer<T>::CopyWithShiftedRange(const CDmeLogLayer* source, DmeTime_t a, DmeTime_t b, DmeTime_t ds,
                                                DmeTime_t de, int mask) {
    const CDmeTypedLogLayer<T>* from = CastElement<CDmeTypedLogLayer<T>>(source);
    // Reading a layer while inserting into it would read its own new keys.
    if (!from || from == this) return;
    Decompress();
    // The source range a to b becomes a2 to b2 here. With a = 100, b = 200, ds = -20 and de = 30
    // it becomes 80 to 230.
    const DmeTime_t a2 = a + ds, b2 = b + de;
    const int n = from->GetKeyCount();
    // Covers the old and the new range together. One step in that span makes every inserted key
    // stepped, since stepMode is chosen once for the whole copy.
    const DmeTime_t lo = a2 < a ? a2 : a, hi = b < b2 ? b2 : b;
    const bool step = from->HasStepSegmentInKeyRange(lo.IsValid() ? from->FindKey(lo) : 0,
                                                     hi.IsValid() ? from->FindKey(hi) : n - 1);
    const int stepMode = step ? 1 : 0;
    const bool rampHolds = from->HasStepSegmentInKeyRange(from->FindKey(a), from->FindKey(b));
    const T va = from->GetValueAtTime(a), vb = from->GetValueAtTime(b);
    const double span = double(int64_t(b2.GetTenthsOfMS()) - int64_t(a2.GetTenthsOfMS()));
    auto ramp = [&](DmeTime_t t) {
        // A step within the source range means holding its start value instead of ramping. A new
        // range of zero length has no slope and does the same.
        if (rampHolds || span == 0.0) return va;
        const double f = double(int64_t(t.GetTenthsOfMS()) - int64_t(a2.GetTenthsOfMS())) / span;
        return InterpolateLogValue(va, vb, float(f));
    };
    // Unmasked components keep what this layer holds at the time.
    auto put = [&](DmeTime_t t, const T& value) {
        if constexpr (HasComponentMask<T>()) {
            if ((mask & 7) != 7) {
                // The layer's own value is sampled before the insert, so components outside the
                // mask do not change at that time.
                InsertKey(t, MergeMaskedComponents(GetValueAtTime(t), value, mask), stepMode, 0, false);
                return;
            }
        }
        InsertKey(t, value, stepMode, 0, false);
    };
    for (int i = 0; i < n; ++i) {
        const DmeTime_t t = from->m_Times[i];
        const T v = from->GetKeyValue(i);
        if (t <= a || b <= t) {
            const DmeTime_t shift = t <= a ? ds : de;
            // Without a shift on this side, the shifted and the original time are the same and one
            // key is enough.
            if (shift.GetTenthsOfMS() == 0) {
                put(t, v);
                continue;
            }
            put(t + shift, v);
            // The original time gets a key too. With a = 100, b = 200, ds = -20 and de = 30, the
            // key at 50 goes to 30 and time 50 gets the source value from 70. The key at 100 goes
            // to 80, and time 100 now lies in the new range and gets the ramp at 20 / 150.
            put(t, (a2 < t && t < b2) ? ramp(t) : from->GetValueAtTime(t - shift));
        } else if (t <= a2) {
            // The left edge moved right over this key, so it now belongs to the shifted left part.
            // With a = 100 and ds = 40, time 120 reads the source at 80.
            put(t, from->GetValueAtTime(t - ds));
        } else if (b2 <= t) {
            // The mirrored case: the right edge moved left past this key, so it reads the shifted
            // right part.
            put(t, from->GetValueAtTime(t - de));
        } else {
            put(t, ramp(t));
        }
    }
}


#define TQ_INSTANTIATE_TYPED_LOG_LAYER(T, word, name) template class CDmeTypedLogLayer<T>;
// The template bodies are in a .cpp, so each value type must be instantiated here. A type absent
// from the list would compile elsewhere but fail to link.
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_TYPED_LOG_LAYER)
#undef TQ_INSTANTIATE_TYPED_LOG_LAYER
