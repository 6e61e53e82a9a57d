/*
 * Renders silence, noise and a sweep frame by frame, in blocks of sourceFrameLength samples per
 * channel. Noise and sweep keep their position and generator state between calls, so consecutive
 * frames join without a seam and must be rendered in order. Noise is drawn separately for each
 * channel, while the sweep is computed once and copied.
 */
#include "signal/SimpleSources.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace marlune {

void SilenceSource::render(std::span<double> frame)
{
    std::fill(frame.begin(), frame.end(), 0.0);
}

NoiseSource::NoiseSource(int channelCount, double peak, bool pink, uint64_t seed)
    : peak_(peak), pink_(pink), pinkRows_(channelCount)
{
    Random random(seed);
    for (int c = 0; c < channelCount; ++c) {
        random_.push_back(random.fork());
    }
    for (int c = 0; c < channelCount; ++c) {
        // Rows start with random values, so the noise has its full level from the first sample.
        // From here on sum must equal the total of the rows.
        for (double& row : pinkRows_[c].rows) {
            row = random_[c].symmetric();
            pinkRows_[c].sum += row;
        }
    }
}

double NoiseSource::white(Random& random) const
{
    return peak_ * 0.25 * (random.symmetric() + random.symmetric() + random.symmetric() + random.symmetric());
}

// Index 1 redraws row 0, index 6 (binary 110) row 1. The added bit 15 caps the row at 15, which
// also covers index 0, where no bit is set. Dividing by 17, for 16 rows and one extra number,
// keeps the result within the peak.
double NoiseSource::pinkNext(PinkRows& pink, Random& random) const
{
    // The row whose turn it is: row r changes when bit r is the lowest set bit of the index.
    const int row = std::countr_zero(sampleIndex_ | (1u << (pinkRowCount - 1)));
    const double fresh = random.symmetric();
    // Replacing one term of the sum saves adding up 16 rows per sample.
    pink.sum += fresh - pink.rows[row];
    pink.rows[row] = fresh;
    // One more uniform number, redrawn every sample, fills in the top octave.
    return peak_ * (pink.sum + random.symmetric()) / (pinkRowCount + 1);
}

void NoiseSource::render(std::span<double> frame)
{
    const std::size_t channelCount = random_.size();
    for (std::size_t c = 0; c < channelCount; ++c) {
        const auto samples = frame.subspan(c * sourceFrameLength, sourceFrameLength);
        const uint32_t startIndex = sampleIndex_;
        for (double& sample : samples) {
            sample = pink_ ? pinkNext(pinkRows_[c], random_[c]) : white(random_[c]);
            ++sampleIndex_;
        }
        // The last channel leaves the index advanced, so the next frame continues the schedule.
        if (c + 1 < channelCount) {
            sampleIndex_ = startIndex; // every channel walks the same row schedule
        }
    }
}

// At least one sample, because the length is a divisor. Ten seconds give 1764000 samples, over
// which the growth factor multiplies up to endHz / startHz = 1000.
ChirpSource::ChirpSource(int channelCount, double peak, double seconds)
    : channelCount_(channelCount),
      peak_(peak),
      sweepLength_(std::max<int64_t>(1, std::llround(seconds * sourceRate))),
      growthPerSample_(std::pow(endHz / startHz, 1.0 / static_cast<double>(sweepLength_)))
{
}

void ChirpSource::render(std::span<double> frame)
{
    constexpr double fadeLength = sourceRate / 100.0;
    constexpr double twoPi = 2 * std::numbers::pi;
    const auto first = frame.first(sourceFrameLength);
    for (double& sample : first) {
        if (position_ >= sweepLength_) {
            sample = 0;
            continue;
        }
        // Distance to the nearer end, so one formula fades both in and out: 0 at the first and
        // last sample, half level at 882 of 1764 samples.
        const double edge = static_cast<double>(std::min(position_, sweepLength_ - 1 - position_));
        const double fade = edge >= fadeLength ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fadeLength);
        sample = peak_ * fade * std::sin(phase_);
        phase_ += twoPi * frequency_ / sourceRate;
        // One subtraction is enough: even at 20 kHz a step is about 0.71 radians.
        if (phase_ > twoPi) {
            phase_ -= twoPi;
        }
        frequency_ *= growthPerSample_;
        ++position_;
    }
    for (int c = 1; c < channelCount_; ++c) {
        std::copy(first.begin(), first.end(), frame.begin() + c * sourceFrameLength);
    }
}

} // namespace marlune
