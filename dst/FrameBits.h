#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace marlune {

// Reading a frame's arithmetic code straight from its bytes, most significant bit of each byte
// first; bits beyond the frame's end read as 0. The rare reads near the end are out of line.

uint64_t frameWordNearEnd(std::span<const uint8_t> frame, int64_t bit);

// 57 or more bits of `frame` from bit `bit` on, the first in the highest bit (the lowest
// bit & 7 bits are 0).
inline uint64_t frameWordAt(std::span<const uint8_t> frame, int64_t bit)
{
    const std::size_t byte = static_cast<std::size_t>(bit >> 3);
    if (byte + sizeof(uint64_t) > frame.size()) [[unlikely]]
        return frameWordNearEnd(frame, bit);
    uint64_t word = 0;
    std::memcpy(&word, frame.data() + byte, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word << (bit & 7);
}

// 32 bits of `frame` from bit `bit` on, the first in the highest bit.
inline uint32_t frameBitsAt(std::span<const uint8_t> frame, int64_t bit)
{
    return static_cast<uint32_t>(frameWordAt(frame, bit) >> 32);
}

// The end-of-frame check of ArithmeticDecoder for a code that starts at bit `codeFirstBit` of
// `frame` and has been read up to `readPosition`: true when at most seven code bits are left
// unread and all of them are 0.
bool codeIsUsedUpAt(std::span<const uint8_t> frame, int64_t codeFirstBit, int64_t readPosition);

} // namespace marlune
