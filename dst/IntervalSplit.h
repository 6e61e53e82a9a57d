#pragma once

#include "dst/ArithmeticDecoder.h"

#include <array>
#include <cstdint>

namespace marlune {

// The width of the 1's sub-interval (oneIntervalWidth) for every probability and interval width,
// packed as PackedArithmeticDecoder keeps its widths: in the top 12 bits of a 64-bit word. That
// width depends on the interval's top five bits only (16..31 for 2048..4095), so a row of 16
// entries per probability holds every case, and a decoder looks the sub-interval up with one
// addition instead of working it out with three shifts, two logical operations and a product.
class IntervalSplit {
public:
    static constexpr uint32_t rowLength = 16;
    static constexpr int32_t topBitsShift = 64 - 5; // a packed width's top five bits: 16..31

    // The row of `probability` (1..128): (probability - 1) × 16, at most 2032, 11 bits.
    static constexpr uint32_t rowOf(int32_t probability) { return static_cast<uint32_t>(probability - 1) * rowLength; }

    // The packed width of the 1's sub-interval of the packed interval `width` in `row`.
    uint64_t oneWidth(uint32_t row, uint64_t width) const { return widths_[row + (width >> topBitsShift)]; }

    constexpr IntervalSplit()
    {
        for (int32_t probability = 1; probability <= 128; ++probability)
            for (uint32_t top = rowLength; top < 2 * rowLength; ++top)
                widths_[rowOf(probability) + top] = static_cast<uint64_t>(oneIntervalWidth(top << 7, probability))
                    << (64 - codeValueBits);
    }

private:
    // Entry row + top; the 16 entries below the first row's are never read.
    std::array<uint64_t, 128 * rowLength + 2 * rowLength> widths_{};
};

inline constexpr IntervalSplit intervalSplit{};

// What the arithmetic decoder needs to know of a sample, packed in 16 bits (OutcomeTable): the row
// of its probability in IntervalSplit (bits 0..10), and the sample that a residual of 1 gives, the
// opposite of the predicted one (bit 15).
inline constexpr uint32_t splitRowMask = 0x7FF;
inline constexpr int32_t ifResidualOneShift = 15;

constexpr uint32_t sampleOutcome(int32_t probability, uint32_t ifResidualOne)
{
    return IntervalSplit::rowOf(probability) | ifResidualOne << ifResidualOneShift;
}

} // namespace marlune
