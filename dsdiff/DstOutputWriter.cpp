/*
 * Writes a DST-coded DSDIFF file front to back, then goes back to fill in what was unknown at the
 * start. The calls must run openOutput(), appendFrame() for each frame, finishOutput(). fileSize
 * is counted along with the writes rather than asked of the file, and both the patched sizes and
 * the remembered offsets derive from it. Failures are thrown as FatalError with the system's error
 * text.
 */
#include "dsdiff/DstOutputWriter.h"

#include "common/FatalError.h"
#include "dsdiff/BigEndian.h"
#include "dsdiff/DsdiffHeader.h"
#include "dsdiff/Metadata.h"
#include "format/DsdFormat.h"

#include <cerrno>
#include <cstring>

namespace marlune {

namespace {

constexpr uint64_t frteSize = 6; // frame count (4 bytes) and frame rate (2 bytes)

[[noreturn]] void failWriting()
{
    throw FatalError(std::string("ERROR: Writing the output file failed (") + std::strerror(errno) + ")!\n");
}

// Overwrites `width` bytes (at most 8) in place and leaves the position behind them, so anything
// to be appended has to be written before.
bool writeAt(std::FILE* file, uint64_t offset, int width, uint64_t value)
{
    unsigned char bytes[8];
    bigEndian::write(bytes, width, value);
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0
        && std::fwrite(bytes, 1, static_cast<std::size_t>(width), file) == static_cast<std::size_t>(width);
}

} // namespace

std::string dstHeaderImage(int32_t channelCount, int32_t fsMultiple)
{
    return dstHeaderImage(outputChannelIds(channelCount), fsMultiple);
}

std::string dstHeaderImage(std::span<const ChunkId> channelIds, int32_t fsMultiple)
{
    std::string image = formHeaderImage(channelIds, fsMultiple, "DST ", "DST Encoded");
    appendChunkHeader(image, "DST ", 0); // size patched at the end
    appendChunkHeader(image, "FRTE", frteSize);
    bigEndian::append(image, 4, 0); // frame count patched at the end
    bigEndian::append(image, 2, framesPerSecond);
    return image;
}

void DstOutputWriter::openOutput(int32_t channelCount, const std::string& outputName, int32_t fsMultiple,
    std::span<const ChunkId> inputChannelIds)
{
    outputStream_.reset(std::fopen(outputName.c_str(), "wb"));
    if (!outputStream_)
        throw FatalError("ERROR: Cannot create the output file " + outputName + " (" + std::strerror(errno) + ")!\n");
    // The image's length is used below to locate the fields to patch, so the header must keep
    // ending in "FRTE".
    const std::string header = dstHeaderImage(outputChannelIds(channelCount, inputChannelIds), fsMultiple);
    if (std::fwrite(header.data(), 1, header.size(), outputStream_.get()) != header.size())
        failWriting();
    fileSize = header.size();
    // The header ends with the "DST " chunk's header and the whole "FRTE" chunk.
    frameCountOffset_ = fileSize - frteSize;
    // Steps back over the "FRTE" header and the 8-byte size before it. A stereo header is 144
    // bytes long: the frame count lies at 138 and the "DST " size at 138 - 12 - 8 = 118.
    dstSizeOffset_ = frameCountOffset_ - chunkHeaderBytes - 8;
    framesWritten = 0;
}

void DstOutputWriter::appendFrame(std::span<const uint8_t> frame)
{
    unsigned char chunkHeader[chunkHeaderBytes];
    std::memcpy(chunkHeader, "DSTF", 4);
    // The size field leaves out the pad byte, while fileSize includes it: a frame of 5 bytes
    // stores 5 and adds 12 + 5 + 1 = 18.
    bigEndian::write(chunkHeader + 4, 8, frame.size());
    std::FILE* file = outputStream_.get();
    const bool pad = frame.size() % 2 != 0;
    if (std::fwrite(chunkHeader, 1, sizeof chunkHeader, file) != sizeof chunkHeader
        || std::fwrite(frame.data(), 1, frame.size(), file) != frame.size() || (pad && std::fputc(0, file) != 0))
        failWriting();
    fileSize += sizeof chunkHeader + frame.size() + (pad ? 1 : 0);
    ++framesWritten;
}

void DstOutputWriter::finishOutput()
{
    std::FILE* file = outputStream_.get();
    // "DST " holds "FRTE" and the frames; the metadata chunks follow it.
    const uint64_t dstSize = fileSize - (dstSizeOffset_ + 8);
    // dstSize is taken before this, so the metadata counts in the form's size but not in the sound
    // chunk's. The copy goes to the current position, the end of the frames, and so must precede
    // the patches.
    if (metadata_) {
        metadata_->copyChunks(file);
        fileSize += metadata_->dsdiffSize();
    }
    // The first flush brings out failed writes of frames or metadata before any size is patched,
    // so the header does not claim data that never arrived. The form's size excludes its own
    // 12-byte header.
    const bool written = std::fflush(file) == 0 && writeAt(file, formSizeOffset, 8, fileSize - chunkHeaderBytes)
        && writeAt(file, dstSizeOffset_, 8, dstSize) && writeAt(file, frameCountOffset_, 4, framesWritten)
        && std::fflush(file) == 0;
    if (!written)
        failWriting();
    // Released first, so that the deleter does not close the file a second time.
    if (std::fclose(outputStream_.release()) != 0)
        throw FatalError("ERROR: Closing the output file failed (" + std::string(std::strerror(errno)) + ")!\n");
}

} // namespace marlune
