/*
 * Pins down how bit fields, Rice codes and unpacked bits are read from a byte buffer, starting at
 * the top bit of byte 0. The expected values depend on the reads before them, because readBits and
 * readRiceValue move one shared position on. Running out is handled in two ways: readBits returns
 * -1 and fills up with zeros, while a run of zeros without its 1 in readRiceValue is a fatal error
 * naming the frame.
 */
#include "dst/BitReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace marlune {
namespace {

using test::bytesFromBits;
using test::expectFatal;

TEST(BitReader, ReadsFieldsMostSignificantBitFirst)
{
    const std::vector<uint8_t> bytes{0xA5, 0x0F};
    BitReader reader(bytes, 0);
    uint32_t value = 99;
    EXPECT_EQ(reader.readBits(4, value), 0);
    EXPECT_EQ(value, 0xAu);
    EXPECT_EQ(reader.readBits(8, value), 0);
    EXPECT_EQ(value, 0x50u);
    EXPECT_EQ(reader.readBits(4, value), 0);
    EXPECT_EQ(value, 0xFu);
    EXPECT_EQ(reader.readBits(1, value), -1);
    EXPECT_EQ(value, 0u);
    // Bits asked for are counted even when the data has ended: 4 + 8 + 4 + 1 = 17 from a buffer of
    // 16.
    EXPECT_EQ(reader.bitsRead(), 17);
}

TEST(BitReader, ReadRunningOutKeepsTheBitsThatWereThere)
{
    const std::vector<uint8_t> bytes{0xA5};
    BitReader reader(bytes, 0);
    uint32_t value = 0;
    EXPECT_EQ(reader.readBits(4, value), 0);
    // Only 0101 is left here; the four missing bits enter from the right as zeros and give 0101
    // 0000.
    EXPECT_EQ(reader.readBits(8, value), -1);
    EXPECT_EQ(value, 0x50u);
    EXPECT_EQ(reader.bitsRead(), 12);
    EXPECT_EQ(reader.readBits(0, value), 0) << "a read of nothing never runs out";
    EXPECT_EQ(reader.readBits(1, value), -1);
}

TEST(BitReader, ReadsZeroAndThirtyTwoBitFieldsAcrossByteEdges)
{
    const std::vector<uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A};
    BitReader reader(bytes, 0);
    uint32_t value = 7;
    EXPECT_EQ(reader.readBits(0, value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(reader.bitsRead(), 0);
    EXPECT_EQ(reader.readBits(4, value), 0);
    EXPECT_EQ(value, 0x1u);
    EXPECT_EQ(reader.readBits(32, value), 0);
    EXPECT_EQ(value, 0x23456789u);
    EXPECT_EQ(reader.readBits(4, value), 0);
    EXPECT_EQ(value, 0xAu);
    EXPECT_EQ(reader.readBits(32, value), -1);
}

struct RiceCase {
    int32_t m;
    const char* bits;
    int32_t value;
};

TEST(BitReader, ReadsRiceValuesAndNothingBeyondThem)
{
    // A code is a run of zeros ended by a 1, then m low bits, then a sign bit. For 001101 with m =
    // 2 the run is 2 and the low bits are 10, so the value is -(2 * 4 + 2) = -10. Zero has no sign
    // bit: reading one after 100 would eat into the marker.
    const RiceCase cases[] = {
        {0, "1", 0}, {0, "010", 1}, {0, "011", -1}, {0, "0011", -2},
        {2, "100", 0}, {2, "1010", 1}, {2, "001101", -10}, {3, "0000001 111 0", 55},
    };
    const std::string marker = "10110";
    for (const RiceCase& c : cases) {
        SCOPED_TRACE(std::string("m ") + std::to_string(c.m) + ", bits " + c.bits);
        const auto bytes = bytesFromBits(std::string(c.bits) + marker);
        BitReader reader(bytes, 0);
        EXPECT_EQ(reader.readRiceValue(c.m), c.value);
        uint32_t after = 0;
        reader.readBits(5, after);
        EXPECT_EQ(after, 0b10110u) << "the code was read too short or too long";
    }
}

TEST(BitReader, RiceCodeEndingAfterItsRunOfZerosReadsZerosForTheRest)
{
    // The terminating 1 is the frame's last bit: low bits and sign read as 0.
    const std::vector<uint8_t> bytes{0x01};
    BitReader reader(bytes, 0);
    EXPECT_EQ(reader.readRiceValue(2), 7 << 2);
}

TEST(BitReader, RiceRunOfZerosPastTheFrameEndNamesTheFrame)
{
    const std::vector<std::vector<uint8_t>> frames{{}, {0x00}, {0x80, 0x00, 0x00}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.size());
        BitReader reader(frame, 7);
        uint32_t skipped = 0;
        // Skipping one bit drops the only 1 of the third frame, which leaves 23 zeros.
        reader.readBits(frame.empty() ? 0 : 1, skipped);
        expectFatal([&] { reader.readRiceValue(0); }, "ERROR: Frame 7 ends inside a Rice code!\n",
            Stream::standardError);
    }
}

TEST(BitReader, RefusesNegativeRiceParameter)
{
    const std::vector<uint8_t> bytes{0xFF};
    BitReader reader(bytes, 0);
    expectFatal([&] { reader.readRiceValue(-1); }, "\nERROR: a negative number of bits allocated\n",
        Stream::standardError);
}

TEST(BitReader, SpreadsBitsFromAnyPosition)
{
    const std::vector<uint8_t> bytes{0x96, 0x5A}; // 1001 0110 0101 1010
    BitReader reader(bytes, 0);
    std::vector<uint8_t> bits(9);
    // The vector's size sets the count: bits 5 to 13, across the byte edge.
    reader.spreadBits(5, bits);
    EXPECT_EQ(bits, (std::vector<uint8_t>{1, 1, 0, 0, 1, 0, 1, 1, 0}));
}

} // namespace
} // namespace marlune
