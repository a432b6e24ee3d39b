/*
 * Reads each input once and adds every number it recognises to a running count and checksum in one
 * LowerBoundResult. ParseOnlyLowerBound loads a file whole, then chooses by the end of its name,
 * and for .dmx also by its first line, between the FBX walk, the binary DMX walk and the text
 * scan. The binary walks move a Cursor forward through the loaded bytes, and its ok flag carries a
 * failed read up to the caller. StreamedTextLowerBound runs the same text scan over a sliding
 * window instead. Both stop at the first file that fails and name it, leaving the totals gathered
 * so far in the result.
 */
#include "bench/compile/lowerbound.h"

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool ReadWholeFile(const std::string& path, std::string& contents) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    // A failed seek or ftell leaves size at -1, which ends the chain here and still reaches the
    // fclose below.
    ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        contents.resize(size_t(size));
        // A short read counts as failure. An empty file passes, since 0 bytes read equals a size
        // of 0.
        ok = std::fread(contents.data(), 1, contents.size(), file) == contents.size();
    }
    std::fclose(file);
    return ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsBlankOrQuote(char c) { return IsBlank(c) || c == '"'; }

// The blank test is a template argument, so each set of blanks gets its own scan loop and the test
// can be inlined.
template <bool (*Blank)(char)>
void ScanText(const char* p, const char* end, LowerBoundResult& result) {
    while (p < end) {
        while (p < end && Blank(*p)) ++p;
        const char* word = p;
        while (p < end && !Blank(*p)) ++p;
        // An empty word means the skipped blanks ran up to the end, so nothing is left to convert.
        if (word == p) break;
        float value = 0;
        // Words that are not numbers (names, keywords) are read over.
        std::from_chars_result parsed = std::from_chars(word, p, value);
        // The conversion must use up the whole word: "1.5" is counted, while "12abc" stops at the
        // a and is not.
        if (parsed.ec == std::errc() && parsed.ptr == p) {
            result.checksum += value;
            ++result.numbers;
        }
    }
}

// Little-endian reads with a bound; every read past the end fails the walk.
struct Cursor {
    const unsigned char* p;
    const unsigned char* end;
    bool ok = true;
    // Once ok is false it stays false, so callers may make several reads and test once. Comparing
    // with the bytes left, rather than forming p + n, keeps a huge n from overflowing the pointer.
    bool Need(uint64_t n) { return ok = ok && uint64_t(end - p) >= n; }
    uint32_t U32() {
        // A failed read gives 0, so a count read past the end makes its loop run zero times.
        if (!Need(4)) return 0;
        uint32_t v;
        // Values sit at any byte offset, so they are copied out instead of read through a cast
        // pointer.
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    uint64_t U64() {
        if (!Need(8)) return 0;
        uint64_t v;
        std::memcpy(&v, p, 8);
        p += 8;
        return v;
    }
    void Skip(uint64_t n) {
        if (Need(n)) p += n;
    }
    void SkipString() {
        const void* zero = ok ? std::memchr(p, 0, size_t(end - p)) : nullptr;
        if (!zero) ok = false;
        else p = static_cast<const unsigned char*>(zero) + 1;
    }
};

// Sums `count` 4-byte floats (or ints) so that every entry is touched.
void SumWords(Cursor& c, uint64_t count, bool floats, LowerBoundResult& result) {
    // One check covers the whole array, so the loop needs none per entry. Three vector3 values
    // come as 9 words and need 36 bytes.
    if (!c.Need(count * 4)) return;
    double sum = 0;
    for (uint64_t i = 0; i < count; ++i, c.p += 4) {
        if (floats) {
            float f;
            std::memcpy(&f, c.p, 4);
            sum += f;
        } else {
            int32_t v;
            std::memcpy(&v, c.p, 4);
            sum += v;
        }
    }
    result.checksum += sum;
    result.numbers += (long long)count;
}

// Bytes of one binary DMX value (not element, string or their arrays).
int DmxValueBytes(int type, bool& floats) {
    floats = true;
    switch (type) {
        case 2: floats = false; return 4;   // int
        case 3: return 4;                   // float
        case 4: floats = false; return 1;   // bool
        case 7: floats = false; return 4;   // time
        case 8: floats = false; return 4;   // color
        case 9: return 8;                   // vector2
        case 10: case 12: return 12;        // vector3, qangle
        case 11: case 13: return 16;        // vector4, quaternion
        case 14: return 64;                 // matrix
        default: return 0;
    }
}

bool WalkDmxBinary(const std::string& contents, LowerBoundResult& result) {
    // The header line ends with a line feed and a zero.
    size_t body = contents.find('\0');
    if (body == std::string::npos) return false;
    Cursor c{reinterpret_cast<const unsigned char*>(contents.data()) + body + 1,
             reinterpret_cast<const unsigned char*>(contents.data()) + contents.size()};
    uint32_t strings = c.U32();
    for (uint32_t i = 0; i < strings && c.ok; ++i) c.SkipString();
    uint32_t elements = c.U32();
    // Widened before multiplying: 200,000,000 elements give 4.8 billion bytes, which would wrap in
    // 32 bits.
    c.Skip(uint64_t(elements) * 24);
    for (uint32_t e = 0; e < elements && c.ok; ++e) {
        uint32_t attributes = c.U32();
        for (uint32_t a = 0; a < attributes && c.ok; ++a) {
            c.U32();  // name
            if (!c.Need(1)) break;
            int type = *c.p++;
            bool floats = true;
            if (type == 1 || type == 5) {  // element, string: one index
                // An index of -2 is followed by the string itself, which has to be stepped over to
                // reach the next attribute.
                if (int32_t(c.U32()) == -2) c.SkipString();
            } else if (type == 6) {  // binary
                c.Skip(c.U32());
            } else if (type == 15) {  // element array
                uint32_t n = c.U32();
                for (uint32_t i = 0; i < n && c.ok; ++i)
                    if (int32_t(c.U32()) == -2) c.SkipString();
            } else if (type == 19) {  // string array
                uint32_t n = c.U32();
                for (uint32_t i = 0; i < n && c.ok; ++i) c.SkipString();
            } else if (type == 20) {  // binary array
                uint32_t n = c.U32();
                for (uint32_t i = 0; i < n && c.ok; ++i) c.Skip(c.U32());
            } else if (type >= 16 && type <= 28) {
                uint32_t n = c.U32();
                // Array types lie 14 above their value types: 16 becomes 2 (int) and 28 becomes 14
                // (matrix). Types 15, 19 and 20 have no fixed entry size and are taken by the
                // branches above.
                int size = DmxValueBytes(type - 14, floats);
                // Bool is the one type whose size is not a multiple of 4; its bytes are skipped
                // and not summed.
                if (size % 4 == 0)
                    SumWords(c, uint64_t(n) * uint64_t(size / 4), floats, result);
                else
                    c.Skip(uint64_t(n) * uint64_t(size));
            } else {
                int size = DmxValueBytes(type, floats);
                // Without a known size the start of the next attribute can't be found, so the walk
                // gives up.
                if (size == 0) return false;
                if (size % 4 == 0)
                    SumWords(c, uint64_t(size / 4), floats, result);
                else
                    c.Skip(uint64_t(size));
            }
        }
    }
    return c.ok;
}

// One FBX record and its children; arrays are inflated and summed.
bool WalkFbxRecord(Cursor& c, const unsigned char* begin, bool wide, std::vector<unsigned char>& scratch,
                   LowerBoundResult& result, bool& isNull) {
    // The three header fields are 64-bit in the wide layout and 32-bit otherwise; the name length
    // is one byte in both.
    uint64_t endOffset = wide ? c.U64() : c.U32();
    uint64_t values = wide ? c.U64() : c.U32();
    uint64_t listLength = wide ? c.U64() : c.U32();
    if (!c.Need(1)) return false;
    uint8_t nameLength = *c.p++;
    // A record of all zeros closes a list of records. It is reported through isNull, because the
    // return value only tells whether the read worked.
    isNull = endOffset == 0 && values == 0 && listLength == 0 && nameLength == 0;
    if (isNull) return c.ok;
    c.Skip(nameLength);
    // The end offset counts from the start of the file, not of the record, and is checked before a
    // pointer is made from it.
    if (!c.ok || endOffset > uint64_t(c.end - begin)) return false;
    const unsigned char* end = begin + endOffset;
    for (uint64_t v = 0; v < values && c.ok; ++v) {
        if (!c.Need(1)) return false;
        char type = char(*c.p++);
        switch (type) {
            case 'Y': c.Skip(2); break;
            case 'C': c.Skip(1); break;
            case 'I': case 'F': c.Skip(4); break;
            case 'D': case 'L': c.Skip(8); break;
            case 'S': case 'R': c.Skip(c.U32()); break;
            case 'f': case 'd': case 'i': case 'l': case 'b': {
                uint32_t count = c.U32(), encoding = c.U32(), stored = c.U32();
                // Bytes per entry: 8 for d and l, 1 for b, 4 for f and i.
                size_t size = type == 'd' || type == 'l' ? 8 : type == 'b' ? 1 : 4;
                if (!c.Need(stored)) return false;
                const unsigned char* data = c.p;
                if (encoding == 1) {
                    // One scratch buffer serves the whole recursion, since an array is summed
                    // before any child record is read.
                    scratch.resize(size_t(count) * size);
                    // Goes in as the room available and comes back as the bytes produced; anything
                    // but exactly count * size is a failure.
                    uLongf length = uLongf(scratch.size());
                    if (uncompress(scratch.data(), &length, data, uLong(stored)) != Z_OK ||
                        length != scratch.size())
                        return false;
                    data = scratch.data();
                }
                double sum = 0;
                for (uint32_t i = 0; i < count; ++i) {
                    const unsigned char* at = data + size_t(i) * size;
                    if (type == 'd') { double x; std::memcpy(&x, at, 8); sum += x; }
                    else if (type == 'f') { float x; std::memcpy(&x, at, 4); sum += x; }
                    else if (type == 'i') { int32_t x; std::memcpy(&x, at, 4); sum += x; }
                    else if (type == 'l') { int64_t x; std::memcpy(&x, at, 8); sum += double(x); }
                    else sum += *at;
                }
                result.checksum += sum;
                result.numbers += count;
                // Moves by the stored size, which for a deflated array differs from count * size.
                c.p += stored;
                break;
            }
            default: return false;
        }
    }
    // Bytes left between the last value and the record's end are child records; a record without
    // children skips the loop.
    while (c.ok && c.p < end) {
        bool childNull = false;
        if (!WalkFbxRecord(c, begin, wide, scratch, result, childNull)) return false;
        if (childNull) break;
    }
    if (c.ok) c.p = end;
    return c.ok;
}

bool WalkFbxBinary(const std::string& contents, LowerBoundResult& result) {
    // The size test comes first because the version is read from bytes 23 to 26 and the records
    // start at byte 27.
    if (contents.size() < 27 || contents.compare(0, 18, "Kaydara FBX Binary") != 0) return false;
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(contents.data());
    uint32_t version;
    std::memcpy(&version, begin + 23, 4);
    Cursor c{begin + 27, begin + contents.size()};
    std::vector<unsigned char> scratch;
    for (;;) {
        bool isNull = false;
        // From version 7500 on, record headers use the 64-bit fields.
        if (!WalkFbxRecord(c, begin, version >= 7500, scratch, result, isNull)) return false;
        // The closing null record is the only successful way out; whatever follows it is not read.
        if (isNull) return true;
    }
}

bool EndsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length test must come first, or the subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

LowerBoundResult ParseOnlyLowerBound(const std::vector<std::string>& paths) {
    LowerBoundResult result;
    // Kept outside the loop so that later files can reuse its memory.
    std::string contents;
    for (const std::string& path : paths) {
        if (!ReadWholeFile(path, contents)) return result.failed = path, result;
        result.bytes += (long long)contents.size();
        bool walked = true;
        if (EndsWith(path, ".fbx"))
            walked = WalkFbxBinary(contents, result);
        else if (EndsWith(path, ".dmx") && contents.find("encoding binary") < contents.find('\n'))
            walked = WalkDmxBinary(contents, result);
        else if (EndsWith(path, ".dmx"))
            ScanText<IsBlankOrQuote>(contents.data(), contents.data() + contents.size(), result);
        else
            ScanText<IsBlank>(contents.data(), contents.data() + contents.size(), result);
        if (!walked) return result.failed = path, result;
    }
    result.ok = true;
    return result;
}

LowerBoundResult StreamedTextLowerBound(const std::vector<std::string>& paths) {
    LowerBoundResult result;
    std::vector<char> window(size_t(1) << 20);
    for (const std::string& path : paths) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return result.failed = path, result;
        size_t kept = 0;  // a word cut by the end of the last read
        for (;;) {
            // A single word has filled the window. Without more room fread would be asked for 0
            // bytes, and its 0 would pass for the end of the file.
            if (kept == window.size()) window.resize(window.size() * 2);
            size_t got = std::fread(window.data() + kept, 1, window.size() - kept, file);
            size_t filled = kept + got;
            result.bytes += (long long)got;
            size_t whole = filled;
            // Cuts back to the last blank so that no number is split: with "1.5 2." in the window,
            // "1.5 " is scanned and "2." waits for the next read. At the end of the file nothing
            // is held back, so a last word without a blank after it still counts.
            if (got > 0)
                while (whole > 0 && !IsBlank(window[whole - 1])) --whole;
            ScanText<IsBlank>(window.data(), window.data() + whole, result);
            kept = filled - whole;
            // The kept tail can overlap its new place at the front, hence memmove.
            std::memmove(window.data(), window.data() + whole, kept);
            if (got == 0) break;
        }
        // fread returns 0 for an error as well as for the end, so the two are told apart here,
        // before the file is closed.
        bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) return result.failed = path, result;
    }
    result.ok = true;
    return result;
}
