#include "physics/cloth/fecompiledcloth.h"
#include "physics/cloth/resourcestream.h"

#include "clothtest_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using clothtest::CaptureLog;
using clothtest::ExitStatusOf;

namespace {

// A 64-byte aligned range, zero-filled like the model writer's buffer.
struct Range {
    alignas(64) uint8_t bytes[256] = {};
};

TEST(ResourceStream, AlignPadsWithZerosToTheNextMultiple) {
    struct Case {
        uint32_t used, alignment, expected;
    };
    const Case cases[] = {{0, 16, 0}, {16, 16, 16}, {1, 16, 16}, {17, 4, 20}, {5, 2, 6}, {7, 1, 7}, {33, 32, 64}};
    for (const Case& c : cases) {
        Range range;
        std::memset(range.bytes, 0xCC, sizeof(range.bytes));  // shows which bytes the pad wrote
        CResourceStreamFixed stream(range.bytes, sizeof(range.bytes));
        stream.used = c.used;
        stream.maxAlignment = 4;
        stream.Align(c.alignment);
        EXPECT_EQ(stream.used, c.expected) << c.used << " align " << c.alignment;
        for (uint32_t i = c.used; i < c.expected; ++i) EXPECT_EQ(range.bytes[i], 0) << i;
        // A pad of nothing writes nothing.
        EXPECT_EQ(range.bytes[c.expected], 0xCC);
        EXPECT_EQ(stream.maxAlignment, std::max<uint32_t>(4, c.alignment));
    }
}

TEST(ResourceStream, BadAlignmentsEndTheCompile) {
    Range range;
    {
        // data only 16-aligned: 32 fails even with nothing used.
        CResourceStreamFixed stream(range.bytes + 16, 128);
        CaptureLog log;
        EXPECT_EQ(ExitStatusOf([&] { stream.Align(32); }), 255);
        EXPECT_EQ(log.Count("You can't align data in resource stream more than its memory buffer. Please allocate "
                            "the memory aligned."),
                  1);
        EXPECT_EQ(stream.used, 0u);
        stream.Align(16);  // what the range does satisfy still works
    }
    for (uint32_t bad : {0u, 3u, 12u}) {
        CResourceStreamFixed stream(range.bytes, 128);
        CaptureLog log;
        EXPECT_EQ(ExitStatusOf([&] { stream.Align(bad); }), 255);
        EXPECT_EQ(log.Count("Wrong alignment " + std::to_string(bad) + "\n"), 1) << log.text;
    }
}

TEST(ResourceStream, CommitWithinAndPastTheReserve) {
    Range range;
    CResourceStreamFixed stream(range.bytes, 64);
    EXPECT_EQ(ExitStatusOf([&] { stream.Commit(64); }), -1);
    CaptureLog log;
    EXPECT_EQ(ExitStatusOf([&] { stream.Commit(65); }), 255);
    EXPECT_EQ(log.Count("CResourceStreamFixed: trying to write past the end of allocated memory (new commit 65, "
                        "allocated 64)\n"),
              1)
        << log.text;
}

TEST(ResourceStream, AllocateAlignsConstructsAndStopsAtTheReserve) {
    Range range;
    CResourceStreamFixed stream(range.bytes, 128);
    stream.used = 3;
    CLockedResource<FeRecord24> records = stream.Allocate<FeRecord24>(2);
    ASSERT_TRUE(records);
    EXPECT_EQ(stream.OffsetOf(records.pointer), 4u);
    EXPECT_EQ(records.count, 2u);
    EXPECT_EQ(records[1].flWeight, 1.0f);  // the record's own default, not zero
    EXPECT_EQ(stream.used, 4u + 48u);

    CLockedResource<FeSimdSpring> simd = stream.Allocate<FeSimdSpring>(0);
    EXPECT_EQ(simd.count, 0u);
    EXPECT_EQ(stream.used, 64u);  // aligned to 16 even for no elements

    // 64 bytes left: exactly fits, then one more byte does not.
    EXPECT_TRUE(stream.Allocate<uint8_t>(64));
    EXPECT_EQ(stream.used, 128u);
    CaptureLog log;
    EXPECT_EQ(ExitStatusOf([&] { stream.Allocate<uint8_t>(1); }), 255);
    EXPECT_EQ(log.Count("(new commit 129, allocated 128)"), 1);

    // A size past the stream's 32-bit positions is an overrun too.
    CResourceStreamFixed small(range.bytes, 128);
    EXPECT_EQ(ExitStatusOf([&] { small.Allocate<FeModelRoot>(0x10000000u); }), 255);
}

TEST(ResourceStream, WriteStringCopiesTheTerminatorAndSkipsEmptyText) {
    Range range;
    CResourceStreamFixed stream(range.bytes, 16);
    stream.used = 5;
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        CLockedResource<char> none = stream.WriteString(empty);
        EXPECT_EQ(none.pointer, nullptr);
        EXPECT_EQ(none.count, 0u);
        EXPECT_EQ(stream.used, 5u);
    }
    CLockedResource<char> text = stream.WriteString("pin");
    ASSERT_TRUE(text);
    EXPECT_EQ(stream.OffsetOf(text.pointer), 5u);  // strings are not padded
    EXPECT_EQ(text.count, 4u);
    EXPECT_STREQ(text.pointer, "pin");
    EXPECT_EQ(stream.used, 9u);
    // Seven bytes left: "abcdef" + terminator fits exactly, one more does not.
    EXPECT_TRUE(stream.WriteString("abcdef"));
    EXPECT_EQ(ExitStatusOf([&] { stream.WriteString("x"); }), 255);
}

}  // namespace
