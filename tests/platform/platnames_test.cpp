// The user and computer names of the export tags.
#include "platform/base/platnames.h"

#include <gtest/gtest.h>

#include <string>

TEST(PlatNamesTest, NamesThatDoNotFitGiveEmptyText) {
    char tiny[2] = "x";
    char full[256];
    if (Plat_GetComputerName(full, sizeof(full)) && std::string(full).size() >= 2) {
        EXPECT_FALSE(Plat_GetComputerName(tiny, sizeof(tiny)));
        EXPECT_STREQ(tiny, "");
    }
    EXPECT_FALSE(Plat_GetUserName(nullptr, 0));
}
