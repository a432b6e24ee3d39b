/*
 * Computes 32-bit hashes by folding the input four bytes at a time through MixWord and finishing
 * the last zero to three bytes in MixTail. Both public functions share these two steps, so a
 * change to either step alters both kinds of hash.
 */
#include "foundation/murmurhash.h"

#include <cstring>

namespace {
constexpr uint32_t kMurmurM = 0x5bd1e995;
constexpr int kMurmurR = 24;

uint32_t MixTail(uint32_t h, const unsigned char* tail, int remaining) {
    // The cases fall through on purpose, so three left-over bytes are all folded in before the
    // single multiply. With none left, only the final mixing below runs.
    switch (remaining) {
        case 3: h ^= uint32_t(tail[2]) << 16; [[fallthrough]];
        case 2: h ^= uint32_t(tail[1]) << 8; [[fallthrough]];
        case 1:
            h ^= uint32_t(tail[0]);
            h *= kMurmurM;
            break;
        default: break;
    }
    h ^= h >> 13;
    h *= kMurmurM;
    h ^= h >> 15;
    return h;
}

uint32_t MixWord(uint32_t h, uint32_t k) {
    k *= kMurmurM;
    k ^= k >> kMurmurR;
    k *= kMurmurM;
    h *= kMurmurM;
    h ^= k;
    return h;
}
}  // namespace

uint32_t MurmurHash2(const void* data, int length, uint32_t seed) {
    if (length < 0) length = 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t h = seed ^ uint32_t(length);
    int remaining = length;
    // Words are read little-endian whatever the host, so hashes stored in
    // files match on every machine.
    while (remaining >= 4) {
        // Bytes 01 02 03 04 give 0x04030201.
        uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        h = MixWord(h, k);
        p += 4;
        remaining -= 4;
    }
    return MixTail(h, p, remaining);
}

uint32_t MurmurHashNoCase(const char* text, int length) {
    if (!text || length < 0) length = 0;
    auto lower = [](unsigned char c) -> unsigned char { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t seed = uint32_t(length) ^ 0x31415926u;
    // The two XORs with length cancel out, so h starts at 0x31415926 for any length, just as
    // MurmurHash2 would with this seed.
    uint32_t h = seed ^ uint32_t(length);
    int remaining = length;
    while (remaining >= 4) {
        uint32_t k = uint32_t(lower(p[0])) | uint32_t(lower(p[1])) << 8 | uint32_t(lower(p[2])) << 16 |
                     uint32_t(lower(p[3])) << 24;
        h = MixWord(h, k);
        p += 4;
        remaining -= 4;
    }
    // Lower-cased copy, since MixTail reads its bytes unchanged.
    unsigned char tail[3] = {0, 0, 0};
    for (int i = 0; i < remaining; ++i) tail[i] = lower(p[i]);
    return MixTail(h, tail, remaining);
}
