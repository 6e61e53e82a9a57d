#pragma once

#include "signal/LoopFilter.h"
#include "signal/Random.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// Turns band-limited signals into 1-bit DSD samples, one loop per channel. The input comes at a
// lower rate and is interpolated linearly up to the DSD rate: its audio content sits far below
// the lower rate's Nyquist frequency, so what the interpolation leaves behind lies out of band,
// where the modulator's own noise is far louder. A little triangular dither at the quantiser
// keeps the loop from settling into idle tones.
class SigmaDeltaModulator {
public:
    SigmaDeltaModulator(const LoopFilter& filter, int channelCount, uint64_t ditherSeed);

    // Modulates `input` (1.0 is the 1-bit full scale), channel after channel with the same count
    // of samples each, every input sample followed by `upsampling` DSD samples; upsampling must
    // be a multiple of 8. The bytes go to `frame` interleaved, byte k of channel c at
    // k * channelCount + c with the earliest sample in the most significant bit, and fill it:
    // frame.size() must be input.size() * upsampling / 8, or FatalError is thrown. Allocates
    // nothing.
    void modulate(std::span<const double> input, int upsampling, std::span<uint8_t> frame);

    int channelCount() const { return static_cast<int>(channels_.size()); }

    // The loop filter's states of one channel, for checks of stability.
    const LoopState& state(int channel) const { return channels_[channel].state; }

    // Peak amplitude of the dither at the quantiser, whose input swings over about +-2.
    static constexpr double ditherAmplitude = 0.1;

private:
    struct Channel {
        LoopState state{};
        Random dither;
        double previousInput = 0;
    };

    // Runs `lanes` channels in lockstep: each loop is one long chain of dependent operations, and
    // with two independent chains side by side the processor overlaps them (about 20% faster).
    template <int lanes>
    void modulateLanes(int firstChannel, std::span<const double> input, int upsampling,
        std::span<uint8_t> frame);

    LoopFilter filter_;
    std::vector<Channel> channels_;
};

} // namespace marlune
