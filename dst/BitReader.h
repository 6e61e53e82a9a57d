#pragma once

#include <cstdint>
#include <span>

namespace marlune {

// Reads one frame as a string of bits, most significant bit of each byte first. Reads past the
// frame's end deliver 0 bits and report -1; the reader never touches a byte beyond its span.
// The span is not owned: it must outlive the reader (it is the decoder's frameBuffer).
class BitReader {
public:
    BitReader(std::span<const uint8_t> bytes, int32_t frameNumber);

    // Stores the next `width` bits (0..32) into value, the first bit read becoming the highest.
    // Returns 0, or -1 when the frame ran out during the read: value then holds the bits that
    // were there, and every later read returns -1 at once.
    int readBits(int32_t width, uint32_t& value);

    // Reads a signed value in the Rice code with parameter m: q zero bits and a 1, then m low bits
    // r, then a sign bit (1 = negative) unless q × 2^m + r is 0. Throws FatalError when m is
    // negative or when the frame ends before the run of zeros does.
    int32_t readRiceValue(int32_t m);

    // Widths of all reads so far, including those that ran out of data.
    int32_t bitsRead() const { return bitsRead_; }

    // Spreads the frame's bits from bit position `first` on into `out`, one bit (0 or 1) per
    // byte, out.size() of them; they must lie inside the frame.
    void spreadBits(int64_t first, std::span<uint8_t> out) const;

private:
    std::span<const uint8_t> bytes_;
    int32_t frameNumber_;
    int32_t bytePosition_ = 0;  // next byte to load
    int32_t bitsRead_ = 0;
    int32_t bitIndex_ = -1;     // next bit (7..0) of currentByte_; -1: load a byte first
    uint8_t currentByte_ = 0;
};

} // namespace marlune
