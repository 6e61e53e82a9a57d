#pragma once

#include "dsdiff/Chunk.h"
#include "dsdiff/SoundWriter.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>

namespace marlune {

class InputMetadata;

// Writes a DSDIFF file (format version 1.4.0.0) whose sound data is plain, uncompressed DSD.
// openOutput() writes the whole header with both data-dependent sizes still 0; appendFrame()
// adds sound data; finishOutput() appends the metadata chunks kept from the input, patches the two
// sizes and closes the file. A file left behind without finishOutput() therefore holds zero sizes,
// which marks it as incomplete.
class DsdOutputWriter : public SoundWriter {
public:
    DsdOutputWriter() = default;
    DsdOutputWriter(const DsdOutputWriter&) = delete;
    DsdOutputWriter& operator=(const DsdOutputWriter&) = delete;

    // Creates (or replaces) the file, prints "Output filename    : <name>" on `out` and writes
    // the header, its channels named by outputChannelIds() of the input's IDs. Returns 0, or 1
    // when fsMultiple is not 64, 128 or 256 (the header then holds sample rate 0). Throws
    // FatalError when the file cannot be created or written. The messages name the file
    // `shownName` where it is written under a temporary name until complete.
    int openOutput(int32_t channelCount, const std::string& outputName, int32_t fsMultiple,
        std::ostream& out, std::span<const ChunkId> inputChannelIds = {}, const std::string& shownName = {});

    // The metadata chunks to append behind the sound when the file is finished; `metadata` must
    // live until then. None by default.
    void keepMetadata(InputMetadata& metadata) { metadata_ = &metadata; }

    // Appends one frame's DSD bytes and counts the frame. Throws FatalError when the write fails.
    void appendFrame(std::span<const uint8_t> frame) override;

    // Adds the pad byte where one is needed and the metadata chunks, patches the form and
    // sound-data sizes and closes the file. Throws FatalError when writing or closing fails.
    void finishOutput() override;

    int32_t channelCount = 0;
    int32_t fsMultiple = 0;
    int32_t headerSize = 0;
    int32_t framesWritten = 0;

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> outputStream_;
    InputMetadata* metadata_ = nullptr;
};

// The header bytes of a DSD DSDIFF file with the two data-dependent sizes set to 0, its channels
// named by the table (channelId) or by `channelIds`.
std::string dsdHeaderImage(int32_t channelCount, int32_t fsMultiple);
std::string dsdHeaderImage(std::span<const ChunkId> channelIds, int32_t fsMultiple);

} // namespace marlune
