/*
 * Tests the DSD signal generator from its settings to the bytes it renders. Sizes and frame counts
 * are compared with worked values, and refused settings with their exact message. Most byte checks
 * go through generate, which builds a new generator for a call, so its output depends on the
 * settings alone. The stability test instead keeps one generator per kind and reads the
 * modulator's state as the frames go by.
 */
#include "signal/DsdSignalGenerator.h"

#include "common/FatalError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace marlune {
namespace {

// The tests below loop over this list; a new kind is not covered until it is added here.
constexpr SignalKind allKinds[] = {SignalKind::music, SignalKind::whiteNoise, SignalKind::pinkNoise,
    SignalKind::chirp, SignalKind::silence, SignalKind::bursts};

// Returns the given number of frames joined together. The same buffer is reused for each frame, so
// its bytes are copied out before the next one is rendered.
std::vector<uint8_t> generate(const SignalSettings& settings, int frames)
{
    DsdSignalGenerator generator(settings);
    std::vector<uint8_t> frame(generator.frameByteCount());
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        generator.renderFrame(frame);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

TEST(DsdSignalGenerator, FrameHoldsOneSeventyFifthOfASecondOfEveryChannel)
{
    // At 64 × 44100 Hz a channel has 2822400 / 75 = 37632 one-bit samples per frame, which is 4704
    // bytes. The other rows scale from that: 128 times with 5 channels gives 4704 × 2 × 5 = 47040.
    const struct {
        int fsMultiple;
        int channelCount;
        std::size_t bytes;
    } cases[] = {
        {64, 1, 4704},
        {64, 2, 9408},
        {128, 5, 47040},
        {256, 6, 112896},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fsMultiple) + "x, " + std::to_string(c.channelCount) + " channels");
        const SignalSettings settings{.fsMultiple = c.fsMultiple, .channelCount = c.channelCount};
        EXPECT_EQ(DsdSignalGenerator(settings).frameByteCount(), c.bytes);
        EXPECT_EQ(generate(settings, 2).size(), 2 * c.bytes);
    }
}

TEST(DsdSignalGenerator, FrameCountCoversTheDuration)
{
    // Seconds × 75, rounded up to whole frames: 2.5 s is 187.5 and gives 188, and 0.001 s still
    // gives one frame. 0.04 s is just 3 frames and must not gain a fourth.
    const struct {
        double seconds;
        int64_t frames;
    } cases[] = {{1, 75}, {2.5, 188}, {0.001, 1}, {60, 4500}, {0.04, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s");
        EXPECT_EQ(DsdSignalGenerator(SignalSettings{.kind = SignalKind::silence, .seconds = c.seconds}).frameCount(), c.frames);
    }
}

TEST(DsdSignalGenerator, RejectsWhatItCannotMake)
{
    // NaN compares false with everything, so a range check written as "too small or too large"
    // would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        SignalSettings settings;
        const char* message;
    } cases[] = {
        {{.fsMultiple = 32}, "Unsupported sample rate: 32 x 44100 Hz (use 64, 128 or 256)\n"},
        {{.fsMultiple = 512}, "Unsupported sample rate: 512 x 44100 Hz (use 64, 128 or 256)\n"},
        {{.channelCount = 0}, "Unsupported channel count: 0 (use 1 to 6)\n"},
        {{.channelCount = 7}, "Unsupported channel count: 7 (use 1 to 6)\n"},
        {{.seconds = 0}, "Unsupported duration: use more than 0 and at most 86400 seconds\n"},
        {{.seconds = nan}, "Unsupported duration: use more than 0 and at most 86400 seconds\n"},
        {{.seconds = 86401}, "Unsupported duration: use more than 0 and at most 86400 seconds\n"},
        {{.peakLevelDb = -2.9}, "Unsupported level: the modulator takes peaks of at most -3 dB\n"},
        {{.peakLevelDb = nan}, "Unsupported level: the modulator takes peaks of at most -3 dB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            DsdSignalGenerator generator(c.settings);
            // Reached when the constructor has not thrown.
            ADD_FAILURE() << "accepted";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.text(), c.message);
            EXPECT_EQ(error.exitCode(), 1);
        }
    }
}

TEST(DsdSignalGenerator, RejectsAFrameBufferOfTheWrongSize)
{
    DsdSignalGenerator generator(SignalSettings{});
    // One byte short. The default settings are valid, so the exception has to come from
    // renderFrame.
    std::vector<uint8_t> frame(generator.frameByteCount() - 1);
    EXPECT_THROW(generator.renderFrame(frame), FatalError);
}

TEST(DsdSignalGenerator, SameSettingsGiveSameBytesAndAnotherSeedOthers)
{
    for (const SignalKind kind : allKinds) {
        SCOPED_TRACE(signalKindName(kind));
        const SignalSettings settings{.kind = kind, .channelCount = 3, .seed = 11};
        SignalSettings otherSeed = settings;
        otherSeed.seed = 12;
        const auto bytes = generate(settings, 3);
        EXPECT_EQ(generate(settings, 3), bytes);
        // This holds for silence too: its bytes must also change with the seed.
        EXPECT_NE(generate(otherSeed, 3), bytes);
    }
}

// Real material at the loudest level allowed must keep every channel's loop well inside its
// state limit: bursts jump from silence to the peak, pink noise dwells on low frequencies.
TEST(DsdSignalGenerator, EveryKindAtTheLoudestLevelKeepsTheLoopStable)
{
    for (const SignalKind kind : allKinds) {
        SCOPED_TRACE(signalKindName(kind));
        const SignalSettings settings{.kind = kind, .channelCount = 2, .seed = 3, .seconds = 2,
            .peakLevelDb = DsdSignalGenerator::maxPeakLevelDb};
        DsdSignalGenerator generator(settings);
        std::vector<uint8_t> frame(generator.frameByteCount());
        // The largest magnitude of any state value in either channel, read after each frame. Two
        // seconds make 150 frames, so a value is looked at 150 times.
        double largest = 0;
        for (int64_t f = 0; f < generator.frameCount(); ++f) {
            generator.renderFrame(frame);
            for (int c = 0; c < 2; ++c) {
                for (const double value : generator.modulator().state(c)) {
                    largest = std::max(largest, std::abs(value));
                }
            }
        }
        EXPECT_LT(largest, 1.8);
    }
}

TEST(SignalKindName, RoundTrips)
{
    for (const SignalKind kind : allKinds) {
        EXPECT_EQ(signalKindFromName(signalKindName(kind)), kind);
    }
    // Names are matched with their case, and an unknown or empty name gives nothing rather than a
    // default kind.
    EXPECT_EQ(signalKindFromName("Music"), std::nullopt);
    EXPECT_EQ(signalKindFromName(""), std::nullopt);
}

} // namespace
} // namespace marlune
