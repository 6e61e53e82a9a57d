#include "encoder/ArithmeticEncoder.h"

#include <algorithm>

namespace marlune {

namespace {

constexpr std::array<ArithmeticEncoder::SplitRow, probabilityOneHalf + 1> makeSplits()
{
    // The decoder's split of a width A (2048..4095): probability × ((A >> 8) | ((A >> 7) & 1)),
    // which depends on A's top 5 bits only.
    std::array<ArithmeticEncoder::SplitRow, probabilityOneHalf + 1> splits{};
    constexpr int32_t widthShift = 32 - codeValueBits;
    for (uint32_t probability = 0; probability <= probabilityOneHalf; ++probability) {
        for (uint32_t top = 16; top < 32; ++top) {
            const uint32_t factor = (top >> 1) | (top & 1);
            splits[probability][top] = (probability << widthShift) * factor;
        }
    }
    return splits;
}

} // namespace

// Worked out by the compiler: the table is in place before any code runs.
constinit const std::array<ArithmeticEncoder::SplitRow, probabilityOneHalf + 1> ArithmeticEncoder::splits
    = makeSplits();

void ArithmeticEncoder::carryInto(uint8_t* end)
{
    // Bytes 0xFF turn to 0 and the first other byte takes the carry. The code's leading 0 stops
    // it in time.
    uint8_t* position = end - 1;
    while (*position == 0xFF)
        *position-- = 0;
    ++*position;
}

ArithmeticEncoder::Run ArithmeticEncoder::startRun(int64_t bitCount)
{
    // The pending bits and what the run shifts out, in whole words, and the final register.
    const auto room = writtenBytes_ + static_cast<std::size_t>(bitCount) + 16;
    if (bytes_.size() < room)
        bytes_.resize(std::max(room, 2 * bytes_.size()));
    Run run = state_;
    run.begin_ = bytes_.data();
    run.next_ = bytes_.data() + writtenBytes_;
    return run;
}

void ArithmeticEncoder::endRun(const Run& run)
{
    state_ = run;
    writtenBytes_ = static_cast<std::size_t>(run.next_ - run.begin_);
}

void ArithmeticEncoder::restart()
{
    state_ = Run{};
    writtenBytes_ = 0;
    bitCount_ = 0;
}

void ArithmeticEncoder::finish()
{
    Run run = startRun(0);
    // The point of [low, low + width) with the most trailing zeros; 4096 itself stands for a carry
    // and twelve 0 bits.
    const auto low = static_cast<uint32_t>(run.low_ & (registerEnd - 1));
    uint32_t point = low;
    for (int32_t zeros = registerBits; zeros > 0; --zeros) {
        const uint32_t step = 1u << zeros;
        const uint32_t candidate = (low + step - 1) & ~(step - 1);
        if (candidate < low + (run.scaledWidth_ >> widthShift)) {
            point = candidate;
            break;
        }
    }
    run.low_ += point - low;
    const int32_t top = registerBits + run.pendingBits_;
    if (run.low_ >> top != 0) {
        carryInto(run.next_);
        run.low_ -= uint64_t{1} << top;
    }

    // Shift the register out behind the pending bits and write everything, then drop the
    // trailing zeros.
    std::size_t size = static_cast<std::size_t>(run.next_ - run.begin_);
    bitCount_ = static_cast<int64_t>(size) * 8 + top;
    int32_t left = top;
    const int32_t padding = (8 - left % 8) % 8;
    const uint64_t bits = run.low_ << padding;
    left += padding;
    while (left > 0) {
        left -= 8;
        bytes_[size++] = static_cast<uint8_t>(bits >> left);
    }
    while (bitCount_ > 1 && (bytes_[(bitCount_ - 1) / 8] >> (7 - (bitCount_ - 1) % 8) & 1) == 0)
        --bitCount_;
    state_ = Run{};
    writtenBytes_ = 0;
}

std::vector<uint8_t> ArithmeticEncoder::codeBits() const
{
    std::vector<uint8_t> bits(static_cast<std::size_t>(bitCount_));
    for (int64_t k = 0; k < bitCount_; ++k)
        bits[k] = bytes_[k / 8] >> (7 - k % 8) & 1;
    return bits;
}

} // namespace marlune
