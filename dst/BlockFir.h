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

#include "dst/FrameFormat.h"
#include "dst/TabledFir.h"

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

    // The shares of samples before the block, for the eight samples of the block, in 16-bit lanes.
    // `history` is taken when 8b - 2 is the newest sample (8b - 1 is still being decoded).
    [[gnu::always_inline]] BlockLanes blockSums(const PackedHistory& history) const
    {
        // Shifted by one, the history's bit v is the sample 8b - 1 - v, bit 0 (8b - 1) a
        // placeholder that no entry counts.
        const uint64_t low = history.recent << 1;
        const uint64_t high = (history.older << 1) | (history.recent >> 63);
        BlockLanes sum{};
        for (int32_t byte = 0; byte < 8; ++byte)
            sum += blockTable_[byte][(low >> (8 * byte)) & 0xFF];
        for (int32_t byte = 0; byte < 8; ++byte)
            sum += blockTable_[8 + byte][(high >> (8 * byte)) & 0xFF];
        return sum;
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
