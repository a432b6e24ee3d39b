#include <gtest/gtest.h>

#include <cmath>

#include "foundation/curveinterp.h"

namespace {

// The curve of a type through (0,0), (0,0), (1,1), (1,1) and through the
// spread points a = -1, b = 2, c = 5, d = 3 (at times 0, 1, 2, 3).
float Unit(int type, float t) {
    Vector out;
    Interpolate_CurvePoint(type, Vector(0, 0, 0), Vector(0, 0, 0), Vector(1, 1, 0), Vector(1, 1, 0), t, out);
    return out.y;
}
float Spread(int type, float t) {
    Vector out;
    Interpolate_CurvePoint(type, Vector(0, -1, 0), Vector(1, 2, 0), Vector(2, 5, 0), Vector(3, 3, 0), t, out);
    return out.y;
}

}  // namespace

TEST(CurveInterpTest, EveryTypeButBSplinePassesTheSegmentEnds) {
    for (int type = 0; type < NUM_INTERPOLATE_TYPES; ++type) {
        if (type == INTERP_BSPLINE) continue;
        SCOPED_TRACE(type);
        EXPECT_NEAR(Spread(type, 0.0f), 2.0f, 1e-5f);
        EXPECT_NEAR(Spread(type, 1.0f), type == INTERP_HOLD ? 2.0f : 5.0f, 1e-5f);
    }
}

// Values at t = 0.5, worked by hand from the formulas in docs/formats.md
// with a = -1, b = 2, c = 5, d = 3.
TEST(CurveInterpTest, MidpointsOfEachType) {
    const float catmull = 0.5f * 2 + 0.125f * 3 + 0.5f * 5 - 0.125f * 0.5f;  // tangents 3 and 0.5
    struct Case {
        int type;
        float expected;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {INTERP_DEFAULT, catmull},
        // Tangents scaled by the time spacing: (c - a) * 1/2 and (d - b) * 1/2, as plain Catmull-Rom here.
        {INTERP_CATMULLROM_NORMALIZE_X, catmull},
        {INTERP_EASE_IN, 2 + 3 * (1 - std::cos(pi / 4))},
        {INTERP_EASE_OUT, 2 + 3 * std::sin(pi / 4)},
        {INTERP_EASE_INOUT, 3.5f},
        {INTERP_BSPLINE, (-1 * 0.125f + 2 * 2.875f + 5 * 2.875f + 3 * 0.125f) / 6},
        {INTERP_LINEAR_INTERP, 3.5f},
        // Zero tension/bias/continuity: Catmull-Rom tangents (3, 0.5).
        {INTERP_KOCHANEK_BARTELS, catmull},
        // Bias +1: tangents are the arriving chords, 3 and 3.
        {INTERP_KOCHANEK_BARTELS_EARLY, 0.5f * 2 + 0.125f * 3 + 0.5f * 5 - 0.125f * 3},
        // Bias -1: tangents are the leaving chords, 3 and -2.
        {INTERP_KOCHANEK_BARTELS_LATE, 0.5f * 2 + 0.125f * 3 + 0.5f * 5 - 0.125f * -2},
        // Lagrange weights at 0.5: -1/16, 9/16, 9/16, -1/16.
        {INTERP_SIMPLE_CUBIC, (-1 * -1 + 9 * 2 + 9 * 5 - 1 * 3) / 16.0f},
        {INTERP_CATMULLROM, catmull},
        // Tangents of length |c - b| = 3 along (c - a) and (d - b): (1, 3) and (1, 0.5) scaled in 2D.
        {INTERP_CATMULLROM_NORMALIZE, 0.0f},
        // Arriving chord b - a = 3 at b, leaving chord d - c = -2 at c.
        {INTERP_CATMULLROM_TANGENT, 0.5f * 2 + 0.125f * 3 + 0.5f * 5 - 0.125f * -2},
        {INTERP_EXPONENTIAL_DECAY, 2 + 3 * (1 - std::exp(-2.0f)) / (1 - std::exp(-4.0f))},
        {INTERP_HOLD, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.type == INTERP_CATMULLROM_NORMALIZE) {
            // In the (time, value) plane: chord (1, 3) of length sqrt(10);
            // tangents (2, 6)/2 and (2, 1)/2 rescaled to that length.
            const float len = std::sqrt(10.0f);
            const float m0 = 3.0f / std::sqrt(10.0f) * len, m1 = 0.5f / std::sqrt(1.25f) * len;
            EXPECT_NEAR(Spread(c.type, 0.5f), 0.5f * 2 + 0.125f * m0 + 0.5f * 5 - 0.125f * m1, 1e-4f);
        } else {
            EXPECT_NEAR(Spread(c.type, 0.5f), c.expected, 1e-4f);
        }
    }
}

TEST(CurveInterpTest, EaseTypesRiseMonotonicallyFromZeroToOne) {
    for (int type : {INTERP_EASE_IN, INTERP_EASE_OUT, INTERP_EASE_INOUT, INTERP_LINEAR_INTERP}) {
        SCOPED_TRACE(type);
        float previous = Unit(type, 0.0f);
        EXPECT_NEAR(previous, 0.0f, 1e-6f);
        for (int i = 1; i <= 100; ++i) {
            const float v = Unit(type, float(i) / 100.0f);
            EXPECT_GE(v, previous);
            previous = v;
        }
        EXPECT_NEAR(previous, 1.0f, 1e-6f);
    }
}

TEST(CurveInterpTest, TypesOutsideTheTableCountAsDefault) {
    for (int type : {-1, 16, 200}) EXPECT_FLOAT_EQ(Spread(type, 0.3f), Spread(INTERP_DEFAULT, 0.3f));
}

TEST(CurveInterpTest, QuaternionStepsEaseThenSlerp) {
    const Quaternion a(0, 0, 0, 1), b(0, 0, 1, 0);  // 180 degrees about z
    Quaternion q;
    Interpolate_Quaternion(INTERP_LINEAR_INTERP, a, b, 0.5f, q);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
    Interpolate_Quaternion(INTERP_HOLD, a, b, 0.7f, q);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    Interpolate_Quaternion(INTERP_EASE_INOUT, a, b, 1.0f, q);
    EXPECT_NEAR(q.z, 1.0f, 1e-5f);
}
