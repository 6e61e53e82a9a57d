/*
 * Reads a DSF file whose chunks sit at fixed offsets and turns its sound into the layout DSDIFF
 * uses, so that the two can be compared byte for byte. The header fields are copied out first,
 * since the block size and channel count among them decide where each sound byte lies. Sound bytes
 * beyond the sample count are only checked for being zero, and a tag is taken from its offset to
 * the end of the file.
 */
#include "tests/testkit/DsfReader.h"

#include <stdexcept>

namespace marlune::testkit {

namespace {

uint64_t littleEndian(const std::string& bytes, std::size_t offset, int width)
{
    if (offset + static_cast<std::size_t>(width) > bytes.size())
        throw std::runtime_error("DSF header cut short");
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

// Mirrors the bits, 0x06 becoming 0x60: the earliest sample is the lowest bit in DSF but the
// highest in DSDIFF.
uint8_t reversed(uint8_t byte)
{
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1 << bit))
            result |= static_cast<uint8_t>(0x80 >> bit);
    return result;
}

} // namespace

DsfFile readDsf(const std::string& bytes)
{
    if (bytes.compare(0, 4, "DSD ") != 0 || littleEndian(bytes, 4, 8) != 28 || bytes.compare(28, 4, "fmt ") != 0
        || littleEndian(bytes, 32, 8) != 52 || bytes.compare(80, 4, "data") != 0)
        throw std::runtime_error("not a DSF file of the usual layout");
    DsfFile dsf;
    dsf.fileSize = littleEndian(bytes, 12, 8);
    dsf.tagOffset = littleEndian(bytes, 20, 8);
    dsf.formatVersion = static_cast<uint32_t>(littleEndian(bytes, 40, 4));
    dsf.formatId = static_cast<uint32_t>(littleEndian(bytes, 44, 4));
    dsf.channelType = static_cast<uint32_t>(littleEndian(bytes, 48, 4));
    dsf.channelCount = static_cast<uint32_t>(littleEndian(bytes, 52, 4));
    dsf.sampleRate = static_cast<uint32_t>(littleEndian(bytes, 56, 4));
    dsf.bitsPerSample = static_cast<uint32_t>(littleEndian(bytes, 60, 4));
    dsf.sampleCount = littleEndian(bytes, 64, 8);
    dsf.blockSize = static_cast<uint32_t>(littleEndian(bytes, 72, 4));
    dsf.dataSize = littleEndian(bytes, 84, 8);
    const uint64_t soundBytes = dsf.dataSize - 12;
    const uint64_t groupBytes = uint64_t { dsf.blockSize } * dsf.channelCount;
    // The zero tests must come first, as the remainder would otherwise divide by zero.
    if (dsf.channelCount == 0 || dsf.blockSize == 0 || soundBytes % groupBytes != 0 || 92 + soundBytes > bytes.size())
        throw std::runtime_error("DSF sound data that is no whole number of blocks");

    const uint64_t bytesPerChannel = dsf.sampleCount / 8;
    dsf.dsdiffSound.resize(bytesPerChannel * dsf.channelCount);
    for (uint64_t k = 0; k < soundBytes / dsf.channelCount; ++k) {
        for (uint32_t channel = 0; channel < dsf.channelCount; ++channel) {
            // Each group holds one block per channel. With 4096-byte blocks and two channels, byte
            // 5000 of channel 1 is byte 904 of its second block: 92 + 8192 + 4096 + 904 = 13284.
            const uint64_t at = 92 + k / dsf.blockSize * groupBytes + channel * uint64_t { dsf.blockSize } + k % dsf.blockSize;
            const auto byte = static_cast<uint8_t>(bytes[at]);
            if (k < bytesPerChannel)
                dsf.dsdiffSound[k * dsf.channelCount + channel] = static_cast<char>(reversed(byte));
            else if (byte != 0)
                dsf.paddingIsZero = false;
        }
    }
    // Offset 0 stands for no tag; an offset past the end makes substr throw std::out_of_range.
    if (dsf.tagOffset != 0)
        dsf.tag = bytes.substr(dsf.tagOffset);
    return dsf;
}

} // namespace marlune::testkit
