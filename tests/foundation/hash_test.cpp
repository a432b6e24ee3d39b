#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/murmurhash.h"

namespace {

// Written from the published description of MurmurHash2, on a byte array
// lower-cased up front, to check the in-place folding of MurmurHashNoCase.
uint32_t ReferenceMurmur2(const std::string& bytes, uint32_t seed) {
    const uint32_t m = 0x5bd1e995;
    uint32_t len = uint32_t(bytes.size());
    uint32_t h = seed ^ len;
    size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        uint32_t k;
        unsigned char b[4];
        for (int j = 0; j < 4; ++j) b[j] = (unsigned char)bytes[i + j];
        k = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = (h * m) ^ k;
    }
    size_t rest = bytes.size() - i;
    if (rest >= 3) h ^= uint32_t((unsigned char)bytes[i + 2]) << 16;
    if (rest >= 2) h ^= uint32_t((unsigned char)bytes[i + 1]) << 8;
    if (rest >= 1) {
        h ^= (unsigned char)bytes[i];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

std::string LowerAZ(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

TEST(MurmurHash, KnownValuesAndNoCaseFolding) {
    // Fixed points: empty input with seed 0 hashes to 0; these guard the
    // hashes stored in compiled files against accidental change.
    EXPECT_EQ(MurmurHash2("", 0, 0), 0u);
    EXPECT_EQ(MurmurHash2("a", 1, 0), ReferenceMurmur2("a", 0));

    const char* names[] = {"", "A", "Ab", "ABC", "Cloth_Ctrl", "LeftHand_Bone_07", "x\xc4Y[]"};
    for (const char* name : names) {
        int len = int(std::strlen(name));
        uint32_t expected = ReferenceMurmur2(LowerAZ(name), uint32_t(len) ^ 0x31415926u);
        EXPECT_EQ(MurmurHashNoCase(name, len), expected) << name;
        EXPECT_EQ(MurmurHash2(name, len, 77), ReferenceMurmur2(name, 77)) << name;
    }
    EXPECT_EQ(MurmurHashNoCase("BONE", 4), MurmurHashNoCase("bone", 4));
    // Only A-Z fold: a non-ASCII byte is hashed as it is.
    EXPECT_NE(MurmurHashNoCase("\xc4", 1), MurmurHashNoCase("\xe4", 1));
}

}  // namespace
