#pragma once

#include "dst/ArithmeticDecoder.h"
#include "dst/FrameBits.h"

#include <cstdint>
#include <span>

namespace marlune {

// The arithmetic decoder of ArithmeticDecoder, bit for bit, reading the code straight from the
// frame's bytes, for codes whose value starts inside the interval (startsInsideInterval).
//
// Such a code value stays below the interval's width for good: a 0 keeps it below the lower
// sub-interval, a 1 moves it below the upper one, and doubling both with a new code bit keeps it
// below. So 12 bits hold it, and it lives in the top 12 bits of a 64-bit register with the next
// 52 code bits waiting below it; the width is kept in the same top 12 bits. Comparing, subtracting
// and renormalising then need no shifts into place: the leading zeros of a sub-interval are the
// doublings that bring it back to 2048..4095, and shifting the register left moves waiting bits in.
// A renormalisation shifts by at most 8 (the smallest sub-interval is 8), so the bits below are
// topped up only when fewer than 8 wait: once every few dozen bits.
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
        value_ = static_cast<uint64_t>(firstCodeValue(frame, codeFirstBit)) << waitingBits;
        nextLoad_ = codeValueBits + 1;
        topUp();
    }

    // False only for a damaged code whose first 12 bits are all 1: its value starts at the width
    // and never comes back below it but by wrapping at 2^32 (WATCHOUT in ArithmeticDecoder.h).
    // WrappingArithmeticDecoder decodes those.
    static bool startsInsideInterval(std::span<const uint8_t> frame, int64_t codeFirstBit)
    {
        return firstCodeValue(frame, codeFirstBit) < initialIntervalWidth;
    }

    // One bit decoded with `probability` (1..128 of 256 for a 1).
    //
    // The bit is what every later bit waits for, so the work is laid out to keep it short: both
    // possible next intervals, renormalised, are worked out while the comparison runs, and the
    // bit only picks one (no branch: the code is not predictable).
    [[gnu::always_inline]] uint32_t decodeBit(uint32_t probability)
    {
        // oneIntervalWidth on the width's top 12 bits.
        const uint64_t factor = (width_ >> (waitingBits + 8)) | ((width_ >> (waitingBits + 7)) & 1);
        const uint64_t one = (static_cast<uint64_t>(probability) << waitingBits) * factor;
        const uint64_t zero = width_ - one;
        const auto zeroShift = static_cast<uint32_t>(__builtin_clzll(zero));
        const auto oneShift = static_cast<uint32_t>(__builtin_clzll(one));
        const uint64_t zeroNext = zero << zeroShift;
        const uint64_t oneNext = one << oneShift;

        // The bit is 1 when the code value reaches the upper sub-interval: width, shift and the
        // amount taken off the code value follow it. Selected with conditional moves: compilers
        // turn the plain form into a branch, which the code's bits defeat.
        uint64_t width = zeroNext;
        uint32_t shift = zeroShift;
        uint64_t taken = zero;
        uint8_t bit = 0;
#if defined(__x86_64__)
        asm("cmpq %[zero], %[value]\n\t"
            "cmovaeq %[oneNext], %[width]\n\t"
            "cmovael %[oneShift], %[shift]\n\t"
            "cmovbq %[none], %[taken]\n\t"
            "setae %[bit]"
            : [width] "+&r"(width), [shift] "+&r"(shift), [taken] "+&r"(taken), [bit] "=&r"(bit)
            : [value] "r"(value_), [zero] "r"(zero), [oneNext] "r"(oneNext), [oneShift] "r"(oneShift),
            [none] "r"(uint64_t{0})
            : "cc");
#else
        bit = value_ >= zero ? 1 : 0;
        width = bit ? oneNext : zeroNext;
        shift = bit ? oneShift : zeroShift;
        taken = bit ? zero : 0;
#endif
        width_ = width;
        value_ = (value_ - taken) << shift;
        waiting_ -= static_cast<int32_t>(shift);
        if (waiting_ < maxShift) [[unlikely]]
            topUp();
        return bit;
    }

    // The end-of-frame check of ArithmeticDecoder.
    bool codeIsUsedUp() const { return codeIsUsedUpAt(frame_, codeFirstBit_, readPosition()); }

    // Index in the code of the next bit to enter the code value (readPosition of ArithmeticDecoder).
    int64_t readPosition() const { return nextLoad_ - waiting_; }

private:
    static constexpr int32_t waitingBits = 64 - codeValueBits;
    static constexpr int32_t maxShift = 8;

    // Code bits 1..12.
    static uint32_t firstCodeValue(std::span<const uint8_t> frame, int64_t codeFirstBit)
    {
        return frameBitsAt(frame, codeFirstBit + 1) >> (32 - codeValueBits);
    }

    // Fills the bits below the code value up to 52 again.
    void topUp()
    {
        value_ |= frameWordAt(frame_, codeFirstBit_ + nextLoad_) >> (codeValueBits + waiting_);
        nextLoad_ += waitingBits - waiting_;
        waiting_ = waitingBits;
    }

    std::span<const uint8_t> frame_;
    int64_t codeFirstBit_;
    uint64_t value_ = 0; // code value in bits 63..52, waiting code bits below
    uint64_t width_ = static_cast<uint64_t>(initialIntervalWidth) << waitingBits;
    int32_t waiting_ = 0;  // valid waiting bits, from bit 51 down
    int64_t nextLoad_ = 0; // code bit that the next top-up loads first
};

} // namespace marlune
