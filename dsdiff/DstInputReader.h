#pragma once

#include "dsdiff/Chunk.h"
#include "dsdiff/InputFile.h"

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace marlune {

// Reads the input of a conversion: a DSDIFF file whose sound data is DST-coded. It is not a
// general DSDIFF parser: each header chunk is found by a walk from the start of the file that
// steps into the containers ("FRM8", "PROP", "DST ") and over every other chunk, and the frames
// are read strictly in sequence behind the "FRTE" chunk.
class DstInputReader {
public:
    DstInputReader() = default;
    DstInputReader(const DstInputReader&) = delete;
    DstInputReader& operator=(const DstInputReader&) = delete;

    // Opens the file, prints its name, sample rate and channel count on `out`, and reads the
    // "FS  ", "CHNL" and "FRTE" chunks. Leaves the stream at the first frame chunk. Returns 0;
    // throws FatalError when the file cannot be opened or is not a DST DSDIFF file.
    int openInput(const std::string& inputName, int32_t& fsMultiple, int32_t& channelCount,
        uint32_t& frameCount, std::ostream& out);

    // Reads the next "DSTF" chunk's payload into the start of frameBuffer and steps over a
    // "DSTC" chunk behind it. Returns 0 when a frame was read, 1 when no frame follows (then
    // frameByteCount keeps its value). Throws FatalError for a frame that does not fit
    // frameBuffer or is cut short by the end of the file, and when no frame follows before the
    // count that "FRTE" announces is reached.
    int readNextFrame(std::span<uint8_t> frameBuffer, int32_t& frameByteCount);

    // Whether the frames ended (no "DSTF" chunk where the next frame should begin) with room for
    // more chunks left in the "DST " sound chunk: the file is cut short or damaged there.
    bool endedEarly() const;
    // Where the next frame should have begun: behind the last frame read and its check chunk.
    uint64_t framesEnd() const { return framesEnd_; }

    // Closes the input. Returns false when closing failed.
    bool closeInput();

    int32_t fsMultiple = 0;
    int32_t channelCount = 0;
    std::vector<ChunkId> channelIds; // as "CHNL" names them; empty when it is too short to hold them
    uint32_t frameCount = 0;
    uint16_t frameRate = 0;

private:
    int32_t readSampleRate();
    int32_t readChannelCount();
    bool findChunk(const char* chunkId);

    [[noreturn]] void failNotDsdiff() const;

    InputFile inputFile_;
    std::string inputName_;
    uint32_t framesRead_ = 0;
    uint64_t framesEnd_ = 0;
    uint64_t soundDataEnd_ = 0; // of the "DST " chunk the walk passed, by its size; 0: none
};

} // namespace marlune
