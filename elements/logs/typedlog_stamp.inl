// Stamping a value into a layer over a time selection: full strength in the
// hold, fading through the falloffs, read against the layers below the top
// so that stamping again replaces the earlier stamp. Included once, by
// typedlog_timeselection.cpp, where the members are instantiated.
#pragma once

namespace {

// A value of T read from an attribute: the scalar (converted among the
// numeric types), or element `index` of an array of T. False when the
// attribute cannot give one (no attribute, the unknown type, an array of
// another type, an index outside the array).
template <class T>
bool ReadStampValue(const CDmAttribute* attribute, int index, T& out) {
    if (!attribute) return false;
    const DmAttributeType_t type = attribute->GetType();
    if (type == AT_UNKNOWN || type >= AT_TYPE_COUNT) return false;
    if (attribute->IsArray()) {
        if (type != ArrayTypeOf<T>()) return false;
        const CUtlVector<T>& values = attribute->GetValue<CUtlVector<T>>();
        if (index < 0 || index >= values.Count()) return false;
        out = values[index];
        return true;
    }
    if (type == CDmAttributeInfo<T>::ATTRIBUTE_TYPE) {
        out = attribute->GetValue<T>();
    } else if constexpr (std::is_same_v<T, float>) {
        out = attribute->GetValueFloat();
    } else if constexpr (std::is_same_v<T, int>) {
        out = attribute->GetValueInt();
    } else if constexpr (std::is_same_v<T, bool>) {
        out = attribute->GetValueBool();
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        out = attribute->GetValueTime();
    } else {
        out = logvalue::EmptyValue<T>();
    }
    return true;
}

// The types whose stamp body writes the values under the stamp (they have
// no blend); only the key-at-time mode writes their new value.
template <class T>
constexpr bool StampHolds() {
    return std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, Vector4D> ||
           std::is_same_v<T, CUtlSymbolLarge>;
}

template <class T>
T StampDelta(const T& value, const T& old) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, int>) {
        return value - old;
    } else if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, QAngle>) {
        return T(value.x - old.x, value.y - old.y, value.z - old.z);
    } else if constexpr (std::is_same_v<T, Vector2D>) {
        return Vector2D(value.x - old.x, value.y - old.y);
    } else if constexpr (std::is_same_v<T, Vector4D>) {
        return Vector4D(value.x - old.x, value.y - old.y, value.z - old.z, value.w - old.w);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        return Quat_Multiply(value, Quat_Invert(old));
    } else if constexpr (std::is_same_v<T, Color>) {
        // Per channel, kept signed in a wider form by StampTarget's reading.
        return SubtractColorClamped(value, old);
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix d;
        for (int i = 0; i < 16; ++i) d.Base()[i] = value.Base()[i] - old.Base()[i];
        return d;
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        return SaturatedTime(Ticks(value) - Ticks(old));
    } else {
        (void)old;
        return value;
    }
}

template <class T>
T StampTarget(const T& base, const T& delta) {
    if constexpr (std::is_same_v<T, float>) {
        return base + delta;
    } else if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, QAngle>) {
        return T(base.x + delta.x, base.y + delta.y, base.z + delta.z);
    } else if constexpr (std::is_same_v<T, Vector2D>) {
        return Vector2D(base.x + delta.x, base.y + delta.y);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        return Quat_Multiply(delta, base);
    } else if constexpr (std::is_same_v<T, Color>) {
        Color c;
        for (int i = 0; i < 4; ++i) c[i] = uint8_t(std::min(int(base[i]) + int(delta[i]), 255));
        return c;
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix m;
        for (int i = 0; i < 16; ++i) m.Base()[i] = base.Base()[i] + delta.Base()[i];
        return m;
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        return SaturatedTime(Ticks(base) + Ticks(delta));
    } else {
        (void)delta;
        return base;
    }
}

// The stamp's blend toward the target by w: the layer blend of the type,
// QAngle per component and KMatrix per element.
template <class T>
T StampBlend(const T& base, const T& target, float w) {
    if constexpr (std::is_same_v<T, QAngle>) {
        return QAngle(base.x + (target.x - base.x) * w, base.y + (target.y - base.y) * w,
                      base.z + (target.z - base.z) * w);
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix m;
        for (int i = 0; i < 16; ++i) m.Base()[i] = (1.0f - w) * base.Base()[i] + w * target.Base()[i];
        return m;
    } else if constexpr (StampHolds<T>()) {
        (void)target, (void)w;
        return base;
    } else {
        return logblend::Interp(base, target, w);
    }
}

// A rotation scaled to the fraction w of its angle: axis = vector part /
// (its length + epsilon), half-angle = acos(w component) * w.
Quaternion ScaleStampRotation(const Quaternion& q, float w) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    const float scale = 1.0f / (length + 1.1920929e-7f);
    const float halfAngle = std::acos(std::clamp(q.w, -1.0f, 1.0f)) * w;
    const float s = std::sin(halfAngle);
    return Quaternion(q.x * scale * s, q.y * scale * s, q.z * scale * s, std::cos(halfAngle));
}

// The rotation of a quaternion by the rotation part of a 3x4 matrix.
Quaternion RotateByMatrix(const matrix3x4_t& matrix, const Quaternion& q) {
    Quaternion m;
    Mat34_ToQuaternion(matrix, m);
    return Quat_Multiply(m, q);
}

// One region of the stamp: the left falloff (-1), the hold (0) or the right
// falloff (+1), with the values it blends between.
template <class T>
struct TimeSelectionRegionModifier {
    bool m_bHeadFromAttribute = false;
    T m_HeadBase{};
    T m_RegionBase{};
    T m_Delta{};
    TimeSelectionFloatRange m_Range;
    Quaternion m_Q1{0, 0, 0, 1}, m_Q2{0, 0, 0, 1};
    DmeTime_t m_HeadTime;
    DmeTime_t m_Outer = DmeTime_t::InvalidTime(), m_Inner = DmeTime_t::InvalidTime();
    int m_nRegion = 0;
    int m_nInterpolator = 0;
    int m_nCurveType = 0;
    float m_flInverseDuration = 0.0f;

    void Init(const CDmeTypedLog<T>* log, DmeTime_t headTime, const T& delta, bool headFromAttribute, int region,
              const LogTimeSelectionParams& params, const LogStampParams& stamp) {
        m_bHeadFromAttribute = headFromAttribute;
        m_nRegion = region;
        m_HeadTime = headTime;
        m_HeadBase = log->GetValueSkippingTopLayer(headTime);
        if constexpr (std::is_same_v<T, float>) {
            LogValueRange range;
            if (const CDmeCurveInfo* info = log->GetCurveInfo()) {
                range.m_flMinValue = info->GetMinValue();
                range.m_flMaxValue = info->GetMaxValue();
                m_Range.InitValueRange(&range);
            } else {
                m_Range.InitValueRange(nullptr);
            }
        }
        m_Delta = delta;
        if (region == 0) {
            m_RegionBase = m_HeadBase;
        } else {
            m_Outer = region < 0 ? params.m_nFalloffStart : params.m_nFalloffEnd;
            m_Inner = region < 0 ? params.m_nHoldStart : params.m_nHoldEnd;
            const int64_t span = Ticks(m_Inner) - Ticks(m_Outer);
            m_flInverseDuration = span == 0 ? 0.0f : float(1.0 / (double(span) * 0.0001));
            m_RegionBase = log->GetValueSkippingTopLayer(m_Outer);
            if constexpr (std::is_same_v<T, float>) {
                const float inner = log->GetValueSkippingTopLayer(m_Inner);
                m_Delta = delta > 0 ? std::min(m_Range.m_flMaxValue - inner, delta)
                                    : std::max(m_Range.m_flMinValue - inner, delta);
            }
            m_nInterpolator = region < 0 ? params.m_nLeftFalloffCurve : params.m_nRightFalloffCurve;
        }
        m_nCurveType = log->HasCurveInfo() ? log->GetDefaultCurveType() : 0;
        if (const auto* rotations = CastElement<CDmeTypedLog<Quaternion>>(stamp.m_pRotationLog)) {
            m_Q1 = rotations->GetValueSkippingTopLayer(headTime);
            m_Q2 = region == 0 ? m_Q1 : rotations->GetValueSkippingTopLayer(m_Outer);
        }
    }

    float GetWeight(DmeTime_t e) const {
        if (m_nRegion == 0) return 1.0f;
        const int64_t sign = -m_nRegion;
        if ((Ticks(e) - Ticks(m_Inner)) * sign >= 0) return 1.0f;
        if ((Ticks(e) - Ticks(m_Outer)) * sign <= 0) return 0.0f;
        return GetInterpolatorCurveValue(m_nInterpolator,
                                         float(double(Ticks(e) - Ticks(m_Outer)) * 0.0001) * m_flInverseDuration);
    }

    // The value written at E from the source layer's value there.
    T Value(DmeTime_t e, const CDmeTypedLogLayer<T>* source, float strength, const T* head,
            const CDmeTypedLogLayer<Quaternion>* referenceRotations, const LogTimeSelectionParams& params,
            const LogStampParams& stamp) const {
        T base = source->GetValueAtTime(e);
        const int mode = params.m_nBlendMode;
        if ((params.m_nFlags & TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE) && !m_bHeadFromAttribute)
            return TransformDriven(e, base, GetWeight(e), referenceRotations, mode, stamp);
        if constexpr (StampHolds<T>()) {
            if (mode == 2 && m_nRegion != 0 && !m_bHeadFromAttribute) return m_RegionBase;
            return base;
        } else {
            if (mode == 2 && m_nRegion != 0 && !m_bHeadFromAttribute) base = m_RegionBase;
            const float w = GetWeight(e) * strength;
            T target;
            if (head) {
                target = *head;
            } else if constexpr (std::is_same_v<T, Vector>) {
                target = mode == 3 ? Mat34_VectorTransform(stamp.m_Frame, base) : StampTarget(base, m_Delta);
            } else if constexpr (std::is_same_v<T, QAngle>) {
                target = mode == 3 ? Quat_ToAngles(RotateByMatrix(stamp.m_Frame, Angles_ToQuat(base)))
                                   : StampTarget(base, m_Delta);
            } else {
                target = StampTarget(base, m_Delta);
            }
            return StampBlend(base, target, w);
        }
    }

    T TransformDriven(DmeTime_t e, const T& base, float w, const CDmeTypedLogLayer<Quaternion>* referenceRotations,
                      int mode, const LogStampParams& stamp) const {
        if constexpr (std::is_same_v<T, Quaternion>) {
            return TransformRotation(base, w, mode, stamp);
        } else if constexpr (std::is_same_v<T, QAngle>) {
            // Angles rotate through the quaternion branch.
            TimeSelectionRegionModifier<Quaternion> rotation;
            rotation.m_HeadBase = Angles_ToQuat(m_HeadBase);
            rotation.m_RegionBase = Angles_ToQuat(m_RegionBase);
            rotation.m_Q1 = m_Q1, rotation.m_Q2 = m_Q2, rotation.m_nRegion = m_nRegion;
            return Quat_ToAngles(rotation.TransformRotation(Angles_ToQuat(base), w, mode, stamp));
        } else if constexpr (std::is_same_v<T, Vector>) {
            const Vector& c = stamp.m_Position;
            const Quaternion a = ScaleStampRotation(stamp.m_Rotation1, w);
            if (mode == 2) {
                const Vector p1 = RotatePositionAboutPivot(Quat_Multiply(Quat_Invert(m_Q1), m_Q2), c, m_HeadBase,
                                                           m_Q1, true);
                const Vector v1 = m_RegionBase * (1.0f - w) + p1 * w;
                const Quaternion r =
                    Quat_Multiply(QuaternionScaleAngle(Quat_Multiply(Quat_Invert(m_Q2), m_Q1), w), a);
                return RotatePositionAboutPivot(r, c, v1, m_Q2, true);
            }
            if (mode == 3) {
                // The head frame: q1's rotation about the head base.
                const Vector local = Quat_RotateVector(Quat_Invert(m_Q1), base - m_HeadBase);
                return m_HeadBase + Quat_RotateVector(m_Q1, Quat_RotateVector(a, local - c) + c);
            }
            const Quaternion frame =
                referenceRotations ? referenceRotations->GetValueAtTime(e) : Quaternion(0, 0, 0, 1);
            return RotatePositionAboutPivot(ScaleStampRotation(stamp.m_Rotation2, w), c, base, frame, false);
        } else {
            (void)e, (void)w, (void)referenceRotations, (void)stamp;
            if (mode == 2) return m_nRegion == 0 ? m_HeadBase : m_RegionBase;
            return base;
        }
    }

    Quaternion TransformRotation(const Quaternion& base, float w, int mode, const LogStampParams& stamp) const
        requires std::is_same_v<T, Quaternion> {
        const Quaternion a = ScaleStampRotation(stamp.m_Rotation1, w);
        if (mode == 2) {
            if (m_nRegion == 0) return Quat_Multiply(m_HeadBase, a);
            return Quat_Multiply(m_RegionBase,
                                 Quat_Multiply(QuaternionScaleAngle(Quat_Multiply(Quat_Invert(m_Q2), m_Q1), w), a));
        }
        return Quat_Multiply(ScaleStampRotation(stamp.m_Rotation2, w), base);
    }
};

template <class T>
CDmeTypedLogLayer<T>* ResolveStampLayer(const CDmeTypedLog<T>* log, int layerIndex) {
    const int count = log->GetNumLayers();
    if (layerIndex < 1 || layerIndex >= count) layerIndex = count - 1;
    if (layerIndex < 1) return nullptr;
    return log->GetTypedLayer(layerIndex);
}

}  // namespace

template <class T>
static void StampValueOverTimeSelection(CDmeTypedLog<T>* log, DmeTime_t t, LogTimeSelectionParams& params,
                                        const LogStampParams& stamp, const T& value, bool onlyFromHead,
                                        bool clearFirst, int layerIndex) {
    if (params.m_nResampleInterval < DMETIME_ZERO) return;
    const DmeTime_t t0 = params.m_nFalloffStart, t1 = params.m_nHoldStart, t2 = params.m_nHoldEnd,
                    t3 = params.m_nFalloffEnd;
    // Borders out of order make no selection (and a walk that could go back).
    if (!(t0 <= t1 && t1 <= t2 && t2 <= t3)) return;
    CDmeTypedLogLayer<T>* write = ResolveStampLayer(log, layerIndex);
    if (!write) return;

    T old;
    if (!params.m_pReferenceAttribute ||
        !ReadStampValue(params.m_pReferenceAttribute, params.m_nReferenceIndex, old)) {
        old = log->GetValueSkippingTopLayer(t);
    }
    const T delta = StampDelta(value, old);

    T headValue{};
    const T* head = nullptr;
    const bool headFromAttribute = params.m_nValueSupplied == 0;
    if (headFromAttribute) {
        CDmAttribute* attribute = params.m_pValueAttribute;
        if (!attribute || attribute->GetType() != CDmAttributeInfo<T>::ATTRIBUTE_TYPE) return;
        headValue = attribute->GetValue<T>();
        head = &headValue;
    } else {
        if (params.m_nBlendMode == 2) head = &value;
        if (params.m_nFlags & TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE) t = params.m_nHeadTime;
    }
    if (clearFirst) write->ClearKeys();

    TimeSelectionRegionModifier<T> modifiers[3];
    for (int r = 0; r < 3; ++r) modifiers[r].Init(log, t, delta, headFromAttribute, r - 1, params, stamp);

    // Walk times are 64-bit: "none" lies beyond every tick.
    constexpr int64_t kNone = INT64_MAX;
    const int64_t borders[5] = {t0 == t1 ? std::max<int64_t>(Ticks(t1) - 1, DmeTime_t::kMinTicks) : Ticks(t0),
                                Ticks(t1), Ticks(t2),
                                t3 == t2 ? std::min<int64_t>(Ticks(t2) + 1, DmeTime_t::kMaxTicks) : Ticks(t3),
                                kNone};
    const auto resampleStart = [&](int side) {
        const DmeTime_t first = params.GetFirstResampleTime(side);
        return first == DmeTime_t::MaxTime() ? kNone : Ticks(first);
    };
    const int64_t leftStart = resampleStart(0), rightStart = resampleStart(1);
    const int64_t interval = Ticks(params.m_nResampleInterval);

    const int count = log->GetNumLayers();
    int p = params.m_bInfiniteLeft ? 2 : 1;
    const int endPosition = params.m_bInfiniteRight ? 3 : 4;
    int64_t e = borders[p - 1];

    // The source layer, its key cursor and end from a time on.
    const CDmeTypedLogLayer<T>* source = nullptr;
    int cursor = 0;
    int64_t layerEnd = 0, nextKey = 0;
    const auto seek = [&](int64_t from, int64_t layerTime) {
        source = log->GetTypedLayer(std::max(0, log->FindLayerForTimeBelow(SaturatedTime(layerTime), count - 1)));
        if (!source) return;
        cursor = source->FindKey(SaturatedTime(from)) + 1;
        layerEnd = source->IsInfiniteRight() ? DmeTime_t::kMaxTicks
                   : source->GetKeyCount() > 0 ? Ticks(source->GetEndTime())
                                               : Ticks(DmeTime_t::InvalidTime());
        if (layerEnd <= from) layerEnd = DmeTime_t::kMaxTicks;
        nextKey = cursor < source->GetKeyCount() ? std::min(Ticks(source->GetKeyTime(cursor)), layerEnd) : layerEnd;
    };
    seek(e, e);
    if (!source) return;

    const CDmeTypedLogLayer<Quaternion>* referenceRotations = nullptr;
    const auto findReference = [&]() {
        referenceRotations = nullptr;
        if (const auto* rotations = CastElement<CDmeTypedLog<Quaternion>>(stamp.m_pRotationLog)) {
            const int index = log->FindLayerForTimeBelow(SaturatedTime(e), count - 1);
            if (rotations->GetNumLayers() > std::max(0, index)) referenceRotations = rotations->GetTypedLayer(std::max(0, index));
        }
    };
    findReference();

    TimeSelectionPreviousKey<float> previous;
    const float strength = params.m_flIntensity;
    int64_t nextResample = p == 1 ? leftStart : kNone;
    while (p < endPosition) {
        const DmeTime_t time = SaturatedTime(e);
        if (!(onlyFromHead && time < t)) {
            const TimeSelectionRegionModifier<T>& modifier = modifiers[p - 1];
            T v = modifier.Value(time, source, strength, head, referenceRotations, params, stamp);
            if constexpr (std::is_same_v<T, float>) {
                modifier.m_Range.InsertRangeCrossingKeys(
                    [&](DmeTime_t kt, float kv) { write->InsertKey(kt, kv, 0, modifier.m_nCurveType); }, time,
                    previous, v);
                v = log->ClampToCurveRange(v);
            }
            write->InsertKey(time, v, source->IsStepSegmentAtTime(time) ? 1 : 0, modifier.m_nCurveType);
        }
        if (e == nextKey) {
            ++cursor;
            nextKey = cursor < source->GetKeyCount() ? Ticks(source->GetKeyTime(cursor)) : layerEnd;
        }
        if (e == layerEnd) {
            seek(e, std::min<int64_t>(e + 1, DmeTime_t::kMaxTicks));
            if (!source) break;
            findReference();
        }
        if (e == borders[p]) {
            if (p < 3) {
                if constexpr (std::is_same_v<T, float>) {
                    const TimeSelectionRegionModifier<T>& next = modifiers[p];
                    const float w = next.GetWeight(time) * strength;
                    const float base = source->GetValueAtTime(time);
                    previous.m_Time = time;
                    previous.m_Value = head ? base + (*head - base) * w : base + w * next.m_Delta;
                }
            }
            nextResample = p == 1 ? kNone : p == 2 ? rightStart : leftStart;
            ++p;
        }
        if (e == nextResample) nextResample = interval > 0 ? nextResample + interval : kNone;
        // Each event at e moved past it (or p advanced), so the walk never
        // goes back and ends at the last border.
        e = std::min({nextResample, borders[p], nextKey});
    }
    if (logblend::IsPartialMask(params.m_nComponentMask))
        MaskLayerComponents<T>(write, source, params.m_nComponentMask);
}

// The non-interpolated flag at the time in the topmost layer below the top
// that covers it (the only layer of a one-layer log).
template <class T>
static bool IsStepSegmentSkippingTopLayer(const CDmeTypedLog<T>* log, DmeTime_t time) {
    const int count = log->GetNumLayers();
    const int index = count > 1 ? log->FindLayerForTimeBelow(time, count - 1) : log->FindLayerForTime(time);
    const CDmeLogLayer* layer = log->GetLayer(std::max(0, index));
    return layer && layer->IsStepSegmentAtTime(time);
}

template <class T>
static void StampKeysAtTime(CDmeTypedLog<T>* log, DmeTime_t t, DmeTime_t tPrevious, LogTimeSelectionParams& params,
                            const T& value, bool borderKeys, int layerIndex) {
    CDmeTypedLogLayer<T>* write = ResolveStampLayer(log, layerIndex);
    if (!write) return;
    const float s = params.m_flIntensity;
    const int curveType = log->HasCurveInfo() ? log->GetDefaultCurveType() : 0;
    const auto blended = [&](DmeTime_t time, const T& headValue) {
        const T base = log->GetValueSkippingTopLayer(time);
        T v = StampHolds<T>() ? headValue : logblend::Interp(base, headValue, s);
        if constexpr (std::is_same_v<T, float>) v = log->ClampToCurveRange(v);
        return v;
    };
    const auto head = [&](T& out) {
        if (params.m_nValueSupplied != 0) {
            out = value;
            return true;
        }
        const CDmAttribute* attribute = params.m_pValueAttribute;
        if (!attribute || attribute->GetType() != CDmAttributeInfo<T>::ATTRIBUTE_TYPE) return false;
        out = attribute->GetValue<T>();
        return true;
    };

    DmeTime_t borders[4];
    params.GetBorders(borders);
    if (borders[0] == borders[1]) borders[0] = SaturatedTime(Ticks(borders[1]) - 1);
    if (borders[3] == borders[2]) borders[3] = SaturatedTime(Ticks(borders[2]) + 1);
    const int r1 = LogTimeSelectionParams::ClassifyTime(borders, tPrevious);
    const int r2 = LogTimeSelectionParams::ClassifyTime(borders, t);
    if (borderKeys && r1 != r2) {
        for (int k = std::min(r1, r2); k < std::max(r1, r2); ++k) {
            T headValue;
            if (!head(headValue)) continue;
            write->InsertKey(borders[k], blended(borders[k], headValue),
                             IsStepSegmentSkippingTopLayer(log, borders[k]) ? 1 : 0, curveType);
        }
    }
    // The weight only decides whether the key at t is written.
    if (borderKeys && ComputeTimeSelectionWeight(params, t) * s <= 0.0f) return;
    T headValue;
    if (!head(headValue)) return;
    write->InsertKey(t, blended(t, headValue), IsStepSegmentSkippingTopLayer(log, t) ? 1 : 0, curveType);
}

template <class T>
void CDmeTypedLog<T>::StampAttributeValueOverTimeSelection(DmeTime_t time, DmeTime_t previousTime,
                                                           LogTimeSelectionParams& params, LogStampParams& stamp,
                                                           CDmAttribute* attribute, int index, bool borderKeys,
                                                           int layerIndex) {
    T value;
    if (!ReadStampValue(attribute, index, value)) return;
    if (params.m_nRequestFlags & TIMESELECTION_REQUEST_ONE_SHOT) {
        StampKeysAtTime(this, time, previousTime, params, value, borderKeys, layerIndex);
    } else {
        StampValueOverTimeSelection(this, time, params, stamp, value, false, true, layerIndex);
    }
}

template <class T>
void CDmeTypedLog<T>::StampLastValueOverTimeSelection(DmeTime_t time, LogTimeSelectionParams& params) {
    const bool requested = (params.m_nRequestFlags & TIMESELECTION_REQUEST_ONE_SHOT) != 0;
    params.m_nRequestFlags = uint8_t(params.m_nRequestFlags & ~unsigned(TIMESELECTION_REQUEST_ONE_SHOT));
    if (!(params.m_nFlags & TIMESELECTION_FLAG_ALLOW_LAST_VALUE_STAMP) || !requested) return;
    if (GetNumLayers() < 2) return;
    const CDmeTypedLogLayer<T>* top = GetTypedTopLayer();
    if (!top || top->GetKeyCount() == 0) return;
    const T last = top->GetKeyValue(top->GetKeyCount() - 1);
    LogStampParams identity;
    StampValueOverTimeSelection(this, time, params, identity, last, true, false, -1);
}
