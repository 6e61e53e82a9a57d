#pragma once

#include "common/WideInstructions.h"
#include "format/DsdFormat.h"

#include <array>
#include <cstdint>
#include <span>

namespace marlune {

// The encoder knows every sample before it codes any, so unlike the decoder it need not predict
// one sample after the other: the predictions of the eight samples of a DSD byte are computed
// together, from whole bytes of history.
//
// Sample 8m + p is bit 7 - p of byte m (the earliest sample in the most significant bit). Its
// prediction sums coefficient k - 1 times the sample k back, k = 1..order, and those samples lie
// in bytes m, m - 1, ..., m - 16: in byte m - g for g = ceil((k - p) / 8). So for each byte
// distance g, a table holds, for each of the 256 values the byte can have and each phase p, the
// sum of the coefficients that meet that byte times its samples' signs. The eight predictions of
// byte m are then one eight-lane look-up per distance g = 0..16, added lane by lane, and give
// exactly the decoder's sums.
class FilterLookup {
public:
    static constexpr int32_t phases = 8; // samples per byte: one lane each
    static constexpr int32_t maxGroups = maxPredictionOrder / 8 + 1;

    // coefficients: the filter's 1..128 coefficients, coefficient k meeting the sample k + 1 back.
    void build(std::span<const int32_t> coefficients);

    // Byte distances 0..groupCount() - 1 take part.
    int32_t groupCount() const { return groupCount_; }

    // The lanes of distance g and byte value v start at (g × 256 + v) × 8; lane p is phase p.
    // A lane holds at most 8 × 256 in magnitude.
    const int16_t* sums() const { return sums_.data(); }

    // Whether predictions with it may take the x86-64-v3 build of the loop.
    bool wideInstructions() const { return wideInstructions_; }

private:
    alignas(16) std::array<int16_t, maxGroups * 256 * phases> sums_{};
    int32_t groupCount_ = 0;
    bool wideInstructions_ = haveWideInstructions();
};

// Bytes of history in front of the first byte predicted: the 128 samples a filter can see.
inline constexpr int32_t historyBytes = statusLength / 8;

// Lays out one channel of a frame for predictRange: historyBytes bytes of the decoder's start
// pattern (the samples a frame's first predictions see), then the channel's bytes of `dsd`, a
// frame of interleaved DSD. `bytes` holds historyBytes + dsd.size() / channelCount bytes.
void gatherChannel(std::span<const uint8_t> dsd, int32_t channelCount, int32_t channel, std::span<uint8_t> bytes);

// What coding a sample needs: the probability-table index |prediction| / 8 (capped at 63, the
// index of the last entry of the longest table) in bits 0..5, and in bit 6 the residual, 1 when
// the sample differs from the sign of its prediction.
inline constexpr uint8_t symbolIndexMask = 63;
inline constexpr int32_t symbolResidualShift = 6;

// Predicts the samples of bytes[0..byteCount - 1] with `filter` and writes their symbols, 8 per
// byte. bytes[-historyBytes..-1] must hold the samples before them: the start pattern of
// gatherChannel or real samples. The encoder's one prediction loop: filter design and coding both
// go through it. Allocates nothing.
void predictRange(const FilterLookup& filter, const uint8_t* bytes, int32_t byteCount, uint8_t* symbols);

} // namespace marlune
