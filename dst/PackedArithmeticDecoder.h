#pragma once

#include "dst/ArithmeticDecoder.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace marlune {

// 32 bits of `frame` from bit `bit` on (most significant bit of each byte first), the first in the
// highest bit; bits beyond the frame's end read as 0. The rare case near the end is out of line.
uint32_t frameBitsNearEnd(std::span<const uint8_t> frame, int64_t bit);

inline uint32_t frameBitsAt(std::span<const uint8_t> frame, int64_t bit)
{
    const std::size_t byte = static_cast<std::size_t>(bit >> 3);
    if (byte + sizeof(uint64_t) > frame.size()) [[unlikely]]
        return frameBitsNearEnd(frame, bit);
    uint64_t word = 0;
    std::memcpy(&word, frame.data() + byte, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return static_cast<uint32_t>((word << (bit & 7)) >> 32);
}

// The arithmetic decoder of ArithmeticDecoder, bit for bit, reading the code straight from the
// frame's bytes instead of a spread copy with one bit per byte.
//
// The 32-bit code value lives in the top half of a 64-bit register and the next 32 code bits wait
// below it. Comparing and subtracting in the top half gives the same results as the 32-bit code
// value (the bits below never reach it), shifting the register left moves waiting bits in without a
// loop per bit, and the wrap at 2^32 of a damaged code is kept exactly (WATCHOUT in
// ArithmeticDecoder.h). A renormalisation shifts by at most 8 (the smallest sub-interval is 8), so
// the bits below are topped up only when fewer than 8 wait: once every few dozen bits.
//
// Everything is inline and the decoder is meant to live in a local variable of the sample loop, so
// that its fields stay in registers.
class PackedArithmeticDecoder {
public:
    // The code is the frame's bits from bit `codeFirstBit` on (its leading 0, never read, first);
    // bits at or beyond the frame's end read as 0. Initialises as the first decode of a frame does.
    PackedArithmeticDecoder(std::span<const uint8_t> frame, int64_t codeFirstBit)
        : frame_(frame), codeFirstBit_(codeFirstBit)
    {
        // Code bits 1..12 form the first code value; 13 on wait below it.
        value_ = static_cast<uint64_t>(codeBitsAt(1) >> (32 - codeValueBits)) << waitingBits;
        nextLoad_ = codeValueBits + 1;
        topUp();
    }

    // One bit decoded with `probability` (1..128 of 256 for a 1).
    //
    // The bit is what every later bit waits for, so the work is laid out to keep it short: both
    // possible next intervals, renormalised, are worked out while the comparison runs, and the
    // bit only picks one (no branch: the code is not predictable).
    [[gnu::always_inline]] uint32_t decodeBit(uint32_t probability)
    {
        const uint32_t oneWidth = oneIntervalWidth(intervalWidth_, static_cast<int32_t>(probability));
        const uint32_t zeroWidth = intervalWidth_ - oneWidth;
        const uint64_t zeroTop = static_cast<uint64_t>(zeroWidth) << waitingBits;
        // Back to 2048..4095: as many doublings as the width (never 0) has leading zeros beyond 20.
        const int32_t zeroShift = __builtin_clz(zeroWidth) - (32 - codeValueBits);
        const int32_t oneShift = __builtin_clz(oneWidth) - (32 - codeValueBits);
        const uint32_t zeroNext = zeroWidth << zeroShift;
        const uint32_t oneNext = oneWidth << oneShift;

        // The bit is 1 when the code value reaches the top sub-interval: width, shift and the
        // amount taken off the code value follow it. Selected with conditional moves: compilers
        // turn the plain form into a branch, which the code's bits defeat.
        uint32_t width = zeroNext;
        uint32_t shift = static_cast<uint32_t>(zeroShift);
        uint64_t taken = zeroTop;
        uint8_t bit = 0;
#if defined(__x86_64__)
        asm("cmpq %[zeroTop], %[value]\n\t"
            "cmovael %[oneNext], %[width]\n\t"
            "cmovael %[oneShift], %[shift]\n\t"
            "cmovbq %[none], %[taken]\n\t"
            "setae %[bit]"
            : [width] "+&r"(width), [shift] "+&r"(shift), [taken] "+&r"(taken), [bit] "=&r"(bit)
            : [value] "r"(value_), [zeroTop] "r"(zeroTop), [oneNext] "r"(oneNext),
            [oneShift] "r"(static_cast<uint32_t>(oneShift)), [none] "r"(uint64_t{0})
            : "cc");
#else
        bit = value_ >= zeroTop ? 1 : 0;
        width = bit ? oneNext : zeroNext;
        shift = static_cast<uint32_t>(bit ? oneShift : zeroShift);
        taken = bit ? zeroTop : 0;
#endif
        intervalWidth_ = width;
        value_ = (value_ - taken) << shift;
        waiting_ -= static_cast<int32_t>(shift);
        if (waiting_ < maxShift) [[unlikely]]
            topUp();
        return bit;
    }

    // The end-of-frame check of ArithmeticDecoder: true when at most seven code bits are left
    // unread and all of them are 0.
    bool codeIsUsedUp() const
    {
        constexpr int64_t maxUnreadBits = 7; // the zero padding to a whole byte
        const int64_t codeBitCount = static_cast<int64_t>(frame_.size()) * 8 - codeFirstBit_;
        int64_t position = readPosition();
        if (position < codeBitCount - maxUnreadBits)
            return false;
        for (; position < codeBitCount; ++position)
            if (codeBitsAt(position) >> 31 != 0)
                return false;
        return true;
    }

    // Index in the code of the next bit to enter the code value (readPosition of ArithmeticDecoder).
    int64_t readPosition() const { return nextLoad_ - waiting_; }

private:
    static constexpr int32_t waitingBits = 32;
    static constexpr int32_t maxShift = 8;

    uint32_t codeBitsAt(int64_t position) const { return frameBitsAt(frame_, codeFirstBit_ + position); }

    // Fills the bits below the code value up to 32 again.
    void topUp()
    {
        value_ |= codeBitsAt(nextLoad_) >> waiting_;
        nextLoad_ += waitingBits - waiting_;
        waiting_ = waitingBits;
    }

    std::span<const uint8_t> frame_;
    int64_t codeFirstBit_;
    uint64_t value_ = 0;       // code value in bits 63..32, waiting code bits below
    uint32_t intervalWidth_ = initialIntervalWidth;
    int32_t waiting_ = 0;      // valid waiting bits, from bit 31 down
    int64_t nextLoad_ = 0;     // code bit that the next top-up loads first
};

} // namespace marlune
