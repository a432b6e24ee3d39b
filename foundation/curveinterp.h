// Curve interpolation of the sixteen curve types of animation curves
// (ids 0..15, the curve-type table of the logs). Each curve runs between the
// second and third of four neighbouring points; every type except the
// B-spline (5) passes through the second point at t = 0 and the third at
// t = 1, and "hold" (15) stays on the second point. A type outside 0..15
// counts as 0. The formulas are tabled in docs/formats.md.
#pragma once

#include "foundation/mathlib.h"

enum CurveInterpolationType_t : int {
    INTERP_DEFAULT = 0,
    INTERP_CATMULLROM_NORMALIZE_X = 1,
    INTERP_EASE_IN = 2,
    INTERP_EASE_OUT = 3,
    INTERP_EASE_INOUT = 4,
    INTERP_BSPLINE = 5,
    INTERP_LINEAR_INTERP = 6,
    INTERP_KOCHANEK_BARTELS = 7,
    INTERP_KOCHANEK_BARTELS_EARLY = 8,
    INTERP_KOCHANEK_BARTELS_LATE = 9,
    INTERP_SIMPLE_CUBIC = 10,
    INTERP_CATMULLROM = 11,
    INTERP_CATMULLROM_NORMALIZE = 12,
    INTERP_CATMULLROM_TANGENT = 13,
    INTERP_EXPONENTIAL_DECAY = 14,
    INTERP_HOLD = 15,
    NUM_INTERPOLATE_TYPES = 16,
};

// The type, or 0 when it lies outside 0..15.
inline int ClampCurveType(int type) { return type >= 0 && type < NUM_INTERPOLATE_TYPES ? type : 0; }

// Points are (time, value, 0); type 1 spaces its tangents by the points'
// first coordinate (time), every other type treats the points as evenly
// spaced. Callers read out.y.
void Interpolate_CurvePoint(int type, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                            float t, Vector& out);

// The same curves over three-component values, without normalising time
// (type 1 behaves as plain Catmull-Rom here).
void Interpolate_Points(int type, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                        Vector& out);

// One quaternion step from q1 to q2: the ease types reshape t, then the
// step is a spherical interpolation (Quat_Slerp).
void Interpolate_Quaternion(int type, const Quaternion& q1, const Quaternion& q2, float t, Quaternion& out);

// The reshaped parameter of the ease-like types (2, 3, 4, 10, 14, 15, 6);
// t itself for the others. Used by Interpolate_Quaternion.
float CurveEaseParameter(int type, float t);
