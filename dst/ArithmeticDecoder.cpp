/*
 * Runs the decoder's frame cycle around decodeBitInInterval(). The first decodeBit() of a frame
 * loads the code value, later calls shift in further code bits, and a flush checks the end and
 * arms the next start. The caller must pass the same code for the whole frame, since only the
 * position is kept here.
 */
#include "dst/ArithmeticDecoder.h"

namespace marlune {

namespace {

constexpr int32_t maxUnreadBits = 7; // the zero padding to a whole byte

uint32_t codeBitAt(std::span<const uint8_t> codeBits, int32_t codeBitCount, int32_t position)
{
    return position < codeBitCount ? codeBits[static_cast<std::size_t>(position)] : 0u;
}

} // namespace

void ArithmeticDecoder::initialise(std::span<const uint8_t> codeBits, int32_t codeBitCount)
{
    intervalWidth = initialIntervalWidth;
    codeValue = 0;
    // Takes positions 1 to 12, so shifting continues at 13.
    for (int32_t position = 1; position <= codeValueBits; ++position)
        codeValue = 2 * codeValue + codeBitAt(codeBits, codeBitCount, position);
    readPosition = codeValueBits + 1;
}

void ArithmeticDecoder::decodeBit(uint8_t& result, int32_t probability,
    std::span<const uint8_t> codeBits, int32_t codeBitCount, bool flush)
{
    if (flush) {
        // A flush with no bit decoded before it still has to check this frame's code, not the last
        // one's position.
        if (needsInit)
            initialise(codeBits, codeBitCount);
        needsInit = true;
        result = codeIsUsedUp(codeBits, codeBitCount) ? 0 : 1;
        return;
    }
    if (needsInit) {
        needsInit = false;
        initialise(codeBits, codeBitCount);
    }

    result = static_cast<uint8_t>(decodeBitInInterval(intervalWidth, codeValue, probability,
        [&] { return codeBitAt(codeBits, codeBitCount, readPosition++); }));
}

// A code ends correctly when at most the padding of seven bits is left unread and it is all 0.
bool ArithmeticDecoder::codeIsUsedUp(std::span<const uint8_t> codeBits, int32_t codeBitCount)
{
    // With 100 code bits, a position below 93 leaves more than seven unread and fails without
    // looking at them.
    if (readPosition < codeBitCount - maxUnreadBits)
        return false;
    for (; readPosition < codeBitCount; ++readPosition) {
        if (codeBits[static_cast<std::size_t>(readPosition)] != 0) {
            ++readPosition;
            return false;
        }
    }
    return true;
}

} // namespace marlune
