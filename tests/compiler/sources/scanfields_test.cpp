/*
 * Compares FieldScanner with std::from_chars, the standard library's correctly rounded conversion,
 * on chosen edge cases and on 400000 random texts. Check runs both on one text and demands the
 * same verdict, the same float bit for bit and the same start of the next field. The random
 * generators have fixed seeds, so a failing text comes back on the next run.
 */
#include "compiler/sources/scanfields.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// What the scanner must give: from_chars' correctly rounded float and the
// position just after the number (a leading '+' allowed, like scanf).
struct Expected {
    bool ok;
    float value;
    size_t end;
};

Expected Reference(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    // from_chars takes a minus but no plus, so the sign is read here and applied at the end. A
    // second sign is refused by hand, or from_chars would accept the inner minus of --1.
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p < end && (*p == '+' || *p == '-')) return {false, 0, 0};
    float value = 0;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return {false, 0, 0};
    // Outside the range of a float, as 1e39 is, there is no value to compare; NAN marks a number
    // that was recognised all the same.
    if (result.ec == std::errc::result_out_of_range) return {true, NAN, (size_t)(result.ptr - text.data())};
    return {true, negative ? -value : value, (size_t)(result.ptr - text.data())};
}

// Comparing bits tells -0 from 0, which == would call equal.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void Check(const std::string& text) {
    Expected expected = Reference(text);
    FieldScanner scanner(text);
    float value = 0;
    bool ok = scanner.Float(value);
    ASSERT_EQ(ok, expected.ok) << text;
    // A NaN differs from itself, so nan and numbers out of range are checked for the verdict
    // alone.
    if (!ok || expected.value != expected.value) return;
    EXPECT_EQ(Bits(value), Bits(expected.value)) << text;
    std::string_view rest;
    bool more = scanner.Word(rest);
    // The word is a view into text, so its distance from text.data() is the offset of the next
    // field.
    size_t consumed = more ? (size_t)(rest.data() - text.data()) : text.size();
    size_t restStart = expected.end;
    while (restStart < text.size() && (text[restStart] == ' ' || text[restStart] == '\t')) ++restStart;
    if (more) {
        EXPECT_EQ(consumed, restStart) << text;
    }
}

TEST(FieldScanner, FloatsMatchCorrectRoundingOnEdgeCases) {
    // 16777217 is 2^24 + 1, halfway between two floats, and has to go to the even one, 16777216.
    // 3.4028235e38 still rounds to the largest float, while 3.4028236e38 is out of range.
    for (const char* text :
         {"0", "-0", "0.5", "-0.500000", "8.000000", "1.", ".5", "0.1", "0.000001", "123456789012345678",
          "12345678.9", "16777217", "3.4028235e38", "3.4028236e38", "1e39", "1.17549435e-38", "1e-45", "1e-50",
          "1e5", "1e", "1.5e+3x", "1.5e-3", "nan", "inf", "-inf", "+7.25", "--1", "x1", "9007199254740993",
          "0.30000000000000004", "2.5000001", "1.00000005960464477539", "0.00000000001", "7 8"})
        Check(text);
}

TEST(FieldScanner, RandomDecimalsMatchFromChars) {
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        if (random() % 2) text += '-';
        int whole = (int)(random() % 9);
        for (int d = 0; d < whole; ++d) text += char('0' + random() % 10);
        // Without whole digits the point is written in any case; if no fraction digit follows, the
        // text has no digits and both sides must refuse it.
        if (whole == 0 || random() % 4) {
            text += '.';
            int fraction = (int)(random() % 12);
            for (int d = 0; d < fraction; ++d) text += char('0' + random() % 10);
        }
        if (random() % 8 == 0) text += "e" + std::to_string((int)(random() % 80) - 40);
        Check(text);
    }
}

// The quick reading of plain decimals must stop where from_chars stops:
// digit runs of every length, whatever stops them, with text behind.
TEST(FieldScanner, DigitRunsFollowedByMoreTextMatchFromChars) {
    std::mt19937 random(777);
    const char stops[] = {' ', '\t', 'x', 'e', '.', '/', ':', '\x80', '\xff', '\0', '-', 'E'};
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        if (random() % 3 == 0) text += '-';
        // Up to 23 digits on either side of the point, more than a 64-bit integer can hold.
        const int whole = (int)(random() % 24);
        for (int d = 0; d < whole; ++d) text += char('0' + random() % 10);
        if (whole == 0 || random() % 3) {
            text += '.';
            const int fraction = (int)(random() % 24);
            for (int d = 0; d < fraction; ++d) text += char('0' + random() % 10);
        }
        text += stops[random() % sizeof(stops)];
        const int tail = (int)(random() % 12);
        for (int d = 0; d < tail; ++d) text += char(random() % 2 ? '0' + random() % 10 : ' ');
        Check(text);
    }
}

}  // namespace
