#pragma once

#include "dsdiff/Chunk.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace marlune {

class InputMetadata;

// Writes a DSDIFF file (format version 1.4.0.0) whose sound data is DST-coded: the property
// chunks with "CMPR" "DST " ("DST Encoded"), then the "DST " sound chunk holding "FRTE" (frame
// count and 75 frames a second) and one "DSTF" chunk per frame. The form's size, the "DST "
// chunk's size and the frame count are written as 0 at first and patched by finishOutput(), so a
// file left unfinished marks itself as incomplete. The metadata chunks kept from the input follow the
// "DST " chunk.
class DstOutputWriter {
public:
    DstOutputWriter() = default;
    DstOutputWriter(const DstOutputWriter&) = delete;
    DstOutputWriter& operator=(const DstOutputWriter&) = delete;

    // Creates (or replaces) the file and writes the header, its channels named by
    // outputChannelIds() of the input's IDs. fsMultiple 64, 128 or 256. Throws FatalError when the
    // file cannot be created or written.
    void openOutput(int32_t channelCount, const std::string& outputName, int32_t fsMultiple,
        std::span<const ChunkId> inputChannelIds = {});

    // The metadata chunks to append behind the frames when the file is finished; `metadata` must
    // live until then. None by default.
    void keepMetadata(InputMetadata& metadata) { metadata_ = &metadata; }

    // Appends one frame as a "DSTF" chunk, with its pad byte when its size is odd.
    void appendFrame(std::span<const uint8_t> frame);

    // Patches the sizes and the frame count and closes the file. Throws FatalError when writing
    // or closing fails.
    void finishOutput();

    uint32_t framesWritten = 0;
    uint64_t fileSize = 0; // bytes written so far, header included

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> outputStream_;
    uint64_t dstSizeOffset_ = 0;     // the "DST " chunk's size field
    uint64_t frameCountOffset_ = 0;  // the frame count in "FRTE"
    InputMetadata* metadata_ = nullptr;
};

// The header bytes of a DST DSDIFF file up to its first "DSTF" chunk, sizes and frame count 0.
std::string dstHeaderImage(int32_t channelCount, int32_t fsMultiple);
std::string dstHeaderImage(std::span<const ChunkId> channelIds, int32_t fsMultiple);

} // namespace marlune
