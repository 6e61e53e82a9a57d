#include "dsdiff/DstInputReader.h"

#include "common/FatalError.h"
#include "dsdiff/BigEndian.h"

#include <cstring>
#include <ostream>
#include <sys/stat.h>

namespace marlune {

namespace {

constexpr int chunkIdBytes = 4;
constexpr int chunkSizeBytes = 8;

bool sameId(const char* bytes, const char* chunkId)
{
    return std::memcmp(bytes, chunkId, chunkIdBytes) == 0;
}

std::string printed(const char* format, const void* value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

int DstInputReader::openInput(const std::string& inputName, int32_t& fsMultipleOut,
    int32_t& channelCountOut, uint32_t& frameCountOut, std::ostream& out)
{
    inputStream_.reset(std::fopen(inputName.c_str(), "rb"));
    struct stat status {};
    // A directory opens for reading on Linux; it is no more an input file than a missing one.
    if (!inputStream_ || fstat(fileno(inputStream_.get()), &status) != 0 || S_ISDIR(status.st_mode)) {
        inputStream_.reset();
        throw FatalError("\nError opening inputfile: " + inputName + "\n", Stream::standardOutput);
    }
    fileSize_ = static_cast<uint64_t>(S_ISREG(status.st_mode) ? status.st_size : INT64_MAX);
    out << "Input filename     : " << inputName << "\n";

    readSampleRate();
    out << "Samplefrequency    : " << fsMultiple * 44100 << " (" << fsMultiple << "xFS44)\n";
    readChannelCount();
    out << "Number of channels : " << channelCount << "\n";

    if (!findChunk("FRTE"))
        throw FatalError("ERROR:Input file not DSDIFF format\n");
    uint64_t ignored = 0;
    uint64_t count = 0;
    uint64_t rate = 0;
    // The chunk's ID and size, then the frame count and the frame rate; the first frame follows.
    if (!readNumber(chunkIdBytes, ignored) || !readNumber(chunkSizeBytes, ignored)
        || !readNumber(4, count) || !readNumber(2, rate))
        throw FatalError("ERROR:Input file not DSDIFF format\n");
    frameCount = static_cast<uint32_t>(count);
    frameRate = static_cast<uint16_t>(rate);

    fsMultipleOut = fsMultiple;
    channelCountOut = channelCount;
    frameCountOut = frameCount;
    return 0;
}

int32_t DstInputReader::readSampleRate()
{
    fsMultiple = 0;
    uint64_t ignored = 0;
    uint64_t rate = 0;
    if (!findChunk("FS  ") || !readNumber(chunkIdBytes, ignored) || !readNumber(chunkSizeBytes, ignored)
        || !readNumber(4, rate))
        failNotDsdiff();
    // Not checked here: a rate that is no multiple of 44100 gives the truncated quotient.
    fsMultiple = static_cast<int32_t>(rate) / 44100;
    return fsMultiple;
}

int32_t DstInputReader::readChannelCount()
{
    channelCount = 0;
    unsigned char header[chunkIdBytes + chunkSizeBytes + 2];
    if (!findChunk("CHNL") || !readExactly(header, sizeof header))
        failNotDsdiff();
    // The count is a 16-bit field, but only its low-order byte is taken.
    channelCount = header[sizeof header - 1];
    return channelCount;
}

void DstInputReader::failNotDsdiff() const
{
    throw FatalError(printed("Input file %p not DSDIFF format\n", inputStream_.get()),
        Stream::standardOutput);
}

bool DstInputReader::findChunk(const char* chunkId)
{
    seekTo(0);
    for (;;) {
        const uint64_t start = position();
        char id[chunkIdBytes];
        if (!readExactly(id, chunkIdBytes))
            return false;
        if (sameId(id, chunkId)) {
            seekTo(start);
            return true;
        }
        // Containers are stepped into: over the size (and the form or property type).
        if (sameId(id, "FRM8") || sameId(id, "PROP")) {
            if (!skip(chunkSizeBytes + 4))
                return false;
        } else if (sameId(id, "DST ")) {
            if (!skip(chunkSizeBytes))
                return false;
        } else {
            uint64_t size = 0;
            if (!readNumber(chunkSizeBytes, size) || !skip(size) || !skip(size & 1))
                return false;
        }
    }
}

int DstInputReader::readNextFrame(std::span<uint8_t> frameBuffer, int32_t& frameByteCount)
{
    const uint32_t frameNumber = framesRead_;
    char id[chunkIdBytes];
    if (!readExactly(id, chunkIdBytes) || !sameId(id, "DSTF")) {
        // Without an announced count the frames simply end here. With one, a file that ends
        // early (or holds something else where a frame should be) is cut short or damaged: taking
        // the frames so far as the whole would pass off a part as complete.
        if (frameCount != 0 && frameNumber < frameCount)
            throw FatalError("ERROR: No DSTF chunk where frame " + std::to_string(frameNumber)
                + " should begin (the file announces " + std::to_string(frameCount) + " frames)!\n");
        return 1;
    }
    uint64_t size = 0;
    if (!readNumber(chunkSizeBytes, size))
        throw FatalError("ERROR: DSTF chunk cut short by the end of the file in frame "
            + std::to_string(frameNumber) + "!\n");
    if (size > frameBuffer.size())
        throw FatalError("ERROR: DSTF chunk too large (" + std::to_string(size) + " bytes, at most "
            + std::to_string(frameBuffer.size()) + ") in frame " + std::to_string(frameNumber) + "!\n");
    if (!readExactly(frameBuffer.data(), size))
        throw FatalError("ERROR: DSTF chunk cut short by the end of the file in frame "
            + std::to_string(frameNumber) + "!\n");
    frameByteCount = static_cast<int32_t>(size);
    // A missing pad byte behind the very last frame loses nothing.
    skip(size & 1);
    ++framesRead_;

    // An optional "DSTC" chunk (the frame's check value) follows; it is not compared.
    const uint64_t probe = position();
    uint64_t checkSize = 0;
    if (readExactly(id, chunkIdBytes) && sameId(id, "DSTC") && readNumber(chunkSizeBytes, checkSize)) {
        if (!skip(checkSize) || !skip(checkSize & 1))
            seekTo(fileSize_);
    } else {
        seekTo(probe);
    }
    return 0;
}

bool DstInputReader::closeInput()
{
    return std::fclose(inputStream_.release()) == 0;
}

bool DstInputReader::readExactly(void* bytes, std::size_t count)
{
    return std::fread(bytes, 1, count, inputStream_.get()) == count;
}

bool DstInputReader::readNumber(int width, uint64_t& value)
{
    unsigned char bytes[8];
    if (!readExactly(bytes, width))
        return false;
    value = bigEndian::read(bytes, width);
    return true;
}

bool DstInputReader::skip(uint64_t count)
{
    const uint64_t here = position();
    // Sizes are unsigned 64-bit: compare against what is left, so that no size can wrap
    // into a backwards seek.
    if (here > fileSize_ || count > fileSize_ - here)
        return false;
    seekTo(here + count);
    return true;
}

uint64_t DstInputReader::position() const
{
    return static_cast<uint64_t>(ftello(inputStream_.get()));
}

void DstInputReader::seekTo(uint64_t target)
{
    fseeko(inputStream_.get(), static_cast<off_t>(target), SEEK_SET);
}

} // namespace marlune
