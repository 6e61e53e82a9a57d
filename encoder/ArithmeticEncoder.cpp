#include "encoder/ArithmeticEncoder.h"

namespace marlune {

void ArithmeticEncoder::carryIntoBytes()
{
    // The pending bits were all 1 and turn to 0; the carry goes on into the written bytes, where
    // bytes 0xFF turn to 0 and the first other byte takes it. The leading 0 stops it in time.
    low_ -= uint64_t{1} << (registerBits + pendingBits_);
    std::size_t position = bytes_.size() - 1;
    while (bytes_[position] == 0xFF)
        bytes_[position--] = 0;
    ++bytes_[position];
}

void ArithmeticEncoder::writePendingBytes()
{
    while (pendingBits_ >= 8) {
        pendingBits_ -= 8;
        bytes_.push_back(static_cast<uint8_t>(low_ >> (registerBits + pendingBits_)));
        low_ &= (uint64_t{1} << (registerBits + pendingBits_)) - 1;
    }
}

void ArithmeticEncoder::restart()
{
    low_ = 0;
    pendingBits_ = 1;
    width_ = initialIntervalWidth;
    bytes_.clear();
    bitCount_ = 0;
}

void ArithmeticEncoder::finish()
{
    // The point of [low, low + width) with the most trailing zeros; 4096 itself stands for a carry
    // and twelve 0 bits.
    const auto low = static_cast<uint32_t>(low_ & (registerEnd - 1));
    uint32_t point = low;
    for (int32_t zeros = registerBits; zeros > 0; --zeros) {
        const uint32_t step = 1u << zeros;
        const uint32_t candidate = (low + step - 1) & ~(step - 1);
        if (candidate < low + width_) {
            point = candidate;
            break;
        }
    }
    low_ += point - low;
    if (low_ >> (registerBits + pendingBits_) != 0)
        carryIntoBytes();

    // Shift the register out behind the pending bits and write everything, then drop the
    // trailing zeros.
    bitCount_ = static_cast<int64_t>(bytes_.size()) * 8 + pendingBits_ + registerBits;
    int32_t left = pendingBits_ + registerBits;
    const int32_t padding = (8 - left % 8) % 8;
    uint64_t bits = low_ << padding;
    left += padding;
    while (left > 0) {
        left -= 8;
        bytes_.push_back(static_cast<uint8_t>(bits >> left));
    }
    while (bitCount_ > 1 && (bytes_[(bitCount_ - 1) / 8] >> (7 - (bitCount_ - 1) % 8) & 1) == 0)
        --bitCount_;
    bytes_.resize(static_cast<std::size_t>((bitCount_ + 7) / 8));
}

std::vector<uint8_t> ArithmeticEncoder::codeBits() const
{
    std::vector<uint8_t> bits(static_cast<std::size_t>(bitCount_));
    for (int64_t k = 0; k < bitCount_; ++k)
        bits[k] = bytes_[k / 8] >> (7 - k % 8) & 1;
    return bits;
}

} // namespace marlune
