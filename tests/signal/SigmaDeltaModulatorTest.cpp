#include "common/FatalError.h"
#include "signal/LoopFilterDesign.h"
#include "signal/SigmaDeltaModulator.h"
#include "signal/SignalSource.h"

#include "DsdAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace marlune {
namespace {

using testing::channelSamples;
using testing::mean;
using testing::spectrumLevelDb;

// The input of one channel as a function of the time in seconds.
using Waveform = std::function<double(double)>;

Waveform sine(double amplitude, double hz)
{
    return [=](double t) { return amplitude * std::sin(2 * std::numbers::pi * hz * t); };
}

Waveform constant(double level)
{
    return [=](double) { return level; };
}

// Drives a modulator frame by frame, each channel with its own waveform, and keeps the bytes.
class ModulatorRun {
public:
    ModulatorRun(int fsMultiple, int channelCount)
        : fsMultiple_(fsMultiple),
          channelCount_(channelCount),
          modulator_(designModulatorLoopFilter(), channelCount, 7),
          input_(static_cast<std::size_t>(sourceFrameLength) * channelCount),
          frame_(input_.size() * upsampling() / 8)
    {
    }

    int upsampling() const { return fsMultiple_ / 4; }

    // Runs `frames` frames; `afterFrame` sees the modulator after each.
    void run(int frames, const std::vector<Waveform>& waveforms,
        const std::function<void(const SigmaDeltaModulator&)>& afterFrame = {})
    {
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channelCount_; ++c) {
                for (int n = 0; n < sourceFrameLength; ++n) {
                    const double t = static_cast<double>(sourceTime_ + n) / sourceRate;
                    input_[c * sourceFrameLength + n] = waveforms[c](t);
                }
            }
            sourceTime_ += sourceFrameLength;
            modulator_.modulate(input_, upsampling(), frame_);
            bytes_.insert(bytes_.end(), frame_.begin(), frame_.end());
            if (afterFrame) {
                afterFrame(modulator_);
            }
        }
    }

    // The samples of one channel made since the last call.
    std::vector<double> takeSamples(int channel)
    {
        auto samples = channelSamples(bytes_, channelCount_, channel);
        return samples;
    }

    void forget() { bytes_.clear(); }

    double dsdRate() const { return 44100.0 * fsMultiple_; }

private:
    int fsMultiple_;
    int channelCount_;
    SigmaDeltaModulator modulator_;
    std::vector<double> input_;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> bytes_;
    int64_t sourceTime_ = 0;
};

double largestState(const SigmaDeltaModulator& modulator)
{
    double largest = 0;
    for (int c = 0; c < modulator.channelCount(); ++c) {
        for (const double value : modulator.state(c)) {
            largest = std::max(largest, std::abs(value));
        }
    }
    return largest;
}

// In-band probe frequencies (Hz at 64 x 44.1 kHz; the quiet band scales with the rate), clear of
// the test tones and their harmonics.
constexpr double inBandProbesHz[] = {2300, 7100, 13300, 18700};
// Out-of-band probes as fractions of the DSD rate, clear of the interpolation images.
constexpr double outOfBandProbes[] = {0.05, 0.1, 0.2, 0.4};

double loudestInBandDb(std::span<const double> samples, double dsdRate, int fsMultiple)
{
    double loudest = -400;
    for (const double hz : inBandProbesHz) {
        loudest = std::max(loudest, spectrumLevelDb(samples, hz * fsMultiple / 64 / dsdRate));
    }
    return loudest;
}

// A DC input of level x must come out as bits whose mean is x: the bit density tracks the input.
TEST(SigmaDeltaModulator, BitDensityTracksDcInput)
{
    for (const double level : {-0.7, -0.5, -0.25, -0.01, 0.0, 0.1, 0.5, 0.7}) {
        SCOPED_TRACE("level " + std::to_string(level));
        ModulatorRun run(64, 1);
        run.run(1, {constant(level)}); // settle
        run.forget();
        run.run(1, {constant(level)});
        EXPECT_NEAR(mean(run.takeSamples(0)), level, 1e-3);
    }
}

// Channel c of an interleaved frame is byte k * channelCount + c: with a different level per
// channel, every channel's bytes must carry its own level. Odd counts run a channel on its own.
TEST(SigmaDeltaModulator, ChannelsLandInTheirOwnBytes)
{
    for (const int channelCount : {1, 2, 3, 6}) {
        SCOPED_TRACE("channels " + std::to_string(channelCount));
        std::vector<Waveform> waveforms;
        for (int c = 0; c < channelCount; ++c) {
            waveforms.push_back(constant(-0.6 + 0.24 * c));
        }
        ModulatorRun run(64, channelCount);
        run.run(1, waveforms);
        run.forget();
        run.run(1, waveforms);
        for (int c = 0; c < channelCount; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            EXPECT_NEAR(mean(run.takeSamples(c)), -0.6 + 0.24 * c, 1e-3);
        }
    }
}

// The quantisation noise must be pushed out of the audio band: about 100 dB below the noise
// out of band (levels here are per analysis bin of 2^20 samples; -150 dB per bin is about
// -110 dB over the whole band). The second channel is analysed, read from the interleaved
// bytes most significant bit first: a byte in the wrong place or bits in the wrong order would
// scatter the noise back into the band.
TEST(SigmaDeltaModulator, NoiseShapingKeepsTheAudioBandQuiet)
{
    for (const int fsMultiple : {64, 128, 256}) {
        SCOPED_TRACE("fsMultiple " + std::to_string(fsMultiple));
        ModulatorRun run(fsMultiple, 2);
        const std::vector<Waveform> tones{sine(0.5, 997), sine(0.5, 1499)};
        run.run(1, tones);
        run.forget();
        const int frames = static_cast<int>((1 << 20) / (588.0 * fsMultiple)) + 1;
        run.run(frames, tones);
        auto samples = run.takeSamples(1);
        samples.resize(1 << 20);

        const double inBand = loudestInBandDb(samples, run.dsdRate(), fsMultiple);
        double quietestOutOfBand = 0;
        for (const double fraction : outOfBandProbes) {
            quietestOutOfBand = std::min(quietestOutOfBand, spectrumLevelDb(samples, fraction));
        }
        EXPECT_LT(inBand, -150);
        EXPECT_GT(quietestOutOfBand, -80);
        EXPECT_NEAR(spectrumLevelDb(samples, 1499 / run.dsdRate(), 1), 20 * std::log10(0.5), 0.5);
    }
}

// At the loudest level the modulator is meant for, a long run must keep every state well inside
// the limit (a loop going unstable drives them to it), and the noise shaping must still work at
// the end.
TEST(SigmaDeltaModulator, StaysStableAtTheLoudestLevel)
{
    const double loudest = modulatorMaxInput;
    const auto chirp = [=](double t) {
        // 20 Hz to 20 kHz in one second, logarithmically.
        const double k = std::log(1000.0);
        return loudest * std::sin(2 * std::numbers::pi * 20 / k * (std::exp(k * t) - 1));
    };
    const struct {
        const char* name;
        Waveform waveform;
    } cases[] = {
        {"sine 50 Hz", sine(loudest, 50)},
        {"sine 1 kHz", sine(loudest, 1000)},
        {"sine 19 kHz", sine(loudest, 19000)},
        {"positive DC", constant(loudest)},
        {"negative DC", constant(-loudest)},
        {"chirp", chirp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModulatorRun run(64, 1);
        double largest = 0;
        run.run(75, {c.waveform}, [&](const SigmaDeltaModulator& m) { largest = std::max(largest, largestState(m)); });
        EXPECT_LT(largest, 1.8);
    }
    ModulatorRun run(64, 1);
    run.run(75, {sine(loudest, 1000)});
    run.forget();
    run.run(28, {sine(loudest, 1000)});
    auto samples = run.takeSamples(0);
    samples.resize(1 << 20);
    EXPECT_LT(loudestInBandDb(samples, run.dsdRate(), 64), -150);
}

// An input beyond what the loop takes saturates it; the state limit must keep it from running
// away, so that it shapes noise as well as ever once the input is back in range.
TEST(SigmaDeltaModulator, RecoversFromOverload)
{
    ModulatorRun run(64, 1);
    double largest = 0;
    run.run(15, {sine(0.98, 1000)}, [&](const SigmaDeltaModulator& m) { largest = std::max(largest, largestState(m)); });
    EXPECT_LE(largest, designModulatorLoopFilter().stateLimit);
    EXPECT_GT(largest, 1.9); // it did overload
    run.run(15, {sine(0.5, 1000)});
    run.forget();
    run.run(28, {sine(0.5, 1000)});
    auto samples = run.takeSamples(0);
    samples.resize(1 << 20);
    EXPECT_LT(loudestInBandDb(samples, run.dsdRate(), 64), -150);
}

// A frame that does not fit the input would be written past its end: refused instead.
TEST(SigmaDeltaModulator, RefusesAFrameThatDoesNotFitTheInput)
{
    SigmaDeltaModulator modulator(designModulatorLoopFilter(), 2, 1);
    const std::vector<double> input(2 * 10);
    const struct {
        int upsampling;
        std::size_t frameBytes;
    } cases[] = {{16, 39}, {16, 41}, {12, 30}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("upsampling " + std::to_string(c.upsampling) + ", " + std::to_string(c.frameBytes) + " bytes");
        std::vector<uint8_t> frame(c.frameBytes);
        EXPECT_THROW(modulator.modulate(input, c.upsampling, frame), FatalError);
    }
    std::vector<uint8_t> frame(40);
    EXPECT_NO_THROW(modulator.modulate(input, 16, frame));
}

} // namespace
} // namespace marlune
