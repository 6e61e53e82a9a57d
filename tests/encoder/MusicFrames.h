#pragma once

#include "signal/DsdSignalGenerator.h"

#include <cstdint>
#include <vector>

namespace marlune::test {

using Frame = std::vector<uint8_t>;

// The first frameCount frames of the signal that `settings` describe.
inline std::vector<Frame> framesOf(SignalSettings settings, int32_t frameCount)
{
    settings.seconds = frameCount / 75.0;
    DsdSignalGenerator generator(settings);
    std::vector<Frame> frames(static_cast<std::size_t>(frameCount), Frame(generator.frameByteCount()));
    for (Frame& frame : frames)
        generator.renderFrame(frame);
    return frames;
}

} // namespace marlune::test
