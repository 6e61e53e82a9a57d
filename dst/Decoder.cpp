// Temporary stand-in: copies plain frames only. Replaced by the real decoder.
#include "dst/Decoder.h"

#include <algorithm>

namespace marlune {

int initDecoder(DecoderState& state, int32_t fsMultiple, int32_t channelCount)
{
    FrameHeader& header = state.header;
    header.channelCount = static_cast<int8_t>(channelCount);
    header.bytesPerChannel = fsMultiple * 588 / 8;
    header.frameLength = header.bytesPerChannel * 8;
    header.bitsPerFrame = header.channelCount * header.frameLength;
    header.frameNumber = 0;
    return 1;
}

int32_t decodeFrame(DecoderState& state, int32_t frameNumber, int32_t frameByteCount)
{
    FrameHeader& header = state.header;
    header.frameNumber = frameNumber;
    header.frameByteCount = frameByteCount;
    const int32_t count = header.channelCount * header.bytesPerChannel;
    for (int32_t i = 0; i < count; ++i)
        state.outputBuffer[i] = i + 1 < frameByteCount ? state.frameBuffer[i + 1] : 0;
    return 0;
}

void freeDecoder(DecoderState&) {}

} // namespace marlune
