// Normalised renderings of a log layer and the collapse of the top layer to
// one key. A normalised layer turns each key value into a float (by value
// type) and scales the numeric types into 0..1, so that curves of any type
// can be drawn and compared on one scale.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "elements/logs/logthresholds.h"
#include "elements/logs/typedlog.h"

namespace {

// The number of float layers a rendering fills: 3 for Vector, 1 or 3 for
// Quaternion (angle, or Euler angles), 1 for the rest; 0 for a component
// count the type does not take.
template <class T>
int NormalizedLayerCount(int componentCount) {
    (void)componentCount;
    if constexpr (std::is_same_v<T, Vector>) return componentCount == 3 ? 3 : 0;
    else if constexpr (std::is_same_v<T, Quaternion>) return componentCount == 1 || componentCount == 3 ? componentCount : 0;
    else return 1;
}

// Whether the type is scaled into 0..1 by a range, and whether that range
// comes from the log's first layer (per component) rather than the
// rendered one.
template <class T>
bool HasNormalizedRange(int layerCount) {
    (void)layerCount;
    if constexpr (std::is_same_v<T, Quaternion>) return layerCount == 3;
    else return std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, DmeTime_t> ||
                std::is_same_v<T, Vector2D> || std::is_same_v<T, Vector4D> || std::is_same_v<T, Vector>;
}
template <class T>
bool RangeFromFirstLayer(int layerCount) {
    return std::is_same_v<T, Vector> || (std::is_same_v<T, Quaternion> && layerCount == 3);
}

float ClampUnit(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The rotation angle of q as a fraction of a half turn, 0..1: q and -q are
// one rotation. |w| is kept at most 1 so that a rotation a rounding step
// off unit length does not give NaN.
template <class Real>
float HalfTurnFraction(const Quaternion& q) {
    const Real w = std::min(Real(std::fabs(q.w)), Real(1));
    return float(Real(2) * std::acos(w) * Real(0.31830987));
}

// A value as the float drawn for component c of a rendering into
// `layerCount` layers.
template <class T>
float NormalizedValue(const T& value, int component, int layerCount) {
    (void)component, (void)layerCount;
    if constexpr (std::is_same_v<T, float>) {
        return value;
    } else if constexpr (std::is_same_v<T, int>) {
        return float(value);
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        return float(value.GetTenthsOfMS()) * 0.0001f;
    } else if constexpr (std::is_same_v<T, Vector2D>) {
        return std::sqrt(value.x * value.x + value.y * value.y);
    } else if constexpr (std::is_same_v<T, Vector4D>) {
        return std::sqrt(value.x * value.x + value.y * value.y + value.z * value.z + value.w * value.w);
    } else if constexpr (std::is_same_v<T, Vector>) {
        return component == 0 ? value.x : (component == 1 ? value.y : value.z);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        if (layerCount == 1) return HalfTurnFraction<float>(value);
        const QAngle angles = Quat_ToAngles(value);
        return component == 0 ? angles.x : (component == 1 ? angles.y : angles.z);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1.0f : 0.0f;
    } else if constexpr (std::is_same_v<T, Color>) {
        return ClampUnit(float(int(value.r) + int(value.g) + int(value.b) + int(value.a)) * 0.25f * 0.003921569f);
    } else if constexpr (std::is_same_v<T, QAngle>) {
        const auto turn = [](float degrees) { return degrees < 0.0f ? degrees + 360.0f : degrees; };
        return ClampUnit((turn(value.x) + turn(value.y) + turn(value.z)) * 0.0009259259f);
    } else {
        return 0.5f;  // KMatrix, string: no scale to draw them on
    }
}

// The default value's rendering: as a key, but a Quaternion angle is
// formed in double.
template <class T>
float NormalizedDefaultValue(const T& value, int component, int layerCount) {
    if constexpr (std::is_same_v<T, Quaternion>) {
        if (layerCount == 1) return HalfTurnFraction<double>(value);
    }
    return NormalizedValue(value, component, layerCount);
}

struct NormalizedRange {
    float m_flLow = FLT_MAX;
    float m_flHigh = -FLT_MAX;

    void Add(float y) {
        m_flLow = std::min(m_flLow, y);
        m_flHigh = std::max(m_flHigh, y);
    }
    // At least `width` wide, centred on the values.
    void Widen(float width) {
        const float h = width * 0.5f, centre = (m_flHigh + m_flLow) * 0.5f;
        m_flLow = std::min(centre - h, m_flLow);
        m_flHigh = std::max(centre + h, m_flHigh);
    }
    // A range of one value puts it, and anything above, at 1.
    float Scale(float y) const {
        if (m_flLow == m_flHigh) return y - m_flHigh >= 0.0f ? 1.0f : 0.0f;
        return (y - m_flLow) / (m_flHigh - m_flLow);
    }
};

}  // namespace

template <class T>
void CDmeTypedLog<T>::BuildNormalizedLayer(int componentCount, CDmeTypedLogLayer<float>* destinations[],
                                           int layerIndex) {
    if (layerIndex < 0 || layerIndex >= GetNumLayers()) return;
    const CDmeTypedLogLayer<T>* layer = GetTypedLayer(layerIndex);
    const int layerCount = NormalizedLayerCount<T>(componentCount);
    if (!layer || layerCount == 0) return;
    const bool fromFirst = RangeFromFirstLayer<T>(layerCount);
    const CDmeTypedLogLayer<T>* first = GetTypedLayer(0);
    if (fromFirst && !first) return;
    // Every destination is cleared first: one that is also a layer read here
    // would lose the keys being rendered.
    if (!destinations) return;
    for (int c = 0; c < layerCount; ++c) {
        const CDmeLogLayer* destination = destinations[c];
        if (!destination || destination == layer || (fromFirst && destination == first)) return;
    }

    const bool scaled = HasNormalizedRange<T>(layerCount);
    NormalizedRange ranges[3];
    if (scaled) {
        const CDmeTypedLogLayer<T>* rangeLayer = fromFirst ? first : layer;
        for (int i = 0; i < rangeLayer->GetKeyCount(); ++i) {
            const T value = rangeLayer->GetKeyValue(i);
            for (int c = 0; c < layerCount; ++c) ranges[c].Add(NormalizedValue(value, c, layerCount));
        }
        if constexpr (std::is_same_v<T, Vector>) {
            // A constant component gets a range ten key-reduction thresholds
            // wide rather than a jump between 0 and 1.
            for (NormalizedRange& range : ranges) range.Widen(GetKeyReductionThreshold<Vector>() * 10.0f);
        }
    }

    // Keys in index order into cleared layers: key i of the rendering is
    // key i of each destination, with exactly the rendered layer's step flag.
    for (int c = 0; c < layerCount; ++c) destinations[c]->ClearKeys();
    for (int i = 0; i < layer->GetKeyCount(); ++i) {
        const T value = layer->GetKeyValue(i);
        const DmeTime_t time = layer->GetKeyTime(i);
        const int step = layer->IsSegmentNonInterpolated(i) ? 1 : 0;
        for (int c = 0; c < layerCount; ++c) {
            const float y = NormalizedValue(value, c, layerCount);
            destinations[c]->AppendKey(time, scaled ? ranges[c].Scale(y) : y, step, 0, false);
        }
    }

    // Euler angles have no default rendering.
    if (!GetUseDefaultValue() || (std::is_same_v<T, Quaternion> && layerCount == 3)) return;
    for (int c = 0; c < layerCount; ++c) {
        auto* owner = CastElement<CDmeTypedLog<float>>(destinations[c]->GetOwnerLog());
        if (!owner) continue;
        const float y = NormalizedDefaultValue(GetDefaultValue(), c, layerCount);
        owner->SetUseDefaultValue(true);
        owner->SetDefaultValue(scaled ? ranges[c].Scale(y) : y);
    }
}

template <class T>
void CDmeTypedLog<T>::CollapseToKeyAtTime(DmeTime_t time) {
    const T value = GetValue(time);
    const bool step = IsStepSegmentAtTime(time);
    ClearKeys();
    if (CDmeTypedLogLayer<T>* top = GetTypedTopLayer()) top->AppendKey(time, value, step ? 1 : 0, 0, true);
}

#define TQ_INSTANTIATE_NORMALIZE(T, word, name)                                                               \
    template void CDmeTypedLog<T>::BuildNormalizedLayer(int, CDmeTypedLogLayer<float>*[], int);               \
    template void CDmeTypedLog<T>::CollapseToKeyAtTime(DmeTime_t);
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_NORMALIZE)
#undef TQ_INSTANTIATE_NORMALIZE
