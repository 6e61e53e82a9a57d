#include "signal/SignalSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace marlune {
namespace {

// Renders `seconds` of a source, channel by channel.
std::vector<std::vector<double>> render(const SignalSettings& settings, double seconds)
{
    auto source = makeSignalSource(settings);
    std::vector<double> frame(static_cast<std::size_t>(sourceFrameLength) * settings.channelCount);
    std::vector<std::vector<double>> channels(settings.channelCount);
    const int frames = static_cast<int>(seconds * 75);
    for (int f = 0; f < frames; ++f) {
        source->render(frame);
        for (int c = 0; c < settings.channelCount; ++c) {
            const auto first = frame.begin() + c * sourceFrameLength;
            channels[c].insert(channels[c].end(), first, first + sourceFrameLength);
        }
    }
    return channels;
}

double peakOf(const std::vector<double>& samples)
{
    double peak = 0;
    for (const double s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    return peak;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t n = 0; n < a.size(); ++n) {
        ab += a[n] * b[n];
        aa += a[n] * a[n];
        bb += b[n] * b[n];
    }
    return ab / std::sqrt(aa * bb);
}

// Every source stays within its peak level, so the modulator is never driven beyond what it
// takes, and uses a fair part of it.
TEST(SignalSource, StaysWithinThePeakAndUsesIt)
{
    for (const SignalKind kind : {SignalKind::music, SignalKind::whiteNoise, SignalKind::pinkNoise,
             SignalKind::chirp, SignalKind::bursts}) {
        for (const double levelDb : {-3.0, -20.0}) {
            SCOPED_TRACE(std::string(signalKindName(kind)) + " at " + std::to_string(levelDb) + " dB");
            SignalSettings settings{.kind = kind, .channelCount = 3, .seed = 5, .seconds = 4, .peakLevelDb = levelDb};
            const double peak = amplitudeOfDb(levelDb);
            for (const auto& channel : render(settings, settings.seconds)) {
                EXPECT_LE(peakOf(channel), peak);
                EXPECT_GT(peakOf(channel), peak / 4);
            }
        }
    }
}

TEST(SignalSource, SilenceIsZero)
{
    const SignalSettings settings{.kind = SignalKind::silence, .channelCount = 2};
    for (const auto& channel : render(settings, 0.1)) {
        EXPECT_EQ(peakOf(channel), 0);
    }
}

// Music channels share voices at different gains and have a voice each of their own: related
// like the microphones of one recording, neither independent nor copies.
TEST(SignalSource, MusicChannelsAreMildlyCorrelated)
{
    for (const uint64_t seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const SignalSettings settings{.kind = SignalKind::music, .channelCount = 2, .seed = seed};
        const auto channels = render(settings, 6);
        const double r = correlation(channels[0], channels[1]);
        EXPECT_GT(r, 0.1);
        EXPECT_LT(r, 0.9);
    }
}

// The sweep's frequency, read from the zero crossings of 200 ms windows, must grow by the same
// factor every second: 20 Hz * 1000^(t / duration), 632 Hz (the geometric middle) halfway.
TEST(SignalSource, ChirpSweepsLogarithmicallyFrom20HzTo20kHz)
{
    const SignalSettings settings{.kind = SignalKind::chirp, .channelCount = 1, .seconds = 4};
    const auto samples = render(settings, settings.seconds)[0];
    const auto frequencyAround = [&](double seconds) {
        const int window = sourceRate / 5;
        const int first = std::clamp(static_cast<int>(seconds * sourceRate) - window / 2, 0,
            static_cast<int>(samples.size()) - window);
        int crossings = 0;
        for (int n = first + 1; n < first + window; ++n) {
            crossings += (samples[n - 1] < 0) != (samples[n] < 0);
        }
        return crossings / 2.0 * 5;
    };
    for (const double seconds : {0.5, 2.0, 3.8}) {
        const double expected = 20 * std::pow(1000.0, seconds / 4);
        EXPECT_NEAR(frequencyAround(seconds), expected, expected * 0.05 + 5) << "at " << seconds << " s";
    }
}

// Pink noise has equal power per octave, white noise equal power per hertz: compare the power
// of two octaves through the variance of a simple difference (a rising filter) relative to the
// signal's own variance.
TEST(SignalSource, PinkNoiseHasLessHighFrequencyPowerThanWhite)
{
    const auto differenceRatio = [](SignalKind kind) {
        const SignalSettings settings{.kind = kind, .channelCount = 1};
        const auto samples = render(settings, 2)[0];
        double signal = 0;
        double difference = 0;
        for (std::size_t n = 1; n < samples.size(); ++n) {
            signal += samples[n] * samples[n];
            difference += (samples[n] - samples[n - 1]) * (samples[n] - samples[n - 1]);
        }
        return difference / signal;
    };
    EXPECT_NEAR(differenceRatio(SignalKind::whiteNoise), 2, 0.05); // uncorrelated samples
    EXPECT_LT(differenceRatio(SignalKind::pinkNoise), 0.3);
}

} // namespace
} // namespace marlune
