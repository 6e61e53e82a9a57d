#include "dsdiff/DstInputReader.h"

#include "common/FatalError.h"
#include "dsdiff/Chunk.h"
#include "format/DsdFormat.h"

#include <ostream>

namespace marlune {

namespace {

bool isId(const char* bytes, std::string_view name)
{
    return isChunkId(std::span<const char, chunkIdBytes>(bytes, chunkIdBytes), name);
}

} // namespace

int DstInputReader::openInput(const std::string& inputName, int32_t& fsMultipleOut,
    int32_t& channelCountOut, uint32_t& frameCountOut, std::ostream& out)
{
    inputName_ = inputName;
    if (inputFile_.open(inputName) != 0)
        throw FatalError("\nError opening inputfile: " + inputName + "\n", Stream::standardOutput);
    out << "Input filename     : " << inputName << "\n";

    readSampleRate();
    out << "Samplefrequency    : " << fsMultiple * baseSampleRate << " (" << fsMultiple << "xFS44)\n";
    readChannelCount();
    out << "Number of channels : " << channelCount << "\n";

    if (!findChunk("FRTE"))
        throw FatalError("ERROR:Input file not DSDIFF format\n");
    uint64_t ignored = 0;
    uint64_t count = 0;
    uint64_t rate = 0;
    // The chunk's ID and size, then the frame count and the frame rate; the first frame follows.
    if (!inputFile_.readNumber(chunkIdBytes, ignored) || !inputFile_.readNumber(chunkSizeBytes, ignored)
        || !inputFile_.readNumber(4, count) || !inputFile_.readNumber(2, rate))
        throw FatalError("ERROR:Input file not DSDIFF format\n");
    frameCount = static_cast<uint32_t>(count);
    frameRate = static_cast<uint16_t>(rate);
    framesEnd_ = inputFile_.position();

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
    if (!findChunk("FS  ") || !inputFile_.readNumber(chunkIdBytes, ignored)
        || !inputFile_.readNumber(chunkSizeBytes, ignored) || !inputFile_.readNumber(4, rate))
        failNotDsdiff();
    // Not checked here: a rate that is no multiple of 44100 gives the truncated quotient.
    fsMultiple = static_cast<int32_t>(rate) / baseSampleRate;
    return fsMultiple;
}

int32_t DstInputReader::readChannelCount()
{
    channelCount = 0;
    unsigned char header[chunkHeaderBytes + 2];
    if (!findChunk("CHNL") || !inputFile_.read(header, sizeof header))
        failNotDsdiff();
    // The count is a 16-bit field, but only its low-order byte is taken.
    channelCount = header[sizeof header - 1];
    // The IDs name the channels, for an output that keeps their order or places them by name.
    // Nothing else needs them: a chunk too short to hold them gives none.
    channelIds.assign(static_cast<std::size_t>(channelCount), ChunkId {});
    if (!inputFile_.read(channelIds.data(), channelIds.size() * chunkIdBytes))
        channelIds.clear();
    return channelCount;
}

void DstInputReader::failNotDsdiff() const
{
    throw FatalError("Input file " + inputName_ + " not DSDIFF format\n", Stream::standardOutput);
}

// The walk is lax: containers are stepped into without a look at their size or type, and any
// other chunk is stepped over by its size, so that a chunk is found wherever it stands.
bool DstInputReader::findChunk(const char* chunkId)
{
    inputFile_.seekTo(0);
    soundDataEnd_ = 0;
    for (;;) {
        const uint64_t start = inputFile_.position();
        unsigned char bytes[chunkHeaderBytes];
        const std::size_t read = inputFile_.readSome(bytes, sizeof bytes);
        const char* id = reinterpret_cast<const char*>(bytes);
        if (read < chunkIdBytes)
            return false;
        // The target is compared first, so that a container can itself be found.
        if (isId(id, chunkId)) {
            inputFile_.seekTo(start);
            return true;
        }
        inputFile_.seekTo(start + chunkIdBytes);
        if (isId(id, "FRM8") || isId(id, "PROP")) {
            // Into the container, behind its size and its form or property type.
            if (!inputFile_.skip(chunkSizeBytes + 4))
                return false;
        } else if (isId(id, "DST ")) {
            if (!inputFile_.skip(chunkSizeBytes))
                return false;
            // Where the frames should end: the sound chunk's size is all that tells.
            if (read == chunkHeaderBytes)
                soundDataEnd_ = inputFile_.position() + parseChunkHeader(bytes).size;
        } else {
            if (read < chunkHeaderBytes)
                return false;
            const uint64_t size = parseChunkHeader(bytes).size;
            if (!inputFile_.skip(chunkSizeBytes) || !inputFile_.skip(size) || !inputFile_.skip(size & 1))
                return false;
        }
    }
}

int DstInputReader::readNextFrame(std::span<uint8_t> frameBuffer, int32_t& frameByteCount)
{
    const uint32_t frameNumber = framesRead_;
    char id[chunkIdBytes];
    if (!inputFile_.read(id, chunkIdBytes) || !isId(id, "DSTF")) {
        // Without an announced count the frames simply end here. With one, a file that ends
        // early (or holds something else where a frame should be) is cut short or damaged: taking
        // the frames so far as the whole would pass off a part as complete.
        if (frameCount != 0 && frameNumber < frameCount)
            throw FatalError("ERROR: No DSTF chunk where frame " + std::to_string(frameNumber)
                + " should begin (the file announces " + std::to_string(frameCount) + " frames)!\n");
        return 1;
    }
    uint64_t size = 0;
    if (!inputFile_.readNumber(chunkSizeBytes, size))
        throw FatalError("ERROR: DSTF chunk cut short by the end of the file in frame "
            + std::to_string(frameNumber) + "!\n");
    if (size > frameBuffer.size())
        throw FatalError("ERROR: DSTF chunk too large (" + std::to_string(size) + " bytes, at most "
            + std::to_string(frameBuffer.size()) + ") in frame " + std::to_string(frameNumber) + "!\n");
    if (!inputFile_.read(frameBuffer.data(), size))
        throw FatalError("ERROR: DSTF chunk cut short by the end of the file in frame "
            + std::to_string(frameNumber) + "!\n");
    frameByteCount = static_cast<int32_t>(size);
    // A missing pad byte behind the very last frame loses nothing.
    inputFile_.skip(size & 1);
    ++framesRead_;

    // An optional "DSTC" chunk (the frame's check value) follows; it is not compared. One whose
    // size runs past the file ends the frames where it starts.
    framesEnd_ = inputFile_.position();
    uint64_t checkSize = 0;
    if (inputFile_.read(id, chunkIdBytes) && isId(id, "DSTC") && inputFile_.readNumber(chunkSizeBytes, checkSize)) {
        if (inputFile_.skip(checkSize) && inputFile_.skip(checkSize & 1))
            framesEnd_ = inputFile_.position();
        else
            inputFile_.seekTo(inputFile_.size());
    } else {
        inputFile_.seekTo(framesEnd_);
    }
    return 0;
}

bool DstInputReader::endedEarly() const
{
    // Room for one more chunk in the sound data: the frames stopped short of its end.
    return framesEnd_ < soundDataEnd_ && soundDataEnd_ - framesEnd_ >= chunkHeaderBytes;
}

bool DstInputReader::closeInput()
{
    return inputFile_.close();
}

} // namespace marlune
