#include "platform/base/plat.h"

#include <gtest/gtest.h>

namespace {

double g_testSeconds = 0.0;
double TestClock() { return g_testSeconds; }

TEST(PlatFloatTime, ASetSourceReplacesTheClockUntilReset) {
    double before = Plat_FloatTime();
    EXPECT_GE(before, 0.0);

    Plat_SetFloatTimeSource(&TestClock);
    g_testSeconds = 1000.25;
    EXPECT_EQ(Plat_FloatTime(), 1000.25);
    g_testSeconds = 1000.5;  // steps exactly as set, and may even go back
    EXPECT_EQ(Plat_FloatTime(), 1000.5);
    g_testSeconds = -3.0;
    EXPECT_EQ(Plat_FloatTime(), -3.0);

    Plat_SetFloatTimeSource(nullptr);
    double after = Plat_FloatTime();
    EXPECT_GE(after, before);   // the real clock again, still monotonic
    EXPECT_LT(after, 1000.0);   // not the test source
    EXPECT_GE(Plat_FloatTime(), after);
}

}  // namespace
