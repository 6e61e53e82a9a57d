#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace marlune {

// Writes a DSDIFF file (format version 1.4.0.0) whose sound data is DST-coded: the property
// chunks with "CMPR" "DST " ("DST Encoded"), then the "DST " sound chunk holding "FRTE" (frame
// count and 75 frames a second) and one "DSTF" chunk per frame. The form's size, the "DST "
// chunk's size and the frame count are written as 0 at first and patched by finishOutput(), so a
// file left unfinished marks itself as incomplete.
class DstOutputWriter {
public:
    DstOutputWriter() = default;
    DstOutputWriter(const DstOutputWriter&) = delete;
    DstOutputWriter& operator=(const DstOutputWriter&) = delete;

    // Creates (or replaces) the file and writes the header. fsMultiple 64, 128 or 256. Throws
    // FatalError when the file cannot be created or written.
    void openOutput(int32_t channelCount, const std::string& outputName, int32_t fsMultiple);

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
};

// The header bytes of a DST DSDIFF file up to its first "DSTF" chunk, sizes and frame count 0.
std::string dstHeaderImage(int32_t channelCount, int32_t fsMultiple);

} // namespace marlune
