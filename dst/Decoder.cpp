#include "dst/Decoder.h"

#include "common/FatalError.h"
#include "common/WideInstructions.h"
#include "dst/FastReconstruction.h"
#include "dst/FrameReconstruction.h"
#include "dst/FrameUnpacking.h"

#include <new>
#include <string>

namespace marlune {

namespace {

bool isSupportedGeometry(int32_t fsMultiple, int32_t channelCount)
{
    const bool knownRate = fsMultiple == 64 || fsMultiple == 128 || fsMultiple == 256;
    return knownRate && channelCount >= 1 && channelCount <= 127;
}

} // namespace

int initDecoder(DecoderState& state, int32_t fsMultiple, int32_t channelCount, Reconstruction reconstruction)
{
    // The per-channel arrays are sized from the 8-bit channel count, so a count beyond it (or 0)
    // would leave them too small for the frames that follow.
    if (!isSupportedGeometry(fsMultiple, channelCount))
        throw FatalError("ERROR: The decoder cannot handle " + std::to_string(channelCount)
            + " channels at " + std::to_string(fsMultiple) + " x 44100 Hz!\n");

    FrameHeader& header = state.header;
    header.channelCount = static_cast<int8_t>(channelCount);
    header.bytesPerChannel = bytesPerChannelAt(fsMultiple);
    header.frameLength = header.bytesPerChannel * 8;
    header.bitsPerFrame = header.channelCount * header.frameLength;
    header.maxFilterCount = tablesPerChannel * header.channelCount;
    header.maxPtableCount = tablesPerChannel * header.channelCount;
    header.frameNumber = 0;
    state.reconstruction = reconstruction;
    state.wideInstructions = haveWideInstructions();
    state.filterTableSet.tableType = 0;
    state.ptableTableSet.tableType = 1;
    try {
        allocateDecoderBuffers(state);
    } catch (const std::bad_alloc&) {
        throw FatalError("ERROR: not enough memory available!\n\n");
    }
    initTableSet(state.filterTableSet);
    initTableSet(state.ptableTableSet);
    state.arithmeticDecoder = ArithmeticDecoder{};
    return 1;
}

int32_t startFrame(DecoderState& state, int32_t frameNumber, int32_t frameByteCount)
{
    if (frameByteCount < 0 || static_cast<std::size_t>(frameByteCount) > state.frameBuffer.size())
        throw FatalError("ERROR: Frame " + std::to_string(frameNumber) + " does not fit the frame buffer!\n");

    FrameHeader& header = state.header;
    header.frameNumber = frameNumber;
    header.frameByteCount = frameByteCount;
    header.frameBitCount = frameByteCount * 8;
    unpackFrame(state);
    if (header.dstCoded != 1)
        return 0;
    // Side information that runs past the frame's end was read partly as zeros: the frame is cut
    // short, and decoding it would pass off made-up samples as sound. It is refused like a code
    // that fails its end check, so the previous frame's bytes stand in for it.
    if (state.codeBitCount < 0)
        return 1;
    return samplesPending;
}

int32_t finishFrame(DecoderState& state)
{
    return state.reconstruction == Reconstruction::fast ? reconstructFrameFast(state) : reconstructFrame(state);
}

std::array<int32_t, 2> finishFramePair(DecoderState& first, DecoderState& second)
{
    if (first.reconstruction == Reconstruction::fast && second.reconstruction == Reconstruction::fast)
        return reconstructFramePairFast(first, second);
    return {finishFrame(first), finishFrame(second)};
}

int32_t decodeFrame(DecoderState& state, int32_t frameNumber, int32_t frameByteCount)
{
    const int32_t started = startFrame(state, frameNumber, frameByteCount);
    return started == samplesPending ? finishFrame(state) : started;
}

std::span<const uint8_t> damagedFrame(const DecoderState& state)
{
    if (state.codeBitCount < 0)
        return {};
    return state.decodedFrame;
}

void freeDecoder(DecoderState& state)
{
    releaseDecoderBuffers(state);
}

} // namespace marlune
