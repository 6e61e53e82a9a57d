#include "dst/BitReader.h"

#include "common/FatalError.h"

#include <string>

namespace marlune {

BitReader::BitReader(std::span<const uint8_t> bytes, int32_t frameNumber)
    : bytes_(bytes), frameNumber_(frameNumber)
{
}

int BitReader::readBits(int32_t width, uint32_t& value)
{
    bitsRead_ += width; // counted even when the read runs out
    value = 0;
    for (int32_t position = width - 1; position >= 0; --position) {
        if (bitIndex_ < 0) {
            if (static_cast<std::size_t>(bytePosition_) == bytes_.size())
                return -1;
            currentByte_ = bytes_[static_cast<std::size_t>(bytePosition_++)];
            bitIndex_ = 7;
        }
        if ((currentByte_ >> bitIndex_) & 1)
            value |= 1u << position;
        --bitIndex_;
    }
    return 0;
}

int32_t BitReader::readRiceValue(int32_t m)
{
    if (m < 0)
        throw FatalError("\nERROR: a negative number of bits allocated\n");

    // The run of zeros is bounded by the frame: a frame that ends inside it is damaged, and
    // reading on would deliver zeros for ever.
    uint32_t high = 0;
    uint32_t bit = 0;
    for (;;) {
        if (readBits(1, bit) < 0)
            throw FatalError("ERROR: Frame " + std::to_string(frameNumber_) + " ends inside a Rice code!\n");
        if (bit == 1)
            break;
        ++high;
    }
    uint32_t low = 0;
    readBits(m, low);
    // high counts bits of the frame (at most 8 × 1,204,224) and m is a 3-bit field, so the
    // magnitude stays below 2^31.
    const int32_t magnitude = static_cast<int32_t>((high << m) + low);
    if (magnitude == 0)
        return 0;
    uint32_t negative = 0;
    readBits(1, negative);
    return negative ? -magnitude : magnitude;
}

void BitReader::spreadBits(int64_t first, std::span<uint8_t> out) const
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint64_t position = static_cast<uint64_t>(first) + i;
        out[i] = (bytes_[position >> 3] >> (7 - (position & 7))) & 1;
    }
}

} // namespace marlune
