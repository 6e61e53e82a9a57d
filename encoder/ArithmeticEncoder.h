#pragma once

#include "dst/ArithmeticDecoder.h"
#include "format/DsdFormat.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// The inverse of the decoder's ArithmeticDecoder: codes bits with probabilities (the weight of a 1
// in units of 1/256 of the interval, 1..128) into a code of packed bits.
//
// The interval [low, low + width) is kept in units of the code's next 12 bits, the width within
// 2048..4095 like the decoder's; the sub-interval of a 1 lies at the top. Above those 12 bits,
// `low` keeps the code bits shifted out since the last word was written, so a carry runs through
// them by plain addition. Every interval lies below 4095 × 2^k at scale k, so a carry never
// reaches the code's leading bit: the code starts with the 0 the decoder skips.
class ArithmeticEncoder {
    static constexpr int32_t registerBits = codeValueBits;
    static constexpr uint32_t registerEnd = 1u << registerBits;
    static constexpr int32_t wordBits = 32;
    static constexpr int32_t widthShift = 32 - registerBits;

public:
    // The width of a 1's sub-interval, in the top 12 bits of a word like the width itself, for
    // every probability (0..128) and every top 5 bits of the width (16..31: the width's top bit is
    // always set): the decoder's split, the probability times the width's top bits rounded. A row
    // per probability: the coding loop looks the split up instead of working it out, which takes
    // four operations off every bit.
    using SplitRow = std::array<uint32_t, 32>;
    static const std::array<SplitRow, probabilityOneHalf + 1> splits;

    // The coder's working state, small enough to stay in registers: a coding loop takes it with
    // startRun, codes through it and gives it back with endRun. Inside a run nothing is
    // allocated and no call leaves the loop but the rare carry into written bytes.
    class Run {
    public:
        // bit: 0 or 1; split: the row of `splits` for the bit's probability.
        void encodeBit(uint32_t bit, const SplitRow& split)
        {
            // The width is kept in the top 12 bits of a word, so that renormalising shifts by
            // the count of leading zeros as it is: one operation less on the chain that every
            // bit waits for.
            const uint32_t oneWidth = split[scaledWidth_ >> 27];
            const uint32_t zeroWidth = scaledWidth_ - oneWidth;
            // Selected, not branched on: about one residual in seven is a 1, at random, and a
            // guessed branch that fails costs more than the whole step. (This form compiles
            // to a conditional move.)
            low_ += (zeroWidth >> widthShift) & (0u - bit);
            scaledWidth_ = bit != 0 ? oneWidth : zeroWidth;
            // Doubles the width back into 2048..4095, shifting as many code bits out (often none,
            // at most 8: the narrowest sub-interval is 8 wide).
            const int32_t shift = std::countl_zero(scaledWidth_);
            scaledWidth_ <<= shift;
            low_ <<= shift;
            pendingBits_ += shift;
            if (pendingBits_ >= wordBits) [[unlikely]]
                writeWord();
        }

    private:
        friend class ArithmeticEncoder;

        // Writes the oldest 32 pending bits. A carry that ran past them since the last word sits
        // just above them (at most 1: the intervals nest), and goes into the written bytes first.
        void writeWord()
        {
            const int32_t top = registerBits + pendingBits_;
            const int32_t below = top - wordBits; // bits that stay pending
            if (low_ >> top != 0) [[unlikely]] {
                carryInto(next_);
                low_ -= uint64_t{1} << top;
            }
            const auto word = static_cast<uint32_t>(low_ >> below);
            next_[0] = static_cast<uint8_t>(word >> 24);
            next_[1] = static_cast<uint8_t>(word >> 16);
            next_[2] = static_cast<uint8_t>(word >> 8);
            next_[3] = static_cast<uint8_t>(word);
            next_ += 4;
            low_ &= (uint64_t{1} << below) - 1;
            pendingBits_ -= wordBits;
        }

        uint64_t low_ = 0;        // carry, pendingBits_ code bits, the 12-bit register
        uint32_t scaledWidth_ = initialIntervalWidth << widthShift;
        int32_t pendingBits_ = 1; // the code's leading 0 waits here first
        uint8_t* begin_ = nullptr;
        uint8_t* next_ = nullptr; // where the next word goes
    };

    // A run that may code up to bitCount bits: each bit shifts out at most 8 code bits, so the
    // store grows to hold them. The run is valid until endRun.
    Run startRun(int64_t bitCount);
    void endRun(const Run& run);

    // One bit (0 or 1) at a time, for callers without a hot loop.
    void encodeBit(uint8_t bit, int32_t probability)
    {
        Run run = startRun(1);
        run.encodeBit(bit, splits[probability]);
        endRun(run);
    }

    // Ends the code after the last bit: writes the point of the final interval with the most
    // trailing zeros and drops the trailing zeros, which the decoder reads past the code's end
    // anyway. The result passes the decoder's end check once zero-padded to a whole byte.
    void finish();

    // Starts a new code, keeping the memory of the last one.
    void restart();

    // The code after finish(): codeBitCount() bits, packed from the most significant bit of
    // codeBytes()[0] on; bits past the count are 0.
    std::span<const uint8_t> codeBytes() const { return {bytes_.data(), static_cast<std::size_t>((bitCount_ + 7) / 8)}; }
    int64_t codeBitCount() const { return bitCount_; }

    // The same code, one bit (0 or 1) per element.
    std::vector<uint8_t> codeBits() const;

private:
    // Adds 1 to the code written before `end`.
    static void carryInto(uint8_t* end);

    Run state_;
    std::size_t writtenBytes_ = 0;
    std::vector<uint8_t> bytes_;
    int64_t bitCount_ = 0;
};

} // namespace marlune
