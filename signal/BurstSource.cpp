/*
 * Builds a frame sample by sample: zeros while the gap counts down, then a tone or noise scaled by
 * level and envelope. The place in the event is kept in members, so a gap or burst runs on from
 * one render call into the next.
 */
#include "signal/BurstSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marlune {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
constexpr int64_t edgeLength = sourceRate * 3 / 1000;

int64_t samplesOf(double seconds) { return std::llround(seconds * sourceRate); }

} // namespace

BurstSource::BurstSource(int channelCount, double peak, uint64_t seed)
    : channelCount_(channelCount), peak_(peak), random_(seed), phases_(channelCount)
{
    for (int c = 0; c < channelCount; ++c) {
        channelNoise_.push_back(random_.fork());
    }
    startEvent();
}

void BurstSource::startEvent()
{
    gapLeft_ = samplesOf(random_.between(0.1, 0.6));
    burstLength_ = samplesOf(random_.between(0.03, 0.4));
    burstPosition_ = 0;
    tone_ = random_.unit() < 0.6;
    // -12 dB gives about a quarter of the peak, 0 dB the peak itself.
    level_ = peak_ * std::pow(10.0, random_.between(-12, 0) / 20);
    toneHz_ = 100 * std::pow(100.0, random_.unit()); // 100 Hz to 10 kHz, evenly in log frequency
    std::fill(phases_.begin(), phases_.end(), 0.0);
}

double BurstSource::envelope() const
{
    // Distance to the nearer end of the burst: 0 at its first and last samples, where the gain is
    // therefore 0.
    const int64_t edge = std::min(burstPosition_, burstLength_ - 1 - burstPosition_);
    if (edge >= edgeLength) {
        return 1;
    }
    return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(edge) / edgeLength);
}

void BurstSource::render(std::span<double> frame)
{
    for (int n = 0; n < sourceFrameLength; ++n) {
        if (gapLeft_ > 0) {
            --gapLeft_;
            for (int c = 0; c < channelCount_; ++c) {
                frame[c * sourceFrameLength + n] = 0;
            }
            continue;
        }
        const double gain = level_ * envelope();
        for (int c = 0; c < channelCount_; ++c) {
            double value;
            if (tone_) {
                value = std::sin(phases_[c]);
                // In channel 5 a 1000 Hz tone runs at 1010 Hz. Wrapping at 2 pi keeps the phase
                // small, so it loses no precision over a long burst.
                phases_[c] = std::fmod(phases_[c] + twoPi * toneHz_ * (1 + 0.002 * c) / sourceRate, twoPi);
            } else {
                Random& noise = channelNoise_[c];
                value = 0.25 * (noise.symmetric() + noise.symmetric() + noise.symmetric() + noise.symmetric());
            }
            frame[c * sourceFrameLength + n] = gain * value;
        }
        if (++burstPosition_ == burstLength_) {
            startEvent();
        }
    }
}

} // namespace marlune
