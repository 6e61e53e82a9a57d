#include "dsdiff/DsdOutputWriter.h"

#include "common/FatalError.h"
#include "dsdiff/BigEndian.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace marlune {

namespace {

// Sample rate in Hz for each multiple of 44100 Hz a DSD file may have; 0 for any other.
int32_t sampleRateOf(int32_t fsMultiple)
{
    switch (fsMultiple) {
    case 64:
    case 128:
    case 256:
        return fsMultiple * 44100;
    default:
        return 0;
    }
}

std::string channelId(int32_t channelCount, int32_t channel)
{
    static const char* const stereo[] = { "SLFT", "SRGT" };
    static const char* const fiveChannels[] = { "MLFT", "MRGT", "C   ", "LS  ", "RS  " };
    static const char* const sixChannels[] = { "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " };
    switch (channelCount) {
    case 2:
        return stereo[channel];
    case 5:
        return fiveChannels[channel];
    case 6:
        return sixChannels[channel];
    default: {
        // "C001", "C002", ...; only four characters fit an ID.
        char text[16];
        std::snprintf(text, sizeof text, "C%03d", channel + 1);
        return std::string(text, 4);
    }
    }
}

void appendChunkHeader(std::string& image, const char* chunkId, uint64_t size)
{
    image.append(chunkId, 4);
    bigEndian::append(image, 8, size);
}

[[noreturn]] void failWriting()
{
    throw FatalError(std::string("ERROR: Writing the output file failed (") + std::strerror(errno) + ")!\n");
}

constexpr int formSizeOffset = 4;
constexpr int fixedHeaderBytes = 122; // the header without the 4-byte channel IDs

} // namespace

std::string dsdHeaderImage(int32_t channelCount, int32_t fsMultiple)
{
    const uint64_t channelIdBytes = 4 * static_cast<uint64_t>(channelCount);
    std::string image;
    appendChunkHeader(image, "FRM8", 0); // size patched at the end
    image += "DSD ";
    appendChunkHeader(image, "FVER", 4);
    image += std::string("\x01\x04\x00\x00", 4); // version 1.4.0.0
    // "PROP" holds its type, "FS  " (16 bytes), "CHNL" (14 + 4n) and "CMPR" (32).
    appendChunkHeader(image, "PROP", 66 + channelIdBytes);
    image += "SND ";
    appendChunkHeader(image, "FS  ", 4);
    bigEndian::append(image, 4, static_cast<uint32_t>(sampleRateOf(fsMultiple)));
    appendChunkHeader(image, "CHNL", 2 + channelIdBytes);
    bigEndian::append(image, 2, static_cast<uint8_t>(channelCount));
    for (int32_t channel = 0; channel < channelCount; ++channel)
        image += channelId(channelCount, channel);
    appendChunkHeader(image, "CMPR", 20);
    image += "DSD ";
    // A counted name, padded to an even length; the pad byte counts in the chunk's size.
    image += std::string("\x0e" "not compressed\x00", 16);
    appendChunkHeader(image, "DSD ", 0); // size patched at the end
    return image;
}

int DsdOutputWriter::openOutput(int32_t channelCountIn, const std::string& outputName,
    int32_t fsMultipleIn, std::ostream& out)
{
    outputStream_.reset(std::fopen(outputName.c_str(), "wb"));
    if (!outputStream_)
        throw FatalError("\nError opening outputfile: " + outputName + "\n", Stream::standardOutput);
    out << "Output filename    : " << outputName << "\n";

    channelCount = channelCountIn;
    fsMultiple = fsMultipleIn;
    headerSize = fixedHeaderBytes + 4 * channelCount;
    framesWritten = 0;
    const std::string header = dsdHeaderImage(channelCount, fsMultiple);
    if (std::fwrite(header.data(), 1, header.size(), outputStream_.get()) != header.size())
        failWriting();
    return sampleRateOf(fsMultiple) == 0 ? 1 : 0;
}

void DsdOutputWriter::appendFrame(std::span<const uint8_t> frame)
{
    if (std::fwrite(frame.data(), 1, frame.size(), outputStream_.get()) != frame.size())
        failWriting();
    ++framesWritten;
}

void DsdOutputWriter::finishOutput()
{
    const uint64_t frameBytes = static_cast<uint64_t>(fsMultiple * 588 / 8) * channelCount;
    const uint64_t soundDataSize = frameBytes * static_cast<uint32_t>(framesWritten);
    const uint64_t formSize = headerSize + soundDataSize - 12;

    std::FILE* file = outputStream_.get();
    unsigned char size[8];
    bool written = std::fflush(file) == 0;
    bigEndian::write(size, 8, formSize);
    written = written && std::fseek(file, formSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 8, file) == 8;
    bigEndian::write(size, 8, soundDataSize);
    written = written && std::fseek(file, headerSize - 8, SEEK_SET) == 0 && std::fwrite(size, 1, 8, file) == 8;
    // Chunk data of odd size is followed by a pad byte that its size does not count.
    if (soundDataSize % 2 != 0)
        written = written && std::fseek(file, 0, SEEK_END) == 0 && std::fputc(0, file) == 0;
    written = written && std::fflush(file) == 0;
    if (!written)
        failWriting();
    if (std::fclose(outputStream_.release()) != 0)
        throw FatalError("Error closing DSDIFF(DSD) output file!\n");
}

} // namespace marlune
