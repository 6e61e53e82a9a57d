#pragma once

#include "format/DsdFormat.h"
#include "signal/SigmaDeltaModulator.h"
#include "signal/SignalSettings.h"
#include "signal/SignalSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace marlune {

// Makes a DSD test signal frame by frame, so that hours of it never need to be in memory: each
// frame is 1/75 s, 588 x fsMultiple one-bit samples per channel, in the layout of DSD sound data
// in a DSDIFF file (byte k of channel c at k * channelCount + c, the earliest sample in the most
// significant bit). Equal settings give equal bytes.
class DsdSignalGenerator {
public:
    // Throws FatalError when the settings ask for something unsupported.
    explicit DsdSignalGenerator(const SignalSettings& settings);

    const SignalSettings& settings() const { return settings_; }

    // Bytes of one frame, all channels.
    std::size_t frameByteCount() const;

    // Frames that cover settings().seconds, the last one possibly only in part.
    int64_t frameCount() const;

    // Writes the next frame into `frame`, which must hold exactly frameByteCount() bytes.
    // Allocates nothing.
    void renderFrame(std::span<uint8_t> frame);

    // The modulator, for checks of stability.
    const SigmaDeltaModulator& modulator() const { return modulator_; }

    // Limits of the settings.
    static constexpr int maxChannelCount = marlune::maxChannelCount;
    static constexpr double maxPeakLevelDb = -3;
    static constexpr double maxSeconds = 24 * 3600;

private:
    SignalSettings settings_;
    std::unique_ptr<SignalSource> source_;
    SigmaDeltaModulator modulator_;
    std::vector<double> sourceFrame_;
};

} // namespace marlune
