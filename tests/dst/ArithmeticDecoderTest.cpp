/*
 * Feeds hand-made codes to decodeBit, one vector element per bit, and compares the interval width,
 * code value and read position with values worked out by hand. The first decode loads twelve bits,
 * later ones narrow the interval and double it back to at least 2048, and a flush judges the
 * unread bits and makes the next call load anew. Some tests set the state fields directly to reach
 * a chosen width or code value, and must then clear needsInit so that it is not overwritten.
 */
#include "dst/ArithmeticDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace marlune {
namespace {

uint8_t decode(ArithmeticDecoder& decoder, int32_t probability, const std::vector<uint8_t>& code)
{
    // 9 is no bit value, so a decoder that leaves the bit unset fails the comparison.
    uint8_t bit = 9;
    decoder.decodeBit(bit, probability, code, static_cast<int32_t>(code.size()), false);
    return bit;
}

// Ends a frame: the verdict is 0 when the rest of the code is acceptable and 1 when it is not.
uint8_t flush(ArithmeticDecoder& decoder, const std::vector<uint8_t>& code, int32_t codeBitCount)
{
    uint8_t verdict = 9;
    decoder.decodeBit(verdict, 0, code, codeBitCount, true);
    return verdict;
}

TEST(ArithmeticDecoder, WorkedSequence)
{
    std::vector<uint8_t> code(32, 0);
    // Bit 0 is skipped and bits 1 to 12 are loaded highest first, so bit 1 weighs 2048 and reading
    // goes on at 13.
    code[1] = 1; // initial code value 2048
    ArithmeticDecoder decoder;

    // Width 4095 has factor 15, so the part for a 1 is 15 * 128 = 1920 and that for a 0 is 2175.
    // The code value 2048 lies below 2175: bit 0, and no doubling is needed.
    EXPECT_EQ(decode(decoder, 128, code), 0);
    EXPECT_EQ(decoder.intervalWidth, 2175u);
    EXPECT_EQ(decoder.codeValue, 2048u);
    EXPECT_EQ(decoder.readPosition, 13);

    // Factor 8 gives 1024 for a 1 and 1151 for a 0. 2048 is not below 1151: bit 1, code value 897,
    // width 1024. One doubling gives 1794 and 2048 and takes one bit.
    EXPECT_EQ(decode(decoder, 128, code), 1);
    EXPECT_EQ(decoder.intervalWidth, 2048u);
    EXPECT_EQ(decoder.codeValue, 1794u);
    EXPECT_EQ(decoder.readPosition, 14);

    // The factor is 8 again: 2048 - 8 = 2040 is above 1794, so the bit is 0, and both numbers
    // double.
    EXPECT_EQ(decode(decoder, 1, code), 0);
    EXPECT_EQ(decoder.intervalWidth, 4080u);
    EXPECT_EQ(decoder.codeValue, 3588u);
    EXPECT_EQ(decoder.readPosition, 15);
}

TEST(ArithmeticDecoder, ScalesByWidthOver256WithBitSevenOredIn)
{
    // With probability 1 and code value 0 the bit is 0 and the width shrinks by the factor alone.
    const struct {
        uint32_t width;
        uint32_t factor;
    } cases[] = {{3712, 15}, {3583, 13}, {3584, 14}, {2175, 8}, {4095, 15}};
    const std::vector<uint8_t> code(32, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ArithmeticDecoder decoder;
        decoder.needsInit = false;
        decoder.intervalWidth = c.width;
        decoder.codeValue = 0;
        decoder.readPosition = 13;
        EXPECT_EQ(decode(decoder, 1, code), 0);
        EXPECT_EQ(decoder.intervalWidth, c.width - c.factor);
    }
}

TEST(ArithmeticDecoder, InitialisationReadsOnlyTheBitsThatExist)
{
    // Twelve 1 bits after the leading 0, but only the first five are part of the code.
    const std::vector<uint8_t> code{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ArithmeticDecoder decoder;
    uint8_t bit = 0;
    // Bits 1 to 5 are loaded and the seven places below them are zero, 3968 in all. The position
    // still moves on to 13. Probability 1 leaves a width of 4080, so the bit is 0 and the code
    // value stays visible unchanged.
    decoder.decodeBit(bit, 1, code, 6, false);
    EXPECT_EQ(decoder.codeValue, 0b111110000000u);
    EXPECT_EQ(decoder.readPosition, 13);
}

TEST(ArithmeticDecoder, CodeValueWrapsAt32Bits)
{
    // A damaged code can leave the code value above the width; it doubles and wraps at 2^32.
    const std::vector<uint8_t> code(64, 1);
    ArithmeticDecoder decoder;
    decoder.needsInit = false;
    decoder.intervalWidth = 2048;
    decoder.codeValue = 0xC0000000u;
    decoder.readPosition = 20;
    // factor 8, one-width 1024: bit 1, code value less 1024, width 1024, one doubling with bit 1.
    EXPECT_EQ(decode(decoder, 128, code), 1);
    EXPECT_EQ(decoder.intervalWidth, 2048u);
    EXPECT_EQ(decoder.codeValue, static_cast<uint32_t>((0xC0000000u - 1024u) * 2u + 1u));
    EXPECT_EQ(decoder.codeValue, 0x7FFFF801u);
}

struct FlushCase {
    const char* name;
    std::vector<uint8_t> code;
    int32_t codeBitCount;
    int decodes; // bits decoded with probability 128 before the flush
    uint8_t verdict;
    // Compared just for cases without decodes; after decodes the position depends on the doublings
    // too.
    int32_t readPosition;
};

TEST(ArithmeticDecoder, FlushPassesOnlyAtMostSevenUnreadZeroBits)
{
    // Without any decode the flush initialises and checks from position 13.
    std::vector<uint8_t> sevenZeros(20, 0);
    std::vector<uint8_t> oneSet(14, 0);
    oneSet[13] = 1;
    std::vector<uint8_t> lateOne(20, 0);
    lateOne[19] = 1;
    const FlushCase cases[] = {
        {"seven unread zeros", sevenZeros, 20, 0, 0, 20},
        {"eight unread zeros", std::vector<uint8_t>(21, 0), 21, 0, 1, 13},
        {"one unread 1", oneSet, 14, 0, 1, 14},
        {"a 1 as the seventh unread bit", lateOne, 20, 0, 1, 20},
        {"read past the end", std::vector<uint8_t>(5, 0), 5, 0, 0, 13},
        {"no code at all", std::vector<uint8_t>(1, 0), 0, 0, 0, 13},
        {"negative count", std::vector<uint8_t>(1, 0), -40, 3, 0, 13},
    };
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArithmeticDecoder decoder;
        for (int i = 0; i < c.decodes; ++i) {
            uint8_t bit = 0;
            decoder.decodeBit(bit, 128, c.code, c.codeBitCount, false);
        }
        EXPECT_EQ(flush(decoder, c.code, c.codeBitCount), c.verdict);
        EXPECT_GE(decoder.readPosition, 13);
        if (c.decodes == 0) {
            EXPECT_EQ(decoder.readPosition, c.readPosition);
        }
        // Holds whether the flush passed or failed; a later frame relies on it.
        EXPECT_TRUE(decoder.needsInit);
    }
}

TEST(ArithmeticDecoder, NextFrameStartsAfreshAfterAFailedFlush)
{
    std::vector<uint8_t> damaged(40, 1);
    damaged[0] = 0;
    ArithmeticDecoder decoder;
    // Run for its effect on the state: bits of the damaged code are loaded and consumed.
    decode(decoder, 64, damaged);
    ASSERT_EQ(flush(decoder, damaged, 40), 1);

    std::vector<uint8_t> next(32, 0);
    next[1] = 1;
    // The same numbers as the first step of the worked sequence, so nothing of the damaged frame
    // is left in the state.
    EXPECT_EQ(decode(decoder, 128, next), 0);
    EXPECT_EQ(decoder.intervalWidth, 2175u);
    EXPECT_EQ(decoder.codeValue, 2048u);
    EXPECT_EQ(decoder.readPosition, 13);
}

} // namespace
} // namespace marlune
