/*
 * Serves the last bytes of a frame, where a whole eight-byte load would overrun the span, and
 * decides from the unread bits whether the code ended properly.
 */
#include "dst/FrameBits.h"

namespace marlune {

uint64_t frameWordNearEnd(std::span<const uint8_t> frame, int64_t bit)
{
    const std::size_t byte = static_cast<std::size_t>(bit >> 3);
    uint64_t word = 0;
    for (std::size_t i = 0; i < sizeof word; ++i)
        word = (word << 8) | (byte + i < frame.size() ? frame[byte + i] : 0u);
    return word << (bit & 7);
}

bool codeIsUsedUpAt(std::span<const uint8_t> frame, int64_t codeFirstBit, int64_t readPosition)
{
    constexpr int64_t maxUnreadBits = 7; // the zero padding to a whole byte
    const int64_t codeBitCount = static_cast<int64_t>(frame.size()) * 8 - codeFirstBit;
    // With 80 code bits, position 72 leaves 8 unread and fails; 73 leaves 7, tested below. A
    // position at or past the end skips the loop and passes.
    if (readPosition < codeBitCount - maxUnreadBits)
        return false;
    for (int64_t position = readPosition; position < codeBitCount; ++position)
        if (frameBitsAt(frame, codeFirstBit + position) >> 31 != 0)
            return false;
    return true;
}

} // namespace marlune
