/*
 * Ids live as 16 raw bytes, and text is only an outside form: formatting and parsing apply the
 * same byte permutation in opposite directions, so a parsed id prints back as the same text in
 * lower case. Creation draws from one generator shared by all callers behind a lock; the other
 * functions keep no state. All-zero bytes serve as the invalid id.
 */
#include "foundation/uuid.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "foundation/strtools.h"

void CreateObjectId(unsigned char id[16]) {
    static std::mutex s_Lock;
    // Seeded once, on the first call; C++ makes this initialisation thread-safe, so it can precede
    // the lock.
    static std::mt19937_64 s_Generator{[] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seq);
    }()};
    // Drawing changes the generator's state, so concurrent callers must take turns.
    std::lock_guard<std::mutex> guard(s_Lock);
    uint64_t a = s_Generator();
    uint64_t b = s_Generator();
    for (int i = 0; i < 8; ++i) {
        id[i] = (unsigned char)(a >> (8 * i));
        id[8 + i] = (unsigned char)(b >> (8 * i));
    }
    // Version 4 (random) and the RFC 4122 variant; the version sits in the
    // high nibble of the third field, which is stored little-endian.
    id[7] = (unsigned char)((id[7] & 0x0f) | 0x40);
    // Keeps six random bits: 0xff becomes 0xbf, so the fourth text group starts with 8, 9, a or b.
    id[8] = (unsigned char)((id[8] & 0x3f) | 0x80);
}

bool FormatObjectId(const unsigned char id[16], char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    // 36 characters plus the terminator.
    char text[37];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[3],
                  id[2], id[1], id[0], id[5], id[4], id[7], id[6], id[8], id[9], id[10], id[11], id[12], id[13],
                  id[14], id[15]);
    return K_StrCopyBounded(buffer, text, size);
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseObjectId(const char* text, size_t length, unsigned char out[16]) {
    if (!text) return false;
    // An empty string still has length 0 here and fails the next check.
    if (length == 0) length = std::strlen(text);
    if (length != 36) return false;
    // Byte order of the text: the first three groups are little-endian fields.
    static const int kByteAt[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // Filled first and copied only on success, so a bad digit late in the text can't leave a
    // half-written id.
    unsigned char parsed[16];
    int digit = 0;
    for (size_t pos = 0; pos < 36; ++pos) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (text[pos] != '-') return false;
            continue;
        }
        int hi = HexValue(text[pos]);
        int lo = pos + 1 < 36 ? HexValue(text[pos + 1]) : -1;
        if (hi < 0 || lo < 0) return false;
        // Groups have even lengths, so a pair never spans a dash, and 32 digits fill exactly 16
        // bytes. The first pair, say "3f", puts 0x3f in byte 3.
        parsed[kByteAt[digit++]] = (unsigned char)(hi << 4 | lo);
        ++pos;
    }
    std::memcpy(out, parsed, 16);
    return true;
}

bool IsObjectIdValid(const unsigned char id[16]) {
    for (int i = 0; i < 16; ++i)
        if (id[i]) return true;
    return false;
}

void InvalidateObjectId(unsigned char id[16]) { std::memset(id, 0, 16); }

bool IsObjectIdEqual(const unsigned char a[16], const unsigned char b[16]) { return std::memcmp(a, b, 16) == 0; }
