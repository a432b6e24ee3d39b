/*
 * Implements the non-inline vector, 3x4 matrix, quaternion and Euler angle maths, plus the
 * conversion of a frame rate to a pair of 16-bit numbers. The 3x4 matrix is the hub of the
 * rotation forms: quaternions become angles by way of a matrix, and basis vectors become a
 * quaternion the same way. Slerp, multiplication and averaging first flip a quaternion to the sign
 * nearer its partner, because q and -q are the same rotation. Functions keep no state between
 * calls. Most of the rotation code expects unit quaternions and orthonormal matrices and does not
 * check for them.
 */
#include "foundation/mathlib.h"

#include <cmath>

float Float_Sqrt(float x) { return sqrtf(x); }
float Float_Abs(float x) { return fabsf(x); }
float FloatAtan2(float y, float x) { return atan2f(y, x); }

float Vector::Length() const { return sqrtf(LengthSqr()); }

float Vector::Normalize() {
    float length = Length();
    if (length != 0.0f) {
        float inverse = 1.0f / length;
        x *= inverse, y *= inverse, z *= inverse;
    }
    return length;
}

// Tests each component by itself, not the length: with tolerance 0.01, (0.009, 0.009, 0.009)
// counts as zero although its length is about 0.0156. The comparison is strict, so a tolerance of
// 0 rejects even the zero vector.
bool Vector::IsZero(float tolerance) const {
    return fabsf(x) < tolerance && fabsf(y) < tolerance && fabsf(z) < tolerance;
}

float Vector2D::Length() const { return sqrtf(LengthSqr()); }

void KMatrix_SetIdentity(KMatrix& matrix) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) matrix.m[row][column] = row == column ? 1.0f : 0.0f;
}

void KMatrix_Copy(KMatrix& destination, const KMatrix& source) { destination = source; }

// Row never reaches 3, so column 3, the translation, gets zeros from the same test that sets the
// diagonal.
void Mat34_SetIdentity(matrix3x4_t& matrix) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) matrix.m[row][column] = row == column ? 1.0f : 0.0f;
}

// The result equals yaw about z times pitch about y times roll about x, so a vector is rolled
// first and yawed last. Yaw 90 alone gives forward (0, 1, 0) and left (-1, 0, 0). Positive pitch
// tips forward down, hence the minus sign on sp in the bottom row.
void Mat34_FromAngles(const QAngle& angles, matrix3x4_t& out) {
    const float yaw = angles.y * DEG_TO_RAD, pitch = angles.x * DEG_TO_RAD, roll = angles.z * DEG_TO_RAD;
    const float sy = sinf(yaw), cy = cosf(yaw);
    const float sp = sinf(pitch), cp = cosf(pitch);
    const float sr = sinf(roll), cr = cosf(roll);

    // Columns are the forward, left and up axes.
    out.m[0][0] = cp * cy;
    out.m[1][0] = cp * sy;
    out.m[2][0] = -sp;

    const float crcy = cr * cy, crsy = cr * sy, srcy = sr * cy, srsy = sr * sy;
    out.m[0][1] = sp * srcy - crsy;
    out.m[1][1] = sp * srsy + crcy;
    out.m[2][1] = sr * cp;

    out.m[0][2] = sp * crcy + srsy;
    out.m[1][2] = sp * crsy - srcy;
    out.m[2][2] = cr * cp;

    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
}

void Mat34_FromAngles(const QAngle& angles, const Vector& origin, matrix3x4_t& out) {
    // This call zeroes the translation, so the origin has to be stored after it.
    Mat34_FromAngles(angles, out);
    Mat34_SetOrigin(out, origin);
}

void Mat34_Concat(const matrix3x4_t& a, const matrix3x4_t& b, matrix3x4_t& out) {
    // Built in a local because each output element reads several elements of a and b, which out
    // may alias.
    matrix3x4_t result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            result.m[row][column] =
                a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] + a.m[row][2] * b.m[2][column];
        // The missing fourth row counts as (0, 0, 0, 1), so b's translation is rotated by a and
        // then a's own translation is added.
        result.m[row][3] = a.m[row][0] * b.m[0][3] + a.m[row][1] * b.m[1][3] + a.m[row][2] * b.m[2][3] + a.m[row][3];
    }
    out = result;
}

// Valid for a pure rotation plus translation. With scale in the matrix the transpose is no longer
// the inverse: a uniform scale of 2 would stay 2 instead of becoming 0.5.
void Mat34_InvertOrthonormal(const matrix3x4_t& in, matrix3x4_t& out) {
    matrix3x4_t result;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) result.m[row][column] = in.m[column][row];
    const float tx = in.m[0][3], ty = in.m[1][3], tz = in.m[2][3];
    // Uses the rows already transposed above, so this loop must follow that one. With no rotation,
    // translation (1, 2, 3) becomes (-1, -2, -3).
    for (int row = 0; row < 3; ++row)
        result.m[row][3] = -(tx * result.m[row][0] + ty * result.m[row][1] + tz * result.m[row][2]);
    out = result;
}

void Mat34_ToAngles(const matrix3x4_t& matrix, QAngle& angles) {
    const float forward[3] = {matrix.m[0][0], matrix.m[1][0], matrix.m[2][0]};
    const float left[3] = {matrix.m[0][1], matrix.m[1][1], matrix.m[2][1]};
    const float up2 = matrix.m[2][2];

    // For a rotation matrix this is the absolute cosine of the pitch. As it is never negative, the
    // pitch found below stays within -90 to 90 degrees.
    const float xyDist = sqrtf(forward[0] * forward[0] + forward[1] * forward[1]);
    // Below this limit forward is nearly vertical, and the elements that yaw and roll are read
    // from are close to zero, so their atan2 would mostly return noise. For example pitch 90, yaw
    // 30, roll 10 comes back as pitch 90, yaw 20, roll 0, which is the same rotation.
    if (xyDist > 0.001f) {
        angles.y = RAD_TO_DEG * atan2f(forward[1], forward[0]);
        angles.x = RAD_TO_DEG * atan2f(-forward[2], xyDist);
        angles.z = RAD_TO_DEG * atan2f(left[2], up2);
    } else {
        // Looking straight up or down: yaw and roll are one degree of
        // freedom; put it all in yaw.
        angles.y = RAD_TO_DEG * atan2f(-left[0], left[1]);
        angles.x = RAD_TO_DEG * atan2f(-forward[2], xyDist);
        angles.z = 0.0f;
    }
}

void Mat34_ToAngles(const matrix3x4_t& matrix, QAngle& angles, Vector& origin) {
    Mat34_ToAngles(matrix, angles);
    origin = Mat34_GetOrigin(matrix);
}

void Mat34_ToQuaternion(const matrix3x4_t& matrix, Quaternion& q) {
    QAngle angles;
    Mat34_ToAngles(matrix, angles);
    Angles_ToQuat(angles, q);
}

void Mat34_ToQuaternionAndOrigin(const matrix3x4_t& m, Quaternion& q, Vector& origin) {
    // With the added 1 this equals 4w² for a rotation matrix. The identity gives 4, so s is 0.25
    // and w is 1.
    const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2] + 1.0f;
    // Taken when the plain diagonal sum is above zero, which means w is over one half and is a
    // sound divisor. Otherwise the branches below solve first for the largest of x, y and z, so
    // they never divide by a value near zero. A half turn about x has diagonal (1, -1, -1): s
    // becomes 4 and the result is (1, 0, 0, 0).
    if (trace > 1.0f + FLOAT_EPSILON) {
        const float s = 0.5f / sqrtf(trace);
        q.x = (m.m[2][1] - m.m[1][2]) * s;
        q.y = (m.m[0][2] - m.m[2][0]) * s;
        q.z = (m.m[1][0] - m.m[0][1]) * s;
        q.w = 0.25f / s;
    } else if (m.m[0][0] > m.m[1][1] && m.m[0][0] > m.m[2][2]) {
        const float s = sqrtf(1.0f + m.m[0][0] - m.m[1][1] - m.m[2][2]) * 2.0f;
        q.x = 0.25f * s;
        q.y = (m.m[0][1] + m.m[1][0]) / s;
        q.z = (m.m[0][2] + m.m[2][0]) / s;
        q.w = (m.m[2][1] - m.m[1][2]) / s;
    } else if (m.m[1][1] > m.m[2][2]) {
        const float s = sqrtf(1.0f + m.m[1][1] - m.m[0][0] - m.m[2][2]) * 2.0f;
        q.x = (m.m[0][1] + m.m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m.m[1][2] + m.m[2][1]) / s;
        q.w = (m.m[0][2] - m.m[2][0]) / s;
    } else {
        const float s = sqrtf(1.0f + m.m[2][2] - m.m[0][0] - m.m[1][1]) * 2.0f;
        q.x = (m.m[0][2] + m.m[2][0]) / s;
        q.y = (m.m[1][2] + m.m[2][1]) / s;
        q.z = 0.25f * s;
        q.w = (m.m[1][0] - m.m[0][1]) / s;
    }
    Quat_Normalize(q);
    origin = Mat34_GetOrigin(m);
}

Vector Mat34_GetOrigin(const matrix3x4_t& matrix) { return Vector(matrix.m[0][3], matrix.m[1][3], matrix.m[2][3]); }

void Mat34_SetOrigin(matrix3x4_t& matrix, const Vector& origin) {
    matrix.m[0][3] = origin.x;
    matrix.m[1][3] = origin.y;
    matrix.m[2][3] = origin.z;
}

// Column 3 is also accepted and yields the translation.
Vector Mat34_GetColumn(const matrix3x4_t& matrix, int column) {
    return Vector(matrix.m[0][column], matrix.m[1][column], matrix.m[2][column]);
}

void Mat34_SetColumn(matrix3x4_t& matrix, int column, const Vector& v) {
    matrix.m[0][column] = v.x;
    matrix.m[1][column] = v.y;
    matrix.m[2][column] = v.z;
}

Vector Mat34_VectorTransform(const matrix3x4_t& m, const Vector& v) {
    return Vector(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z + m.m[0][3],
                  m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z + m.m[1][3],
                  m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z + m.m[2][3]);
}

Vector Mat34_VectorRotate(const matrix3x4_t& m, const Vector& v) {
    return Vector(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                  m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                  m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

Vector Mat34_VectorIRotate(const matrix3x4_t& m, const Vector& v) {
    return Vector(m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
                  m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
                  m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z);
}

Vector Mat34_VectorITransform(const matrix3x4_t& m, const Vector& v) {
    // The translation is removed before the inverse rotation, the reverse of the order in
    // Mat34_VectorTransform.
    return Mat34_VectorIRotate(m, v - Mat34_GetOrigin(m));
}

// Shared by the degree and radian forms: half-angle sines and cosines of
// roll, pitch and yaw.
static void HalfAnglesToQuat(float roll, float pitch, float yaw, Quaternion& out) {
    // The arguments are already halved by the callers. A yaw of 90 degrees arrives as 45 degrees
    // in radians and gives z and w of about 0.7071, with x and y zero.
    const float sr = sinf(roll), cr = cosf(roll);
    const float sp = sinf(pitch), cp = cosf(pitch);
    const float sy = sinf(yaw), cy = cosf(yaw);

    const float srXcp = sr * cp, crXsp = cr * sp;
    out.x = srXcp * cy - crXsp * sy;
    out.y = crXsp * cy + srXcp * sy;

    const float crXcp = cr * cp, srXsp = sr * sp;
    out.z = crXcp * sy - srXsp * cy;
    out.w = crXcp * cy + srXsp * sy;
}

void Angles_ToQuat(const QAngle& angles, Quaternion& out) {
    // QAngle stores pitch, yaw, roll while the helper takes roll, pitch, yaw, hence the z, x, y
    // order.
    HalfAnglesToQuat(angles.z * DEG_HALF_TO_RAD, angles.x * DEG_HALF_TO_RAD, angles.y * DEG_HALF_TO_RAD, out);
}

Quaternion Angles_ToQuat(const QAngle& angles) {
    Quaternion q;
    Angles_ToQuat(angles, q);
    return q;
}

void Quat_ToAngles(const Quaternion& q, QAngle& out) {
    matrix3x4_t matrix;
    Quat_ToMat34(q, matrix);
    Mat34_ToAngles(matrix, out);
}

QAngle Quat_ToAngles(const Quaternion& q) {
    QAngle angles;
    Quat_ToAngles(q, angles);
    return angles;
}

// Inherits the vertical case of Mat34_ToAngles: near pitch 90 or -90 the roll comes back as 0 and
// yaw carries the whole turn.
void Quat_ToRadianEuler(const Quaternion& q, RadianEuler& out) {
    QAngle angles;
    Quat_ToAngles(q, angles);
    out.x = angles.z * DEG_TO_RAD;
    out.y = angles.x * DEG_TO_RAD;
    out.z = angles.y * DEG_TO_RAD;
}

void RadianEuler_ToQuat(const RadianEuler& angles, Quaternion& out) {
    HalfAnglesToQuat(angles.x * 0.5f, angles.y * 0.5f, angles.z * 0.5f, out);
}

void EulerRadiansToQuaternion(Quaternion& out, const RadianEuler& angles) { RadianEuler_ToQuat(angles, out); }

// Assumes unit length and does not normalise; another length yields a matrix that is not a
// rotation.
void Quat_ToMat34(const Quaternion& q, matrix3x4_t& out) {
    out.m[0][0] = 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z;
    out.m[1][0] = 2.0f * q.x * q.y + 2.0f * q.w * q.z;
    out.m[2][0] = 2.0f * q.x * q.z - 2.0f * q.w * q.y;

    out.m[0][1] = 2.0f * q.x * q.y - 2.0f * q.w * q.z;
    out.m[1][1] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z;
    out.m[2][1] = 2.0f * q.y * q.z + 2.0f * q.w * q.x;

    out.m[0][2] = 2.0f * q.x * q.z + 2.0f * q.w * q.y;
    out.m[1][2] = 2.0f * q.y * q.z - 2.0f * q.w * q.x;
    out.m[2][2] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y;

    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
}

void Quat_ToMat34WithOrigin(const Quaternion& q, const Vector& origin, matrix3x4_t& out) {
    Quat_ToMat34(q, out);
    Mat34_SetOrigin(out, origin);
}

void RadianEuler_ToMat34(const RadianEuler& angles, matrix3x4_t& out) {
    // Reorders roll, pitch, yaw into the pitch, yaw, roll order of QAngle as well as changing the
    // unit.
    QAngle degrees(angles.y * RAD_TO_DEG, angles.z * RAD_TO_DEG, angles.x * RAD_TO_DEG);
    Mat34_FromAngles(degrees, out);
}

float Quat_Dot(const Quaternion& p, const Quaternion& q) { return p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w; }

float Quat_Normalize(Quaternion& q) {
    const float radius = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (radius != 0.0f) {
        const float inverse = 1.0f / radius;
        q.x *= inverse, q.y *= inverse, q.z *= inverse, q.w *= inverse;
    }
    return radius;
}

// Compares the squared distance from p to q (a) with that from p to -q (b). The difference a - b
// is -4 times the dot product, so q is negated exactly when the dot product is negative, rounding
// aside; on a tie q is kept.
void Quat_Align(const Quaternion& p, const Quaternion& q, Quaternion& out) {
    float a = 0.0f, b = 0.0f;
    for (int i = 0; i < 4; ++i) {
        a += (p[i] - q[i]) * (p[i] - q[i]);
        b += (p[i] + q[i]) * (p[i] + q[i]);
    }
    if (a > b)
        out = Quaternion(-q.x, -q.y, -q.z, -q.w);
    else
        out = q;
}

Quaternion Quat_Conjugate(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, q.w); }

Quaternion Quat_Invert(const Quaternion& q) {
    Quaternion result = Quat_Conjugate(q);
    const float lengthSqr = Quat_Dot(q, q);
    if (lengthSqr != 0.0f) {
        const float inverse = 1.0f / lengthSqr;
        result.x *= inverse, result.y *= inverse, result.z *= inverse, result.w *= inverse;
    }
    return result;
}

void Quat_SlerpNoAlign(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    const float cosom = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    Quaternion result;
    // Together with the next test this keeps acosf within its domain: a dot product that rounding
    // pushed below -1 or above 1 goes to a branch that does not call it.
    if (cosom + 1.0f > 1e-6f) {
        float sclp, sclq;
        if (1.0f - cosom > 1e-6f) {
            const float omega = acosf(cosom);
            const float sinom = sinf(omega);
            // Weights for the arc between p and q. For perpendicular quaternions at t = 0.5 both
            // are sin 45 / sin 90, about 0.7071.
            sclp = sinf((1.0f - t) * omega) / sinom;
            sclq = sinf(t * omega) / sinom;
        } else {
            // Nearly equal: sin w is too small to divide by.
            sclp = 1.0f - t;
            sclq = t;
        }
        for (int i = 0; i < 4; ++i) result[i] = sclp * p[i] + sclq * q[i];
    } else {
        // Opposite: blend towards a quaternion perpendicular to q.
        const Quaternion perpendicular(-q.y, q.x, -q.w, q.z);
        // The weights follow a quarter circle, since the two quaternions blended here are at right
        // angles. Quat_Slerp does not get here with unit inputs, because alignment makes the dot
        // product non-negative.
        const float sclp = sinf((1.0f - t) * (0.5f * M_PI_F));
        const float sclq = sinf(t * (0.5f * M_PI_F));
        for (int i = 0; i < 4; ++i) result[i] = sclp * p[i] + sclq * perpendicular[i];
    }
    out = result;
}

void Quat_Slerp(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    Quaternion aligned;
    Quat_Align(p, q, aligned);
    Quat_SlerpNoAlign(p, aligned, t, out);
}

Quaternion Quat_Slerp(const Quaternion& p, const Quaternion& q, float t) {
    Quaternion out;
    Quat_Slerp(p, q, t, out);
    return out;
}

// Applies q first, then p. The alignment can negate the whole product compared with the plain one,
// which leaves the rotation the same but matters to code that compares components.
void Quat_Multiply(const Quaternion& p, const Quaternion& qIn, Quaternion& out) {
    Quaternion q;
    Quat_Align(p, qIn, q);
    Quaternion result;
    result.x = p.x * q.w + p.y * q.z - p.z * q.y + p.w * q.x;
    result.y = -p.x * q.z + p.y * q.w + p.z * q.x + p.w * q.y;
    result.z = p.x * q.y - p.y * q.x + p.z * q.w + p.w * q.z;
    result.w = -p.x * q.x - p.y * q.y - p.z * q.z + p.w * q.w;
    out = result;
}

Quaternion Quat_Multiply(const Quaternion& p, const Quaternion& q) {
    Quaternion out;
    Quat_Multiply(p, q, out);
    return out;
}

void Quat_Scale(const Quaternion& p, float t, Quaternion& out) {
    // The vector part has length sin(angle / 2); clamp it so that rounding
    // above 1 cannot make asin fail.
    float r = sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
    if (r > 1.0f) r = 1.0f;
    // asinf returns a half angle of at most 90 degrees, so the shorter way round is scaled. A 90
    // degree turn about z with t = 0.5 has r = 0.7071 and half angle 45, scaled to 22.5, giving z
    // of about 0.3827 and w of about 0.9239.
    const float sinsom = sinf(asinf(r) * t);
    // The epsilon keeps a rotation of zero angle from dividing 0 by 0; its vector part simply
    // stays zero.
    const float scale = sinsom / (r + FLOAT_EPSILON);
    Quaternion result(p.x * scale, p.y * scale, p.z * scale, 0.0f);
    const float lengthSqr = result.x * result.x + result.y * result.y + result.z * result.z;
    // Gets w from the unit length condition; rounding can make the rest slightly negative, which
    // sqrtf would turn into NaN.
    const float rest = 1.0f - lengthSqr;
    result.w = sqrtf(rest > 0.0f ? rest : 0.0f);
    // Keeps the sign of p's w, so the vector part and w still describe a turn in the same
    // direction as p.
    if (p.w < 0.0f) result.w = -result.w;
    out = result;
}

void Quat_MultiplyScaled(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    Quaternion scaled;
    Quat_Scale(q, t, scaled);
    Quat_Multiply(p, scaled, out);
    Quat_Normalize(out);
}

void Quat_ScaleThenMultiply(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    Quaternion scaled;
    Quat_Scale(p, t, scaled);
    Quat_Multiply(scaled, q, out);
    Quat_Normalize(out);
}

void Quat_WeightedAverage(int count, const Quaternion* quaternions, const float* weights, Quaternion& out) {
    // Identity is stored first so that the early returns leave a valid rotation. It also means out
    // must not be an element of the input array, which is read afterwards.
    out = Quaternion();
    if (count <= 0 || !quaternions || !weights) return;
    float total = 0.0f;
    for (int i = 0; i < count; ++i) total += weights[i];
    if (total == 0.0f) return;
    const float inverse = 1.0f / total;
    Quaternion sum(0, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
        Quaternion aligned;
        // Without this, q and -q would cancel in the sum although they are the same rotation.
        Quat_Align(quaternions[0], quaternions[i], aligned);
        const float w = weights[i] * inverse;
        sum.x += aligned.x * w, sum.y += aligned.y * w, sum.z += aligned.z * w, sum.w += aligned.w * w;
    }
    // The weighted terms can still cancel to zero length, for instance with negative weights; out
    // then keeps the identity.
    if (Quat_Normalize(sum) == 0.0f) return;
    out = sum;
}

void Quat_FromBasisVectors(const Vector& forward, const Vector& right, const Vector& up, Quaternion& out) {
    const Vector left = -right;
    matrix3x4_t matrix;
    Mat34_SetColumn(matrix, 0, forward);
    Mat34_SetColumn(matrix, 1, left);
    Mat34_SetColumn(matrix, 2, up);
    // The local matrix starts uninitialised, and the conversion below also reads the translation
    // column.
    Mat34_SetColumn(matrix, 3, Vector());
    Vector origin;
    Mat34_ToQuaternionAndOrigin(matrix, out, origin);
}

Quaternion Quat_FromBasisVectors(const Vector& forward, const Vector& right, const Vector& up) {
    Quaternion q;
    Quat_FromBasisVectors(forward, right, up, q);
    return q;
}

// Builds the matrix on each call; to rotate many vectors by one q, convert once and use
// Mat34_VectorRotate.
Vector Quat_RotateVector(const Quaternion& q, const Vector& v) {
    matrix3x4_t matrix;
    Quat_ToMat34(q, matrix);
    return Mat34_VectorRotate(matrix, v);
}

void Vec3_ToAngles(const Vector& forward, QAngle& angles) {
    float yaw, pitch;
    if (forward.y == 0.0f && forward.x == 0.0f) {
        yaw = 0.0f;
        // Positive pitch points down, so straight up is 270 rather than 90. A zero vector also
        // lands here and gets pitch 90.
        pitch = forward.z > 0.0f ? 270.0f : 90.0f;
    } else {
        yaw = atan2f(forward.y, forward.x) * RAD_TO_DEG;
        if (yaw < 0.0f) yaw += 360.0f;
        const float horizontal = sqrtf(forward.x * forward.x + forward.y * forward.y);
        pitch = atan2f(-forward.z, horizontal) * RAD_TO_DEG;
        // Wraps into the positive range, unlike Mat34_ToAngles: direction (1, 0, 1) gives -45 and
        // so 315.
        if (pitch < 0.0f) pitch += 360.0f;
    }
    angles.x = pitch;
    angles.y = yaw;
    angles.z = 0.0f;
}

QAngle Vec3_ToAngles(const Vector& forward) {
    QAngle angles;
    Vec3_ToAngles(forward, angles);
    return angles;
}

void Angles_ToVectors(const QAngle& angles, Vector* forward, Vector* right, Vector* up) {
    matrix3x4_t matrix;
    Mat34_FromAngles(angles, matrix);
    if (forward) *forward = Mat34_GetColumn(matrix, 0);
    if (right) *right = -Mat34_GetColumn(matrix, 1);
    if (up) *up = Mat34_GetColumn(matrix, 2);
}

static uint16_t RoundToFrameCount(float value) {
    // Written as a negated comparison so that NaN also returns 0.
    if (!(value > 0.0f)) return 0;
    // Caps before the cast, because converting a float beyond the 16-bit range is undefined.
    if (value >= 65535.0f) return 65535;
    return static_cast<uint16_t>(value + 0.5f);
}

static bool IsNearInteger(float value, float tolerance) { return fabsf(value - roundf(value)) < tolerance; }

FrameRate_t MakeFrameRate(float framesPerSecond) {
    // The whole-rate test must come first: 5 x 1.001 = 5.005 would also pass the looser test below
    // and be stored as (5, 10010). Here 24 gives (24, 10000).
    if (IsNearInteger(framesPerSecond, 0.0001f)) return FrameRate_t{RoundToFrameCount(framesPerSecond), 10000};
    const float ntsc = framesPerSecond * 1.001f;
    // 29.97 x 1.001 is about 29.99997, so it becomes (30, 10010). A rate such as 12.5 fails both
    // tests and falls through to (13, 10000).
    if (IsNearInteger(ntsc, 0.01f)) return FrameRate_t{RoundToFrameCount(ntsc), 10010};
    // Neither form fits exactly: the nearest whole rate.
    return FrameRate_t{RoundToFrameCount(framesPerSecond), 10000};
}
