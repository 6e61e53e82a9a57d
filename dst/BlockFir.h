#pragma once

// The prediction filter of the fast reconstruction, tabled for decoding eight samples at a time.
//
// The prediction of sample s is split three ways: coefficient 0 times the sample just before (still
// being decoded when s is prepared: the fast reconstruction adds it as +c0 or -c0), coefficients
// 1..8 times the 8 samples before that (the newest ones, known only while the block is decoded:
// one table indexed by their byte adds them), and coefficients 9..127 times the older samples.
// The predictions of the eight samples of a block (samples 8b .. 8b + 7) reach back for that last
// part over the same samples before the block: those, packed one bit per sample, are 16 bytes, and
// for each byte position and byte value one table entry holds that byte's share of all eight
// predictions. So 15 lookups and additions of eight lanes give the bulk of them a block ahead; the
// byte just before the block is still being decoded then, and its first six samples come in with
// one more lookup a step ahead.
//
// Sums stay exact in 16-bit lanes: they wrap modulo 2^16 on the way, but every sum left out of the
// coefficient 0 term is at most 127 × 256 in magnitude, so the final one is right.

#include "format/DsdFormat.h"

#include <array>
#include <cstdint>
#include <span>

namespace marlune {

// The last 128 samples of a channel, one bit per sample (1 for +1, 0 for -1), newest first: bit k
// of the 128 is the sample k + 1 places back, bit k of `recent` for k < 64 and bit k - 64 of
// `older` above.
struct PackedHistory {
    uint64_t recent = 0;
    uint64_t older = 0;

    // The pattern every frame starts from: sample k + 1 places back is -1 for even k, +1 for odd k.
    static constexpr uint64_t startPattern = 0xAAAA'AAAA'AAAA'AAAAu;
    static constexpr PackedHistory atFrameStart() { return {startPattern, startPattern}; }

    // Makes `bit` (1 for +1, 0 for -1) the newest sample; the oldest falls out.
    void push(uint32_t bit)
    {
        older = (older << 1) | (recent >> 63);
        recent = (recent << 1) | bit;
    }
};

// Eight 16-bit lanes, one per sample of a block; added lane by lane (one SSE2 instruction on
// x86-64). Unsigned, so that wrapping modulo 2^16 is defined; a lane is read back as int16_t.
using BlockLanes = uint16_t __attribute__((vector_size(16)));

inline int32_t laneValue(const BlockLanes& lanes, int32_t lane) { return static_cast<int16_t>(lanes[lane]); }

class BlockFir {
public:
    static constexpr int32_t blockLength = 8;
    static constexpr int32_t bytesBack = maxPredictionOrder / 8; // bytes of samples before a block

    // The coefficients that the newest-samples table covers: 1..8.
    static constexpr int32_t newestCount = 8;

    // Tables `coefficients` (1..128 of them): once per filter and frame.
    void setCoefficients(std::span<const int32_t> coefficients);

    // Table position p holds the share of samples 8b - 1 - 8p .. 8b - 8 - 8p, the DSD byte of
    // block b - 1 - p (bit w: sample 8b - 1 - 8p - w, the first sample in the highest bit).
    static constexpr int32_t farPositions = bytesBack - 1; // positions 1..15: blocks b - 2 .. b - 16

    // The shares of the samples before block b in the predictions of its eight samples, from a
    // history that ends with sample 8b - 2 (8b - 1 is still being decoded).
    BlockLanes blockSums(const PackedHistory& history) const;

    // The share of samples 8b - 3 .. 8b - 8 (table position 0; 8b - 1 and 8b - 2 are among the
    // newest 8 of every sample of the block), from the recent half of a history that ends with
    // sample 8b - 3: the only part of the sums that waits for the samples of the block before.
    [[gnu::always_inline]] BlockLanes nearSums(uint64_t recent) const
    {
        return blockTable_[0][(recent << 2) & 0xFF];
    }

    // The share of samples 8b - 9 and older (positions 1..15), from the DSD bytes of blocks
    // b - 2, b - 3, .. b - 16 in that order: known once block b - 2 is decoded. Summed as a tree,
    // so that the additions do not wait for each other.
    [[gnu::always_inline]] BlockLanes farSums(const uint8_t* bytes) const
    {
        BlockLanes sums[8];
        for (int32_t pair = 0; pair < 7; ++pair)
            sums[pair] = blockTable_[1 + pair][bytes[pair]] + blockTable_[8 + pair][bytes[7 + pair]];
        sums[7] = blockTable_[15][bytes[14]];
        return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    }

    // The share of the 8 samples before the one just before sample s, s - 2 .. s - 9, whose bits
    // are `newest` (the low byte of a history that ends with s - 2, s - 2 in bit 0), plus the term
    // of the sample just before s, still being decoded when this is needed: -c0 if it turns out
    // -1, +c0 if +1.
    int32_t newestSumIfMinus(uint32_t newest) const { return newestIfMinus_[newest]; }
    int32_t newestSumIfPlus(uint32_t newest) const { return newestIfPlus_[newest]; }

private:
    // [byte position v / 8][byte value]: lane j holds the sum over the byte's bits w of
    // coefficient j + 8 × position + w, where that is 9 or more, times +1 or -1.
    BlockLanes blockTable_[bytesBack][256];
    // [newest]: coefficients 1..8 over the 8 newest samples, minus or plus coefficient 0.
    std::array<int16_t, 256> newestIfMinus_{};
    std::array<int16_t, 256> newestIfPlus_{};
};

} // namespace marlune
