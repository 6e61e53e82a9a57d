#include "encoder/ArithmeticEncoder.h"

namespace marlune {

namespace {

// low_ holds the code's next codeValueBits bits; reaching registerEnd is a carry.
constexpr int32_t registerBits = codeValueBits;
constexpr uint32_t registerEnd = 1u << registerBits;

} // namespace

void ArithmeticEncoder::carry()
{
    // Bits 1 before the carry turn to 0; the first 0 turns to 1. Index 0 is never reached.
    std::size_t position = codeBits_.size() - 1;
    while (codeBits_[position] == 1)
        codeBits_[position--] = 0;
    codeBits_[position] = 1;
}

void ArithmeticEncoder::shiftOut()
{
    low_ <<= 1;
    codeBits_.push_back(static_cast<uint8_t>(low_ >> registerBits));
    low_ &= registerEnd - 1;
}

void ArithmeticEncoder::restart()
{
    low_ = 0;
    width_ = initialIntervalWidth;
    codeBits_.assign(1, 0);
}

void ArithmeticEncoder::encodeBit(uint8_t bit, int32_t probability)
{
    const uint32_t oneWidth = oneIntervalWidth(width_, probability);
    if (bit) {
        low_ += width_ - oneWidth;
        width_ = oneWidth;
        if (low_ >= registerEnd) {
            low_ -= registerEnd;
            carry();
        }
    } else {
        width_ -= oneWidth;
    }
    while (width_ < minIntervalWidth) {
        width_ <<= 1;
        shiftOut();
    }
}

void ArithmeticEncoder::finish()
{
    // The point of [low, low + width) with the most trailing zeros; 4096 itself stands for a carry
    // and twelve 0 bits.
    uint32_t point = low_;
    for (int32_t zeros = registerBits; zeros > 0; --zeros) {
        const uint32_t step = 1u << zeros;
        const uint32_t candidate = (low_ + step - 1) & ~(step - 1);
        if (candidate < low_ + width_) {
            point = candidate;
            break;
        }
    }
    if (point >= registerEnd) {
        point -= registerEnd;
        carry();
    }
    low_ = point;
    for (int32_t k = 0; k < registerBits; ++k)
        shiftOut();
    while (codeBits_.size() > 1 && codeBits_.back() == 0)
        codeBits_.pop_back();
}

} // namespace marlune
