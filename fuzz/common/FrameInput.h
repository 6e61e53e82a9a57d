#pragma once

#include "format/DsdFormat.h"

#include <array>
#include <cstdint>

namespace marlune::fuzz {

// The inputs of the frame and encode targets begin with a byte that chooses the geometry: the
// sample rate (64, 128 or 256 × 44100 Hz) and the channel count (1 to 6).
inline constexpr std::array<int32_t, 3> fsMultiples = supportedFsMultiples;

struct FrameGeometry {
    int32_t fsMultiple = 64;
    int32_t channelCount = 1;
};

constexpr FrameGeometry geometryOf(uint8_t byte)
{
    return { fsMultiples[byte % fsMultiples.size()], 1 + byte / static_cast<int32_t>(fsMultiples.size()) % maxChannelCount };
}

} // namespace marlune::fuzz
