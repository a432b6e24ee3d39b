// RandomNumberSource: the random stream the noise filter of the logs draws
// from. Callers may pass their own; the default is a fixed generator with a
// fixed seed, so that the same edit gives the same keys on every run and
// machine: PCG32 (O'Neill 2014, "PCG: A Family of Simple Fast
// Space-Efficient Statistically Good Algorithms for Random Number
// Generation", the XSH-RR output of a 64-bit LCG).
#pragma once

#include <cstdint>

class RandomNumberSource {
public:
    static constexpr uint64_t kDefaultSeed = 42;
    static constexpr uint64_t kDefaultSequence = 54;

    explicit RandomNumberSource(uint64_t seed = kDefaultSeed, uint64_t sequence = kDefaultSequence) {
        Seed(seed, sequence);
    }

    // Restarts the stream: the same seed and sequence give the same numbers.
    virtual void SetSeed(uint64_t seed, uint64_t sequence = kDefaultSequence);
    // Uniform between the bounds, in either order (low + (high - low) * u,
    // u in [0, 1) with 24 random bits); low when they are equal.
    virtual float RandomFloat(float low, float high);
    // Uniform over the integers between the bounds, both included, in either
    // order; without bias (rejection of the uneven top of the 32-bit range).
    virtual int RandomInt(int low, int high);
    virtual ~RandomNumberSource() = default;

    // The next raw 32 bits of the stream.
    uint32_t NextUInt32();

private:
    // The constructor's seeding, kept off the virtual call.
    void Seed(uint64_t seed, uint64_t sequence);

    uint64_t m_nState = 0;
    uint64_t m_nIncrement = 1;
};
