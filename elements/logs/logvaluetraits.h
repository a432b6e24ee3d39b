// What the twelve log value types differ in: the empty value, interpolation
// between two keys, the key-reduction equality test, one float component and
// the text of a value in debug lines. The log family's templates read these
// instead of branching on the type in every operation.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "datamodel/attribute.h"
#include "datamodel/attributetypes.h"
#include "foundation/mathlib.h"

namespace logvalue {

template <class T>
inline T EmptyValue() {
    if constexpr (std::is_same_v<T, Color>) {
        return Color(0, 0, 0, 255);
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix m;
        KMatrix_SetIdentity(m);
        return m;
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        return Quaternion(0, 0, 0, 1);
    } else {
        return T();
    }
}

// All components zero (a quaternion of four zeros, a zero matrix).
template <class T>
inline T ZeroValue() {
    if constexpr (std::is_same_v<T, Quaternion>) {
        return Quaternion(0, 0, 0, 0);
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix m{};
        return m;
    } else if constexpr (std::is_same_v<T, Color>) {
        return Color(0, 0, 0, 0);
    } else {
        return T();
    }
}

// Types whose layers interpolate between keys; the others hold the earlier key.
template <class T>
constexpr bool IsInterpolable() {
    return std::is_same_v<T, float> || std::is_same_v<T, DmeTime_t> || std::is_same_v<T, Color> ||
           std::is_same_v<T, Vector2D> || std::is_same_v<T, Vector> || std::is_same_v<T, QAngle> ||
           std::is_same_v<T, Quaternion>;
}

// Types whose layers evaluate curves when their log has curve info.
template <class T>
constexpr bool HasCurves() {
    return std::is_same_v<T, float> || std::is_same_v<T, DmeTime_t> || std::is_same_v<T, Vector> ||
           std::is_same_v<T, Quaternion>;
}

inline Quaternion SlerpNormalized(const Quaternion& a, const Quaternion& b, float t) {
    Quaternion q;
    Quat_Slerp(a, b, t, q);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0) {
        q.x /= length, q.y /= length, q.z /= length, q.w /= length;
    }
    return q;
}

// (1 - f) a + f b in the type's own way; a type that holds gives a.
template <class T>
inline T Interpolate(const T& a, const T& b, float f) {
    if constexpr (std::is_same_v<T, float>) {
        return (1.0f - f) * a + f * b;
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        const double v = (1.0 - double(f)) * double(a.GetTenthsOfMS()) + double(f) * double(b.GetTenthsOfMS());
        return DmeTime_t(int32_t(v));
    } else if constexpr (std::is_same_v<T, Color>) {
        Color c;
        for (int i = 0; i < 4; ++i) c[i] = uint8_t(int((1.0f - f) * float(a[i]) + f * float(b[i])));
        return c;
    } else if constexpr (std::is_same_v<T, Vector2D>) {
        return Vector2D((1.0f - f) * a.x + f * b.x, (1.0f - f) * a.y + f * b.y);
    } else if constexpr (std::is_same_v<T, Vector>) {
        return Vector((1.0f - f) * a.x + f * b.x, (1.0f - f) * a.y + f * b.y, (1.0f - f) * a.z + f * b.z);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        return SlerpNormalized(a, b, f);
    } else if constexpr (std::is_same_v<T, QAngle>) {
        return Quat_ToAngles(SlerpNormalized(Angles_ToQuat(a), Angles_ToQuat(b), f));
    } else {
        return a;
    }
}

// The key-reduction test: is `value` close enough to `predicted` to drop?
template <class T>
inline bool WithinThreshold(const T& value, const T& predicted, float threshold) {
    if constexpr (std::is_same_v<T, float>) {
        return std::fabs(value - predicted) <= threshold;
    } else if constexpr (std::is_same_v<T, Vector>) {
        const Vector d = value - predicted;
        return d.x * d.x + d.y * d.y + d.z * d.z <= threshold * threshold;
    } else if constexpr (std::is_same_v<T, QAngle>) {
        const float dx = value.x - predicted.x, dy = value.y - predicted.y, dz = value.z - predicted.z;
        return dx * dx + dy * dy + dz * dz <= threshold * threshold;
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        // Rotation angle between the two, in degrees.
        float dot = std::fabs(value.x * predicted.x + value.y * predicted.y + value.z * predicted.z +
                              value.w * predicted.w);
        if (dot > 1.0f) dot = 1.0f;
        const float degrees = 2.0f * std::acos(dot) * (180.0f / 3.14159265358979323846f);
        return degrees <= threshold;
    } else {
        return IsAttributeValueEqual(value, predicted);
    }
}

// Component i of a value as a float; callers pass 0 .. count - 1.
template <class T>
inline float Component(const T& v, int i) {
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? 1.0f : 0.0f;
    } else if constexpr (std::is_same_v<T, int>) {
        return float(v);
    } else if constexpr (std::is_same_v<T, Color>) {
        return (i >= 0 && i < 4) ? float(v[i]) : 0.0f;
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        return v.GetSeconds();
    } else if constexpr (std::is_same_v<T, CUtlSymbolLarge>) {
        return 0.0f;
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        return (i >= 0 && i < 16) ? v.Base()[i] : 0.0f;
    } else {
        constexpr int count = int(sizeof(T) / sizeof(float));
        return (i >= 0 && i < count) ? reinterpret_cast<const float*>(&v)[i] : 0.0f;
    }
}

// The value as the flatten's debug lines print it.
template <class T>
inline std::string Text(const T& v) {
    char buffer[256];
    if constexpr (std::is_same_v<T, float>) {
        std::snprintf(buffer, sizeof(buffer), "%f", double(v));
    } else if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, QAngle>) {
        std::snprintf(buffer, sizeof(buffer), "[%f %f %f]", double(v.x), double(v.y), double(v.z));
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        std::snprintf(buffer, sizeof(buffer), "[%f %f %f %f]", double(v.x), double(v.y), double(v.z), double(v.w));
    } else if constexpr (std::is_same_v<T, bool>) {
        std::snprintf(buffer, sizeof(buffer), "%s", v ? "true" : "false");
    } else if constexpr (std::is_same_v<T, int>) {
        std::snprintf(buffer, sizeof(buffer), "%d", v);
    } else if constexpr (std::is_same_v<T, Color>) {
        std::snprintf(buffer, sizeof(buffer), "%08x", unsigned(v.GetRawColor()));
    } else if constexpr (std::is_same_v<T, Vector2D>) {
        std::snprintf(buffer, sizeof(buffer), "%f,%f", double(v.x), double(v.y));
    } else if constexpr (std::is_same_v<T, Vector4D>) {
        std::snprintf(buffer, sizeof(buffer), "%f,%f,%f,%f", double(v.x), double(v.y), double(v.z), double(v.w));
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        std::snprintf(buffer, sizeof(buffer), "%d", int(v.GetTenthsOfMS()));
    } else {
        std::snprintf(buffer, sizeof(buffer), "GenericType");
    }
    return buffer;
}

}  // namespace logvalue
