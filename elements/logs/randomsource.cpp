/*
 * Implements a small deterministic generator: one 64-bit state is stepped per draw, and the float
 * and integer ranges are built from its 32-bit outputs.
 */
#include "elements/logs/randomsource.h"

void RandomNumberSource::SetSeed(uint64_t seed, uint64_t sequence) { Seed(seed, sequence); }

void RandomNumberSource::Seed(uint64_t seed, uint64_t sequence) {
    // The generator's own seeding: the increment must be odd.
    m_nState = 0;
    // The shift drops the top bit of `sequence`; 54 becomes the increment 109.
    m_nIncrement = (sequence << 1u) | 1u;
    NextUInt32();
    m_nState += seed;
    NextUInt32();
}

uint32_t RandomNumberSource::NextUInt32() {
    // The output comes from the state before the step; its top five bits choose the rotation.
    const uint64_t old = m_nState;
    m_nState = old * 6364136223846793005ULL + m_nIncrement;
    const uint32_t xorShifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rotation = uint32_t(old >> 59u);
    // The mask keeps the left shift below 32 when the rotation is 0.
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

float RandomNumberSource::RandomFloat(float low, float high) {
    const float u = float(NextUInt32() >> 8) * (1.0f / 16777216.0f);
    return low + (high - low) * u;
}

int RandomNumberSource::RandomInt(int low, int high) {
    if (high < low) {
        int swap = low;
        low = high;
        high = swap;
    }
    const uint64_t range = uint64_t(int64_t(high) - int64_t(low)) + 1;
    if (range > 0xffffffffULL) return int(int64_t(low) + int64_t(NextUInt32()));
    // Values below the threshold would make the low results more likely.
    const uint32_t span = uint32_t(range);
    // Equals 2^32 mod span. For span 6 it is 4, leaving 4294967292 accepted values, an exact
    // multiple of 6.
    const uint32_t threshold = uint32_t(0u - span) % span;
    uint32_t r;
    do {
        r = NextUInt32();
    } while (r < threshold);
    return int(int64_t(low) + int64_t(r % span));
}
