#pragma once

#include "signal/Random.h"
#include "signal/SignalSource.h"

#include <array>
#include <vector>

namespace marlune {

// Digital silence: the modulator then plays its idle pattern.
class SilenceSource final : public SignalSource {
public:
    void render(std::span<double> frame) override;
};

// Independent noise in every channel. White: the mean of four uniform numbers, close to Gaussian
// yet never beyond the peak. Pink: the Voss-McCartney method, a sum of rows of held random
// values where row r is redrawn every 2^(r+1) samples, which falls by 3 dB per octave from 2.7 Hz
// up and is just as bounded.
class NoiseSource final : public SignalSource {
public:
    NoiseSource(int channelCount, double peak, bool pink, uint64_t seed);
    void render(std::span<double> frame) override;

private:
    static constexpr int pinkRowCount = 16;

    struct PinkRows {
        std::array<double, pinkRowCount> rows{};
        double sum = 0;
    };

    double white(Random& random) const;
    double pinkNext(PinkRows& pink, Random& random) const;

    double peak_;
    bool pink_;
    uint32_t sampleIndex_ = 0;
    std::vector<Random> random_;
    std::vector<PinkRows> pinkRows_;
};

// One logarithmic sweep from 20 Hz to 20 kHz over the given duration, the same in every channel,
// faded in and out over 10 ms; silence after it (the last frame may reach past the duration).
class ChirpSource final : public SignalSource {
public:
    ChirpSource(int channelCount, double peak, double seconds);
    void render(std::span<double> frame) override;

private:
    static constexpr double startHz = 20;
    static constexpr double endHz = 20000;

    int channelCount_;
    double peak_;
    int64_t sweepLength_;
    double growthPerSample_;
    int64_t position_ = 0;
    double frequency_ = startHz;
    double phase_ = 0;
};

} // namespace marlune
