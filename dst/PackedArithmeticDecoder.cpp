#include "dst/PackedArithmeticDecoder.h"

namespace marlune {

uint32_t frameBitsNearEnd(std::span<const uint8_t> frame, int64_t bit)
{
    // Five bytes hold the 32 bits whatever the bit offset; those past the end are 0.
    const std::size_t byte = static_cast<std::size_t>(bit >> 3);
    uint64_t word = 0;
    for (std::size_t i = 0; i < 5; ++i)
        word = (word << 8) | (byte + i < frame.size() ? frame[byte + i] : 0u);
    return static_cast<uint32_t>((word << (24 + (bit & 7))) >> 32);
}

} // namespace marlune
