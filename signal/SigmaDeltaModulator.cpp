/*
 * Turns multi-bit input into one-bit DSD by running a noise-shaping loop per channel. Input comes
 * in planar, one channel's samples after another, while the output bytes are interleaved by
 * channel. Each call to modulate() picks up the filter state, dither generator and last input
 * sample that the previous call left, so consecutive frames must be passed in order.
 */
#include "signal/SigmaDeltaModulator.h"

#include "common/FatalError.h"

#include <array>

namespace marlune {

SigmaDeltaModulator::SigmaDeltaModulator(const LoopFilter& filter, int channelCount, uint64_t ditherSeed)
    : filter_(filter), channels_(channelCount)
{
    Random seeds(ditherSeed);
    // Forks are drawn in channel order, so a channel's dither depends on the seed and its index,
    // not on how many channels follow.
    for (Channel& channel : channels_) {
        channel.dither = seeds.fork();
    }
}

void SigmaDeltaModulator::modulate(std::span<const double> input, int upsampling, std::span<uint8_t> frame)
{
    // Each input sample must yield whole bytes: 1176 samples at an upsampling of 64 need exactly
    // 9408 bytes. The check precedes any change of state.
    if (upsampling <= 0 || upsampling % 8 != 0 || input.size() % channels_.size() != 0
        || input.size() * upsampling / 8 != frame.size()) {
        throw FatalError("Internal error: the modulator's input and output do not match\n");
    }
    int c = 0;
    // Five channels run as pairs 0-1 and 2-3, then channel 4 alone.
    for (; c + 2 <= channelCount(); c += 2) {
        modulateLanes<2>(c, input, upsampling, frame);
    }
    if (c < channelCount()) {
        modulateLanes<1>(c, input, upsampling, frame);
    }
}

template <int lanes>
void SigmaDeltaModulator::modulateLanes(int firstChannel, std::span<const double> input, int upsampling,
    std::span<uint8_t> frame)
{
    const std::size_t channelCount = channels_.size();
    const std::size_t samplesPerChannel = input.size() / channelCount;
    const int bytesPerInputSample = upsampling / 8;
    const double stepScale = 1.0 / upsampling;

    // Everything the loop touches lives in locals: the compiler cannot keep members in registers
    // across the byte stores, which may alias anything.
    const LoopFilter filter = filter_;
    std::array<LoopState, lanes> state;
    std::array<Random, lanes> dither;
    std::array<double, lanes> current;
    std::array<const double*, lanes> in;
    for (int lane = 0; lane < lanes; ++lane) {
        const Channel& channel = channels_[firstChannel + lane];
        state[lane] = channel.state;
        dither[lane] = channel.dither;
        current[lane] = channel.previousInput;
        in[lane] = input.data() + (firstChannel + lane) * samplesPerChannel;
    }
    uint8_t* out = frame.data() + firstChannel;

    for (std::size_t n = 0; n < samplesPerChannel; ++n) {
        std::array<double, lanes> step;
        for (int lane = 0; lane < lanes; ++lane) {
            // Linear interpolation: going from 0.2 to 0.6 at an upsampling of 8 adds 0.05 per bit,
            // and the eighth bit sees 0.6.
            step[lane] = (in[lane][n] - current[lane]) * stepScale;
        }
        for (int b = 0; b < bytesPerInputSample; ++b) {
            std::array<unsigned, lanes> byte{};
            for (int bit = 0; bit < 8; ++bit) {
                for (int lane = 0; lane < lanes; ++lane) {
                    current[lane] += step[lane];
                    const bool one = filter.quantiserInput(state[lane], current[lane])
                            + ditherAmplitude * dither[lane].triangular() >= 0;
                    // The error leaves out the dither, so the loop shapes the dither together with
                    // the quantisation noise.
                    filter.advance(state[lane], current[lane] - (one ? 1.0 : -1.0));
                    byte[lane] = (byte[lane] << 1) | static_cast<unsigned>(one);
                }
            }
            for (int lane = 0; lane < lanes; ++lane) {
                out[lane] = static_cast<uint8_t>(byte[lane]);
                filter.limitStates(state[lane]);
            }
            // Skips the bytes that belong to the other channels.
            out += channelCount;
        }
        for (int lane = 0; lane < lanes; ++lane) {
            current[lane] = in[lane][n]; // no drift from the summed steps
        }
    }

    for (int lane = 0; lane < lanes; ++lane) {
        Channel& channel = channels_[firstChannel + lane];
        channel.state = state[lane];
        channel.dither = dither[lane];
        channel.previousInput = current[lane];
    }
}

} // namespace marlune
