/*
 * Checks the quaternion, 3x4 matrix, angle and vector helpers against values worked out by hand
 * and against one another. The expectation helpers at the top compare component by component
 * within a tolerance, and one of them first settles the q or -q ambiguity. Table tests run one
 * function over rows picked for particular branches or edge values. The other tests reach one
 * rotation by two routes, such as angles to matrix directly and by way of a quaternion, and
 * require the results to agree.
 */
#include "foundation/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Absolute tolerance per component; some checks that chain several conversions pass a looser 1e-4f
// instead.
constexpr float kTol = 1e-5f;
// A 90 degree turn has a half angle of 45 degrees, so its quaternion has kHalf, about 0.70711,
// both on the axis and in w.
const float kHalf = std::sqrt(0.5f);  // sin 45 = cos 45

// Compares sign for sign, so q against -q fails although both rotate alike. Use it where the sign
// of the result matters, and ExpectSameRotation where it does not.
void ExpectQuatNear(const Quaternion& actual, const Quaternion& expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
    EXPECT_NEAR(actual.w, expected.w, tol);
}

// The fourth column is included, so the origin is checked along with the rotation. A failure
// prints row and column without a separator: "12" is row 1, column 2.
void ExpectMatNear(const matrix3x4_t& a, const matrix3x4_t& b, float tol = kTol) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) EXPECT_NEAR(a[row][column], b[row][column], tol) << row << column;
}

// The same rotation may come back as q or -q.
void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, float tol = kTol) {
    Quaternion aligned;
    // The reference goes first and the value to be flipped second. Swapped, aligned would be
    // expected itself up to sign, and actual would no longer be tested.
    Quat_Align(expected, actual, aligned);
    ExpectQuatNear(aligned, expected, tol);
}

TEST(MathLib, SlerpBranches) {
    struct Case {
        const char* what;
        Quaternion p, q;
        float t;
        // Selects Quat_Slerp when true and Quat_SlerpNoAlign, which leaves the sign of q as given,
        // when false.
        bool align;
        Quaternion expected;
    };
    // 0.3926991 radians is 22.5 degrees, the half angle of the 45 degree turn that lies midway
    // between identity and 90 degrees.
    const float s225 = std::sin(0.3926991f), c225 = std::cos(0.3926991f);
    // In the linear row the dot product is 2 * 2 = 4, so 1 - c is -3 and the linear branch is
    // taken: 0.75 * 2 + 0.25 * 2 = 2, where a normalised result would have w = 1. In the first
    // opposite row, halfway from w = 1 to z = 1 gives both the weight sin 45 = kHalf.
    const Case cases[] = {
        // acos branch: halfway between identity and 90 degrees about z.
        {"acos", {0, 0, 0, 1}, {0, 0, kHalf, kHalf}, 0.5f, true, {0, 0, s225, c225}},
        {"t=0 gives p", {0, 0, 0, 1}, {0, 0, kHalf, kHalf}, 0.0f, true, {0, 0, 0, 1}},
        {"t=1 gives q", {0, 0, 0, 1}, {0, 0, kHalf, kHalf}, 1.0f, true, {0, 0, kHalf, kHalf}},
        // q on the far hemisphere is negated before interpolating.
        {"aligned", {0, 0, 0, 1}, {0, 0, -kHalf, -kHalf}, 1.0f, true, {0, 0, kHalf, kHalf}},
        // 1 - c <= 1e-6: linear weights, and nothing normalises the result.
        {"linear, not normalised", {0, 0, 0, 2}, {0, 0, 0, 2}, 0.25f, true, {0, 0, 0, 2}},
        // c + 1 <= 1e-6 (only reachable without alignment): blend towards
        // the perpendicular (-q.y, q.x, -q.w, q.z) = (0, 0, 1, 0).
        {"opposite", {0, 0, 0, 1}, {0, 0, 0, -1}, 0.5f, false, {0, 0, kHalf, kHalf}},
        {"opposite t=1", {0, 0, 0, 1}, {0, 0, 0, -1}, 1.0f, false, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quaternion out;
        if (c.align)
            Quat_Slerp(c.p, c.q, c.t, out);
        else
            Quat_SlerpNoAlign(c.p, c.q, c.t, out);
        ExpectQuatNear(out, c.expected);
    }
}

// Arguments run along the rows, so each column is the image of an axis: for 90 degrees about z the
// first column is (0, 1, 0), which says that x turns into y.
matrix3x4_t MakeMatrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22, Vector origin = Vector()) {
    matrix3x4_t m = {{{m00, m01, m02, origin.x}, {m10, m11, m12, origin.y}, {m20, m21, m22, origin.z}}};
    return m;
}

TEST(MathLib, MatrixToQuaternionBranches) {
    struct Case {
        const char* what;
        matrix3x4_t matrix;
        Quaternion expected;
    };
    // A 180 degree turn has trace -1, for example 1 - 1 - 1, which makes w zero. Nothing can be
    // divided by w then, so the largest diagonal element decides which component is solved first.
    const Case cases[] = {
        {"trace: identity", MakeMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1, Vector(1, 2, 3)), {0, 0, 0, 1}},
        {"trace: 90 about z", MakeMatrix(0, -1, 0, 1, 0, 0, 0, 0, 1), {0, 0, kHalf, kHalf}},
        {"x largest: 180 about x", MakeMatrix(1, 0, 0, 0, -1, 0, 0, 0, -1), {1, 0, 0, 0}},
        {"y largest: 180 about y", MakeMatrix(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 1, 0, 0}},
        {"z largest: 180 about z", MakeMatrix(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0, 0, 1, 0}},
        // 180 degrees about (1,1,0)/sqrt2: m00 == m11, so the y branch.
        {"tie goes past x", MakeMatrix(0, 1, 0, 1, 0, 0, 0, 0, -1), {kHalf, kHalf, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quaternion q;
        Vector origin;
        Mat34_ToQuaternionAndOrigin(c.matrix, q, origin);
        // The sign is checked too, so each branch has to return the quaternion exactly as listed
        // and not its negative.
        ExpectQuatNear(q, c.expected);
        EXPECT_EQ(origin, Mat34_GetOrigin(c.matrix));
        // The result is a unit quaternion of the same rotation.
        matrix3x4_t back;
        Quat_ToMat34WithOrigin(q, origin, back);
        ExpectMatNear(back, c.matrix);
    }
}

TEST(MathLib, AnglesQuaternionMatrixAgree) {
    // Components are pitch, yaw and roll in degrees. Pitches of 80 and -89 come close to straight
    // down and up, where yaw and roll are hardest to separate.
    const QAngle angles[] = {{0, 0, 0},   {0, 90, 0},     {30, 0, 0},     {0, 0, 45},
                             {10, 20, 30}, {-45, 135, -60}, {80, -170, 170}, {-89, 5, 0}};
    // A hand value: 90 degrees of yaw is 90 degrees about z.
    ExpectQuatNear(Angles_ToQuat(QAngle(0, 90, 0)), Quaternion(0, 0, kHalf, kHalf));
    for (const QAngle& a : angles) {
        SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
        const Quaternion q = Angles_ToQuat(a);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, kTol);

        matrix3x4_t fromAngles, fromQuat;
        Mat34_FromAngles(a, fromAngles);
        Quat_ToMat34(q, fromQuat);
        ExpectMatNear(fromQuat, fromAngles);

        // Degrees -> quaternion -> degrees gives the same rotation back.
        const QAngle back = Quat_ToAngles(q);
        // The angles are not compared directly because different triples can name one rotation:
        // (80, -170, 170) and (100, 10, -10) are the same.
        ExpectSameRotation(Angles_ToQuat(back), q, 1e-4f);
        Quaternion viaMatrix;
        Mat34_ToQuaternion(fromAngles, viaMatrix);
        // q and -q give the same matrix, so the sign of q cannot be recovered from it.
        ExpectSameRotation(viaMatrix, q, 1e-4f);

        // Radians: x roll, y pitch, z yaw.
        RadianEuler radians;
        Quat_ToRadianEuler(q, radians);
        // 0.017453292 is pi / 180. The components are permuted between the two types, which is why
        // x is paired with back.z, y with back.x and z with back.y.
        EXPECT_NEAR(radians.x, back.z * 0.017453292f, kTol);
        EXPECT_NEAR(radians.y, back.x * 0.017453292f, kTol);
        EXPECT_NEAR(radians.z, back.y * 0.017453292f, kTol);
        Quaternion fromRadians;
        RadianEuler_ToQuat(radians, fromRadians);
        ExpectSameRotation(fromRadians, q, 1e-4f);
    }
}

TEST(MathLib, ConcatAndInvert) {
    matrix3x4_t a, b, ab, inverse, product, identity;
    Mat34_FromAngles(QAngle(10, 20, 30), Vector(1, 2, 3), a);
    Mat34_FromAngles(QAngle(-40, 50, 5), Vector(-4, 0, 7), b);
    Mat34_Concat(a, b, ab);
    const Vector v(0.5f, -2, 3);
    // Moving the point by b and then by a is the definition that Concat(a, b) must meet. Both
    // matrices have an origin, so the test also covers b's origin being rotated by a.
    const Vector expected = Mat34_VectorTransform(a, Mat34_VectorTransform(b, v));
    const Vector actual = Mat34_VectorTransform(ab, v);
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);

    Mat34_InvertOrthonormal(a, inverse);
    // The fourth column must come out zero as well, which requires the inverse origin to be the
    // negated origin turned by the transposed rotation, not merely negated.
    Mat34_Concat(inverse, a, product);
    Mat34_SetIdentity(identity);
    ExpectMatNear(product, identity);
    // Aliasing output and input is allowed.
    matrix3x4_t alias = a;
    // Transposing in place fails if an element is read after it was overwritten, and comparing
    // with the separate result would show that.
    Mat34_InvertOrthonormal(alias, alias);
    ExpectMatNear(alias, inverse);

    const Vector rotated = Mat34_VectorRotate(a, v);
    const Vector unrotated = Mat34_VectorIRotate(a, rotated);
    EXPECT_NEAR(unrotated.x, v.x, kTol);
    EXPECT_NEAR(unrotated.y, v.y, kTol);
    EXPECT_NEAR(unrotated.z, v.z, kTol);
}

TEST(MathLib, MultiplyAlignsSecondOperand) {
    const Quaternion z90(0, 0, kHalf, kHalf);
    // Two quarter turns make a half turn: z = 2 * kHalf * kHalf = 1 and w = kHalf * kHalf - kHalf
    // * kHalf = 0.
    ExpectQuatNear(Quat_Multiply(z90, z90), Quaternion(0, 0, 1, 0));
    // -q is nearer to -p: it is negated back, so the product is unchanged.
    const Quaternion p = Angles_ToQuat(QAngle(10, 20, 30));
    const Quaternion q = Angles_ToQuat(QAngle(-5, 60, 15));
    // The sign-sensitive comparison is needed here, since an unaligned product would be the
    // negated quaternion and ExpectSameRotation would accept it.
    ExpectQuatNear(Quat_Multiply(p, Quaternion(-q.x, -q.y, -q.z, -q.w)), Quat_Multiply(p, q));
    // p * q applies q first, as the matrix product does.
    matrix3x4_t mp, mq, mpq, expected;
    Quat_ToMat34(p, mp);
    Quat_ToMat34(q, mq);
    Mat34_Concat(mp, mq, expected);
    Quat_ToMat34(Quat_Multiply(p, q), mpq);
    ExpectMatNear(mpq, expected);
}

TEST(MathLib, ScaledProducts) {
    const Quaternion identity;
    const Quaternion z90(0, 0, kHalf, kHalf);
    const Quaternion z45(0, 0, std::sin(0.3926991f), std::cos(0.3926991f));
    Quaternion out;
    // Scaling acts on the angle, not on the components: 0.5 turns 90 degrees into 45. This call
    // scales its first operand, while Quat_MultiplyScaled scales its second.
    Quat_ScaleThenMultiply(z90, identity, 0.5f, out);
    ExpectQuatNear(out, z45);
    Quat_MultiplyScaled(identity, z90, 0.5f, out);
    ExpectQuatNear(out, z45);
    // Scale 0 reduces the second operand to the identity, so the first comes through unchanged.
    Quat_MultiplyScaled(z90, z90, 0.0f, out);
    ExpectQuatNear(out, z90);
    // A negative w keeps its sign through the scaling.
    Quat_Scale(Quaternion(0, 0, kHalf, -kHalf), 1.0f, out);
    EXPECT_LT(out.w, 0.0f);
    // A vector part rounded above length 1 must not produce NaN.
    Quat_Scale(Quaternion(0, 0, 1.0000001f, 0), 0.5f, out);
    // The literal rounds to the float just above 1, which lies outside the domain of asin.
    EXPECT_FALSE(std::isnan(out.z) || std::isnan(out.w));
}

TEST(MathLib, WeightedAverageAndBasis) {
    const Quaternion z90(0, 0, kHalf, kHalf);
    const Quaternion identity;
    // The second one is given on the far hemisphere and must be aligned.
    const Quaternion qs[] = {identity, Quaternion(-z90.x, -z90.y, -z90.z, -z90.w)};
    // The weights need not add up to 1: 3 and 3 count as one half each, hence the comparison with
    // a slerp at 0.5.
    const float weights[] = {3.0f, 3.0f};
    Quaternion average;
    Quat_WeightedAverage(2, qs, weights, average);
    ExpectQuatNear(average, Quat_Slerp(identity, z90, 0.5f));
    // With a weight sum of zero there is nothing to normalise by, and the identity is the agreed
    // result.
    const float zero[] = {0.0f, 0.0f};
    Quat_WeightedAverage(2, qs, zero, average);
    ExpectQuatNear(average, identity);

    // Forward +y, right +x (so left -x), up +z: 90 degrees of yaw.
    ExpectQuatNear(Quat_FromBasisVectors(Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, 1)), z90);
}

TEST(MathLib, DirectionToAngles) {
    struct Case {
        Vector direction;
        QAngle expected;
    };
    // Positive pitch looks down and results lie in [0, 360), so straight up is 270 rather than -90
    // and (1, 0, 1) gives 315 rather than -45. Directions need not have length 1, and a vertical
    // one, which has no heading, gets yaw 0.
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 0}},    {{0, 1, 0}, {0, 90, 0}},   {{0, -1, 0}, {0, 270, 0}},
        {{0, 0, 5}, {270, 0, 0}},  {{0, 0, -1}, {90, 0, 0}},  {{1, 0, -1}, {45, 0, 0}},
        {{-1, -1, 0}, {0, 225, 0}}, {{1, 0, 1}, {315, 0, 0}},
    };
    for (const Case& c : cases) {
        const QAngle a = Vec3_ToAngles(c.direction);
        EXPECT_NEAR(a.x, c.expected.x, 1e-4f) << c.direction.x << c.direction.y << c.direction.z;
        EXPECT_NEAR(a.y, c.expected.y, 1e-4f);
        EXPECT_EQ(a.z, 0.0f);
    }
}

TEST(MathLib, FrameRates) {
    struct Case {
        float fps;
        FrameRate_t expected;
    };
    // The rate in frames per second is numerator * 10000 / denominator: 30 * 10000 / 10010 is
    // about 29.97, and 24 * 10000 / 10010 about 23.976. Whole rates keep the denominator 10000.
    const Case cases[] = {
        {24.0f, {24, 10000}}, {30.0f, {30, 10000}}, {29.97f, {30, 10010}},
        {23.976f, {24, 10010}}, {59.94f, {60, 10010}}, {1.0f, {1, 10000}},
    };
    for (const Case& c : cases) {
        const FrameRate_t rate = MakeFrameRate(c.fps);
        EXPECT_EQ(rate.numerator, c.expected.numerator) << c.fps;
        EXPECT_EQ(rate.denominator, c.expected.denominator) << c.fps;
    }
}

TEST(MathLib, KMatrixAndVectorBasics) {
    KMatrix m, copy;
    KMatrix_SetIdentity(m);
    // One element off the diagonal tells a real copy from a fresh identity, and a transposed copy
    // would show it at [3][1].
    m[1][3] = 7.0f;
    KMatrix_Copy(copy, m);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(copy[row][column], (row == 1 && column == 3) ? 7.0f : (row == column ? 1.0f : 0.0f));

    Vector v(3, 0, 4);
    // Normalize returns the length from before the scaling, here sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.Length(), 1.0f);
    Vector zero;
    // A zero vector returns 0 and stays zero instead of being divided by its length.
    EXPECT_EQ(zero.Normalize(), 0.0f);
    EXPECT_EQ(zero, Vector());
    // The order of the operands matters: y cross x would give -z.
    EXPECT_EQ(Vector(1, 0, 0).Cross(Vector(0, 1, 0)), Vector(0, 0, 1));
    EXPECT_EQ(Vector(1, 5, -2).Min(Vector(2, 3, -1)), Vector(1, 3, -2));
}

}  // namespace
