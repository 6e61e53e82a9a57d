#pragma once

#include <cstdint>
#include <span>

namespace marlune {

// The coder's interval: 12 bits of code value, a width of 2048..4095 between symbols.
inline constexpr int32_t codeValueBits = 12;
inline constexpr uint32_t initialIntervalWidth = 4095;
inline constexpr uint32_t minIntervalWidth = 2048;

// The width of the sub-interval of a 1, which lies at the top of the interval: the width divided
// by 256 with bit 7 ORed in (not added), giving 8..15, times the probability (1..128 of 256).
constexpr uint32_t oneIntervalWidth(uint32_t intervalWidth, int32_t probability)
{
    const uint32_t factor = (intervalWidth >> 8) | ((intervalWidth >> 7) & 1);
    return static_cast<uint32_t>(probability) * factor;
}

// One bit decoded with `probability`: the interval is split, the code value picks a part, and
// both are doubled back to 2048..4095 with code bits from `nextCodeBit()` shifted in. Unsigned
// 32-bit on purpose (WATCHOUT below).
template <typename NextCodeBit>
uint32_t decodeBitInInterval(uint32_t& intervalWidth, uint32_t& codeValue, int32_t probability,
    NextCodeBit nextCodeBit)
{
    const uint32_t oneWidth = oneIntervalWidth(intervalWidth, probability);
    const uint32_t zeroWidth = intervalWidth - oneWidth;
    uint32_t bit = 0;
    if (codeValue < zeroWidth) {
        intervalWidth = zeroWidth;
    } else {
        bit = 1;
        codeValue -= zeroWidth;
        intervalWidth = oneWidth;
    }
    while (intervalWidth < minIntervalWidth) {
        intervalWidth *= 2;
        codeValue = 2 * codeValue + nextCodeBit();
    }
    return bit;
}

// Binary arithmetic decoder with a 12-bit interval: the width stays within 2048..4095 after every
// bit, and the code value is fed one code bit at a time. The code is one bit per byte; element 0 is
// the code's leading 0 and is never read. Reads at or beyond codeBitCount yield 0 bits.
//
// WATCHOUT: intervalWidth and codeValue are unsigned 32-bit on purpose. A damaged code can push
// codeValue above the width; the excess then doubles at each step and wraps at 2^32, and damaged
// frames often still pass the end check, so wider arithmetic would change the decoded output.
class ArithmeticDecoder {
public:
    // flush false: decodes one bit with `probability` (the weight of a 1 in units of 1/256 of the
    // interval, 1..128) into result. The first call after a flush initialises from codeBits.
    // flush true: the end-of-frame check; result is 0 when at most seven code bits are left unread
    // and all of them are 0, else 1. Either way the next call starts a fresh frame.
    void decodeBit(uint8_t& result, int32_t probability, std::span<const uint8_t> codeBits,
        int32_t codeBitCount, bool flush);

    uint32_t intervalWidth = 0;
    uint32_t codeValue = 0;
    int32_t readPosition = 0; // next code bit to shift in; counts on past codeBitCount
    bool needsInit = true;

private:
    void initialise(std::span<const uint8_t> codeBits, int32_t codeBitCount);
    bool codeIsUsedUp(std::span<const uint8_t> codeBits, int32_t codeBitCount);
};

} // namespace marlune
