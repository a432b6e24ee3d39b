// The per-type blend of two log values and the component-mask step that the
// typed log's time-selection edits (stamp, filters, cross-fades, blends)
// share. Interp(p, q, s) gives p at s = 0 and q at s = 1; the types that do
// not interpolate give p. The mask keeps only the masked components (bits
// 1, 2, 4 = x, y, z) of Vector and Quaternion keys and takes the others from
// a reference layer; every other type ignores the mask.
#pragma once

#include <type_traits>

#include "datamodel/dmarray.h"
#include "elements/logs/log.h"
#include "elements/logs/logvalueutils.h"
#include "elements/logs/typedloglayer.h"

namespace logblend {

// True when the mask leaves some of x, y, z out.
inline bool IsPartialMask(int mask) { return (mask & 7) != 7; }

// The blend of two values by s, per type: float, Vector2D lerp in single
// precision; Vector lerp with the mask (clear bits keep p); Quaternion and
// QAngle through spherical interpolation; Color per channel, truncated;
// time in double with 1 - s formed in single precision, truncated.
template <class T>
inline T Interp(const T& p, const T& q, float s, int mask = 7) {
    if constexpr (std::is_same_v<T, float>) {
        return p * (1.0f - s) + q * s;
    } else if constexpr (std::is_same_v<T, Vector>) {
        return LerpVectorMasked(p, q, s, mask);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        return InterpolateQuaternion(p, q, s);
    } else if constexpr (std::is_same_v<T, Vector2D>) {
        return Vector2D(p.x * (1.0f - s) + q.x * s, p.y * (1.0f - s) + q.y * s);
    } else if constexpr (std::is_same_v<T, Color>) {
        return LerpColor(p, q, s);
    } else if constexpr (std::is_same_v<T, QAngle>) {
        return InterpolateQAngle(p, q, s);
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        return LerpTime(p, q, s);
    } else {
        (void)q, (void)s, (void)mask;
        return p;
    }
}

// A written value with the mask applied against the reference value at the
// same time: Vector components and Quaternion Euler angles whose bit is
// clear come from the reference. Other types: the value itself.
template <class T>
inline T MaskValue(const T& value, const T& reference, int mask) {
    if constexpr (std::is_same_v<T, Vector>) {
        if (!IsPartialMask(mask)) return value;
        return Vector((mask & 1) ? value.x : reference.x, (mask & 2) ? value.y : reference.y,
                      (mask & 4) ? value.z : reference.z);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        if (!IsPartialMask(mask)) return value;
        return MergeQuaternionEulerComponents(reference, value, mask);
    } else {
        (void)reference, (void)mask;
        return value;
    }
}

// Whether the type's mask step changes anything.
template <class T>
constexpr bool HasMaskStep() {
    return std::is_same_v<T, Vector> || std::is_same_v<T, Quaternion>;
}

}  // namespace logblend

// The final mask step of a time-selection edit: every key of the layer
// (inside the selection or not) keeps its masked components and takes the
// others from the reference layer at the key's time, written through the
// "values" array so that undo records it. Nothing for mask 7, an empty
// layer, a type without a mask step, or no reference layer (nothing to take
// the other components from).
template <class T>
void MaskLayerComponents(CDmeTypedLogLayer<T>* layer, const CDmeTypedLogLayer<T>* reference, int mask) {
    if constexpr (!logblend::HasMaskStep<T>()) {
        (void)layer, (void)reference, (void)mask;
    } else {
        if (!layer || !reference || !logblend::IsPartialMask(mask) || layer->GetKeyCount() == 0) return;
        layer->Decompress();
        CDmArrayAttributeOp<T> values(layer->FindAttribute("values"));
        const int n = layer->GetKeyCount();
        for (int i = 0; i < n && i < values.Count(); ++i) {
            const T own = layer->GetKeyValue(i);
            values.Set(i, logblend::MaskValue(own, reference->GetValueAtTime(layer->GetKeyTime(i)), mask));
        }
    }
}
