#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// Writes a frame as a string of bits, most significant bit of each byte first: the counterpart of
// the decoder's BitReader. Writes whatever it is given, so tests can also build malformed frames.
class BitWriter {
public:
    // Appends the low `width` bits (0..32) of value, the highest of them first.
    void writeBits(uint32_t value, int32_t width);

    // Appends value in the Rice code with parameter m (0..31): |value| >> m zero bits and a 1, the
    // m low bits of |value|, and a sign bit (1 = negative) unless value is 0.
    void writeRiceValue(int32_t value, int32_t m);

    // Appends one bit per element of `bits` (each 0 or 1), as an arithmetic code is held when its
    // bits are changed one by one.
    void writeBitSequence(std::span<const uint8_t> bits);

    // Appends the first bitCount bits of `packed`, most significant bit of each byte first.
    void writePackedBits(std::span<const uint8_t> packed, int64_t bitCount);

    // Appends the 0 bits that complete the last byte.
    void padToByte();

    int64_t bitCount() const { return bitCount_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> takeBytes();

    // Starts again with no bits, keeping the memory for the next frame.
    void clear();

private:
    void writeBit(uint32_t bit);

    std::vector<uint8_t> bytes_;
    int64_t bitCount_ = 0;
};

} // namespace marlune
