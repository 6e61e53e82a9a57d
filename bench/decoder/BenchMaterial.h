#pragma once

#include "signal/SignalSettings.h"

#include <cstdint>
#include <vector>

namespace marlune::bench {

// DST frames of music-like content for timing the decoder: the project's generator makes the DSD,
// the frame encoder codes it with what an encoder would choose for such material: per frame and
// channel an order-128 filter fitted to the signal (least squares) and a probability table
// measured on it. The DSD of every frame is kept to check the decoding.
struct BenchMaterial {
    int32_t fsMultiple = 64;
    int32_t channelCount = 2;
    std::vector<std::vector<uint8_t>> frames; // DST-coded
    std::vector<std::vector<uint8_t>> dsd;    // what each frame decodes to
    double codedBitsPerSample = 0;            // size of the code over the samples of all channels
};

BenchMaterial makeMaterial(const SignalSettings& settings);

} // namespace marlune::bench
