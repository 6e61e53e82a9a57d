#pragma once

#include "signal/Random.h"
#include "signal/SignalSource.h"

#include <vector>

namespace marlune {

// Sudden events between stretches of silence, the hardest case for a coder that adapts
// slowly: bursts of a tone or of noise, 30 to 400 ms long with 3 ms raised-cosine edges, at
// levels from the peak down to 12 dB below it, after gaps of 100 to 600 ms. All channels share
// the timing; a tone is a little detuned from channel to channel, noise is independent.
class BurstSource final : public SignalSource {
public:
    BurstSource(int channelCount, double peak, uint64_t seed);
    void render(std::span<double> frame) override;

private:
    void startEvent();
    double envelope() const;

    int channelCount_;
    double peak_;
    Random random_;
    std::vector<Random> channelNoise_;
    int64_t gapLeft_ = 0;     // samples of silence before the burst
    int64_t burstLength_ = 0;
    int64_t burstPosition_ = 0;
    bool tone_ = false;
    double level_ = 0;
    double toneHz_ = 0;
    std::vector<double> phases_;
};

} // namespace marlune
