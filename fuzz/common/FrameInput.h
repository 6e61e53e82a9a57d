#pragma once

#include "format/DsdFormat.h"

#include <array>
#include <cstddef>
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

// The targets keep a decoder per geometry, made on first use (setting one up costs more than a
// frame): geometryCount of them, the one of a geometry at geometryIndex.
inline constexpr std::size_t geometryCount = fsMultiples.size() * maxChannelCount;

constexpr std::size_t geometryIndex(int32_t fsMultiple, int32_t channelCount)
{
    std::size_t rate = 0;
    while (rate + 1 < fsMultiples.size() && fsMultiples[rate] != fsMultiple)
        ++rate;
    return rate * maxChannelCount + static_cast<std::size_t>(channelCount - 1);
}

} // namespace marlune::fuzz
