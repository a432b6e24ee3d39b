/*
 * Pins the seeded random source: equal seeds repeat the same mix of float and int draws, another
 * seed differs, and the first raw outputs match fixed constants. Draws must also stay within their
 * bounds when these are given in reverse order.
 */
#include "elements/logs/randomsource.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(RandomNumberSource, SeededStreamsRepeat) {
    RandomNumberSource a, b;
    RandomNumberSource other(7);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        float fa = a.RandomFloat(-1.0f, 1.0f);
        EXPECT_EQ(fa, b.RandomFloat(-1.0f, 1.0f));
        EXPECT_EQ(a.RandomInt(-5, 5), b.RandomInt(-5, 5));
        differs |= fa != other.RandomFloat(-1.0f, 1.0f);
        // The result is dropped, but the draw keeps other on the same pattern of calls as a and b.
        other.RandomInt(-5, 5);
    }
    EXPECT_TRUE(differs);
    // Restarting gives the stream again.
    a.SetSeed(RandomNumberSource::kDefaultSeed);
    RandomNumberSource fresh;
    EXPECT_EQ(a.NextUInt32(), fresh.NextUInt32());
}

TEST(RandomNumberSource, KnownFirstOutputs) {
    // The generator's published reference stream for seed 42, sequence 54.
    RandomNumberSource source;
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t e : expected) EXPECT_EQ(source.NextUInt32(), e);
}

TEST(RandomNumberSource, BoundsInEitherOrder) {
    RandomNumberSource source;
    std::vector<int> seen(11, 0);
    for (int i = 0; i < 2000; ++i) {
        float f = source.RandomFloat(2.0f, -2.0f);
        EXPECT_GE(f, -2.0f);
        EXPECT_LE(f, 2.0f);
        int n = source.RandomInt(5, -5);
        ASSERT_GE(n, -5);
        ASSERT_LE(n, 5);
        ++seen[n + 5];
    }
    // 2000 draws over 11 values average about 182 each, so a floor of 100 leaves room for chance.
    for (int count : seen) EXPECT_GT(count, 100); // both ends included, none starved
    EXPECT_EQ(source.RandomFloat(3.0f, 3.0f), 3.0f);
    EXPECT_EQ(source.RandomInt(4, 4), 4);
    int wide = source.RandomInt(INT_MIN, INT_MAX);
    (void)wide; // the whole int range: no overflow (UBSan)
}
