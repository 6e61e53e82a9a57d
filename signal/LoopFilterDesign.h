#pragma once

#include "signal/LoopFilter.h"

#include <array>
#include <complex>

namespace marlune {

// The noise transfer function (NTF) of a modulator: quantisation noise leaves the modulator
// filtered by prod(z - zero) / prod(z - pole). Zeros on the unit circle make the audio band
// quiet; the poles decide how much the noise may rise above it.
struct NoiseTransfer {
    std::array<std::complex<double>, loopOrder> zeros{};
    std::array<std::complex<double>, loopOrder> poles{};

    // |NTF| at the normalised angular frequency omega (radians per sample).
    double gainAt(double omega) const;
};

// An NTF with its zeros at the optimal places of the band [0, pi / oversamplingRatio] (the
// roots of the Legendre polynomial, which minimise the integrated in-band noise) and maximally
// flat (Butterworth) poles placed so that the largest gain is exactly maxGain. The lower maxGain,
// the louder the input a 1-bit loop takes before it overloads, and the more noise stays in band.
NoiseTransfer designNoiseTransfer(double oversamplingRatio, double maxGain);

// The loop filter whose noise transfer is `ntf`, states not yet scaled, no state limit.
LoopFilter realiseLoopFilter(const NoiseTransfer& ntf);

// The modulator's loop filter: noise shaped quiet up to 20 kHz at 64 x 44.1 kHz (the band scales
// with the rate, so the same loop serves every rate: 40 kHz at 128x, 80 kHz at 256x), states
// scaled to a peak of about 1 at an input of -6 dB and held within the state limit.
LoopFilter designModulatorLoopFilter();

// The oversampling ratio and largest noise gain of designModulatorLoopFilter().
inline constexpr double modulatorOversamplingRatio = 64 * 44100.0 / (2 * 20000.0);
// 1.3 is the most the 7th-order loop takes and still runs clean at -3 dB of full scale (about
// 120 dB in-band SNR there); at 1.4 it overloads at -3 dB, at 1.25 it gives away 8 dB of SNR.
inline constexpr double modulatorMaxNoiseGain = 1.3;

// The loudest input the modulator is meant for: -3 dB of the 1-bit full scale.
inline constexpr double modulatorMaxInput = 0.708;

} // namespace marlune
