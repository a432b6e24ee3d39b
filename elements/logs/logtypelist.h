// The twelve log value types, each with the word of its class and element
// type names ("DmeFloatLog", "CDmeFloatLogLayer pool") and the name of its
// new logs and layers ("float log").
#pragma once

#include "datamodel/attributetypes.h"

#define TQ_LOG_VALUE_TYPES(X)                        \
    X(int, Int, "int log")                           \
    X(float, Float, "float log")                     \
    X(bool, Bool, "bool log")                        \
    X(Color, Color, "color log")                     \
    X(Vector2D, Vector2, "vector2 log")              \
    X(Vector, Vector3, "vector3 log")                \
    X(Vector4D, Vector4, "vector4 log")              \
    X(QAngle, QAngle, "qangle log")                  \
    X(Quaternion, Quaternion, "quaternion log")      \
    X(KMatrix, KMatrix, "kmatrix log")               \
    X(CUtlSymbolLarge, String, "string log")         \
    X(DmeTime_t, Time, "time log")

// The element name of new logs and layers of a value type.
template <class T>
const char* LogElementName();
