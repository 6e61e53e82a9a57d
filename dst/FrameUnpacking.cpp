#include "dst/FrameUnpacking.h"

#include "common/FatalError.h"
#include "dst/BitReader.h"
#include "dst/SegmentationReader.h"
#include "dst/TableReader.h"

#include <algorithm>
#include <string>

namespace marlune {

namespace {

std::string inFrame(int32_t frameNumber)
{
    return " in frame " + std::to_string(frameNumber) + "!\n";
}

} // namespace

void copyPlainFrame(std::span<const uint8_t> dsdBytes, int32_t bytesPerChannel, int32_t channelCount,
    std::span<uint8_t> outputBuffer)
{
    const std::size_t frameBytes = static_cast<std::size_t>(bytesPerChannel) * channelCount;
    const std::size_t present = std::min(frameBytes, dsdBytes.size());
    std::copy_n(dsdBytes.begin(), present, outputBuffer.begin());
    std::fill(outputBuffer.begin() + present, outputBuffer.begin() + frameBytes, 0);
}

void unpackFrame(DecoderState& state)
{
    FrameHeader& header = state.header;
    const auto frame = std::span<const uint8_t>(state.frameBuffer).first(header.frameByteCount);
    BitReader reader(frame, header.frameNumber);

    uint32_t field = 0;
    reader.readBits(dstCodedBits, field);
    header.dstCoded = static_cast<int32_t>(field);

    if (header.dstCoded == 0) {
        // A plain frame: a header byte of the flag, a reserved bit and six stuffing bits that must
        // be 0, then the DSD bytes. An empty frame reads as zeros: a plain frame of 0x00 bytes.
        reader.readBits(reservedBits, field);
        reader.readBits(stuffingBits, field);
        if (field != 0)
            throw FatalError("ERROR: Illegal stuffing pattern" + inFrame(header.frameNumber));
        copyPlainFrame(frame.empty() ? frame : frame.subspan(1), header.bytesPerChannel,
            header.channelCount, state.outputBuffer);
        return;
    }

    readSegmentations(reader, header);
    readMappings(reader, header);
    readFilterCoefficients(reader, header.channelCount, header, state.filterTableSet);
    readProbabilityTables(reader, header, state.ptableTableSet, state.ptableEntries);

    // The rest of the frame is the arithmetic code. Side information that used up or overran the
    // frame leaves no code at all.
    state.codeBitCount = header.frameBitCount - reader.bitsRead();
    if (state.codeBitCount <= 0)
        return;
    reader.spreadBits(reader.bitsRead(), std::span(state.codeBits).first(state.codeBitCount));
    if (state.codeBits[0] == 1)
        throw FatalError("ERROR: Illegal arithmetic code" + inFrame(header.frameNumber));
}

} // namespace marlune
