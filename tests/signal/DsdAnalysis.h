#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace marlune::testing {

// One channel of interleaved DSD bytes as samples of +1 and -1, reading each byte from its most
// significant bit (the earliest sample) down.
inline std::vector<double> channelSamples(std::span<const uint8_t> bytes, int channelCount, int channel)
{
    std::vector<double> samples;
    samples.reserve(bytes.size() / channelCount * 8);
    for (std::size_t k = channel; k < bytes.size(); k += channelCount) {
        for (int bit = 7; bit >= 0; --bit) {
            samples.push_back(((bytes[k] >> bit) & 1) != 0 ? 1.0 : -1.0);
        }
    }
    return samples;
}

inline double mean(std::span<const double> samples)
{
    double sum = 0;
    for (const double s : samples) {
        sum += s;
    }
    return sum / static_cast<double>(samples.size());
}

// Level of the Hann-windowed spectrum at `cyclesPerSample`, in dB relative to a full-scale
// sine (a sine of amplitude 1 at that frequency reads 0 dB), averaged over `bins` neighbouring
// bins so that a noise floor reads steadily. Goertzel's recurrence, one bin at a time.
inline double spectrumLevelDb(std::span<const double> samples, double cyclesPerSample, int bins = 8)
{
    const std::size_t n = samples.size();
    const double binWidth = 1.0 / static_cast<double>(n);
    double windowSum = 0;
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        windowed[i] = w * samples[i];
        windowSum += w;
    }
    double power = 0;
    for (int b = 0; b < bins; ++b) {
        const double omega = 2 * std::numbers::pi * (cyclesPerSample + b * 2 * binWidth);
        const double coefficient = 2 * std::cos(omega);
        double s1 = 0;
        double s2 = 0;
        for (const double x : windowed) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double re = s1 - s2 * std::cos(omega);
        const double im = s2 * std::sin(omega);
        power += re * re + im * im;
    }
    const double amplitude = 2 * std::sqrt(power / bins) / windowSum;
    return 20 * std::log10(amplitude);
}

} // namespace marlune::testing
