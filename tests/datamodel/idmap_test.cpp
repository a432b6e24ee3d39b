/*
 * Fills a CDmIdMap with 5000 ids, then replaces, erases and clears entries and looks the ids up
 * again to see that none is lost or left behind.
 */
#include "datamodel/idmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Ids differ because n fills the first four bytes. The last byte varies too, cut to eight bits: n
// = 40 gives 280, stored as 24.
DmObjectId_t IdOf(uint32_t n) {
    DmObjectId_t id = {};
    std::memcpy(id.m_Value, &n, sizeof(n));
    id.m_Value[15] = uint8_t(n * 7);
    return id;
}
}  // namespace

// Insert, replace and erase through growth; after every erase each entry
// still present is found, so the backward shift never cuts a probe run.
TEST(IdMapTest, EntriesStayReachableThroughGrowthAndErasure) {
    CDmIdMap map;
    constexpr uint32_t kCount = 5000;
    for (uint32_t i = 0; i < kCount; ++i) map.Insert(IdOf(i), DmElementHandle_t(i));
    // Replacing an entry and offering an invalid handle both leave the count at 5000, and id 4
    // keeps the value it had.
    map.Insert(IdOf(3), DmElementHandle_t(33));
    map.Insert(IdOf(4), DMELEMENT_HANDLE_INVALID);  // never stored
    EXPECT_EQ(map.Count(), kCount);
    EXPECT_EQ(map.Find(IdOf(3)), DmElementHandle_t(33));
    EXPECT_EQ(map.Find(IdOf(4)), DmElementHandle_t(4));

    std::vector<bool> present(kCount, true);
    for (uint32_t i = 0; i < kCount; i += 3) {
        EXPECT_TRUE(map.Erase(IdOf(i)));
        present[i] = false;
    }
    // Erasing an id twice, or one that was never inserted, reports false.
    EXPECT_FALSE(map.Erase(IdOf(0)));
    EXPECT_FALSE(map.Erase(IdOf(kCount + 1)));
    for (uint32_t i = 0; i < kCount; ++i) {
        const DmElementHandle_t expected = !present[i] ? DMELEMENT_HANDLE_INVALID : DmElementHandle_t(i == 3 ? 33 : i);
        ASSERT_EQ(map.Find(IdOf(i)), expected) << i;
    }
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_FALSE(map.Contains(IdOf(1)));
    // A cleared map must accept entries again.
    map.Insert(IdOf(1), DmElementHandle_t(1));
    EXPECT_TRUE(map.Contains(IdOf(1)));
}
