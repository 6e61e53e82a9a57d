/*
 * Gathers the interleaved input into one block per channel and writes all the blocks together each
 * time they fill. openOutput() must come first, since it opens the file, fixes the channel order
 * and sizes the buffer; appendFrame() then runs once per frame, and finishOutput() ends the file
 * once. setTag() may be called at any point before the finish. The running counts of samples and
 * sound bytes supply the numbers patched into the header.
 */
#include "dsf/DsfOutputWriter.h"

#include "common/FatalError.h"
#include "format/DsdFormat.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>

namespace marlune {

namespace {

// 28 + 52 + 12 = 92, so the sound begins at byte 92. The patch offsets below depend on the order
// and widths of the fields that openOutput() writes.
constexpr uint64_t dsdChunkSize = 28;
constexpr uint64_t fmtChunkSize = 52;
constexpr uint64_t dataHeaderSize = 12;
constexpr uint64_t headerSize = dsdChunkSize + fmtChunkSize + dataHeaderSize;

// Where the numbers patched at the end lie.
constexpr long fileSizeOffset = 12;
constexpr long tagOffsetOffset = 20;
// 28 bytes of "DSD " chunk, then 36 into "fmt ": 4 of ID, 8 of size and six 4-byte fields.
constexpr long sampleCountOffset = 64;
constexpr long dataSizeOffset = 84;

// DSDIFF holds a byte's samples earliest first in the most significant bit, DSF in the least.
constexpr std::array<uint8_t, 256> reversedBits = [] {
    // Bit 0 moves to bit 7, bit 1 to bit 6 and so on: 0x13 becomes 0xC8.
    std::array<uint8_t, 256> table {};
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (1 << bit))
                table[static_cast<std::size_t>(byte)] |= static_cast<uint8_t>(0x80 >> bit);
    return table;
}();

// Shifting the value makes the result independent of the machine's byte order: 4096 in width 4
// becomes 00 10 00 00.
void appendLittleEndian(std::string& image, int width, uint64_t value)
{
    for (int i = 0; i < width; ++i, value >>= 8)
        image.push_back(static_cast<char>(value & 0xFF));
}

[[noreturn]] void failWriting()
{
    throw FatalError(std::string("ERROR: Writing the output file failed (") + std::strerror(errno) + ")!\n");
}

// Overwrites one 8-byte field and leaves the file position behind it, so anything appended must be
// written before the first call. Failure is returned, not thrown, so that calls can be chained.
bool writeAt(std::FILE* file, long offset, uint64_t value)
{
    std::string bytes;
    appendLittleEndian(bytes, 8, value);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, 8, file) == 8;
}

} // namespace

void DsfOutputWriter::openOutput(const DsfLayout& layout, int32_t fsMultiple, const std::string& outputName, std::ostream& out,
    const std::string& shownName)
{
    const std::string& name = shownName.empty() ? outputName : shownName;
    outputStream_.reset(std::fopen(outputName.c_str(), "wb"));
    if (!outputStream_)
        throw FatalError("\nError opening outputfile: " + name + "\n", Stream::standardOutput);
    out << "Output filename    : " << name << "\n";

    inputChannelOf_ = layout.inputChannelOf;
    // Blocks lie one after another in DSF's channel order, so a single write puts them out as the
    // format wants them.
    blocks_.assign(inputChannelOf_.size() * blockBytes, 0);
    std::string header;
    header += "DSD ";
    appendLittleEndian(header, 8, dsdChunkSize);
    appendLittleEndian(header, 8, 0); // the file's size
    appendLittleEndian(header, 8, 0); // the tag's offset
    header += "fmt ";
    appendLittleEndian(header, 8, fmtChunkSize);
    appendLittleEndian(header, 4, 1); // format version
    appendLittleEndian(header, 4, 0); // raw DSD
    appendLittleEndian(header, 4, layout.channelType);
    appendLittleEndian(header, 4, inputChannelOf_.size());
    appendLittleEndian(header, 4, static_cast<uint32_t>(sampleRateOf(fsMultiple)));
    appendLittleEndian(header, 4, 1); // bits per sample
    appendLittleEndian(header, 8, 0); // samples per channel
    appendLittleEndian(header, 4, blockBytes);
    appendLittleEndian(header, 4, 0); // reserved
    header += "data";
    appendLittleEndian(header, 8, 0); // its size
    if (std::fwrite(header.data(), 1, header.size(), outputStream_.get()) != header.size())
        failWriting();
}

// Only stores the callback: whatever it refers to must live until finishOutput() has run.
void DsfOutputWriter::setTag(uint64_t size, std::function<void(std::FILE*)> write)
{
    tagSize_ = size;
    writeTag_ = std::move(write);
}

void DsfOutputWriter::appendFrame(std::span<const uint8_t> frame)
{
    const std::size_t channelCount = inputChannelOf_.size();
    const std::size_t bytesPerChannel = frame.size() / channelCount;
    for (std::size_t done = 0; done < bytesPerChannel;) {
        // A frame need not end where a block does. With 4704 bytes per channel and empty blocks,
        // the first pass takes 4096 and writes them, the second leaves 608 for the next frame to
        // continue from.
        const std::size_t count = std::min(bytesPerChannel - done, blockBytes - blockFill_);
        for (std::size_t channel = 0; channel < channelCount; ++channel) {
            // The reordering happens here: the input's channel is picked by the start offset, and
            // its bytes then lie channelCount apart.
            const uint8_t* in = frame.data() + done * channelCount + static_cast<std::size_t>(inputChannelOf_[channel]);
            uint8_t* block = blocks_.data() + channel * blockBytes + blockFill_;
            for (std::size_t k = 0; k < count; ++k)
                block[k] = reversedBits[in[k * channelCount]];
        }
        done += count;
        blockFill_ += count;
        if (blockFill_ == blockBytes)
            writeBlocks();
    }
    // Counts the input's samples only, so a reader can tell them from the padding of the last
    // block.
    samplesPerChannel_ += 8 * bytesPerChannel;
}

// Writes whole blocks whatever blockFill_ says, so the caller must have filled or padded them. The
// buffer keeps its old bytes afterwards.
void DsfOutputWriter::writeBlocks()
{
    if (std::fwrite(blocks_.data(), 1, blocks_.size(), outputStream_.get()) != blocks_.size())
        failWriting();
    soundBytes_ += blocks_.size();
    blockFill_ = 0;
}

void DsfOutputWriter::finishOutput()
{
    std::FILE* file = outputStream_.get();
    // The last block of each channel is completed with zero bytes.
    if (blockFill_ != 0) {
        // Behind blockFill_ the buffer may still hold sound from the previous blocks, so the rest
        // has to be cleared explicitly.
        for (std::size_t channel = 0; channel < inputChannelOf_.size(); ++channel)
            std::fill_n(blocks_.begin() + static_cast<std::ptrdiff_t>(channel * blockBytes + blockFill_), blockBytes - blockFill_, 0);
        writeBlocks();
    }
    // Taken after the last writeBlocks(), because soundBytes_ must include the padding: one stereo
    // block pair gives 92 + 8192 = 8284.
    const uint64_t tagOffset = tagSize_ != 0 ? headerSize + soundBytes_ : 0;
    // The file position is at the end of the sound, which is where tagOffset points. The callback
    // must write exactly tagSize_ bytes, as the file's size is computed from that number.
    if (writeTag_ && tagSize_ != 0)
        writeTag_(file);
    // The sizes are patched last, so that a file whose finish failed still holds zero sizes.
    const bool written = std::fflush(file) == 0 && writeAt(file, fileSizeOffset, headerSize + soundBytes_ + tagSize_)
        && writeAt(file, tagOffsetOffset, tagOffset) && writeAt(file, sampleCountOffset, samplesPerChannel_)
        && writeAt(file, dataSizeOffset, dataHeaderSize + soundBytes_) && std::fflush(file) == 0;
    // The chain above stops at its first failing step, so errno still belongs to that step.
    if (!written)
        failWriting();
    // release() gives up ownership first, so the deleter does not close the file a second time
    // when this close fails.
    if (std::fclose(outputStream_.release()) != 0)
        throw FatalError("ERROR: Closing the output file failed (" + std::string(std::strerror(errno)) + ")!\n");
}

} // namespace marlune
