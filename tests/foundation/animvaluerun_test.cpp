/*
 * Checks the decoding of run-length coded animation values, by random access with
 * DecodeAnimValueRun and in sequence with CAnimValueRunReader. A run is a byte for the number of
 * stored values, a byte for the frames covered, then the values as 16-bit little-endian numbers;
 * frames past the stored values repeat the last one.
 */
#include "foundation/animvaluerun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(AnimValueRun, PairsAndBounds) {
    // Runs {2, 4, 10, 20} {1, 1, 30}.
    const uint8_t stream[] = {2, 4, 10, 0, 20, 0, 1, 1, 30, 0};
    struct Case {
        int k, length;
        float v0, v1;
    };
    // The first run covers frames 0 to 3 as 10, 20, 20, 20 and the second covers frame 4 as 30.
    // Frame 3 therefore pairs 20 with the 30 of the next run, and frame 4 pairs 30 with 0.
    const Case cases[] = {
        {0, 10, 10, 20}, {1, 10, 20, 20}, {3, 10, 20, 30}, {4, 10, 30, 0}, {5, 10, 0, 0},
        {3, 6, 20, 0},    // the second run cut off: the stream ends with the first
        {0, 3, 0, 0},     // the first run's values do not fit
        {-1, 10, 0, 0},
    };
    for (const Case& c : cases) {
        float v0 = -1, v1 = -1;
        DecodeAnimValueRun(c.k, stream, c.length, 0.5f, v0, v1);
        EXPECT_EQ(v0, c.v0 * 0.5f) << c.k << "/" << c.length;
        EXPECT_EQ(v1, c.v1 * 0.5f) << c.k << "/" << c.length;
    }
    float v0 = -1, v1 = -1;
    // A null stream reads as zero whatever length is passed.
    DecodeAnimValueRun(0, nullptr, 10, 1.0f, v0, v1);
    EXPECT_EQ(v0, 0.0f);

    // Broken runs end the stream: valid 0, valid above total, total 0.
    for (const auto& broken : {std::vector<uint8_t>{0, 3, 5, 0}, std::vector<uint8_t>{3, 2, 5, 0, 5, 0, 5, 0},
                               std::vector<uint8_t>{0, 0}}) {
        DecodeAnimValueRun(0, broken.data(), int(broken.size()), 1.0f, v0, v1);
        EXPECT_EQ(v0, 0.0f);
        EXPECT_EQ(v1, 0.0f);
    }
}

TEST(AnimValueRun, SingleRunOfOneIsAConstantOnlyAsTheWholeStream) {
    const uint8_t alone[] = {1, 1, 7, 0};
    const uint8_t followed[] = {1, 1, 7, 0, 1, 1, 9, 0};
    float v0, v1;
    // Frame 5 lies past the single run, yet gives 7 for both values. With a second run behind it
    // the same run covers just frame 0, so frame 1 reads 9 and frame 5 reads 0.
    DecodeAnimValueRun(5, alone, 4, 1.0f, v0, v1);
    EXPECT_EQ(v0, 7.0f);
    EXPECT_EQ(v1, 7.0f);
    DecodeAnimValueRun(1, followed, 8, 1.0f, v0, v1);
    EXPECT_EQ(v0, 9.0f);
    DecodeAnimValueRun(5, followed, 8, 1.0f, v0, v1);
    EXPECT_EQ(v0, 0.0f);

    CAnimValueRunReader constant(alone, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(constant.Next(), 7);
    CAnimValueRunReader walk(followed, 8);
    EXPECT_EQ(walk.Next(), 7);
    EXPECT_EQ(walk.Next(), 9);
    EXPECT_EQ(walk.Next(), 0);
}
