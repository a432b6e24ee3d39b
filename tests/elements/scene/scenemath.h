// Small maths helpers of the scene element tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/mathlib.h"

// Rotation by `degrees` about a unit axis.
inline Quaternion AxisAngle(const Vector& axis, float degrees) {
    // Half the angle in radians, as a rotation quaternion needs: degrees * pi / 180 / 2. For
    // Rz(90) half is 0.7854, which gives (0, 0, 0.7071, 0.7071).
    const float half = degrees * 3.14159265358979f / 360.0f;
    const float s = std::sin(half);
    return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}
inline Quaternion Rz(float degrees) { return AxisAngle(Vector(0, 0, 1), degrees); }

// The tolerance is absolute and applies to each component on its own; pass 0 to ask for exact
// equality.
inline void ExpectVectorNear(const Vector& actual, const Vector& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
inline void ExpectMatrixNear(const matrix3x4_t& actual, const matrix3x4_t& expected, float tolerance = 1e-5f) {
    // Column 3 holds the translation, so one tolerance covers both rotation and position.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << r << "," << c;
}
// The same rotation: q and -q both count.
inline void ExpectRotationNear(const Quaternion& actual, const Quaternion& expected, float tolerance = 1e-5f) {
    // For unit quaternions the dot product is the cosine of half the angle between them, so 1 or
    // -1 means the same rotation. Both inputs must be of unit length.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}
inline matrix3x4_t MatrixOf(const Quaternion& q, const Vector& p) {
    matrix3x4_t m;
    Quat_ToMat34WithOrigin(q, p, m);
    return m;
}
inline Quaternion RotationOf(const matrix3x4_t& m) {
    Quaternion q;
    Vector p;
    // The origin has to be received too, but is dropped.
    Mat34_ToQuaternionAndOrigin(m, q, p);
    return q;
}
