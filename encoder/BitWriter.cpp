/*
 * Builds a byte string bit by bit. The methods share one invariant: bytes_ holds just enough bytes
 * for bitCount_ bits, and the unused low bits of the last byte are 0. writeBit keeps it for single
 * bits, and the bulk methods add whole bytes directly where they can, leaving the odd bits to
 * writeBit.
 */
#include "encoder/BitWriter.h"

#include <utility>

namespace marlune {

void BitWriter::writeBit(uint32_t bit)
{
    const int32_t bitIndex = static_cast<int32_t>(bitCount_ % 8);
    // A new byte starts as 0, so only 1 bits have to be set.
    if (bitIndex == 0)
        bytes_.push_back(0);
    if (bit)
        bytes_.back() |= static_cast<uint8_t>(0x80u >> bitIndex);
    ++bitCount_;
}

void BitWriter::writeBits(uint32_t value, int32_t width)
{
    for (int32_t position = width - 1; position >= 0; --position)
        writeBit((value >> position) & 1u);
}

void BitWriter::writeRiceValue(int32_t value, int32_t m)
{
    // Negated as unsigned, because the magnitude of INT32_MIN does not fit int32_t. With m = 1, -5
    // has magnitude 5 and gives two zeros, a 1, the low bit 1 and the sign 1: 00111.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    for (uint32_t zeros = magnitude >> m; zeros > 0; --zeros)
        writeBit(0);
    writeBit(1);
    // Takes only the low m bits; the zeros above have already told the rest.
    writeBits(magnitude, m);
    if (magnitude != 0)
        writeBit(value < 0 ? 1 : 0);
}

void BitWriter::writeBitSequence(std::span<const uint8_t> bits)
{
    std::size_t next = 0;
    // Complete the current byte bit by bit, then assemble whole bytes.
    while (next < bits.size() && bitCount_ % 8 != 0)
        writeBit(bits[next++]);
    // Either the output is on a byte boundary here or no input is left, so appending whole bytes
    // is correct.
    for (; next + 8 <= bits.size(); next += 8) {
        uint32_t byte = 0;
        for (std::size_t k = 0; k < 8; ++k)
            byte = byte << 1 | bits[next + k];
        bytes_.push_back(static_cast<uint8_t>(byte));
        bitCount_ += 8;
    }
    while (next < bits.size())
        writeBit(bits[next++]);
}

void BitWriter::writePackedBits(std::span<const uint8_t> packed, int64_t bitCount)
{
    const auto wholeBytes = static_cast<std::size_t>(bitCount / 8);
    if (bitCount_ % 8 == 0) {
        bytes_.insert(bytes_.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(wholeBytes));
        bitCount_ += static_cast<int64_t>(wholeBytes) * 8;
    } else {
        // Each byte straddles the last partial byte and a new one.
        const int32_t used = static_cast<int32_t>(bitCount_ % 8);
        // Adding whole bytes leaves bitCount_ % 8 as it was, so `used` holds for the entire loop.
        // With used = 3, the upper 5 bits fill the last byte and the lower 3 open the next.
        for (std::size_t k = 0; k < wholeBytes; ++k) {
            bytes_.back() |= static_cast<uint8_t>(packed[k] >> used);
            bytes_.push_back(static_cast<uint8_t>(packed[k] << (8 - used)));
        }
        bitCount_ += static_cast<int64_t>(wholeBytes) * 8;
    }
    // At most 7 bits remain.
    for (int64_t k = static_cast<int64_t>(wholeBytes) * 8; k < bitCount; ++k)
        writeBit(packed[k / 8] >> (7 - k % 8) & 1);
}

void BitWriter::padToByte()
{
    while (bitCount_ % 8 != 0)
        writeBit(0);
}

void BitWriter::clear()
{
    bytes_.clear();
    bitCount_ = 0;
}

std::vector<uint8_t> BitWriter::takeBytes()
{
    // The count returns to 0 with the bytes, so the next write opens a new byte. Unlike clear,
    // this gives the memory away.
    bitCount_ = 0;
    return std::exchange(bytes_, {});
}

} // namespace marlune
