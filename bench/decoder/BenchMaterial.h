#pragma once

#include "signal/SignalSettings.h"

#include <cstdint>
#include <vector>

namespace marlune::bench {

// DST frames of music-like content for timing the decoder: the project's generator makes the DSD
// and the project's encoder codes it (filters of order up to 128 and probability tables fitted per
// frame and channel). The DSD of every frame is kept to check the decoding.
struct BenchMaterial {
    int32_t fsMultiple = 64;
    int32_t channelCount = 2;
    std::vector<std::vector<uint8_t>> frames; // DST-coded
    std::vector<std::vector<uint8_t>> dsd;    // what each frame decodes to
    double codedBitsPerSample = 0;            // size of the frames over the samples of all channels
    int32_t plainFrames = 0;                  // frames the encoder stored without DST coding
    double meanFilterOrder = 0;
};

BenchMaterial makeMaterial(const SignalSettings& settings);

} // namespace marlune::bench
