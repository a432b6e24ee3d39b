// Value helpers shared by the typed log layers and logs of all twelve value
// types (int, float, bool, Color, Vector2D, Vector, Vector4D, QAngle,
// Quaternion, KMatrix, DmeTime_t, string symbol): which types interpolate,
// averaging and interpolation per type, the equality tests of key reduction,
// Euler-component masking and the array forms of the layer key transforms.
// Interpolation parameters outside [0, 1] extrapolate; results that do not
// fit their type (Color channels, time ticks) saturate instead of wrapping.
#pragma once

#include <cstdint>

#include "datamodel/attributetypes.h"
#include "datamodel/dmhandles.h"
#include "elements/logs/logthresholds.h"
#include "foundation/color.h"
#include "foundation/mathlib.h"
#include "foundation/utlsymbollarge.h"

// True for float, time, color, vector2, vector3, qangle and quaternion:
// layers of these types interpolate between keys, the others hold each key's
// value up to the next key. Array codes are not interpolable.
bool IsInterpolableType(int attributeType);

// --- averages: each takes `count` values (0 gives the type's zero) ---
float AverageFloatValues(const float* values, int count);
// Mean summed in double, truncated toward zero.
int AverageIntValues(const int* values, int count);
// Per-channel mean, truncated.
Color AverageColorValues(const Color* values, int count);
Vector2D AverageVector2DValues(const Vector2D* values, int count);
Vector AverageVectorValues(const Vector* values, int count);
// Running spherical interpolation towards the i-th value with weight 1/i
// (i counting from 2); the identity for none.
Quaternion AverageQuaternionValues(const Quaternion* values, int count);
// The same through quaternions, back to degree angles; zero for none.
QAngle AverageQAngleValues(const QAngle* values, int count);
// Mean summed in double, truncated toward zero.
DmeTime_t AverageTimeValues(const DmeTime_t* values, int count);

// The average a layer's key-window filter uses for its type: the functions
// above, and for the types without one (int, bool, Vector4D, KMatrix,
// string) the first value of the window. An empty window gives the type's
// zero (the identity for Quaternion).
float AverageLogValues(const float* values, int count);
int AverageLogValues(const int* values, int count);
bool AverageLogValues(const bool* values, int count);
Color AverageLogValues(const Color* values, int count);
Vector2D AverageLogValues(const Vector2D* values, int count);
Vector AverageLogValues(const Vector* values, int count);
Vector4D AverageLogValues(const Vector4D* values, int count);
QAngle AverageLogValues(const QAngle* values, int count);
Quaternion AverageLogValues(const Quaternion* values, int count);
KMatrix AverageLogValues(const KMatrix* values, int count);
DmeTime_t AverageLogValues(const DmeTime_t* values, int count);
CUtlSymbolLarge AverageLogValues(const CUtlSymbolLarge* values, int count);

// --- interpolation ---
// Per channel a (1 - t) + b t, truncated and kept within 0..255.
Color LerpColor(const Color& a, const Color& b, float t);
// Per channel a - b, negative results 0 (alpha included).
Color SubtractColorClamped(const Color& a, const Color& b);
// (1 - t) a + t b in double, truncated toward zero and kept within the
// valid tick range; a NaN t gives a.
DmeTime_t LerpTime(DmeTime_t a, DmeTime_t b, float t);
// p (1 - s) + q s; when mask & 7 is not 7, each component whose bit
// (1 x, 2 y, 4 z) is clear keeps p's value.
Vector LerpVectorMasked(const Vector& p, const Vector& q, float s, int mask);
// Spherical interpolation (shorter arc), then normalised unless the length is 0.
Quaternion InterpolateQuaternion(const Quaternion& a, const Quaternion& b, float t);
// Both angle triples (degrees) to quaternions, spherical interpolation, back
// to degrees; so yaw 170 to -170 passes 180.
QAngle InterpolateQAngle(const QAngle& a, const QAngle& b, float t);

// A layer's interpolation of two key values at fraction f, per type: float,
// Vector2D and Vector lerp; time LerpTime; Color LerpColor; QAngle and
// Quaternion as above; the holding types (int, bool, Vector4D, KMatrix,
// string) give a.
float InterpolateLogValue(float a, float b, float f);
int InterpolateLogValue(int a, int b, float f);
bool InterpolateLogValue(bool a, bool b, float f);
Color InterpolateLogValue(const Color& a, const Color& b, float f);
Vector2D InterpolateLogValue(const Vector2D& a, const Vector2D& b, float f);
Vector InterpolateLogValue(const Vector& a, const Vector& b, float f);
Vector4D InterpolateLogValue(const Vector4D& a, const Vector4D& b, float f);
QAngle InterpolateLogValue(const QAngle& a, const QAngle& b, float f);
Quaternion InterpolateLogValue(const Quaternion& a, const Quaternion& b, float f);
KMatrix InterpolateLogValue(const KMatrix& a, const KMatrix& b, float f);
DmeTime_t InterpolateLogValue(DmeTime_t a, DmeTime_t b, float f);
CUtlSymbolLarge InterpolateLogValue(CUtlSymbolLarge a, CUtlSymbolLarge b, float f);

// The three-sample average of a layer's time-window filter, from the values
// at t, t - w and t + w: float, Vector2D and Vector (at + before + after) x
// 0.33333334; time the same sum in double over 3, truncated; Color the
// truncated per-channel mean; Quaternion slerp(slerp(before, at, 1/2), after,
// 1/3) and QAngle the same through quaternions; the types without an average
// (int, bool, Vector4D, KMatrix, string) give `before`.
float AverageOfThreeLogValues(float at, float before, float after);
int AverageOfThreeLogValues(int at, int before, int after);
bool AverageOfThreeLogValues(bool at, bool before, bool after);
Color AverageOfThreeLogValues(const Color& at, const Color& before, const Color& after);
Vector2D AverageOfThreeLogValues(const Vector2D& at, const Vector2D& before, const Vector2D& after);
Vector AverageOfThreeLogValues(const Vector& at, const Vector& before, const Vector& after);
Vector4D AverageOfThreeLogValues(const Vector4D& at, const Vector4D& before, const Vector4D& after);
QAngle AverageOfThreeLogValues(const QAngle& at, const QAngle& before, const QAngle& after);
Quaternion AverageOfThreeLogValues(const Quaternion& at, const Quaternion& before, const Quaternion& after);
KMatrix AverageOfThreeLogValues(const KMatrix& at, const KMatrix& before, const KMatrix& after);
DmeTime_t AverageOfThreeLogValues(DmeTime_t at, DmeTime_t before, DmeTime_t after);
CUtlSymbolLarge AverageOfThreeLogValues(CUtlSymbolLarge at, CUtlSymbolLarge before, CUtlSymbolLarge after);

// --- rotations ---
// The rotation angle of q scaled by f, the sign of w kept: f = 0 gives the
// identity, f = 1 gives q.
Quaternion QuaternionScaleAngle(const Quaternion& q, float f);
// The angle in degrees of the rotation from q to p: 2 asin(min(1, |v|)) with
// v the vector part of p times the conjugate of q (aligned to p), so q and
// -q are 0 apart.
float QuaternionAngleBetween(const Quaternion& p, const Quaternion& q);
// True when that angle is above the threshold (by default the Quaternion
// key-reduction threshold).
bool QuaternionExceedsAngleThreshold(const Quaternion& p, const Quaternion& q);
bool QuaternionExceedsAngleThreshold(const Quaternion& p, const Quaternion& q, float thresholdDegrees);
// The rotation whose Euler angles (degrees; bits 1, 2, 4 = x, y, z) come
// from b where the mask bit is set and from a where it is clear.
Quaternion MergeQuaternionEulerComponents(const Quaternion& a, const Quaternion& b, int mask);

// P + q (c - R'(c)): the position P moved as a rotation R about the pivot c
// moves it, the pivot and the offset expressed in the frame of q. When
// `rotationInFrame` is set R is already a rotation of that frame (R' = R);
// otherwise R is given in the parent space and R' = q^-1 R q.
Vector RotatePositionAboutPivot(const Quaternion& rotation, const Vector& pivot, const Vector& position,
                                const Quaternion& frame, bool rotationInFrame);

// --- equality of key reduction ---
// Whether two key values count as equal when keys are reduced, with an
// explicit threshold: float |a - b| <= t; Vector and QAngle squared distance
// <= t^2; Quaternion rotation angle (degrees) <= t; every other type exact
// (KMatrix byte-wise), the threshold unused.
bool LogValuesEqualWithinThreshold(float a, float b, float threshold);
bool LogValuesEqualWithinThreshold(int a, int b, float threshold);
bool LogValuesEqualWithinThreshold(bool a, bool b, float threshold);
bool LogValuesEqualWithinThreshold(const Color& a, const Color& b, float threshold);
bool LogValuesEqualWithinThreshold(const Vector2D& a, const Vector2D& b, float threshold);
bool LogValuesEqualWithinThreshold(const Vector& a, const Vector& b, float threshold);
bool LogValuesEqualWithinThreshold(const Vector4D& a, const Vector4D& b, float threshold);
bool LogValuesEqualWithinThreshold(const QAngle& a, const QAngle& b, float threshold);
bool LogValuesEqualWithinThreshold(const Quaternion& a, const Quaternion& b, float threshold);
bool LogValuesEqualWithinThreshold(const KMatrix& a, const KMatrix& b, float threshold);
bool LogValuesEqualWithinThreshold(DmeTime_t a, DmeTime_t b, float threshold);
bool LogValuesEqualWithinThreshold(CUtlSymbolLarge a, CUtlSymbolLarge b, float threshold);

// The same with the type's current key-reduction threshold.
template <class T>
bool LogValuesEqual(const T& a, const T& b);

// Exact equality (every component ==, KMatrix byte-wise), for trimming runs
// of identical values.
template <class T>
bool LogValuesIdentical(const T& a, const T& b) {
    return a == b;
}
bool LogValuesIdentical(const KMatrix& a, const KMatrix& b);

// --- whole-layer transforms, on the value arrays ---
// Every value becomes the matrix applied to it as a point.
void TransformVectorLayerKeys(Vector* values, int count, const matrix3x4_t& matrix);
// Every rotation q becomes the rotation of matrix x (rotation matrix of q),
// back to a quaternion through Euler angles.
void TransformQuaternionLayerKeys(Quaternion* values, int count, const matrix3x4_t& matrix);

template <class T>
bool LogValuesEqual(const T& a, const T& b) {
    return LogValuesEqualWithinThreshold(a, b, GetKeyReductionThreshold<T>());
}
