#pragma once

// The prediction filter of the fast reconstruction, tabled for decoding eight samples at a time.
//
// The predictions of the eight samples of a block (samples 8b .. 8b + 7) all reach back over the
// same samples before the block: those, packed one bit per sample, are 16 bytes, and for each byte
// position and byte value one table entry holds that byte's share of all eight predictions. So
// 16 lookups and 16 additions of eight lanes, once per block, give the bulk of eight predictions.
// What the table leaves out for sample 8b + j are its j newest samples (8b - 1 .. 8b + j - 2), known
// only while the block is decoded: a small table indexed by those j bits adds them in. Coefficient 0
// (the sample just before) is left out of both: the fast reconstruction adds it as +c0 or -c0.
//
// Sums stay exact in 16-bit lanes: they wrap modulo 2^16 on the way, but every sum left out of the
// coefficient 0 term is at most 127 × 256 in magnitude, so the final one is right.

#include "dst/TabledFir.h"
#include "format/DsdFormat.h"

#include <array>
#include <cstdint>
#include <span>

namespace marlune {

// Eight 16-bit lanes, one per sample of a block; added lane by lane (one SSE2 instruction on
// x86-64). Unsigned, so that wrapping modulo 2^16 is defined; a lane is read back as int16_t.
using BlockLanes = uint16_t __attribute__((vector_size(16)));

inline int32_t laneValue(const BlockLanes& lanes, int32_t lane) { return static_cast<int16_t>(lanes[lane]); }

class BlockFir {
public:
    static constexpr int32_t blockLength = 8;
    static constexpr int32_t bytesBack = maxPredictionOrder / 8; // bytes of samples before a block

    // Tables `coefficients` (1..128 of them). 16 × 256 vector additions: once per filter and frame.
    void setCoefficients(std::span<const int32_t> coefficients);

    // The history as the tables read it for block b: bit v of `low` (v < 64) and of `high`
    // (v - 64) is the sample 8b - 1 - v; bit 0 is a placeholder for 8b - 1, which no entry counts.
    struct Aligned {
        uint64_t low;
        uint64_t high;
    };

    // `history` taken when 8b - 2 is the newest sample (8b - 1 is still being decoded).
    static Aligned aligned(const PackedHistory& history)
    {
        return {history.recent << 1, (history.older << 1) | (history.recent >> 63)};
    }

    // The same samples as block b + 1 reads them; its 8 newest are not known yet (0).
    static Aligned forNextBlock(const Aligned& history)
    {
        return {history.low << 8, (history.high << 8) | (history.low >> 56)};
    }

    // The shares of samples before the block, for the eight samples of the block, in 16-bit lanes.
    [[gnu::always_inline]] BlockLanes blockSums(const PackedHistory& history) const
    {
        const Aligned samples = aligned(history);
        return nearSums(samples) + farSums(samples);
    }

    // The share of samples 8b - 2 .. 8b - 16 (table positions 0 and 1): the only part of the sums
    // that waits for the samples of the block before.
    [[gnu::always_inline]] BlockLanes nearSums(const Aligned& history) const
    {
        return blockTable_[0][history.low & 0xFF] + blockTable_[1][(history.low >> 8) & 0xFF];
    }

    // The share of samples 8b - 17 and older (positions 2..15): known a whole block ahead. Summed
    // as a tree, so that the additions do not wait for each other.
    [[gnu::always_inline]] BlockLanes farSums(const Aligned& history) const
    {
        BlockLanes low[3];
        for (int32_t byte = 2; byte < 5; ++byte)
            low[byte - 2] = blockTable_[byte][(history.low >> (8 * byte)) & 0xFF]
                + blockTable_[byte + 3][(history.low >> (8 * (byte + 3))) & 0xFF];
        BlockLanes high[4];
        for (int32_t byte = 0; byte < 4; ++byte)
            high[byte] = blockTable_[8 + byte][(history.high >> (8 * byte)) & 0xFF]
                + blockTable_[12 + byte][(history.high >> (8 * (byte + 4))) & 0xFF];
        return ((low[0] + low[1]) + (low[2] + high[0])) + ((high[1] + high[2]) + high[3]);
    }

    // The share of the j newest samples in the prediction of sample 8b + j: `history` holds 8b + j - 2
    // as its newest sample. `newest` is history.recent masked to its j low bits, plus 1 << j.
    int32_t newestSum(uint32_t newest) const { return newestTable_[newest]; }

    // The same plus the term of the sample just before 8b + j (still being decoded when this is
    // needed): -c0 if it turns out -1, +c0 if +1.
    int32_t newestSumIfMinus(uint32_t newest) const { return newestIfMinus_[newest]; }
    int32_t newestSumIfPlus(uint32_t newest) const { return newestIfPlus_[newest]; }

private:
    // [byte position v / 8][byte value]: lane j holds the sum over the byte's bits w of
    // coefficient j + 8 × position + w times +1 or -1.
    BlockLanes blockTable_[bytesBack][256];
    // [(1 << j) | bits]: coefficients 1..j over the j newest samples.
    std::array<int16_t, 256> newestTable_{};
    std::array<int16_t, 256> newestIfMinus_{};
    std::array<int16_t, 256> newestIfPlus_{};
};

} // namespace marlune
