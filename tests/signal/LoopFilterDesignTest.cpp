#include "signal/LoopFilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace marlune {
namespace {

constexpr double pi = std::numbers::pi;

// |H(e^{j omega})| of an impulse response.
double responseGain(const std::vector<double>& impulse, double omega)
{
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < impulse.size(); ++n) {
        sum += impulse[n] * std::polar(1.0, -omega * static_cast<double>(n));
    }
    return std::abs(sum);
}

// The noise transfer of the realised loop, measured by closing it around a linear quantiser
// (output = quantiser input + noise) and feeding one noise impulse.
std::vector<double> noiseImpulseResponse(const LoopFilter& filter, int length)
{
    std::vector<double> response;
    LoopState state{};
    for (int n = 0; n < length; ++n) {
        const double output = filter.quantiserInput(state, 0) + (n == 0 ? 1.0 : 0.0);
        response.push_back(output);
        filter.advance(state, -output);
    }
    return response;
}

TEST(LoopFilterDesign, NoiseTransferHasItsZerosInBandAndItsGainLimited)
{
    const NoiseTransfer ntf = designNoiseTransfer(modulatorOversamplingRatio, modulatorMaxNoiseGain);
    const double bandEdge = pi / modulatorOversamplingRatio;
    for (const auto& zero : ntf.zeros) {
        EXPECT_NEAR(std::abs(zero), 1, 1e-12);
        EXPECT_LE(std::abs(std::arg(zero)), bandEdge);
    }
    for (const auto& pole : ntf.poles) {
        EXPECT_LT(std::abs(pole), 1);
    }
    EXPECT_NEAR(ntf.gainAt(pi), modulatorMaxNoiseGain, 1e-6);
    EXPECT_LT(ntf.gainAt(bandEdge), 1e-4); // about -85 dB at the band edge
}

// The feed-ins solved for must realise the designed NTF, scaled or not: states that are scaled
// change the loop's insides, never what it does to the noise.
TEST(LoopFilterDesign, RealisedLoopShapesNoiseAsDesigned)
{
    const NoiseTransfer ntf = designNoiseTransfer(modulatorOversamplingRatio, modulatorMaxNoiseGain);
    const struct {
        const char* name;
        LoopFilter filter;
    } cases[] = {
        {"unscaled", realiseLoopFilter(ntf)},
        {"scaled", designModulatorLoopFilter()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFilter linear = c.filter;
        linear.stateLimit = std::numeric_limits<double>::infinity();
        const auto impulse = noiseImpulseResponse(linear, 4096);
        EXPECT_DOUBLE_EQ(impulse[0], 1);
        for (const double omega : {0.3 * pi, 0.6 * pi, pi, 2.0 * pi / modulatorOversamplingRatio}) {
            EXPECT_NEAR(responseGain(impulse, omega), ntf.gainAt(omega), 1e-6 + 1e-6 * ntf.gainAt(omega))
                << "omega " << omega;
        }
        // In band the gain is tiny; compare in dB.
        for (const double fraction : {0.1, 0.45, 0.8}) {
            const double omega = fraction * pi / modulatorOversamplingRatio;
            EXPECT_NEAR(20 * std::log10(responseGain(impulse, omega)), 20 * std::log10(ntf.gainAt(omega)), 0.5)
                << "omega " << omega;
        }
    }
}

} // namespace
} // namespace marlune
