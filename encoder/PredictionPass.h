#pragma once

#include "dst/FrameFormat.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace marlune {

// A prediction filter prepared for fast evaluation. Every sample is +1 or -1, so the taps are
// taken eight at a time: for each group of eight taps a table holds the sum of their coefficients
// times each of the 256 sign patterns those eight samples can have. A prediction is then one table
// look-up per eight taps instead of eight multiplications, and gives exactly the decoder's sum.
class FilterLookup {
public:
    static constexpr int32_t tapsPerGroup = 8;
    static constexpr int32_t maxGroups = maxPredictionOrder / tapsPerGroup;

    // coefficients: the filter's 1..128 coefficients, coefficient k meeting the sample k + 1 back.
    void build(std::span<const int32_t> coefficients);

    int32_t groupCount() const { return groupCount_; }
    const int16_t* sums() const { return sums_.data(); }

private:
    // Group g's sum for pattern v lies at g × 256 + v; bit j of v is the sign of tap 8g + j.
    // A group's sum is at most 8 × 256 in magnitude.
    std::array<int16_t, maxGroups * 256> sums_{};
    int32_t groupCount_ = 0;
};

// The last 128 samples of a channel, newest first: bit k stands for the sample k + 1 back (1 for
// +1, 0 for -1). Carried from one segment of a frame to the next.
struct SampleHistory {
    uint64_t recent = 0; // samples 1..64 back
    uint64_t older = 0;  // samples 65..128 back

    // Every frame starts from the decoder's start pattern.
    static SampleHistory frameStart();

    // The history in front of byte `byte` of a channel (its samples 8 × byte - 128 onwards).
    static SampleHistory before(const uint8_t* channelBytes, int32_t stride, int32_t byte);

    // Takes in the eight samples of one DSD byte, the earliest in its most significant bit.
    void push(uint8_t byte)
    {
        older = older << 8 | recent >> 56;
        recent = recent << 8 | byte;
    }
};

// What coding a sample needs: the probability-table index |prediction| / 8 (capped at 63, the
// index of the last entry of the longest table) in bits 0..5, and in bit 6 the residual, 1 when
// the sample differs from the sign of its prediction.
inline constexpr uint8_t symbolIndexMask = 63;
inline constexpr int32_t symbolResidualShift = 6;

// Predicts the samples of bytes firstByte..endByte - 1 of one channel with `filter` and writes
// their symbols (the encoder's one prediction loop: filter design and coding both go through it) (8 per byte, from symbols[0]). channelBytes points at the channel's byte 0 in a
// frame of interleaved DSD, `stride` bytes apart. Allocates nothing.
void predictRange(const FilterLookup& filter, const uint8_t* channelBytes, int32_t stride, int32_t firstByte,
    int32_t endByte, SampleHistory& history, uint8_t* symbols);

} // namespace marlune
