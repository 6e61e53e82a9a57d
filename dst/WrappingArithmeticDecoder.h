#pragma once

#include "dst/ArithmeticDecoder.h"
#include "dst/FrameBits.h"
#include "dst/IntervalSplit.h"

#include <cstdint>
#include <span>

namespace marlune {

// The arithmetic decoder of ArithmeticDecoder, reading the code straight from the frame's bytes,
// with its 32-bit code value that wraps: for the damaged codes that PackedArithmeticDecoder leaves
// out (their value starts outside the interval). Plain and one code bit at a time, since no valid
// code needs it. Same interface as PackedArithmeticDecoder.
class WrappingArithmeticDecoder {
public:
    WrappingArithmeticDecoder(std::span<const uint8_t> frame, int64_t codeFirstBit)
        : frame_(frame), codeFirstBit_(codeFirstBit)
    {
        for (int32_t bit = 0; bit < codeValueBits; ++bit)
            codeValue_ = 2 * codeValue_ + nextCodeBit();
    }

    template <bool Wide = false>
    uint64_t pushSample(uint64_t history, uint64_t outcome)
    {
        const auto row = static_cast<uint32_t>(outcome) & splitRowMask;
        const uint64_t residual = decodeBit(static_cast<int32_t>(row / IntervalSplit::rowLength) + 1);
        return (history << 1) | ((outcome >> ifResidualOneShift) ^ residual ^ 1);
    }

    uint32_t decodeBit(int32_t probability)
    {
        const auto nextBit = [this] { return nextCodeBit(); };
        return decodeBitInInterval(intervalWidth_, codeValue_, probability, nextBit);
    }

    bool codeIsUsedUp() const { return codeIsUsedUpAt(frame_, codeFirstBit_, readPosition_); }

    int64_t readPosition() const { return readPosition_; }

private:
    uint32_t nextCodeBit() { return frameBitsAt(frame_, codeFirstBit_ + readPosition_++) >> 31; }

    std::span<const uint8_t> frame_;
    int64_t codeFirstBit_;
    uint32_t codeValue_ = 0;
    uint32_t intervalWidth_ = initialIntervalWidth;
    int64_t readPosition_ = 1; // the leading 0 is never read
};

} // namespace marlune
