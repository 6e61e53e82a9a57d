#pragma once

#include <cstdint>
#include <span>

namespace marlune {

// The output of a conversion as the frame loop sees it: frames of DSD bytes go in, interleaved by
// channel as DSDIFF holds them (byte k of channel c at k × channelCount + c, the earliest sample
// in the most significant bit), and finishOutput() completes the file. Until then the file's
// sizes are 0, which marks it as incomplete.
class SoundWriter {
public:
    virtual ~SoundWriter() = default;

    // Appends one frame. Throws FatalError when the write fails.
    virtual void appendFrame(std::span<const uint8_t> frame) = 0;

    // Writes what follows the sound, patches the sizes and closes the file. Throws FatalError when
    // writing or closing fails.
    virtual void finishOutput() = 0;
};

} // namespace marlune
