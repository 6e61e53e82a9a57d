#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlune {

// Capacity of frameBuffer and outputBuffer in bytes.
inline constexpr std::size_t frameBufferSize = 1'204'224;

// Side information and geometry of the current frame.
struct FrameHeader {
    int32_t frameNumber = 0;
    int8_t channelCount = 0;
    int32_t dstCoded = 0;
    int32_t frameByteCount = 0;
    int32_t frameBitCount = 0;
    int32_t bytesPerChannel = 0;
    int32_t bitsPerFrame = 0;
    int32_t frameLength = 0;
};

// All state of one decoder. Several may exist at once (one per worker thread).
struct DecoderState {
    FrameHeader header;
    // The payload of the current "DSTF" chunk; the input reader fills its start.
    std::vector<uint8_t> frameBuffer = std::vector<uint8_t>(frameBufferSize);
    // One decoded frame of DSD bytes, interleaved by channel; zero until the first frame.
    std::vector<uint8_t> outputBuffer = std::vector<uint8_t>(frameBufferSize);
};

} // namespace marlune
