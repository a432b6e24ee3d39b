// What the twelve log value types differ in beyond the value helpers of
// logvalueutils.h: the empty and zero values, whether a type interpolates or
// evaluates curves (as compile-time tests for the templates), one float
// component and the text of a value in debug lines.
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
