/*
 * Checks the key reduction thresholds kept per value type: their start values, changing them by
 * template type or by attribute code, scoped overrides that nest, and the reset. The thresholds
 * outlive a single test, so the fixture puts the start values back after each one.
 */
#include "elements/logs/logthresholds.h"

#include <gtest/gtest.h>

class LogThresholds : public ::testing::Test {
protected:
    void TearDown() override { ResetKeyReductionThresholds(); }
};

TEST_F(LogThresholds, StartValuesPerType) {
    struct Case {
        DmAttributeType_t type;
        float value;
    };
    // Exact comparison is fine here, since the same float literals are expected back unchanged.
    const Case cases[] = {
        {AT_VECTOR3, 0.01f}, {AT_QUATERNION, 0.001f}, {AT_QANGLE, 0.001f}, {AT_FLOAT, 0.0f},
        {AT_INT, 0.0f},      {AT_VECTOR2, 0.0f},      {AT_VECTOR4, 0.0f},  {AT_TIME, 0.0f},
        {AT_COLOR, 0.0f},    {AT_MATRIX, 0.0f},       {AT_STRING, 0.0f},   {AT_BOOL, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(GetKeyReductionThreshold(c.type), c.value) << c.type;
    EXPECT_EQ(GetKeyReductionThreshold<Vector>(), 0.01f);
    EXPECT_EQ(GetKeyReductionThreshold<Quaternion>(), 0.001f);
}

TEST_F(LogThresholds, SetScopeAndReset) {
    SetKeyReductionThreshold<float>(1e-6f);
    EXPECT_EQ(GetKeyReductionThreshold(AT_FLOAT), 1e-6f);
    {
        // Each scope puts back what it found, not the start value: 0.01 becomes 0, then 5, then 0
        // again when the inner scope ends, and 0.01 at the end.
        CScopedKeyReductionThresholdFor<Vector> flatten(0.0f);
        EXPECT_EQ(GetKeyReductionThreshold<Vector>(), 0.0f);
        {
            CScopedKeyReductionThreshold inner(AT_VECTOR3, 5.0f);
            EXPECT_EQ(GetKeyReductionThreshold<Vector>(), 5.0f);
        }
        EXPECT_EQ(GetKeyReductionThreshold<Vector>(), 0.0f);
    }
    EXPECT_EQ(GetKeyReductionThreshold<Vector>(), 0.01f);

    // Codes that are no log value type have no threshold to set.
    for (DmAttributeType_t type : {AT_UNKNOWN, AT_ELEMENT, AT_BINARY, AT_FLOAT_ARRAY, DmAttributeType_t(99)}) {
        SetKeyReductionThreshold(type, 3.0f);
        EXPECT_EQ(GetKeyReductionThreshold(type), 0.0f) << type;
    }
    // Set outside any scope, so only the reset can bring 0.001 back; the float threshold still
    // holds 1e-6 from the top.
    SetKeyReductionThreshold(AT_QUATERNION, 2.0f);
    ResetKeyReductionThresholds();
    EXPECT_EQ(GetKeyReductionThreshold(AT_FLOAT), 0.0f);
    EXPECT_EQ(GetKeyReductionThreshold(AT_QUATERNION), 0.001f);
}
