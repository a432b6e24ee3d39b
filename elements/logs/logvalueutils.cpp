/*
 * Holds the per-type arithmetic that log layers need: averaging a run of key values, blending two
 * or three of them, comparing them for key reduction and transforming them in place. The main
 * operations are overload sets under one name, so templated code can call them for a value type
 * and let overload resolution pick the rule. Types that are not blended return one of their inputs
 * unchanged. Euler angles are averaged and interpolated through quaternions, but compared as plain
 * angle triples. The functions keep no state of their own.
 */
#include "elements/logs/logvalueutils.h"

#include <cmath>
#include <cstring>

bool IsInterpolableType(int attributeType) {
    switch (attributeType) {
        case AT_FLOAT:
        case AT_TIME:
        case AT_COLOR:
        case AT_VECTOR2:
        case AT_VECTOR3:
        case AT_QANGLE:
        case AT_QUATERNION: return true;
        default: return false;
    }
}

// --- averages ---

float AverageFloatValues(const float* values, int count) {
    if (count <= 0) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += values[i];
    return sum / float(count);
}

int AverageIntValues(const int* values, int count) {
    if (count <= 0) return 0;
    // A double holds integer sums exactly up to 2^53, where an int sum could overflow after two
    // large values. The cast drops the fraction, so -3 and -4 average to -3.
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += values[i];
    return int(sum / count);  // a mean of ints always fits an int
}

Color AverageColorValues(const Color* values, int count) {
    if (count <= 0) return Color();
    int sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) sum[c] += values[i][c];
    }
    // Integer division drops the fraction: channel values 10 and 11 average to 10.
    return Color(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
}

Vector2D AverageVector2DValues(const Vector2D* values, int count) {
    if (count <= 0) return Vector2D();
    // The sum starts from the default-constructed value, so the mean depends on that constructor
    // giving zeros.
    Vector2D sum;
    for (int i = 0; i < count; ++i) sum += values[i];
    return sum * (1.0f / float(count));
}

Vector AverageVectorValues(const Vector* values, int count) {
    if (count <= 0) return Vector();
    Vector sum;
    for (int i = 0; i < count; ++i) sum += values[i];
    return sum * (1.0f / float(count));
}

Quaternion AverageQuaternionValues(const Quaternion* values, int count) {
    if (count <= 0) return Quaternion();
    Quaternion average = values[0];
    // The weight 1 / (i + 1) gives each value an equal share when the rotations turn about one
    // axis: 0, 30 and 60 degrees go through 0, 15 and 30. For rotations about different axes the
    // result can depend on the order of the values. The running average is both an input and the
    // output of Quat_Slerp.
    for (int i = 1; i < count; ++i) Quat_Slerp(average, values[i], 1.0f / float(i + 1), average);
    return average;
}

QAngle AverageQAngleValues(const QAngle* values, int count) {
    if (count <= 0) return QAngle();
    // Averaging the angles themselves would break at the wrap: yaw 170 and -170 would give 0,
    // while the quaternion path gives a half turn.
    Quaternion average = Angles_ToQuat(values[0]);
    for (int i = 1; i < count; ++i) Quat_Slerp(average, Angles_ToQuat(values[i]), 1.0f / float(i + 1), average);
    return Quat_ToAngles(average);
}

DmeTime_t AverageTimeValues(const DmeTime_t* values, int count) {
    if (count <= 0) return DmeTime_t(0);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += values[i].GetTenthsOfMS();
    // The mean lies between the smallest and largest tick count, so it fits 32 bits even when the
    // sum does not.
    return DmeTime_t(int32_t(sum / count));
}

namespace {
// Gives the types that are not blended a value that really occurs in the window; `zero` is used
// only when the window is empty.
template <class T>
T FirstOfWindow(const T* values, int count, const T& zero) {
    return count > 0 ? values[0] : zero;
}
KMatrix ZeroMatrix() {
    KMatrix m;
    // Clearing the bytes makes the result independent of what KMatrix's default constructor sets.
    std::memset(&m, 0, sizeof(m));
    return m;
}
}  // namespace

float AverageLogValues(const float* values, int count) { return AverageFloatValues(values, count); }
// Does not go through AverageIntValues: a window of 4 and 8 gives 4 here, not 6.
int AverageLogValues(const int* values, int count) { return FirstOfWindow(values, count, 0); }
bool AverageLogValues(const bool* values, int count) { return FirstOfWindow(values, count, false); }
Color AverageLogValues(const Color* values, int count) { return AverageColorValues(values, count); }
Vector2D AverageLogValues(const Vector2D* values, int count) { return AverageVector2DValues(values, count); }
Vector AverageLogValues(const Vector* values, int count) { return AverageVectorValues(values, count); }
Vector4D AverageLogValues(const Vector4D* values, int count) { return FirstOfWindow(values, count, Vector4D()); }
QAngle AverageLogValues(const QAngle* values, int count) { return AverageQAngleValues(values, count); }
Quaternion AverageLogValues(const Quaternion* values, int count) { return AverageQuaternionValues(values, count); }
KMatrix AverageLogValues(const KMatrix* values, int count) { return FirstOfWindow(values, count, ZeroMatrix()); }
DmeTime_t AverageLogValues(const DmeTime_t* values, int count) { return AverageTimeValues(values, count); }
CUtlSymbolLarge AverageLogValues(const CUtlSymbolLarge* values, int count) {
    return FirstOfWindow(values, count, CUtlSymbolLarge());
}

// --- interpolation ---

namespace {
// Truncation toward zero into a byte, saturating; NaN gives 0.
int SaturateChannel(float value) {
    // The negated test also catches NaN, for which every comparison is false. Both range checks
    // must precede the cast, since converting a float that does not fit an int is undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return int(value);
}
}  // namespace

Color LerpColor(const Color& a, const Color& b, float t) {
    Color out;
    // With t outside 0..1 the blend can leave the byte range: 200 and 250 at t = 2 give 300,
    // stored as 255; 100 and 50 at t = 3 give -50, stored as 0.
    for (int c = 0; c < 4; ++c) out[c] = uint8_t(SaturateChannel(float(a[c]) * (1.0f - t) + float(b[c]) * t));
    return out;
}

Color SubtractColorClamped(const Color& a, const Color& b) {
    Color out;
    // Comparing first avoids the wrap of a byte: 10 - 30 becomes 0 instead of 236.
    for (int c = 0; c < 4; ++c) out[c] = uint8_t(a[c] > b[c] ? a[c] - b[c] : 0);
    return out;
}

DmeTime_t LerpTime(DmeTime_t a, DmeTime_t b, float t) {
    // A NaN would pass both range tests below and reach the integer cast, so it is handled first.
    if (std::isnan(t)) return a;
    const double value = (1.0 - double(t)) * a.GetTenthsOfMS() + double(t) * b.GetTenthsOfMS();
    // The limits are tested in double because the cast is only defined for values that fit.
    // Between them the fraction is dropped: ticks 100 and 201 at t = 0.5 give 150.
    if (value <= double(DmeTime_t::kMinTicks)) return DMETIME_MINTIME;
    if (value >= double(DmeTime_t::kMaxTicks)) return DMETIME_MAXTIME;
    return DmeTime_t(int32_t(value));
}

Vector LerpVectorMasked(const Vector& p, const Vector& q, float s, int mask) {
    Vector out = p * (1.0f - s) + q * s;
    // Only the low three bits count. Mask 5 blends x and z and restores y from p; mask 0 returns p
    // whatever s is.
    if ((mask & 7) != 7) {
        for (int c = 0; c < 3; ++c) {
            if (!(mask & (1 << c))) out[c] = p[c];
        }
    }
    return out;
}

Quaternion InterpolateQuaternion(const Quaternion& a, const Quaternion& b, float t) {
    Quaternion out;
    Quat_Slerp(a, b, t, out);
    Quat_Normalize(out);
    return out;
}

QAngle InterpolateQAngle(const QAngle& a, const QAngle& b, float t) {
    Quaternion out;
    Quat_Slerp(Angles_ToQuat(a), Angles_ToQuat(b), t, out);
    return Quat_ToAngles(out);
}

// For finite inputs f = 0 gives a and f = 1 gives b exactly. Values past the ends extrapolate: 10
// and 20 at f = 1.5 give 25.
float InterpolateLogValue(float a, float b, float f) { return (1.0f - f) * a + f * b; }
// The held value does not switch at the end of the segment: even f = 1 gives a.
int InterpolateLogValue(int a, int, float) { return a; }
bool InterpolateLogValue(bool a, bool, float) { return a; }
Color InterpolateLogValue(const Color& a, const Color& b, float f) { return LerpColor(a, b, f); }
Vector2D InterpolateLogValue(const Vector2D& a, const Vector2D& b, float f) { return a * (1.0f - f) + b * f; }
Vector InterpolateLogValue(const Vector& a, const Vector& b, float f) { return a * (1.0f - f) + b * f; }
Vector4D InterpolateLogValue(const Vector4D& a, const Vector4D&, float) { return a; }
QAngle InterpolateLogValue(const QAngle& a, const QAngle& b, float f) { return InterpolateQAngle(a, b, f); }
Quaternion InterpolateLogValue(const Quaternion& a, const Quaternion& b, float f) {
    return InterpolateQuaternion(a, b, f);
}
KMatrix InterpolateLogValue(const KMatrix& a, const KMatrix&, float) { return a; }
DmeTime_t InterpolateLogValue(DmeTime_t a, DmeTime_t b, float f) { return LerpTime(a, b, f); }
CUtlSymbolLarge InterpolateLogValue(CUtlSymbolLarge a, CUtlSymbolLarge, float) { return a; }

float AverageOfThreeLogValues(float at, float before, float after) { return (at + before + after) * 0.33333334f; }
// The sample at the centre comes first in the parameter list, so the value returned is the second
// argument.
int AverageOfThreeLogValues(int, int before, int) { return before; }
bool AverageOfThreeLogValues(bool, bool before, bool) { return before; }
Color AverageOfThreeLogValues(const Color& at, const Color& before, const Color& after) {
    Color out;
    for (int c = 0; c < 4; ++c) out[c] = uint8_t((int(at[c]) + int(before[c]) + int(after[c])) / 3);
    return out;
}
Vector2D AverageOfThreeLogValues(const Vector2D& at, const Vector2D& before, const Vector2D& after) {
    return (at + before + after) * 0.33333334f;
}
Vector AverageOfThreeLogValues(const Vector& at, const Vector& before, const Vector& after) {
    return (at + before + after) * 0.33333334f;
}
Vector4D AverageOfThreeLogValues(const Vector4D&, const Vector4D& before, const Vector4D&) { return before; }
QAngle AverageOfThreeLogValues(const QAngle& at, const QAngle& before, const QAngle& after) {
    // Put in time order because the running slerp depends on order. This gives the same steps as
    // the Quaternion overload: halfway from before to at, then a third of the way to after.
    const QAngle values[] = {before, at, after};
    return AverageQAngleValues(values, 3);
}
Quaternion AverageOfThreeLogValues(const Quaternion& at, const Quaternion& before, const Quaternion& after) {
    Quaternion half, out;
    Quat_Slerp(before, at, 0.5f, half);
    // The half already stands for two samples, so a third of the way towards the last one balances
    // all three: 0, 30 and 60 degrees about one axis give 15, then 30.
    Quat_Slerp(half, after, 1.0f / 3.0f, out);
    return out;
}
KMatrix AverageOfThreeLogValues(const KMatrix&, const KMatrix& before, const KMatrix&) { return before; }
DmeTime_t AverageOfThreeLogValues(DmeTime_t at, DmeTime_t before, DmeTime_t after) {
    // Three tick counts near the 32-bit limit would overflow an integer sum; in double the sum is
    // exact.
    const double sum = double(at.GetTenthsOfMS()) + double(before.GetTenthsOfMS()) + double(after.GetTenthsOfMS());
    return DmeTime_t(int32_t(sum * (1.0 / 3.0)));
}
CUtlSymbolLarge AverageOfThreeLogValues(CUtlSymbolLarge, CUtlSymbolLarge before, CUtlSymbolLarge) { return before; }

// --- rotations ---

Quaternion QuaternionScaleAngle(const Quaternion& q, float f) {
    // The vector part of a unit quaternion has length sin(half angle), so scaling that half angle
    // scales the rotation. For 90 degrees and f = 0.5, s is 0.707, the half angle 45 becomes 22.5
    // degrees, and the result has sine 0.383 and w 0.924, a turn of 45 degrees. Rounding can lift
    // s just above 1, where asinf would return NaN.
    float s = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s > 1.0f) s = 1.0f;
    const float angle = asinf(s);
    const float scaledSine = sinf(angle * f);
    // The epsilon keeps the division defined when q has no rotation and s is 0.
    const float k = scaledSine / (s + FLOAT_EPSILON);
    float w = 1.0f - scaledSine * scaledSine;
    w = w > 0.0f ? sqrtf(w) : 0.0f;
    // A negative w stays negative so that the result remains on q's side; q and -q are the same
    // rotation, so at f = 0 a w of -1 is still the identity.
    return Quaternion(q.x * k, q.y * k, q.z * k, q.w < 0.0f ? -w : w);
}

float QuaternionAngleBetween(const Quaternion& p, const Quaternion& q) {
    // The conjugate stands in for the inverse, which holds only for unit quaternions. Using the
    // length of the vector part alone ignores the sign of w, so the result lies between 0 and 180
    // degrees.
    Quaternion r;
    Quat_Multiply(p, Quat_Conjugate(q), r);
    float s = sqrtf(r.x * r.x + r.y * r.y + r.z * r.z);
    if (s > 1.0f) s = 1.0f;
    return 2.0f * asinf(s) * RAD_TO_DEG;
}

bool QuaternionExceedsAngleThreshold(const Quaternion& p, const Quaternion& q, float thresholdDegrees) {
    // The test is strict: an angle exactly at the threshold does not exceed it, and
    // LogValuesEqualWithinThreshold therefore counts it as equal.
    return QuaternionAngleBetween(p, q) > thresholdDegrees;
}

bool QuaternionExceedsAngleThreshold(const Quaternion& p, const Quaternion& q) {
    return QuaternionExceedsAngleThreshold(p, q, GetKeyReductionThreshold(AT_QUATERNION));
}

Quaternion MergeQuaternionEulerComponents(const Quaternion& a, const Quaternion& b, int mask) {
    // Both rotations are split into Euler angles and rebuilt, even for mask 0, so the result can
    // differ from a by rounding. Mask 4 takes only z from b.
    QAngle angles = Quat_ToAngles(a);
    const QAngle fromB = Quat_ToAngles(b);
    for (int c = 0; c < 3; ++c) {
        if (mask & (1 << c)) angles[c] = fromB[c];
    }
    return Angles_ToQuat(angles);
}

Vector RotatePositionAboutPivot(const Quaternion& rotation, const Vector& pivot, const Vector& position,
                                const Quaternion& frame, bool rotationInFrame) {
    Quaternion inFrame = rotation;
    // Conjugating by the frame re-expresses a parent-space rotation in that frame. It needs a unit
    // `frame`, as the conjugate serves as its inverse.
    if (!rotationInFrame) inFrame = Quat_Multiply(Quat_Multiply(Quat_Conjugate(frame), rotation), frame);
    // The offset cancels the pivot's own movement. With an identity frame, pivot (1, 0, 0) and 90
    // degrees about z, the pivot turns to (0, 1, 0), the offset is (1, -1, 0), and position plus
    // turned pivot stays where it was.
    const Vector offset = pivot - Quat_RotateVector(inFrame, pivot);
    return position + Quat_RotateVector(frame, offset);
}

// --- equality of key reduction ---

bool LogValuesEqualWithinThreshold(float a, float b, float threshold) { return fabsf(a - b) <= threshold; }
bool LogValuesEqualWithinThreshold(int a, int b, float) { return a == b; }
bool LogValuesEqualWithinThreshold(bool a, bool b, float) { return a == b; }
bool LogValuesEqualWithinThreshold(const Color& a, const Color& b, float) { return a == b; }
bool LogValuesEqualWithinThreshold(const Vector2D& a, const Vector2D& b, float) { return a == b; }
bool LogValuesEqualWithinThreshold(const Vector& a, const Vector& b, float threshold) {
    return (a - b).LengthSqr() <= threshold * threshold;
}
bool LogValuesEqualWithinThreshold(const Vector4D& a, const Vector4D& b, float) { return a == b; }
bool LogValuesEqualWithinThreshold(const QAngle& a, const QAngle& b, float threshold) {
    // The angles are subtracted without wrapping, so yaw 179 and -179 count as 358 degrees apart.
    const QAngle d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z <= threshold * threshold;
}
bool LogValuesEqualWithinThreshold(const Quaternion& a, const Quaternion& b, float threshold) {
    return !QuaternionExceedsAngleThreshold(a, b, threshold);
}
bool LogValuesEqualWithinThreshold(const KMatrix& a, const KMatrix& b, float) { return LogValuesIdentical(a, b); }
bool LogValuesEqualWithinThreshold(DmeTime_t a, DmeTime_t b, float) { return a == b; }
bool LogValuesEqualWithinThreshold(CUtlSymbolLarge a, CUtlSymbolLarge b, float) { return a == b; }

// Compares representations, not numbers: a float 0.0 and -0.0 differ here although == calls them
// equal.
bool LogValuesIdentical(const KMatrix& a, const KMatrix& b) { return std::memcmp(&a, &b, sizeof(KMatrix)) == 0; }

// --- whole-layer transforms ---

void TransformVectorLayerKeys(Vector* values, int count, const matrix3x4_t& matrix) {
    // Works in place, so a second call applies the matrix again on top of the first.
    for (int i = 0; i < count; ++i) values[i] = Mat34_VectorTransform(matrix, values[i]);
}

void TransformQuaternionLayerKeys(Quaternion* values, int count, const matrix3x4_t& matrix) {
    for (int i = 0; i < count; ++i) {
        matrix3x4_t rotation, combined;
        Quat_ToMat34(values[i], rotation);
        // The matrix stands on the left, so it acts after the key's own rotation; swapping the
        // operands would turn the key in its local axes instead.
        Mat34_Concat(matrix, rotation, combined);
        Mat34_ToQuaternion(combined, values[i]);
    }
}
