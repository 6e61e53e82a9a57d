#pragma once

#include "dsdiff/SoundWriter.h"
#include "dsf/DsfChannelLayout.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace marlune {

// Writes a DSF file as frames are decoded, with memory flat whatever the length. Every number is
// little-endian:
//   "DSD " chunk: size 28, the file's size, the offset of the tag (0 when there is none);
//   "fmt " chunk: size 52, version 1, format 0 (raw DSD), channel type, channel count, sample
//                 rate, 1 bit per sample, samples per channel, block size 4096, reserved 0;
//   "data" chunk: size 12 + n, then the sound in blocks: 4096 bytes of channel 1, 4096 of
//                 channel 2, ..., each byte's 8 samples least significant bit first, the last
//                 block of each channel padded with zero bytes;
//   the ID3v2 tag, if any.
// The sizes, the sample count and the tag's offset are written as 0 and patched when the file is
// finished, so an output that ends early marks itself as incomplete.
class DsfOutputWriter : public SoundWriter {
public:
    static constexpr std::size_t blockBytes = 4096; // per channel

    DsfOutputWriter() = default;
    DsfOutputWriter(const DsfOutputWriter&) = delete;
    DsfOutputWriter& operator=(const DsfOutputWriter&) = delete;

    // Creates (or replaces) the file, prints "Output filename    : <name>" on `out` and writes the
    // header. Throws FatalError when the file cannot be created or written. The messages name the
    // file `shownName` where it is written under a temporary name until complete.
    void openOutput(const DsfLayout& layout, int32_t fsMultiple, const std::string& outputName, std::ostream& out,
        const std::string& shownName = {});

    // The tag that ends the file: `size` bytes that `write` puts out when the file is finished.
    void setTag(uint64_t size, std::function<void(std::FILE*)> write);

    void appendFrame(std::span<const uint8_t> frame) override;
    void finishOutput() override;

    uint64_t samplesPerChannel() const { return samplesPerChannel_; }

private:
    void writeBlocks();

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> outputStream_;
    std::vector<int32_t> inputChannelOf_;
    std::vector<uint8_t> blocks_; // one block per channel, filling
    std::size_t blockFill_ = 0;   // bytes of each channel's block filled so far
    uint64_t samplesPerChannel_ = 0;
    uint64_t soundBytes_ = 0;     // written to "data", padding included
    uint64_t tagSize_ = 0;
    std::function<void(std::FILE*)> writeTag_;
};

} // namespace marlune
