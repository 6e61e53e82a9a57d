#pragma once

#include "dst/DecoderState.h"

#include <cstdint>
#include <span>

namespace marlune {

// Takes apart the frame of header.frameByteCount bytes at the start of state.frameBuffer. A plain
// frame is copied into outputBuffer; a DST-coded frame has its side information read into the
// header and the table sets, and its arithmetic code spread into codeBits and codeBitCount.
// Throws FatalError on a malformed frame.
void unpackFrame(DecoderState& state);

// Copies the DSD bytes of a plain frame (the bytes after its header byte) into outputBuffer:
// channelCount × bytesPerChannel bytes, already interleaved by channel. Bytes the frame lacks
// are 0; bytes beyond are ignored.
void copyPlainFrame(std::span<const uint8_t> dsdBytes, int32_t bytesPerChannel, int32_t channelCount,
    std::span<uint8_t> outputBuffer);

} // namespace marlune
