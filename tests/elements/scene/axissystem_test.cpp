// Axis systems: validation, the frame of every valid triple, conversions.
#include "elements/scene/axissystem.h"

#include "scenemath.h"
#include "scenetestutil.h"

using AxisSystemTest = SceneElementTest;

namespace {
// Expands the 3x3 rotation part along its first row and ignores the translation column. For an
// orthonormal frame the result is +1, or -1 when the frame is mirrored.
float Determinant(const matrix3x4_t& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
}  // namespace

TEST_F(AxisSystemTest, SetAxesAcceptsOnlyValidTriples) {
    CDmeAxisSystem* axes = CreateTypedElement<CDmeAxisSystem>("axes");
    ASSERT_NE(axes, nullptr);
    // A new element starts as a valid system: up along +y, forward parity 2, coordinate system 0.
    EXPECT_EQ(axes->GetUpAxis(), 2);
    EXPECT_EQ(axes->GetForwardParity(), 2);
    EXPECT_EQ(axes->GetCoordSys(), 0);
    EXPECT_TRUE(axes->SetAxes(-3, -2, 1));
    struct Bad {
        int up, parity, coordSys;
    };
    // The up axis must be 1 to 3 and the parity 1 or 2, each with either sign, and the coordinate
    // system 0 or 1. Each entry breaks one of these ranges.
    for (const Bad& bad : {Bad{0, 1, 0}, Bad{4, 1, 0}, Bad{-4, 1, 0}, Bad{2, 0, 0}, Bad{2, 3, 0}, Bad{2, -3, 0},
                           Bad{2, 1, -1}, Bad{2, 1, 2}}) {
        EXPECT_FALSE(axes->SetAxes(bad.up, bad.parity, bad.coordSys))
            << bad.up << " " << bad.parity << " " << bad.coordSys;
        matrix3x4_t m;
        EXPECT_FALSE(CDmeAxisSystem::ComputeMatrix(m, bad.up, bad.parity, bad.coordSys));
    }
    // The refused calls left the last accepted triple in place, with no part of a bad one stored.
    EXPECT_EQ(axes->GetUpAxis(), -3);
    EXPECT_EQ(axes->GetForwardParity(), -2);
    EXPECT_EQ(axes->GetCoordSys(), 1);
}

TEST_F(AxisSystemTest, EveryValidTripleIsAnOrthonormalFrame) {
    int valid = 0;
    for (int up = -3; up <= 3; ++up)
        for (int parity = -2; parity <= 2; ++parity)
            for (int c = 0; c <= 1; ++c) {
                if (up == 0 || parity == 0) continue;
                ++valid;
                SCOPED_TRACE(testing::Message() << up << " " << parity << " " << c);
                matrix3x4_t m;
                ASSERT_TRUE(CDmeAxisSystem::ComputeMatrix(m, up, parity, c));
                // Takes the dot product of columns i and j. The entries are 0, 1 or -1, so the
                // float sums are exact and can be compared without a tolerance.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        float dot = 0;
                        for (int k = 0; k < 3; ++k) dot += m[k][i] * m[k][j];
                        EXPECT_EQ(dot, i == j ? 1.0f : 0.0f);
                    }
                // Coordinate system 0 is right-handed, 1 is its mirror image.
                EXPECT_EQ(Determinant(m), c == 0 ? 1.0f : -1.0f);
                const Vector upColumn = Mat34_GetColumn(m, 2);
                // Column 2 is the up direction: a single 1 in row |up| - 1, with the sign of up.
                EXPECT_EQ(upColumn[std::abs(up) - 1], up > 0 ? 1.0f : -1.0f);
                // There and back is the identity, whatever the second system.
                for (int up2 : {-1, 2, 3})
                    for (int parity2 : {1, -2}) {
                        matrix3x4_t there, back, product;
                        // The second system takes the opposite handedness, 1 - c, so each of these
                        // conversions also contains a mirroring.
                        ASSERT_TRUE(CDmeAxisSystem::ComputeConversionMatrix(there, up, parity, c, up2, parity2, 1 - c));
                        ASSERT_TRUE(CDmeAxisSystem::ComputeConversionMatrix(back, up2, parity2, 1 - c, up, parity, c));
                        Mat34_Concat(back, there, product);
                        matrix3x4_t identity;
                        Mat34_SetIdentity(identity);
                        ExpectMatrixNear(product, identity, 0.0f);
                    }
            }
    // Six up axes, four parities and two coordinate systems: 6 * 4 * 2 = 48.
    EXPECT_EQ(valid, 48);
}

TEST_F(AxisSystemTest, FramesOfKnownTriples) {
    struct Case {
        int up, parity, c;
        Vector forward, side, up3;
    };
    // The parity picks forward from the two axes left over by up, in x, y, z order, and gives its
    // sign. With up 2 those are x and z, so parity 2 means +z. The side is up x forward, negated
    // for coordinate system 1: in the last row -z x -y = -x, which becomes +x.
    const Case cases[] = {
        {3, 1, 0, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)},
        {2, 2, 0, Vector(0, 0, 1), Vector(1, 0, 0), Vector(0, 1, 0)},
        {2, 1, 0, Vector(1, 0, 0), Vector(0, 0, -1), Vector(0, 1, 0)},
        {-3, -2, 1, Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, -1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.up << " " << k.parity << " " << k.c);
        matrix3x4_t m;
        ASSERT_TRUE(CDmeAxisSystem::ComputeMatrix(m, k.up, k.parity, k.c));
        ExpectVectorNear(Mat34_GetColumn(m, 0), k.forward, 0.0f);
        ExpectVectorNear(Mat34_GetColumn(m, 1), k.side, 0.0f);
        ExpectVectorNear(Mat34_GetColumn(m, 2), k.up3, 0.0f);
        EXPECT_EQ(Mat34_GetOrigin(m).x, 0.0f);
    }
}

TEST_F(AxisSystemTest, ConversionFromYUpToZUp) {
    matrix3x4_t m;
    ASSERT_TRUE(CDmeAxisSystem::ComputeConversionMatrix(m, 2, 2, 0, 3, 1, 0));
    // Up goes to up, y to z, and the next line takes forward to forward, z to x.
    ExpectVectorNear(Mat34_VectorRotate(m, Vector(0, 1, 0)), Vector(0, 0, 1), 0.0f);
    ExpectVectorNear(Mat34_VectorRotate(m, Vector(0, 0, 1)), Vector(1, 0, 0), 0.0f);
    EXPECT_FALSE(CDmeAxisSystem::ComputeConversionMatrix(m, 2, 2, 0, 0, 1, 0));
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    // The failed call replaced the conversion m held before with the identity, so the output is
    // defined even when the result is false.
    ExpectMatrixNear(m, identity, 0.0f);
}
