#pragma once

#include "dsdiff/Chunk.h"
#include "dsdiff/InputFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marlune {

// Reads a DSDIFF file whose sound data is plain DSD, frame by frame. Unlike the converter's input
// reader it checks the file's structure as it goes: the form and every chunk it walks must lie
// inside the file, "PROP" must give the sample rate, the channels and the compression type, and
// the "DSD " sound chunk must be whole.
class DsdInputReader {
public:
    DsdInputReader() = default;
    DsdInputReader(const DsdInputReader&) = delete;
    DsdInputReader& operator=(const DsdInputReader&) = delete;

    // Limits of what can be read: 64, 128 or 256 times 44100 Hz and 1 to maxChannelCount channels
    // (format/DsdFormat.h).

    // Opens the file and reads its header, leaving the stream at the first byte of sound data.
    // Throws FatalError with a message naming the problem when the file cannot be opened, is not
    // DSDIFF, is compressed, has a rate or channel count outside the limits, or is cut short.
    void openInput(const std::string& inputName);

    // Reads the next frame's sound data into `frame` (channelCount × fsMultiple × 588 / 8 bytes,
    // interleaved by channel). The last frame may hold less sound data than a frame: the rest of
    // `frame` is filled with the DSD silence pattern. Returns the bytes of sound data read, 0
    // when none is left. Throws FatalError when the file ends before the sound data does.
    std::size_t readFrame(std::span<uint8_t> frame);

    int32_t fsMultiple = 0;
    int32_t channelCount = 0;
    std::vector<ChunkId> channelIds; // as "CHNL" names them; empty when it is too short to hold them
    uint64_t soundDataSize = 0;  // bytes of DSD sound data, all channels

    // Frames that hold the sound data, the last one possibly in part.
    uint64_t frameCount() const;
    std::size_t frameByteCount() const;

    // The bytes that stand for silence in DSD: equal numbers of ones and zeros, no tone.
    static constexpr uint8_t silencePattern = 0x69;

private:
    InputFile inputFile_;
    std::string inputName_;
    uint64_t soundDataLeft_ = 0;
};

} // namespace marlune
