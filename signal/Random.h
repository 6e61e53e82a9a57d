#pragma once

#include <cstdint>

namespace marlune {

// A small, fast pseudo-random generator (xoshiro256**, seeded through splitmix64). Its own
// arithmetic, not the standard library's distributions, makes the numbers, so a seed gives the
// same signal with every compiler and library.
class Random {
public:
    Random() : Random(0) {}

    explicit Random(uint64_t seed)
    {
        for (uint64_t& word : state_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    uint64_t next()
    {
        const uint64_t result = rotate(state_[1] * 5, 7) * 9;
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotate(state_[3], 45);
        return result;
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Uniform in [-1, 1).
    double symmetric() { return 2 * unit() - 1; }

    // Uniform in [low, high).
    double between(double low, double high) { return low + (high - low) * unit(); }

    // Triangular in (-1, 1): the sum of two independent uniforms of half that width, made from
    // one draw.
    double triangular()
    {
        const uint64_t bits = next();
        constexpr double halfScale = 0x1.0p-32;
        return (static_cast<double>(bits >> 32) - static_cast<double>(bits & 0xFFFFFFFFu)) * halfScale;
    }

    // A derived, independent generator, so that one part of a signal does not shift the
    // numbers of another when it draws more or fewer of them.
    Random fork() { return Random(next()); }

private:
    static uint64_t rotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t state_[4] = {};
};

} // namespace marlune
