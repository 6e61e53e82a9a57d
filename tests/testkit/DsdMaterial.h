#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace marlune::testkit {

// DSD bytes of a frame in the decoder's output layout, from a second-order sigma-delta modulator
// fed with a different slow sine per channel: material with the structure of real DSD.
inline std::vector<uint8_t> sigmaDeltaFrame(int32_t channelCount, int32_t bytesPerChannel, uint32_t seed)
{
    std::vector<uint8_t> dsd(static_cast<std::size_t>(channelCount) * bytesPerChannel);
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        double first = 0;
        double second = 0;
        const double step = 0.0003 * (1 + channel) * (1 + seed % 7);
        for (int32_t sample = 0; sample < bytesPerChannel * 8; ++sample) {
            const double input = 0.5 * std::sin(step * sample + seed);
            const double output = second >= 0 ? 1.0 : -1.0;
            first += input - output;
            second += first - output;
            if (output > 0)
                dsd[static_cast<std::size_t>(sample / 8) * channelCount + channel] |= 0x80 >> (sample % 8);
        }
    }
    return dsd;
}

} // namespace marlune::testkit
