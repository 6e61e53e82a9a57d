#pragma once

#include "dst/ArithmeticDecoder.h"
#include "dst/FrameBits.h"
#include "dst/IntervalSplit.h"

#include <bit>
#include <cstdint>
#include <span>

namespace marlune {

// The arithmetic decoder of ArithmeticDecoder, bit for bit, reading the code straight from the
// frame's bytes, for codes whose value starts inside the interval (startsInsideInterval).
//
// Such a code value stays below the interval's width for good: a 0 keeps it below the lower
// sub-interval, a 1 moves it below the upper one, and doubling both with a new code bit keeps it
// below. So 12 bits hold it, and it lives in the top 12 bits of a 64-bit register with the next
// code bits waiting below it, then a 1 that marks their end, then zeros; the width is kept in the
// same top 12 bits. Comparing, subtracting and renormalising then need no shifts into place: the
// leading zeros of a sub-interval are the doublings that bring it back to 2048..4095, and shifting
// the register left moves waiting bits in. A renormalisation shifts by at most 8 (the smallest
// sub-interval is 8), so the bits below need topping up only when fewer than 8 wait. The marker
// tells when without a counter: they are topped up once it has risen into the upper half of the
// register (20 bits or fewer waiting), which a 32-bit test of the lower half sees: once every few
// dozen bits.
//
// Everything is inline and the decoder is meant to live in a local variable of the sample loop, so
// that its fields stay in registers.
class PackedArithmeticDecoder {
public:
    // The code is the frame's bits from bit `codeFirstBit` on (its leading 0, never read, first);
    // bits at or beyond the frame's end read as 0. Initialises as the first decode of a frame does.
    [[gnu::always_inline]] PackedArithmeticDecoder(std::span<const uint8_t> frame, int64_t codeFirstBit)
        : frame_(frame), codeFirstBit_(codeFirstBit)
    {
        // No bits waiting yet: the marker right below the code value.
        value_ = static_cast<uint64_t>(firstCodeValue(frame, codeFirstBit)) << waitingBits | markerAt(waitingBits - 1);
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

    // Decodes the residual of a sample of `outcome` (sampleOutcome) and returns `history` shifted
    // left by one with the sample in bit 0: the outcome's sample for a residual of 1, its
    // complement for a residual of 0. Wide: in code for processors of the x86-64-v3 level only.
    //
    // The residual is what every later one waits for, so the work is laid out to keep it short:
    // both possible next intervals, renormalised, are worked out while the comparison runs, and the
    // residual only picks one (no branch: the code is not predictable).
    template <bool Wide = false>
    [[gnu::always_inline]] uint64_t pushSample(uint64_t history, uint64_t outcome)
    {
        uint64_t value = value_;
        uint64_t width = width_;
#if defined(__x86_64__)
        if constexpr (Wide)
            history = pushSampleWide(value, width, history, outcome);
        else
#endif
            history = pushSamplePlain(value, width, history, outcome);
        width_ = width;
        value_ = value;
        if (static_cast<uint32_t>(value) == 0) [[unlikely]]
            topUp();
        return history;
    }

    // One bit decoded with `probability` (1..128 of 256 for a 1).
    [[gnu::always_inline]] uint32_t decodeBit(int32_t probability)
    {
        return static_cast<uint32_t>(pushSample(0, sampleOutcome(probability, 1)));
    }

    // The end-of-frame check of ArithmeticDecoder.
    bool codeIsUsedUp() const { return codeIsUsedUpAt(frame_, codeFirstBit_, readPosition()); }

    // Index in the code of the next bit to enter the code value (readPosition of ArithmeticDecoder).
    int64_t readPosition() const { return nextLoad_ - waiting(); }

private:
    static constexpr int32_t waitingBits = 64 - codeValueBits; // room below the code value

    static constexpr uint64_t markerAt(int32_t bit) { return uint64_t{1} << bit; }

    // The residual is 1 when the code value reaches the upper sub-interval: width, shift and code
    // value follow it. Selected with conditional moves (compilers turn the plain form into a
    // branch, which the code's bits defeat), and the subtraction's carry, set for a residual of 0,
    // is added into the history as it is shifted.
    [[gnu::always_inline]] static uint64_t pushSamplePlain(uint64_t& value, uint64_t& width, uint64_t history,
        uint64_t outcome)
    {
        const uint64_t one = intervalSplit.oneWidth(static_cast<uint32_t>(outcome) & splitRowMask, width);
        const uint64_t zero = width - one;
        const auto zeroShift = static_cast<uint64_t>(__builtin_clzll(zero));
        const auto oneShift = static_cast<uint64_t>(__builtin_clzll(one));
        const uint64_t oneNext = one << oneShift;
        uint64_t shift = zeroShift;
        width = zero << zeroShift;
#if defined(__x86_64__)
        uint64_t rest = 0;
        asm("movq %[value], %[rest]\n\t"
            "subq %[zero], %[rest]\n\t"
            "cmovaeq %[rest], %[value]\n\t"
            "cmovaeq %[oneNext], %[width]\n\t"
            "cmovaeq %[oneShift], %[shift]\n\t"
            "adcq %[history], %[history]"
            : [value] "+r"(value), [width] "+r"(width), [shift] "+r"(shift), [history] "+r"(history),
            [rest] "=&r"(rest)
            : [zero] "r"(zero), [oneNext] "r"(oneNext), [oneShift] "r"(oneShift)
            : "cc");
        history ^= outcome >> ifResidualOneShift;
#else
        const uint64_t residual = value >= zero ? 1 : 0;
        value -= residual ? zero : 0;
        width = residual ? oneNext : width;
        shift = residual ? oneShift : shift;
        history = (history << 1) | ((outcome >> ifResidualOneShift) ^ residual ^ 1);
#endif
        value <<= shift;
        return history;
    }

#if defined(__x86_64__)
    // The same in instructions of the x86-64-v3 level, laid out by hand: the compiler's own layout
    // of the plain form made the sample loop some 6 % slower (more moves, and a false dependency
    // broken before each leading-zero count).
    [[gnu::always_inline]] static uint64_t pushSampleWide(uint64_t& value, uint64_t& width, uint64_t history,
        uint64_t outcome)
    {
        uint64_t index = 0;
        uint64_t one = 0;
        uint64_t zeroShift = 0;
        uint64_t oneShift = 0;
        asm("movq %[width], %[index]\n\t"
            "shrq %[topBitsShift], %[index]\n\t"
            "movl %k[outcome], %k[one]\n\t"
            "andl %[splitRowMask], %k[one]\n\t"
            "addq %[one], %[index]\n\t"
            "leaq %[split], %[one]\n\t"
            "movq (%[one],%[index],8), %[one]\n\t"    // the 1's sub-interval
            "subq %[one], %[width]\n\t"               // the 0's
            "lzcntq %[width], %[zeroShift]\n\t"
            "lzcntq %[one], %[oneShift]\n\t"
            "shlxq %[oneShift], %[one], %[one]\n\t"
            "movq %[value], %[index]\n\t"
            "subq %[width], %[index]\n\t"             // carry: a residual of 0
            "shlxq %[zeroShift], %[width], %[width]\n\t"
            "cmovaeq %[index], %[value]\n\t"
            "cmovaeq %[one], %[width]\n\t"
            "cmovaeq %[oneShift], %[zeroShift]\n\t"
            "adcq %[history], %[history]\n\t"
            "shlxq %[zeroShift], %[value], %[value]\n\t"
            "shrl %[ifResidualOneShift], %k[outcome]\n\t"
            "xorq %[outcome], %[history]"
            : [value] "+r"(value), [width] "+r"(width), [history] "+r"(history), [outcome] "+r"(outcome),
            [index] "=&r"(index), [one] "=&r"(one), [zeroShift] "=&r"(zeroShift), [oneShift] "=&r"(oneShift)
            : [split] "m"(intervalSplit), [topBitsShift] "i"(IntervalSplit::topBitsShift),
            [splitRowMask] "i"(splitRowMask), [ifResidualOneShift] "i"(ifResidualOneShift)
            : "cc");
        return history;
    }
#endif

    // Code bits 1..12.
    static uint32_t firstCodeValue(std::span<const uint8_t> frame, int64_t codeFirstBit)
    {
        return frameBitsAt(frame, codeFirstBit + 1) >> (32 - codeValueBits);
    }

    // Code bits waiting below the code value: those above the marker.
    int64_t waiting() const { return waitingBits - 1 - std::countr_zero(value_); }

    // Fills the bits below the code value up again, from the marker's place down to bit 1, and
    // sets the marker in bit 0.
    [[gnu::always_inline]] void topUp()
    {
        const int32_t marker = std::countr_zero(value_);
        const uint64_t bits = frameWordAt(frame_, codeFirstBit_ + nextLoad_);
        value_ = (value_ ^ markerAt(marker)) | bits >> (63 - marker) | markerAt(0);
        nextLoad_ += marker;
    }

    std::span<const uint8_t> frame_;
    int64_t codeFirstBit_;
    uint64_t value_ = 0; // code value in bits 63..52, waiting code bits, a marker 1, zeros
    uint64_t width_ = static_cast<uint64_t>(initialIntervalWidth) << waitingBits;
    int64_t nextLoad_ = 0; // code bit that the next top-up loads first
};

} // namespace marlune
