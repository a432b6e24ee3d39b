/*
 * Exercises CUtlBuffer as a byte stream with separate read and write positions, in binary and in
 * text mode. Most tests write with the Put calls or wrap a literal read-only, then read back and
 * compare values, positions and the validity flag. The error state is shared by later calls: a
 * failed read or write leaves the buffer invalid, and the tests depend on the order of calls
 * around it. The text tests also cover indentation, escapes, scanning and line endings, and hold
 * number parsing to the results of the C library.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/utlbuffer.h"

namespace {

// Everything written so far, whatever has been read already. It goes by length, so zero bytes in
// the content are kept.
std::string Text(const CUtlBuffer& buf) {
    return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellMaxPut()));
}

TEST(UtlBuffer, BinaryNumbersLittleEndianAndSwapped) {
    CUtlBuffer buf;
    buf.PutInt(0x01020304);
    buf.PutShort(0x0506);
    buf.PutUnsignedChar(7);
    buf.PutFloat(1.5f);
    buf.PutString("ab");
    // 4 + 2 + 1 + 4 + 3 = 14 bytes without padding. The float 1.5 is 0x3fc00000, lowest byte
    // first, and a binary string includes its terminator.
    const unsigned char expected[] = {4, 3, 2, 1, 6, 5, 7, 0, 0, 0xc0, 0x3f, 'a', 'b', 0};
    ASSERT_EQ(buf.TellPut(), int(sizeof(expected)));
    EXPECT_EQ(std::memcmp(buf.Base(), expected, sizeof(expected)), 0);

    EXPECT_EQ(buf.GetInt(), 0x01020304);
    EXPECT_EQ(buf.GetShort(), 0x0506);
    EXPECT_EQ(buf.GetUnsignedChar(), 7);
    EXPECT_EQ(buf.GetFloat(), 1.5f);
    char s[8];
    buf.GetString(s);
    EXPECT_STREQ(s, "ab");
    EXPECT_TRUE(buf.IsValid());

    CUtlBuffer big;
    // Byte order has to be set before the first write. It applies to reads as well, so the numbers
    // come back unchanged.
    big.SetBigEndian(true);
    big.PutInt(0x01020304);
    big.PutUnsignedShort(0x0506);
    const unsigned char bigExpected[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(big.Base(), bigExpected, 6), 0);
    EXPECT_EQ(big.GetInt(), 0x01020304);
    EXPECT_EQ(big.GetUnsignedShort(), 0x0506);
}

TEST(UtlBuffer, ReadsPastTheEndGiveZerosAndSetTheError) {
    const unsigned char data[] = {1, 2, 3, 0x41};
    CUtlBuffer buf(data, 3, CUtlBuffer::READ_ONLY);  // the fourth byte is not ours
    EXPECT_EQ(buf.GetShort(), 0x0201);
    // A read that doesn't fit consumes nothing: the position stays at 2 even though one byte was
    // available.
    EXPECT_EQ(buf.GetInt(), 0);  // only one byte left
    EXPECT_FALSE(buf.IsValid());
    EXPECT_TRUE(buf.GetError() & CUtlBuffer::GET_OVERFLOW);
    EXPECT_EQ(buf.TellGet(), 2);
    unsigned char raw[16];
    // The fill pattern shows that a failed Get clears the whole destination instead of leaving old
    // bytes in it.
    std::memset(raw, 0xee, sizeof(raw));
    buf.Get(raw, 16);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[15], 0);
    // Starts non-empty so that the empty result must come from the call.
    char s[4] = "xx";
    buf.GetString(s);
    EXPECT_STREQ(s, "");

    // A string without terminator before the end: what is there, and an error.
    CUtlBuffer unterminated(data, 3, CUtlBuffer::READ_ONLY);
    unterminated.GetString(s);
    EXPECT_STREQ(s, "\x01\x02\x03");
    EXPECT_FALSE(unterminated.IsValid());

    // A seek back clears the read error so a reader can try another form.
    EXPECT_TRUE(buf.SeekGet(CUtlBuffer::SEEK_HEAD, 0));
    EXPECT_TRUE(buf.IsValid());
    EXPECT_EQ(buf.GetUnsignedChar(), 1);
    // Position 4 is past the 3 readable bytes, so the seek is refused.
    EXPECT_FALSE(buf.SeekGet(CUtlBuffer::SEEK_HEAD, 4));
}

TEST(UtlBuffer, FixedBufferDropsWritesThatDoNotFit) {
    unsigned char memory[6] = {};
    CUtlBuffer buf(memory, sizeof(memory), 0);
    buf.PutInt(1);
    // Two of the six bytes are free and the int needs four. Nothing is written, not even a part.
    buf.PutInt(2);  // does not fit
    EXPECT_EQ(buf.TellPut(), 4);
    EXPECT_TRUE(buf.GetError() & CUtlBuffer::PUT_OVERFLOW);
    // One char would fit in the two free bytes, but the overflow flag blocks all further writes.
    buf.PutChar('x');  // nothing more after an overflow
    EXPECT_EQ(buf.TellPut(), 4);

    // Growable external memory moves to the heap instead.
    unsigned char small[2] = {};
    CUtlBuffer growable(small, sizeof(small), CUtlBuffer::EXTERNAL_GROWABLE);
    // Four bytes do not fit in the two given, so the buffer allocates its own memory and stops
    // using small.
    growable.PutInt(7);
    EXPECT_TRUE(growable.IsValid());
    EXPECT_FALSE(growable.IsExternallyAllocated());
    EXPECT_EQ(growable.GetInt(), 7);
}

TEST(UtlBuffer, TextBufferKeepsZeroAfterPut) {
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    // Even an empty text buffer has memory with a zero in it, so Base() can be used as a C string
    // at once.
    ASSERT_NE(buf.Base(), nullptr);
    EXPECT_EQ(static_cast<const char*>(buf.Base())[0], 0);
    // 200 writes make the buffer grow several times; the zero must follow the text after each
    // step. It is not counted in TellPut.
    for (int i = 0; i < 200; ++i) {
        buf.PutChar('a');
        ASSERT_EQ(static_cast<const char*>(buf.Base())[buf.TellPut()], 0) << i;
    }
    buf.Printf("%d", 5);
    // 200 letters and the digit 5.
    EXPECT_EQ(std::strlen(static_cast<const char*>(buf.Base())), 201u);
    buf.Clear();
    EXPECT_EQ(buf.TellPut(), 0);
    EXPECT_STREQ(static_cast<const char*>(buf.Base()), "");

    // A text body followed by binary data: the header's terminator is
    // the separator.
    CUtlBuffer header(0, 0, CUtlBuffer::TEXT_BUFFER);
    // In text mode PutString doesn't count the terminator: the header is 13 characters.
    header.PutString("<!-- dmx -->\n");
    // Switched to binary before the number is written, so that PutInt stores 4 raw bytes rather
    // than a digit. The zero is put explicitly to end the text part.
    header.SetBufferType(false, false);
    header.PutChar(0);
    header.PutInt(3);
    EXPECT_EQ(header.TellPut(), 13 + 1 + 4);
}

TEST(UtlBuffer, AutoIndentByTabLevelAndItsOffSwitch) {
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    buf.Printf("\"DmElement\"\n{\n");
    buf.PushTab();
    buf.Printf("\"name\" \"string\" \"root\"\n");
    // Tabs are inserted at the start of each line, also for line breaks inside one string, so a
    // multi-line block is indented as a whole.
    buf.PutString("\"list\" \"int_array\"\n[\n1,\n2\n]\n");
    buf.PopTab();
    // The extra pop has no effect, so the closing brace lands in column 0.
    buf.PopTab();  // never below zero
    buf.Printf("}\n");
    EXPECT_EQ(Text(buf),
              "\"DmElement\"\n{\n\t\"name\" \"string\" \"root\"\n\t\"list\" \"int_array\"\n\t[\n\t1,\n\t2\n\t]\n}\n");

    CUtlBuffer plain(0, 0, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::AUTO_TABS_DISABLED);
    plain.PushTab();
    plain.Printf("a\nb\n");
    // In text mode a number is written as digits, with no separator of its own.
    plain.PutInt(3);
    EXPECT_EQ(Text(plain), "a\nb\n3");

    // Binary buffers are never indented.
    CUtlBuffer binary;
    binary.PushTab();
    binary.Printf("a\nb");
    EXPECT_EQ(Text(binary), "a\nb");
}

TEST(UtlBuffer, DelimitedStringEscapesRoundTrip) {
    CUtlCharConversion* conv = GetCStringCharConversion();
    // Covers each character the C conversion escapes, including the question mark and the single
    // quote, which also get a backslash.
    const std::string original = "tab\there \"quoted\" back\\slash\nnew\a\b\f\v\r?'";
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    buf.PutDelimitedString(conv, original.c_str());
    buf.PutChar(' ');
    // An empty string is still written as a pair of quotes, so it can be told from a missing one
    // when read.
    buf.PutDelimitedString(conv, "");
    EXPECT_EQ(Text(buf),
              "\"tab\\there \\\"quoted\\\" back\\\\slash\\nnew\\a\\b\\f\\v\\r\\?\\'\" \"\"");

    // The length is that of the unescaped text plus one for the terminator, which is the output
    // size a caller needs. Peeking does not move the read position, so the Get below reads the
    // same string.
    EXPECT_EQ(buf.PeekDelimitedStringLength(conv), int(original.size()) + 1);
    char out[128];
    EXPECT_TRUE(buf.GetDelimitedString(conv, out, sizeof(out)));
    EXPECT_EQ(std::string(out), original);
    // The blank between the two strings is skipped before the opening quote.
    EXPECT_TRUE(buf.GetDelimitedString(conv, out, sizeof(out)));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(buf.IsValid());
}

TEST(UtlBuffer, DelimitedStringEdgeCases) {
    CUtlCharConversion* conv = GetCStringCharConversion();
    // ok is the return value and valid the state of the buffer afterwards. They differ for text
    // without an opening quote: the call fails, but the buffer can still be read in another way.
    struct Case {
        const char* text;
        const char* expected;
        bool ok;
        bool valid;
    };
    const Case cases[] = {
        {"  \"a\\qb\"", "a\\qb", true, true},  // unknown escape kept as it stands
        {"\"cut here", "cut here", false, false},  // no closing delimiter
        {"bare", "", false, true},                 // no opening delimiter
        {"\"0123456789\"", "0123", true, true},    // cut to the output size
    };
    for (const Case& c : cases) {
        CUtlBuffer buf(c.text, int(std::strlen(c.text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        char out[5 + 20];
        // Five bytes hold four characters and the terminator, so the digits are cut to "0123"; the
        // call still succeeds.
        int size = std::strcmp(c.text, "\"0123456789\"") == 0 ? 5 : int(sizeof(out));
        EXPECT_EQ(buf.GetDelimitedString(conv, out, size), c.ok) << c.text;
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(buf.IsValid(), c.valid) << c.text;
    }
}

TEST(UtlBuffer, TextNumbersAndScanf) {
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    buf.PutInt(-12);
    buf.PutChar(' ');
    // Floats are written with six decimals, hence 0.250000. Printf with its own precision gives
    // more.
    buf.PutFloat(0.25f);
    buf.PutChar(' ');
    buf.Printf("%.10f", 1.5);
    EXPECT_EQ(Text(buf), "-12 0.250000 1.5000000000");
    EXPECT_EQ(buf.GetInt(), -12);
    EXPECT_EQ(buf.GetFloat(), 0.25f);
    EXPECT_EQ(buf.GetDouble(), 1.5);
    EXPECT_TRUE(buf.IsValid());
    // Running out of text reads as 0, just like a real zero; IsValid tells the two apart.
    EXPECT_EQ(buf.GetInt(), 0);  // nothing left
    EXPECT_FALSE(buf.IsValid());

    const char* header = "<!-- dmx encoding keyvalues2 1 format model 22 -->\n";
    CUtlBuffer text(header, int(std::strlen(header)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    char line[168];
    // Finds the token and moves past it, so the scan below starts at " encoding".
    ASSERT_TRUE(text.GetToken("<!-- dmx"));
    char encoding[64], format[64];
    int encodingVersion = 0, formatVersion = 0;
    // A width of 63 leaves room for the terminator in the 64-byte arrays. The newline in the
    // format matches any blanks, here the single space before the closing "-->", which remains for
    // ReadLine.
    EXPECT_EQ(text.Scanf(" encoding %63s %d format %63s %d\n", encoding, &encodingVersion, format, &formatVersion), 4);
    EXPECT_STREQ(encoding, "keyvalues2");
    EXPECT_EQ(formatVersion, 22);
    EXPECT_TRUE(text.ReadLine(line, sizeof(line)));
    EXPECT_STREQ(line, "-->");
    // The only line was consumed above, and an empty rest is reported as false.
    EXPECT_FALSE(text.ReadLine(line, sizeof(line)));

    struct ScanCase {
        const char* input;
        const char* format;
        int fields;
    };
    // Scanning stops at the first field that can't be read and returns how many were stored: "1 2
    // x" gives 2. Input that ends early does the same.
    const ScanCase cases[] = {
        {"255 0 0", "%d %d %d %d", 3},
        {"1 2 x", "%d %d %d", 2},
        {"0x1f 017 -8", "%i %i %i", 3},
        {"1e3 .5 -2.", "%f %f %f", 3},
        {"abc", "%s", 0},  // no width: refused
    };
    for (const ScanCase& c : cases) {
        CUtlBuffer in(c.input, int(std::strlen(c.input)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        int a[4] = {};
        float f[3] = {};
        // The second character of the format picks arguments of the matching type, since a
        // variadic call can't check them. Surplus arguments are ignored.
        int got = c.format[1] == 'f' ? in.Scanf(c.format, &f[0], &f[1], &f[2])
                  : c.format[1] == 's' ? in.Scanf(c.format, line)
                                       : in.Scanf(c.format, &a[0], &a[1], &a[2], &a[3]);
        EXPECT_EQ(got, c.fields) << c.input;
        if (c.format[1] == 'i') {
            // The %i conversion takes the base from the prefix: 0x1f is 1 * 16 + 15 = 31 and 017
            // is octal, 1 * 8 + 7 = 15.
            EXPECT_EQ(a[0], 31);
            EXPECT_EQ(a[1], 15);
            EXPECT_EQ(a[2], -8);
        }
        if (c.format[1] == 'f') {
            EXPECT_EQ(f[0], 1000.0f);
            EXPECT_EQ(f[2], -2.0f);
        }
    }
}

// A lone "%f" or "%d" is read without walking the format; it must read as
// the general walk does ("%n" after it takes that walk): the value, the
// count, where reading stops and whether the buffer stays valid.
TEST(UtlBuffer, LoneNumberScanfReadsAsTheGeneralWalk) {
    const char* inputs[] = {"1.5",  "  -2.25e3 x", "inf", "-nan", "+7", "-",   "",        "   ",
                            "1e",   "1e+",         ".5",  "5.",   "abc", "0x10", "\t\n3 4", "12345678901234567890"};
    for (const char* input : inputs) {
        for (const char* conversion : {"%f", "%d"}) {
            SCOPED_TRACE(std::string(input) + " " + conversion);
            const bool isFloat = conversion[1] == 'f';
            const std::string walked = std::string(conversion) + "%n";
            CUtlBuffer lone(input, int(std::strlen(input)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
            CUtlBuffer walk(input, int(std::strlen(input)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
            // Both sides start from the same -1, so a conversion that stores nothing must leave
            // both alike.
            float loneF = -1, walkF = -1;
            int loneI = -1, walkI = -1, consumed = 0;
            const int loneGot = isFloat ? lone.Scanf(conversion, &loneF) : lone.Scanf(conversion, &loneI);
            const int walkGot = isFloat ? walk.Scanf(walked.c_str(), &walkF, &consumed)
                                        : walk.Scanf(walked.c_str(), &walkI, &consumed);
            EXPECT_EQ(loneGot, walkGot);
            // Compared as bytes, because nan is unequal to itself and -0 equals 0 under a normal
            // comparison.
            EXPECT_EQ(std::memcmp(&loneF, &walkF, sizeof(float)), 0);
            EXPECT_EQ(loneI, walkI);
            EXPECT_EQ(lone.TellGet(), walk.TellGet());
            EXPECT_EQ(lone.IsValid(), walk.IsValid());
        }
    }
}

// Text numbers read through every path (Scanf, GetFloat, GetDouble,
// GetInt, GetInt64) give the C library's value bit for bit, at the edges of
// rounding and range too: signs, bare points, overflow to infinity, values
// that round into or below the smallest denormal, words, saturated ints.
TEST(UtlBuffer, TextNumbersReadAsTheCLibraryReadsThem) {
    // Some cases differ between float and double: 16777217 is 2^24 + 1 and rounds to 16777216 as a
    // float, and 3.5e38 is infinite as a float but finite as a double. 7e-46 is just under half
    // the smallest float denormal, so it rounds to zero.
    const char* floats[] = {"0.1", "+2.5", "-0", ".5", "5.", "16777217", "3.4028235e38", "3.5e38", "-1e39",
                            "1.17549435e-38", "1.4e-45", "7e-46", "1e-50", "1e400", "0.30000001192092896",
                            "123456789012345678901234567890", "inf", "-infinity", "nan", "1e", "2.5e+3"};
    for (const char* text : floats) {
        SCOPED_TRACE(text);
        const float wantF = std::strtof(text, nullptr);
        const double wantD = std::strtod(text, nullptr);
        CUtlBuffer a(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        CUtlBuffer b(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        CUtlBuffer c(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        float scanned = 0;
        double scannedD = 0;
        EXPECT_EQ(a.Scanf("%f", &scanned), 1);
        EXPECT_EQ(c.Scanf("%lf", &scannedD), 1);
        const float got = b.GetFloat();
        // Equal bits, or nan on both sides: a value unequal to itself is nan, and its bits may
        // differ. The byte comparison keeps -0 apart from 0.
        EXPECT_EQ(std::memcmp(&scanned, &wantF, sizeof wantF) == 0 || (scanned != scanned && wantF != wantF), true);
        EXPECT_EQ(std::memcmp(&got, &wantF, sizeof wantF) == 0 || (got != got && wantF != wantF), true);
        EXPECT_EQ(std::memcmp(&scannedD, &wantD, sizeof wantD) == 0 || (scannedD != scannedD && wantD != wantD), true);
    }
    // -2147483649 is one below the 32-bit range. The two long values are one beyond the 64-bit
    // limits and saturate in strtoll. "0012" is decimal 12, as base 10 ignores leading zeros.
    const char* ints[] = {"42", "+7", "-0", "-2147483649", "9223372036854775808", "-9223372036854775809", "0012"};
    for (const char* text : ints) {
        SCOPED_TRACE(text);
        CUtlBuffer a(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        CUtlBuffer b(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        CUtlBuffer c(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        long long scanned = 0;
        EXPECT_EQ(a.Scanf("%lld", &scanned), 1);
        EXPECT_EQ(scanned, std::strtoll(text, nullptr, 10));
        EXPECT_EQ(b.GetInt64(), int64_t(std::strtoll(text, nullptr, 10)));
        // The expected value is strtol's result narrowed to int, so past the int range it depends
        // on the width of long on the platform.
        EXPECT_EQ(c.GetInt(), int(std::strtol(text, nullptr, 10)));
    }
}

TEST(UtlBuffer, TextNumbersIgnoreTheProcessLocale) {
    const char* comma = nullptr;
    // Which locales are installed differs by system, and so does the spelling of the encoding. The
    // first one that can be set is used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    buf.PutFloat(2.5f);
    buf.Printf(" %.2f ", 0.75);
    float f = 0;
    double d = 0;
    // Writing and scanning both happen while the comma locale is active; the results are kept and
    // checked later.
    std::string written = Text(buf);
    int fields = buf.Scanf("%f %lf", &f, &d);
    // The locale belongs to the whole process, so it is put back before the checks, and later
    // tests run with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(written, "2.500000 0.75 ");
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(d, 0.75);
}

TEST(UtlBuffer, LinesTokensAndComments) {
    const char* text = "first line\r\nsecond\n// comment\n  { key \"quoted value\" }";
    CUtlBuffer buf(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    char out[32];
    EXPECT_TRUE(buf.ReadLine(out, sizeof(out)));
    EXPECT_STREQ(out, "first line");
    // Size 4 leaves room for 3 characters. The rest of "second" is dropped, so parsing continues
    // on the comment line.
    EXPECT_TRUE(buf.GetLine(out, 4));  // cut, but the whole line is consumed
    EXPECT_STREQ(out, "sec");
    std::string tokens;
    int length;
    while ((length = buf.ParseToken("{}", out, sizeof(out))) >= 0) tokens += std::string(out) + "|";
    // Comments are skipped, each brace is a token by itself, and a quoted string is one token
    // without its quotes. A negative length ends the loop.
    EXPECT_EQ(tokens, "{|key|quoted value|}|");
}

TEST(UtlBuffer, CopySwapAndCrlf) {
    CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
    text.PutString("a\nb\n");
    CUtlBuffer crlf;
    // The same call converts in both directions: here it puts a carriage return before each
    // newline, and below it takes them out again. The result goes to a second buffer.
    ASSERT_TRUE(text.ConvertCRLF(crlf));
    EXPECT_EQ(Text(crlf), "a\r\nb\r\n");
    EXPECT_TRUE(crlf.ContainsCRLF());
    CUtlBuffer back;
    ASSERT_TRUE(crlf.ConvertCRLF(back));
    EXPECT_EQ(Text(back), "a\nb\n");

    CUtlBuffer copy;
    copy.CopyBuffer(text);
    EXPECT_EQ(Text(copy), "a\nb\n");
    CUtlBuffer other;
    other.PutInt(9);
    // Contents and read positions change places: copy now reads the int 9, and other holds the
    // text.
    copy.Swap(other);
    EXPECT_EQ(copy.GetInt(), 9);
    EXPECT_EQ(Text(other), "a\nb\n");
}

}  // namespace
