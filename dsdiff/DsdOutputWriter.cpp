/*
 * Writes a DSDIFF file front to back and returns to its header only at the end. openOutput()
 * writes a header image built in memory, appendFrame() adds sound and counts frames, and
 * finishOutput() works out the sizes from that count, not from the bytes written. Each frame
 * passed in must therefore have the full frame size.
 */
#include "dsdiff/DsdOutputWriter.h"

#include "common/FatalError.h"
#include "dsdiff/BigEndian.h"
#include "dsdiff/DsdiffHeader.h"
#include "dsdiff/Metadata.h"
#include "format/DsdFormat.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace marlune {

namespace {

// Reads errno, so it has to come right after the call that failed.
[[noreturn]] void failWriting()
{
    throw FatalError(std::string("ERROR: Writing the output file failed (") + std::strerror(errno) + ")!\n");
}

constexpr int fixedHeaderBytes = 122; // the header without the 4-byte channel IDs

} // namespace

std::string dsdHeaderImage(std::span<const ChunkId> channelIds, int32_t fsMultiple)
{
    std::string image = formHeaderImage(channelIds, fsMultiple, "DSD ", "not compressed");
    appendChunkHeader(image, "DSD ", 0); // size patched at the end
    return image;
}

std::string dsdHeaderImage(int32_t channelCount, int32_t fsMultiple)
{
    return dsdHeaderImage(outputChannelIds(channelCount), fsMultiple);
}

int DsdOutputWriter::openOutput(int32_t channelCountIn, const std::string& outputName,
    int32_t fsMultipleIn, std::ostream& out, std::span<const ChunkId> inputChannelIds, const std::string& shownName)
{
    const std::string& name = shownName.empty() ? outputName : shownName;
    outputStream_.reset(std::fopen(outputName.c_str(), "wb"));
    if (!outputStream_)
        throw FatalError("\nError opening outputfile: " + name + "\n", Stream::standardOutput);
    out << "Output filename    : " << name << "\n";

    channelCount = channelCountIn;
    fsMultiple = fsMultipleIn;
    // Two channels give 122 + 8 = 130. This must equal the length of the header image, because
    // finishOutput() finds the sound size in its last 8 bytes.
    headerSize = fixedHeaderBytes + 4 * channelCount;
    framesWritten = 0;
    const std::string header = dsdHeaderImage(outputChannelIds(channelCount, inputChannelIds), fsMultiple);
    if (std::fwrite(header.data(), 1, header.size(), outputStream_.get()) != header.size())
        failWriting();
    return sampleRateOf(fsMultiple) == 0 ? 1 : 0;
}

void DsdOutputWriter::appendFrame(std::span<const uint8_t> frame)
{
    if (std::fwrite(frame.data(), 1, frame.size(), outputStream_.get()) != frame.size())
        failWriting();
    ++framesWritten;
}

void DsdOutputWriter::finishOutput()
{
    const uint64_t soundDataSize = frameBytesOf(fsMultiple, channelCount) * static_cast<uint32_t>(framesWritten);
    std::FILE* file = outputStream_.get();
    // Chunk data of odd size is followed by a pad byte that its size does not count.
    if (soundDataSize % 2 != 0 && std::fputc(0, file) == EOF)
        failWriting();
    // The metadata chunks follow the sound; the sizes are patched last, so that a file whose
    // finish failed still holds zero sizes.
    uint64_t metadataSize = 0;
    if (metadata_) {
        metadata_->copyChunks(file);
        metadataSize = metadata_->dsdiffSize();
    }
    // The form size leaves out the form's own 12 header bytes: one 9408-byte stereo frame without
    // metadata gives 130 + 9408 - 12 = 9526.
    const uint64_t formSize = headerSize + paddedSize(soundDataSize) + metadataSize - 12;

    unsigned char size[8];
    // Flushed first, so that a failure to write buffered sound or metadata shows before a size is
    // patched. Each later step runs only if those before it succeeded.
    bool written = std::fflush(file) == 0;
    bigEndian::write(size, 8, formSize);
    written = written && std::fseek(file, formSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 8, file) == 8;
    bigEndian::write(size, 8, soundDataSize);
    written = written && std::fseek(file, headerSize - 8, SEEK_SET) == 0 && std::fwrite(size, 1, 8, file) == 8;
    written = written && std::fflush(file) == 0;
    if (!written)
        failWriting();
    // release() gives up ownership, so that the deleter does not close the file again; the result
    // of closing, which the deleter ignores, is checked here.
    if (std::fclose(outputStream_.release()) != 0)
        throw FatalError("Error closing DSDIFF(DSD) output file!\n");
}

} // namespace marlune
