#pragma once

// The DST prediction filter computed by table lookup. A channel's past samples are only +1 and -1,
// so each group of 8 coefficients meets one of just 256 patterns of 8 past samples: the filter is
// tabled once per frame as 16 tables of 256 sums, and a prediction is 16 lookups instead of 128
// multiplications. The past samples are packed one bit per sample (1 for +1, 0 for -1).
//
// Gives exactly the sums of predictSample (SamplePrediction.h); usable by the encoder as well.

#include "format/DsdFormat.h"

#include <array>
#include <cstdint>
#include <span>

namespace marlune {

// The last 128 samples of a channel, newest first: bit k of the 128 is the sample k + 1 places
// back, bit k of `recent` for k < 64 and bit k - 64 of `older` above.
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

    // The 8 samples from 8 × group + 1 places back on, the nearest in bit 0.
    uint32_t group(int32_t group) const
    {
        const uint64_t word = group < 8 ? recent : older;
        return static_cast<uint32_t>(word >> (8 * (group % 8))) & 0xFF;
    }
};

// A filter of up to 128 coefficients as 16 tables: entry x of table g is the sum of coefficients
// 8g .. 8g + 7, each times +1 where bit (k - 8g) of x is 1 and -1 where it is 0. Coefficients lie
// in -256..255, so every entry fits 16 bits; the sum of all 16 needs 32.
class TabledFir {
public:
    static constexpr int32_t groupSize = 8;
    static constexpr int32_t groupCount = maxPredictionOrder / groupSize;

    // Tables `coefficients` (at most 128; missing ones count as 0). Coefficient k meets the sample
    // k + 1 places back. 4096 additions: done once per filter and frame, never per sample.
    void setCoefficients(std::span<const int32_t> coefficients);

    // The prediction: the sum over k of coefficient k times the sample k + 1 places back.
    int32_t predict(const PackedHistory& history) const
    {
        int32_t sum = 0;
        for (int32_t group = 0; group < groupCount; ++group)
            sum += sums_[group][history.group(group)];
        return sum;
    }

private:
    std::array<std::array<int16_t, 256>, groupCount> sums_{};
};

} // namespace marlune
