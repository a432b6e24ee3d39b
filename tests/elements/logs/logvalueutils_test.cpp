/*
 * Checks the value arithmetic behind the logs: interpolation, averages, equality under the
 * reduction thresholds, and the helpers that scale, merge and transform rotations and positions.
 * Expected values are mostly worked out by hand, with exact comparison where rounding or clamping
 * is the point. Rotations are compared without regard to the quaternion's sign. Some tests change
 * the shared thresholds, so the fixture resets them after each test.
 */
#include "elements/logs/logvalueutils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// For unit quaternions the absolute dot product is the cosine of half the angle between them, so q
// and -q count as equal. The tolerance applies to that cosine, not to degrees: 1e-5 still lets
// about half a degree pass, and 1e-4 about 1.6 degrees.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f) {
    const float dot = fabsf(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    EXPECT_NEAR(dot, 1.0f, tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " "
                                      << b.y << " " << b.z << " " << b.w;
}

void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The same rotation with every component's sign flipped, for cases where a comparison by component
// would go wrong.
Quaternion Negated(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, -q.w); }

class LogValues : public ::testing::Test {
protected:
    void TearDown() override { ResetKeyReductionThresholds(); }
};

}  // namespace

TEST_F(LogValues, InterpolableTypes) {
    // Walks every type code, so a type that becomes interpolable fails here until it is added to
    // the list. Integers and Vector4D are expected to hold their value.
    for (int type = 0; type < AT_TYPE_COUNT; ++type) {
        const bool expected = type == AT_FLOAT || type == AT_TIME || type == AT_COLOR || type == AT_VECTOR2 ||
                              type == AT_VECTOR3 || type == AT_QANGLE || type == AT_QUATERNION;
        EXPECT_EQ(IsInterpolableType(type), expected) << type;
    }
    EXPECT_FALSE(IsInterpolableType(-1));
    // AT_TYPE_COUNT is one past the last code, so both ends of the range are covered.
    EXPECT_FALSE(IsInterpolableType(AT_TYPE_COUNT));
}

TEST_F(LogValues, InterpolationPerType) {
    // Vector4D holds the earlier value.
    EXPECT_EQ(InterpolateLogValue(Vector4D(0, 0, 0, 0), Vector4D(1, 1, 1, 1), 0.5f), Vector4D(0, 0, 0, 0));
    // Held, not rounded: even at 0.9 of the way to 9 the result is still 7.
    EXPECT_EQ(InterpolateLogValue(7, 9, 0.9f), 7);
    EXPECT_EQ(InterpolateLogValue(Vector2D(0, 2), Vector2D(2, 4), 0.25f), Vector2D(0.5f, 2.5f));
    EXPECT_EQ(InterpolateLogValue(1.0f, 3.0f, 0.5f), 2.0f);

    // Yaw 170 to -170 takes the short way through 180.
    const QAngle mid = InterpolateQAngle(QAngle(0, 170, 0), QAngle(0, -170, 0), 0.5f);
    // 180 and -180 are the same yaw, so either sign is accepted.
    EXPECT_NEAR(fabsf(mid.y), 180.0f, 1e-3f);
    EXPECT_NEAR(mid.x, 0.0f, 1e-3f);

    // q and -q are one rotation: no turn on the way between them.
    const Quaternion q = Angles_ToQuat(QAngle(30, 40, 50));
    // A plain blend of q and -q would shrink to zero at 0.5, so one of them has to be flipped
    // first.
    for (float t : {0.25f, 0.5f, 0.75f}) ExpectSameRotation(InterpolateQuaternion(q, Negated(q), t), q);
    const Quaternion half = InterpolateQuaternion(Quaternion(), Angles_ToQuat(QAngle(0, 90, 0)), 0.5f);
    ExpectSameRotation(half, Angles_ToQuat(QAngle(0, 45, 0)));
    EXPECT_NEAR(Quat_Dot(half, half), 1.0f, 1e-6f);
}

TEST_F(LogValues, ColorAndTimeLerpsSaturate) {
    struct ColorCase {
        Color a, b;
        float t;
        Color expected;
    };
    // Halves are cut off: 127.5 gives 127. Factors outside 0 to 1 extrapolate and then clamp per
    // channel: at 2 the last row but one reaches 300, -100, 410 and -100, which become 255, 0, 255
    // and 0. At -1 the third channel reaches -55 and becomes 0.
    const ColorCase colors[] = {
        {Color(0, 0, 0, 0), Color(255, 255, 255, 255), 0.5f, Color(127, 127, 127, 127)},
        {Color(10, 200, 0, 255), Color(20, 100, 0, 255), 0.5f, Color(15, 150, 0, 255)},
        {Color(100, 100, 100, 100), Color(200, 0, 255, 0), 2.0f, Color(255, 0, 255, 0)},
        {Color(100, 100, 100, 100), Color(200, 0, 255, 0), -1.0f, Color(0, 200, 0, 200)},
    };
    for (const ColorCase& c : colors) EXPECT_EQ(LerpColor(c.a, c.b, c.t), c.expected) << c.t;

    // Channels that would go negative stop at 0, as 10 - 20 does; alpha is subtracted like the
    // rest.
    EXPECT_EQ(SubtractColorClamped(Color(10, 20, 30, 40), Color(20, 10, 30, 0)), Color(0, 10, 0, 40));

    // Fractions of a tick are cut toward zero on both sides: 5.5 gives 5 and -5.5 gives -5.
    EXPECT_EQ(LerpTime(DmeTime_t(0), DmeTime_t(10), 0.55f), DmeTime_t(5));
    EXPECT_EQ(LerpTime(DmeTime_t(0), DmeTime_t(-10), 0.55f), DmeTime_t(-5));
    // The target of 6000000000 ticks does not fit in 32 bits, so the result stops at the end of
    // the time range instead of wrapping.
    EXPECT_EQ(LerpTime(DmeTime_t(0), DmeTime_t(2000000000), 3.0f), DMETIME_MAXTIME);
    EXPECT_EQ(LerpTime(DmeTime_t(0), DmeTime_t(2000000000), -3.0f), DMETIME_MINTIME);
    // A factor that is not a number gives the first time.
    EXPECT_EQ(LerpTime(DmeTime_t(7), DmeTime_t(9), NAN), DmeTime_t(7));
}

TEST_F(LogValues, Averages) {
    const int ints[] = {1, 2, 3, 4};
    EXPECT_EQ(AverageIntValues(ints, 2), 1);
    const int negatives[] = {-1, -2};
    // The mean of -1.5 is cut toward zero, not rounded down to -2.
    EXPECT_EQ(AverageIntValues(negatives, 2), -1);
    EXPECT_EQ(AverageIntValues(ints, 0), 0);
    // The key-window filter of a holding type takes the first of the window.
    EXPECT_EQ(AverageLogValues(ints + 1, 3), 2);
    const Vector4D holds[] = {Vector4D(1, 1, 1, 1), Vector4D(3, 3, 3, 3)};
    EXPECT_EQ(AverageLogValues(holds, 2), Vector4D(1, 1, 1, 1));

    const float floats[] = {1, 2, 6};
    EXPECT_EQ(AverageFloatValues(floats, 3), 3.0f);
    EXPECT_EQ(AverageFloatValues(floats, 0), 0.0f);
    const Color colors[] = {Color(0, 1, 255, 255), Color(1, 2, 254, 0)};
    // Each channel is averaged alone and cut: 0.5, 1.5, 254.5 and 127.5 become 0, 1, 254 and 127.
    EXPECT_EQ(AverageColorValues(colors, 2), Color(0, 1, 254, 127));
    const Vector vectors[] = {Vector(0, 0, 0), Vector(3, 6, 9)};
    EXPECT_EQ(AverageVectorValues(vectors, 2), Vector(1.5f, 3, 4.5f));
    const DmeTime_t times[] = {DmeTime_t(1), DmeTime_t(2), DmeTime_t(4)};
    EXPECT_EQ(AverageTimeValues(times, 3), DmeTime_t(2));

    const Quaternion q = Angles_ToQuat(QAngle(10, 20, 30));
    // A single rotation comes back exactly, which is why this is compared by component.
    EXPECT_EQ(AverageQuaternionValues(&q, 1), q);
    // With a count of 0 the array may be null, and the result is the identity rotation, not four
    // zeros.
    EXPECT_EQ(AverageQuaternionValues(nullptr, 0), Quaternion(0, 0, 0, 1));
    const Quaternion spread[] = {Angles_ToQuat(QAngle(0, 0, 0)), Angles_ToQuat(QAngle(0, 30, 0)),
                                 Angles_ToQuat(QAngle(0, 60, 0))};
    ExpectSameRotation(AverageQuaternionValues(spread, 3), Angles_ToQuat(QAngle(0, 30, 0)), 1e-4f);
    const QAngle angles[] = {QAngle(0, 0, 0), QAngle(0, 30, 0), QAngle(0, 60, 0)};
    EXPECT_NEAR(AverageQAngleValues(angles, 3).y, 30.0f, 0.05f);
    EXPECT_EQ(AverageQAngleValues(angles, 0), QAngle());
}

TEST_F(LogValues, ReductionEqualityWithDefaultThresholds) {
    // The start threshold for Vector is 0.01, so 0.005 counts as equal and 0.02 does not. Vector2D
    // starts at 0, where any difference counts.
    EXPECT_TRUE(LogValuesEqual(Vector(0, 0, 0), Vector(0.005f, 0, 0)));
    EXPECT_FALSE(LogValuesEqual(Vector(0, 0, 0), Vector(0.02f, 0, 0)));
    EXPECT_FALSE(LogValuesEqual(Vector2D(0, 0), Vector2D(0.0001f, 0)));
    EXPECT_TRUE(LogValuesEqual(Vector2D(1, 2), Vector2D(1, 2)));
    EXPECT_TRUE(LogValuesEqual(QAngle(0, 0, 0), QAngle(0, 0.0005f, 0)));
    EXPECT_FALSE(LogValuesEqual(QAngle(0, 0, 0), QAngle(0, 0.002f, 0)));
    EXPECT_FALSE(LogValuesEqual(1.0f, 1.0001f));
    EXPECT_TRUE(LogValuesEqual(1.0f, 1.0f));

    const Quaternion q = Angles_ToQuat(QAngle(30, 40, 50));
    EXPECT_TRUE(LogValuesEqual(q, Negated(q)));
    EXPECT_NEAR(QuaternionAngleBetween(q, Negated(q)), 0.0f, 1e-3f);
    // A turn of 0.01 degrees is ten times the start threshold of 0.001.
    EXPECT_FALSE(LogValuesEqual(q, Angles_ToQuat(QAngle(30, 40.01f, 50))));
    EXPECT_NEAR(QuaternionAngleBetween(Quaternion(), Angles_ToQuat(QAngle(0, 90, 0))), 90.0f, 1e-3f);

    KMatrix a, b;
    KMatrix_SetIdentity(a);
    KMatrix_SetIdentity(b);
    EXPECT_TRUE(LogValuesEqual(a, b));
    // Matrices get no tolerance here: a tiny change in a single cell makes them differ.
    b.m[3][2] = 1e-30f;
    EXPECT_FALSE(LogValuesEqual(a, b));

    // A new threshold applies to the very next comparison: the difference of 0.4 is below 0.5.
    SetKeyReductionThreshold<float>(0.5f);
    EXPECT_TRUE(LogValuesEqual(1.0f, 1.4f));
    // The quaternion threshold is an angle in degrees, so a turn of 0.9 stays below 1.
    SetKeyReductionThreshold<Quaternion>(1.0f);
    EXPECT_FALSE(QuaternionExceedsAngleThreshold(Quaternion(), Angles_ToQuat(QAngle(0, 0.9f, 0))));
}

TEST_F(LogValues, ScaleAngle) {
    const Quaternion q = Angles_ToQuat(QAngle(20, -50, 70));
    // Scaling to no turn leaves a w of 1 or -1, following the sign of the input, so the result
    // stays on the same side as q.
    EXPECT_EQ(QuaternionScaleAngle(q, 0.0f), Quaternion(0, 0, 0, q.w < 0 ? -1.0f : 1.0f));
    ExpectSameRotation(QuaternionScaleAngle(q, 1.0f), q);
    const Quaternion quarter = Angles_ToQuat(QAngle(0, 90, 0));
    ExpectSameRotation(QuaternionScaleAngle(quarter, 0.5f), Angles_ToQuat(QAngle(0, 45, 0)));
    // w keeps its sign.
    EXPECT_LT(QuaternionScaleAngle(Negated(quarter), 0.5f).w, 0.0f);
}

TEST_F(LogValues, MergeEulerComponentsTakesMaskedOnesFromTheSecond) {
    const Quaternion a = Angles_ToQuat(QAngle(10, 20, 30));
    const Quaternion b = Angles_ToQuat(QAngle(-15, 60, 5));
    ExpectSameRotation(MergeQuaternionEulerComponents(a, b, 0), a);
    ExpectSameRotation(MergeQuaternionEulerComponents(a, b, 7), b);
    // Mask bits 1, 2 and 4 stand for x, y and z. With 2 only the yaw of 60 comes from b, while 10
    // and 30 stay from a.
    const QAngle yawFromB = Quat_ToAngles(MergeQuaternionEulerComponents(a, b, 2));
    EXPECT_NEAR(yawFromB.x, 10.0f, 1e-3f);
    EXPECT_NEAR(yawFromB.y, 60.0f, 1e-3f);
    EXPECT_NEAR(yawFromB.z, 30.0f, 1e-3f);
}

TEST_F(LogValues, LerpVectorMaskedKeepsUnmaskedComponents) {
    EXPECT_EQ(LerpVectorMasked(Vector(0, 0, 0), Vector(2, 4, 8), 0.5f, 7), Vector(1, 2, 4));
    EXPECT_EQ(LerpVectorMasked(Vector(0, 0, 0), Vector(2, 4, 8), 0.5f, 2), Vector(0, 2, 0));
    // Bits 1 and 4 pick x and z, so y keeps the first vector's value. Bit 8 names no component and
    // changes nothing.
    EXPECT_EQ(LerpVectorMasked(Vector(0, 0, 0), Vector(2, 4, 8), 0.5f, 5 | 8), Vector(1, 0, 4));
}

TEST_F(LogValues, RotatePositionAboutPivot) {
    // This turn takes the pivot (1, 0, 0) to (0, 1, 0), so the first case gives (0, 0, 0) + (1, 0,
    // 0) - (0, 1, 0) = (1, -1, 0).
    const Quaternion quarterZ = Angles_ToQuat(QAngle(0, 90, 0));
    // Identity frame: the position moves as R about the pivot moves it.
    ExpectNear(RotatePositionAboutPivot(quarterZ, Vector(1, 0, 0), Vector(0, 0, 0), Quaternion(), true),
               Vector(1, -1, 0));
    // A rotation given in the parent space turns about the pivot's place in
    // that space, q(c): the result is P + q(c) - R(q(c)).
    const Quaternion frame = Angles_ToQuat(QAngle(30, 0, 70));
    // The frame is tilted away from z and so does not commute with the quarter turn; mixing up the
    // two modes would give a different position.
    const Vector pivot(1, 2, 3), position(5, -1, 2);
    const Vector worldPivot = Quat_RotateVector(frame, pivot);
    ExpectNear(RotatePositionAboutPivot(quarterZ, pivot, position, frame, false),
               position + worldPivot - Quat_RotateVector(quarterZ, worldPivot), 1e-4f);
    // In frame space R applies to the pivot directly, the offset turned by q.
    ExpectNear(RotatePositionAboutPivot(quarterZ, pivot, position, frame, true),
               position + Quat_RotateVector(frame, pivot - Quat_RotateVector(quarterZ, pivot)), 1e-4f);
}

TEST_F(LogValues, LayerKeyTransforms) {
    matrix3x4_t m;
    Mat34_FromAngles(QAngle(0, 90, 0), Vector(10, 0, 0), m);
    Vector points[] = {Vector(1, 0, 0), Vector(0, 0, 1)};
    // Points are turned first and then moved, in place: (1, 0, 0) becomes (0, 1, 0) and then (10,
    // 1, 0). The second point lies on the axis and is only moved.
    TransformVectorLayerKeys(points, 2, m);
    ExpectNear(points[0], Vector(10, 1, 0));
    ExpectNear(points[1], Vector(10, 0, 1));

    Quaternion rotations[] = {Quaternion(), Angles_ToQuat(QAngle(0, 30, 0))};
    // Only the turn of the matrix matters for rotations; its offset of 10 has no effect, and 30
    // degrees become 120.
    TransformQuaternionLayerKeys(rotations, 2, m);
    ExpectSameRotation(rotations[0], Angles_ToQuat(QAngle(0, 90, 0)));
    ExpectSameRotation(rotations[1], Angles_ToQuat(QAngle(0, 120, 0)));
}

TEST_F(LogValues, ThreeSampleAverages) {
    // Compared exactly, so the expected value is written as the sum times the float factor rather
    // than as 3.
    EXPECT_EQ(AverageOfThreeLogValues(3.0f, 0.0f, 6.0f), 9.0f * 0.33333334f);
    // The channel sums 33, 2, 763 and 2 are divided by three and cut, giving 11, 0, 254 and 0.
    EXPECT_EQ(AverageOfThreeLogValues(Color(10, 0, 255, 1), Color(11, 0, 254, 1), Color(12, 2, 254, 0)),
              Color(11, 0, 254, 0));
    EXPECT_EQ(AverageOfThreeLogValues(DmeTime_t(1), DmeTime_t(1), DmeTime_t(2)), DmeTime_t(1));
    // Types without an average take the value at t - w.
    EXPECT_EQ(AverageOfThreeLogValues(1, 2, 3), 2);
    EXPECT_EQ(AverageOfThreeLogValues(Vector4D(1, 1, 1, 1), Vector4D(2, 2, 2, 2), Vector4D(3, 3, 3, 3)),
              Vector4D(2, 2, 2, 2));
    const Quaternion before = Angles_ToQuat(QAngle(0, 0, 0)), at = Angles_ToQuat(QAngle(0, 30, 0)),
                     after = Angles_ToQuat(QAngle(0, 60, 0));
    ExpectSameRotation(AverageOfThreeLogValues(at, before, after), at, 1e-4f);
    EXPECT_NEAR(AverageOfThreeLogValues(QAngle(0, 30, 0), QAngle(0, 0, 0), QAngle(0, 60, 0)).y, 30.0f, 0.05f);
}
