// Single-precision vector, angle, quaternion and matrix maths. Every value
// that reaches an output file is computed in float with the float library
// calls (sinf, cosf, sqrtf, atan2f, acosf), so results are the same bytes on
// every build.
//
// Conventions: a QAngle holds degrees with x = pitch, y = yaw, z = roll; a
// RadianEuler holds radians with x = roll, y = pitch, z = yaw (the rotation
// about each axis); a matrix3x4_t has three rows of four floats, the rotation
// in the 3x3 part and the translation in column 3; quaternions are (x, y, z, w).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr float M_PI_F = 3.14159265358979323846f;
// Half-angle factor of degree angles: pi / 360.
constexpr float DEG_HALF_TO_RAD = 0.008726646f;
constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29577951f;
constexpr float FLOAT_EPSILON = 1.1920929e-7f;

enum { PITCH = 0, YAW = 1, ROLL = 2 };

float Float_Sqrt(float x);
float Float_Abs(float x);
float FloatAtan2(float y, float x);

template <typename T>
constexpr T Clamp(T value, T low, T high) {
    return value < low ? low : (high < value ? high : value);
}
template <typename T>
constexpr T Lerp(float t, T a, T b) {
    return a + (b - a) * t;
}
inline float RemapVal(float value, float a, float b, float c, float d) {
    return (b == a) ? (value >= b ? d : c) : c + (d - c) * (value - a) / (b - a);
}
inline float RemapValClamped(float value, float a, float b, float c, float d) {
    if (a == b) return value >= b ? d : c;
    float t = Clamp((value - a) / (b - a), 0.0f, 1.0f);
    return c + (d - c) * t;
}

struct Vector {
    float x, y, z;

    constexpr Vector() : x(0), y(0), z(0) {}
    constexpr Vector(float ix, float iy, float iz) : x(ix), y(iy), z(iz) {}
    void Init(float ix = 0, float iy = 0, float iz = 0) { x = ix, y = iy, z = iz; }
    void Zero() { x = y = z = 0; }

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* Base() { return &x; }
    const float* Base() const { return &x; }

    Vector operator+(const Vector& v) const { return Vector(x + v.x, y + v.y, z + v.z); }
    Vector operator-(const Vector& v) const { return Vector(x - v.x, y - v.y, z - v.z); }
    Vector operator*(const Vector& v) const { return Vector(x * v.x, y * v.y, z * v.z); }
    Vector operator/(const Vector& v) const { return Vector(x / v.x, y / v.y, z / v.z); }
    Vector operator*(float s) const { return Vector(x * s, y * s, z * s); }
    Vector operator/(float s) const { return Vector(x / s, y / s, z / s); }
    Vector operator-() const { return Vector(-x, -y, -z); }
    Vector& operator+=(const Vector& v) { x += v.x, y += v.y, z += v.z; return *this; }
    Vector& operator-=(const Vector& v) { x -= v.x, y -= v.y, z -= v.z; return *this; }
    Vector& operator*=(const Vector& v) { x *= v.x, y *= v.y, z *= v.z; return *this; }
    Vector& operator*=(float s) { x *= s, y *= s, z *= s; return *this; }
    Vector& operator/=(float s) { x /= s, y /= s, z /= s; return *this; }
    bool operator==(const Vector& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector& v) const { return !(*this == v); }

    float Dot(const Vector& v) const { return x * v.x + y * v.y + z * v.z; }
    Vector Cross(const Vector& v) const { return Vector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    float LengthSqr() const { return x * x + y * y + z * z; }
    float Length() const;
    float DistTo(const Vector& v) const { return (*this - v).Length(); }
    // Scales to unit length; returns the old length (a zero vector stays zero).
    float Normalize();
    Vector Normalized() const { Vector v = *this; v.Normalize(); return v; }
    Vector Min(const Vector& v) const { return Vector(x < v.x ? x : v.x, y < v.y ? y : v.y, z < v.z ? z : v.z); }
    Vector Max(const Vector& v) const { return Vector(x > v.x ? x : v.x, y > v.y ? y : v.y, z > v.z ? z : v.z); }
    bool IsZero(float tolerance = 0.01f) const;
};
inline Vector operator*(float s, const Vector& v) { return v * s; }
inline float DotProduct(const Vector& a, const Vector& b) { return a.Dot(b); }
inline Vector CrossProduct(const Vector& a, const Vector& b) { return a.Cross(b); }
inline float VectorNormalize(Vector& v) { return v.Normalize(); }
inline Vector VectorMin(const Vector& a, const Vector& b) { return a.Min(b); }
inline Vector VectorMax(const Vector& a, const Vector& b) { return a.Max(b); }

struct Vector2D {
    float x, y;

    constexpr Vector2D() : x(0), y(0) {}
    constexpr Vector2D(float ix, float iy) : x(ix), y(iy) {}
    void Init(float ix = 0, float iy = 0) { x = ix, y = iy; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* Base() { return &x; }
    const float* Base() const { return &x; }
    Vector2D operator+(const Vector2D& v) const { return Vector2D(x + v.x, y + v.y); }
    Vector2D operator-(const Vector2D& v) const { return Vector2D(x - v.x, y - v.y); }
    Vector2D operator*(float s) const { return Vector2D(x * s, y * s); }
    Vector2D operator/(float s) const { return Vector2D(x / s, y / s); }
    Vector2D operator-() const { return Vector2D(-x, -y); }
    Vector2D& operator+=(const Vector2D& v) { x += v.x, y += v.y; return *this; }
    Vector2D& operator-=(const Vector2D& v) { x -= v.x, y -= v.y; return *this; }
    Vector2D& operator*=(float s) { x *= s, y *= s; return *this; }
    bool operator==(const Vector2D& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2D& v) const { return !(*this == v); }
    float Dot(const Vector2D& v) const { return x * v.x + y * v.y; }
    float LengthSqr() const { return x * x + y * y; }
    float Length() const;
};

struct Vector4D {
    float x, y, z, w;

    constexpr Vector4D() : x(0), y(0), z(0), w(0) {}
    constexpr Vector4D(float ix, float iy, float iz, float iw) : x(ix), y(iy), z(iz), w(iw) {}
    void Init(float ix = 0, float iy = 0, float iz = 0, float iw = 0) { x = ix, y = iy, z = iz, w = iw; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* Base() { return &x; }
    const float* Base() const { return &x; }
    Vector4D operator+(const Vector4D& v) const { return Vector4D(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vector4D operator-(const Vector4D& v) const { return Vector4D(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vector4D operator*(float s) const { return Vector4D(x * s, y * s, z * s, w * s); }
    bool operator==(const Vector4D& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4D& v) const { return !(*this == v); }
    float Dot(const Vector4D& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
};

// Euler angles in degrees: x pitch, y yaw, z roll.
struct QAngle {
    float x, y, z;

    constexpr QAngle() : x(0), y(0), z(0) {}
    constexpr QAngle(float pitch, float yaw, float roll) : x(pitch), y(yaw), z(roll) {}
    void Init(float pitch = 0, float yaw = 0, float roll = 0) { x = pitch, y = yaw, z = roll; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* Base() { return &x; }
    const float* Base() const { return &x; }
    QAngle operator+(const QAngle& a) const { return QAngle(x + a.x, y + a.y, z + a.z); }
    QAngle operator-(const QAngle& a) const { return QAngle(x - a.x, y - a.y, z - a.z); }
    QAngle operator*(float s) const { return QAngle(x * s, y * s, z * s); }
    bool operator==(const QAngle& a) const { return x == a.x && y == a.y && z == a.z; }
    bool operator!=(const QAngle& a) const { return !(*this == a); }
};

struct Quaternion {
    float x, y, z, w;

    constexpr Quaternion() : x(0), y(0), z(0), w(1) {}
    constexpr Quaternion(float ix, float iy, float iz, float iw) : x(ix), y(iy), z(iz), w(iw) {}
    void Init(float ix = 0, float iy = 0, float iz = 0, float iw = 1) { x = ix, y = iy, z = iz, w = iw; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* Base() { return &x; }
    const float* Base() const { return &x; }
    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }
};

// Euler angles in radians: x roll, y pitch, z yaw.
struct RadianEuler {
    float x, y, z;

    constexpr RadianEuler() : x(0), y(0), z(0) {}
    constexpr RadianEuler(float ix, float iy, float iz) : x(ix), y(iy), z(iz) {}
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* Base() { return &x; }
    const float* Base() const { return &x; }
};

struct matrix3x4_t {
    float m[3][4];

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
    float* Base() { return &m[0][0]; }
    const float* Base() const { return &m[0][0]; }
};

// 4x4 matrix: rows of four floats.
struct KMatrix {
    float m[4][4];

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
    float* Base() { return &m[0][0]; }
    const float* Base() const { return &m[0][0]; }
};

static_assert(sizeof(Vector) == 12 && sizeof(Vector2D) == 8 && sizeof(Vector4D) == 16);
static_assert(sizeof(QAngle) == 12 && sizeof(Quaternion) == 16 && sizeof(RadianEuler) == 12);
static_assert(sizeof(matrix3x4_t) == 48 && sizeof(KMatrix) == 64);

void KMatrix_SetIdentity(KMatrix& matrix);
void KMatrix_Copy(KMatrix& destination, const KMatrix& source);

// --- 3x4 matrices ---
void Mat34_SetIdentity(matrix3x4_t& matrix);
// Rotation from degree angles (pitch, yaw, roll as x, y, z); zero translation.
void Mat34_FromAngles(const QAngle& angles, matrix3x4_t& out);
// Rotation from degree angles plus a translation.
void Mat34_FromAngles(const QAngle& angles, const Vector& origin, matrix3x4_t& out);
// out = a x b (apply b, then a); out may alias a or b.
void Mat34_Concat(const matrix3x4_t& a, const matrix3x4_t& b, matrix3x4_t& out);
// Inverse of a rotation-and-translation matrix: transposed rotation,
// translation -(R^T t). out may alias in.
void Mat34_InvertOrthonormal(const matrix3x4_t& in, matrix3x4_t& out);
// Degree angles of the rotation part.
void Mat34_ToAngles(const matrix3x4_t& matrix, QAngle& angles);
void Mat34_ToAngles(const matrix3x4_t& matrix, QAngle& angles, Vector& origin);
// The rotation as a quaternion, through its Euler angles.
void Mat34_ToQuaternion(const matrix3x4_t& matrix, Quaternion& q);
// The rotation by the trace method (normalised) and the translation column.
void Mat34_ToQuaternionAndOrigin(const matrix3x4_t& matrix, Quaternion& q, Vector& origin);
Vector Mat34_GetOrigin(const matrix3x4_t& matrix);
void Mat34_SetOrigin(matrix3x4_t& matrix, const Vector& origin);
// Column i of the rotation: 0 forward (x), 1 left (y), 2 up (z).
Vector Mat34_GetColumn(const matrix3x4_t& matrix, int column);
void Mat34_SetColumn(matrix3x4_t& matrix, int column, const Vector& v);
// R v + t.
Vector Mat34_VectorTransform(const matrix3x4_t& matrix, const Vector& v);
// R v.
Vector Mat34_VectorRotate(const matrix3x4_t& matrix, const Vector& v);
// R^T v (the rotation's inverse for an orthonormal matrix).
Vector Mat34_VectorIRotate(const matrix3x4_t& matrix, const Vector& v);
// R^T (v - t).
Vector Mat34_VectorITransform(const matrix3x4_t& matrix, const Vector& v);

// --- quaternions and angles ---
void Angles_ToQuat(const QAngle& angles, Quaternion& out);
Quaternion Angles_ToQuat(const QAngle& angles);
// Degree angles, through the 3x4 rotation matrix.
void Quat_ToAngles(const Quaternion& q, QAngle& out);
QAngle Quat_ToAngles(const Quaternion& q);
// Radian angles (x roll, y pitch, z yaw), through the matrix and degree angles.
void Quat_ToRadianEuler(const Quaternion& q, RadianEuler& out);
// Half-angle product of radian angles (x roll, y pitch, z yaw).
void RadianEuler_ToQuat(const RadianEuler& angles, Quaternion& out);
void EulerRadiansToQuaternion(Quaternion& out, const RadianEuler& angles);
void Quat_ToMat34(const Quaternion& q, matrix3x4_t& out);
void Quat_ToMat34WithOrigin(const Quaternion& q, const Vector& origin, matrix3x4_t& out);
void RadianEuler_ToMat34(const RadianEuler& angles, matrix3x4_t& out);

float Quat_Dot(const Quaternion& p, const Quaternion& q);
// Scales to unit length; returns the old length (a zero quaternion is kept).
float Quat_Normalize(Quaternion& q);
// q or -q, whichever is nearer to p.
void Quat_Align(const Quaternion& p, const Quaternion& q, Quaternion& out);
Quaternion Quat_Conjugate(const Quaternion& q);
// Conjugate over squared length (the plain conjugate for length 0).
Quaternion Quat_Invert(const Quaternion& q);
// Spherical interpolation from p (t = 0) to q (t = 1), q aligned to p first.
// The result is not normalised.
void Quat_Slerp(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
Quaternion Quat_Slerp(const Quaternion& p, const Quaternion& q, float t);
// The same without aligning q to p.
void Quat_SlerpNoAlign(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
// p * q with q first aligned to p. out may alias p or q.
void Quat_Multiply(const Quaternion& p, const Quaternion& q, Quaternion& out);
Quaternion Quat_Multiply(const Quaternion& p, const Quaternion& q);
// p raised to the fraction t: rotation angle scaled by t.
void Quat_Scale(const Quaternion& p, float t, Quaternion& out);
// normalise(p * q^t).
void Quat_MultiplyScaled(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
// normalise(p^t * q).
void Quat_ScaleThenMultiply(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
// Weights normalised to sum 1, each quaternion aligned to the first, result
// normalised. Identity when count is 0 or the weights sum to 0.
void Quat_WeightedAverage(int count, const Quaternion* quaternions, const float* weights, Quaternion& out);
// Rotation whose forward, left (-right) and up axes are the given vectors.
void Quat_FromBasisVectors(const Vector& forward, const Vector& right, const Vector& up, Quaternion& out);
Quaternion Quat_FromBasisVectors(const Vector& forward, const Vector& right, const Vector& up);
// Rotates v by q.
Vector Quat_RotateVector(const Quaternion& q, const Vector& v);

// Pitch and yaw in degrees in [0, 360) of a direction, roll 0; a vertical
// direction gives yaw 0 and pitch 270 (z > 0) or 90.
void Vec3_ToAngles(const Vector& forward, QAngle& angles);
QAngle Vec3_ToAngles(const Vector& forward);
// Forward, right and up axes of degree angles (any may be null).
void Angles_ToVectors(const QAngle& angles, Vector* forward, Vector* right, Vector* up);

// A frame rate as a pair of 16-bit numbers: (rate, 10000) for integral
// rates, (rate x 1.001 rounded, 10010) for the NTSC-style rates.
struct FrameRate_t {
    uint16_t numerator;
    uint16_t denominator;
    bool operator==(const FrameRate_t& other) const {
        return numerator == other.numerator && denominator == other.denominator;
    }
};
static_assert(sizeof(FrameRate_t) == 4);
FrameRate_t MakeFrameRate(float framesPerSecond);
