#pragma once

#include "signal/SignalSettings.h"

#include <memory>
#include <span>

namespace marlune {

// Signals are made at 4 x 44.1 kHz, far above their audio content, and interpolated from there
// up to the DSD rate by the modulator; one DSD frame (1/75 s) is 2352 samples at this rate.
inline constexpr int sourceRate = 176400;
inline constexpr int sourceFrameLength = sourceRate / 75;

// Makes one kind of signal, one frame at a time, for all channels at once (so that channels can
// share content).
class SignalSource {
public:
    virtual ~SignalSource() = default;

    // Fills the next frame: sourceFrameLength samples per channel, channel after channel
    // (sample n of channel c at c * sourceFrameLength + n), each within +-peak of the settings.
    virtual void render(std::span<double> frame) = 0;
};

// The source for settings.kind.
std::unique_ptr<SignalSource> makeSignalSource(const SignalSettings& settings);

// The peak amplitude for a level in dB of the 1-bit full scale.
double amplitudeOfDb(double db);

} // namespace marlune
