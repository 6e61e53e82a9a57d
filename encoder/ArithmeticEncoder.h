#pragma once

#include "dst/ArithmeticDecoder.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace marlune {

// The inverse of the decoder's ArithmeticDecoder: codes bits with probabilities (the weight of a 1
// in units of 1/256 of the interval, 1..128) into a code of packed bits.
//
// The interval [low, low + width) is kept in units of the code's next 12 bits, the width within
// 2048..4095 like the decoder's; the sub-interval of a 1 lies at the top. Above those 12 bits,
// `low_` keeps the code bits shifted out since the last whole byte was written, so a carry runs
// through them by plain addition; only a carry past them reaches the bytes already written. Every
// interval lies below 4095 × 2^k at scale k, so a carry never reaches the code's leading bit: the
// code starts with the 0 the decoder skips.
class ArithmeticEncoder {
public:
    // Without branches on the bit: the bits are hard to guess, a missed guess costs more than
    // the few operations spared.
    void encodeBit(uint8_t bit, int32_t probability)
    {
        const uint32_t oneWidth = oneIntervalWidth(width_, probability);
        const uint32_t zeroWidth = width_ - oneWidth;
        low_ += bit ? zeroWidth : 0;
        width_ = bit ? oneWidth : zeroWidth;
        if (low_ >> (registerBits + pendingBits_) != 0) [[unlikely]]
            carryIntoBytes();
        // Doubles the width back into 2048..4095, shifting as many code bits out (often none).
        const int32_t shift = std::countl_zero(width_) - (32 - registerBits);
        width_ <<= shift;
        low_ <<= shift;
        pendingBits_ += shift;
        if (pendingBits_ >= 8) [[unlikely]]
            writePendingBytes();
    }

    // Ends the code after the last bit: writes the point of the final interval with the most
    // trailing zeros and drops the trailing zeros, which the decoder reads past the code's end
    // anyway. The result passes the decoder's end check once zero-padded to a whole byte.
    void finish();

    // Starts a new code, keeping the memory of the last one.
    void restart();

    // The code after finish(): codeBitCount() bits, packed from the most significant bit of
    // codeBytes()[0] on; bits past the count are 0.
    const std::vector<uint8_t>& codeBytes() const { return bytes_; }
    int64_t codeBitCount() const { return bitCount_; }

    // The same code, one bit (0 or 1) per element.
    std::vector<uint8_t> codeBits() const;

private:
    static constexpr int32_t registerBits = codeValueBits;
    static constexpr uint32_t registerEnd = 1u << registerBits;

    void carryIntoBytes();
    void writePendingBytes();

    uint64_t low_ = 0;          // pendingBits_ code bits, then the 12-bit register
    int32_t pendingBits_ = 1;   // the code's leading 0 waits here first
    uint32_t width_ = initialIntervalWidth;
    std::vector<uint8_t> bytes_;
    int64_t bitCount_ = 0;
};

} // namespace marlune
