/*
 * Generates DSD frames from a seeded signal: the source renders a block at its own rate, and the
 * modulator turns it into bytes at the chosen multiple of 44.1 kHz. Each renderFrame call moves
 * the source on, so frames come out in sequence.
 */
#include "signal/DsdSignalGenerator.h"

#include "common/FatalError.h"
#include "signal/LoopFilterDesign.h"
#include "signal/Random.h"

#include <cmath>
#include <string>

namespace marlune {

namespace {

constexpr int dsdSamplesPerFrame(int fsMultiple) { return samplesPerFsMultiple * fsMultiple; }

void checkSettings(const SignalSettings& settings)
{
    const int fs = settings.fsMultiple;
    if (!isSupportedFsMultiple(fs)) {
        throw FatalError("Unsupported sample rate: " + std::to_string(fs) + " x 44100 Hz (use 64, 128 or 256)\n");
    }
    if (settings.channelCount < 1 || settings.channelCount > DsdSignalGenerator::maxChannelCount) {
        throw FatalError("Unsupported channel count: " + std::to_string(settings.channelCount) + " (use 1 to 6)\n");
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; the
    // level check below does the same.
    if (!(settings.seconds > 0 && settings.seconds <= DsdSignalGenerator::maxSeconds)) {
        throw FatalError("Unsupported duration: use more than 0 and at most 86400 seconds\n");
    }
    if (!(settings.peakLevelDb <= DsdSignalGenerator::maxPeakLevelDb)) {
        throw FatalError("Unsupported level: the modulator takes peaks of at most -3 dB\n");
    }
}

} // namespace

namespace {

// Checked before anything else is built from the settings.
const SignalSettings& checked(const SignalSettings& settings)
{
    checkSettings(settings);
    return settings;
}

// The seeds of the source and of the dither, derived from the one seed of the settings.
uint64_t sourceSeed(uint64_t seed) { return Random(seed).next(); }
// The complement never equals the seed, so this generator starts from another value than the
// source's.
uint64_t ditherSeed(uint64_t seed) { return Random(~seed).next(); }

SignalSettings withSeed(SignalSettings settings, uint64_t seed)
{
    settings.seed = seed;
    return settings;
}

} // namespace

// Members are initialised in declaration order, so settings_ has to be declared before those built
// from it.
DsdSignalGenerator::DsdSignalGenerator(const SignalSettings& settings)
    : settings_(checked(settings)),
      source_(makeSignalSource(withSeed(settings_, sourceSeed(settings_.seed)))),
      modulator_(designModulatorLoopFilter(), settings_.channelCount, ditherSeed(settings_.seed)),
      sourceFrame_(static_cast<std::size_t>(sourceFrameLength) * settings_.channelCount)
{
}

std::size_t DsdSignalGenerator::frameByteCount() const
{
    return frameBytesOf(settings_.fsMultiple, settings_.channelCount);
}

int64_t DsdSignalGenerator::frameCount() const
{
    // 75 frames a second, a part frame counting as a whole one: 0.1 s is 7.5, so 8 frames. The
    // small subtraction keeps a rounding error just above a whole number from adding a frame.
    return static_cast<int64_t>(std::ceil(settings_.seconds * 75 - 1e-9));
}

void DsdSignalGenerator::renderFrame(std::span<uint8_t> frame)
{
    if (frame.size() != frameByteCount()) {
        throw FatalError("Internal error: a generated frame needs " + std::to_string(frameByteCount())
            + " bytes, not " + std::to_string(frame.size()) + "\n");
    }
    source_->render(sourceFrame_);
    // The source's block length is the same at every rate; only this factor grows with fsMultiple.
    const int upsampling = dsdSamplesPerFrame(settings_.fsMultiple) / sourceFrameLength;
    modulator_.modulate(sourceFrame_, upsampling, frame);
}

} // namespace marlune
