#pragma once

#include "dst/ArithmeticDecoder.h"

#include <cstdint>
#include <vector>

namespace marlune {

// The inverse of the decoder's ArithmeticDecoder: codes bits with probabilities (the weight of a 1
// in units of 1/256 of the interval, 1..128) into a code of one bit per element.
//
// The interval [low, low + width) is kept in units of the code's next 12 bits, the width within
// 2048..4095 like the decoder's; the sub-interval of a 1 lies at the top. When low passes 4096 the
// carry runs back into the bits already written. Every interval lies below 4095 × 2^k at scale k,
// so a carry never reaches the code's leading bit: the code starts with the 0 the decoder skips.
class ArithmeticEncoder {
public:
    void encodeBit(uint8_t bit, int32_t probability);

    // Ends the code after the last bit: writes the point of the final interval with the most
    // trailing zeros and drops the trailing zeros, which the decoder reads past the code's end
    // anyway. The result passes the decoder's end check once zero-padded to a whole byte.
    void finish();

    // Starts a new code, keeping the memory of the last one.
    void restart();

    // The code so far, one bit (0 or 1) per element.
    const std::vector<uint8_t>& codeBits() const { return codeBits_; }

private:
    void carry();
    void shiftOut();

    uint32_t low_ = 0;      // 0..4095 between calls
    uint32_t width_ = initialIntervalWidth;
    std::vector<uint8_t> codeBits_{0};
};

} // namespace marlune
