#include "signal/LoopFilterDesign.h"

#include "signal/Random.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace marlune {

namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// The non-negative roots of the Legendre polynomial P_loopOrder in ascending order, found by
// Newton's method from the usual asymptotic guesses. The first is 0 (the order is odd).
std::array<double, resonatorCount + 1> legendreRoots()
{
    constexpr int n = loopOrder;
    std::array<double, resonatorCount + 1> roots{};
    for (int i = 0; i <= resonatorCount; ++i) {
        double x = std::cos(pi * (resonatorCount - i + 0.75) / (n + 0.5));
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1;
            double p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = std::exchange(p1, p2);
            }
            const double derivative = n * (x * p1 - p0) / (x * x - 1);
            const double step = p1 / derivative;
            x -= step;
            if (std::abs(step) < 1e-15) {
                break;
            }
        }
        roots[i] = x;
    }
    roots[0] = 0;
    return roots;
}

// Butterworth poles of the given order, mapped to the z-plane by the bilinear transform for an
// analogue cutoff of `cutoff` (in the transform's warped frequency). A high-pass and a low-pass
// Butterworth filter share their poles; only the zeros differ, and ours are our own.
std::array<Complex, loopOrder> butterworthPoles(double cutoff)
{
    std::array<Complex, loopOrder> poles{};
    for (int k = 0; k < loopOrder; ++k) {
        const Complex s = cutoff * std::polar(1.0, pi * (2 * k + loopOrder + 1) / (2.0 * loopOrder));
        poles[k] = (1.0 + s) / (1.0 - s);
    }
    return poles;
}

double maxGain(const NoiseTransfer& ntf)
{
    constexpr int points = 2048;
    double largest = 0;
    for (int i = 0; i <= points; ++i) {
        largest = std::max(largest, ntf.gainAt(pi * i / points));
    }
    return largest;
}

// Coefficients 1, c1 .. cN of prod(1 - root z^-1); real because the roots come in conjugate pairs.
std::array<double, loopOrder + 1> polynomialOf(const std::array<Complex, loopOrder>& roots)
{
    std::array<Complex, loopOrder + 1> coefficients{};
    coefficients[0] = 1;
    for (int i = 0; i < loopOrder; ++i) {
        for (int k = i + 1; k >= 1; --k) {
            coefficients[k] -= roots[i] * coefficients[k - 1];
        }
    }
    std::array<double, loopOrder + 1> real{};
    for (int k = 0; k <= loopOrder; ++k) {
        real[k] = coefficients[k].real();
    }
    return real;
}

// Solves matrix * x = rhs by Gaussian elimination with partial pivoting.
std::array<double, loopOrder> solve(std::array<std::array<double, loopOrder>, loopOrder> matrix,
    std::array<double, loopOrder> rhs)
{
    constexpr int n = loopOrder;
    for (int column = 0; column < n; ++column) {
        int pivot = column;
        for (int row = column + 1; row < n; ++row) {
            if (std::abs(matrix[row][column]) > std::abs(matrix[pivot][column])) {
                pivot = row;
            }
        }
        std::swap(matrix[column], matrix[pivot]);
        std::swap(rhs[column], rhs[pivot]);
        for (int row = column + 1; row < n; ++row) {
            const double factor = matrix[row][column] / matrix[column][column];
            for (int k = column; k < n; ++k) {
                matrix[row][k] -= factor * matrix[column][k];
            }
            rhs[row] -= factor * rhs[column];
        }
    }
    std::array<double, loopOrder> x{};
    for (int row = n - 1; row >= 0; --row) {
        double sum = rhs[row];
        for (int k = row + 1; k < n; ++k) {
            sum -= matrix[row][k] * x[k];
        }
        x[row] = sum / matrix[row][row];
    }
    return x;
}

// Runs the modulator on a -6 dB sine and returns the peak magnitude of every state: the scale
// that brings each state to about 1. At -3 dB the scaled states peak near 1.4.
LoopState statePeaks(const LoopFilter& filter)
{
    constexpr int samples = 1 << 16;
    constexpr double amplitude = 0.5;              // -6 dB of the 1-bit full scale
    constexpr double cyclesPerSample = 1.0 / 8192; // 344 Hz at 64 x 44.1 kHz
    Random random(1);
    LoopState state{};
    LoopState peaks{};
    for (int n = 0; n < samples; ++n) {
        const double input = amplitude * std::sin(2 * pi * cyclesPerSample * n);
        const double output = quantise(filter.quantiserInput(state, input) + 0.1 * random.triangular());
        filter.advance(state, input - output);
        for (int i = 0; i < loopOrder; ++i) {
            peaks[i] = std::max(peaks[i], std::abs(state[i]));
        }
    }
    return peaks;
}

// The same loop with state i replaced by state i / scale[i]: every coefficient that carries a
// state from one place to another takes the ratio of the two scales.
LoopFilter scaled(LoopFilter filter, const LoopState& scale)
{
    for (int i = 0; i < loopOrder; ++i) {
        filter.feedIn[i] /= scale[i];
    }
    for (int r = 0; r < resonatorCount; ++r) {
        const int first = 1 + 2 * r;
        const int second = first + 1;
        filter.coupling[first] *= scale[first - 1] / scale[first];
        filter.coupling[second] *= scale[first] / scale[second];
        filter.resonance[r] *= scale[second] / scale[first];
    }
    filter.outputGain *= scale[loopOrder - 1];
    return filter;
}

} // namespace

double NoiseTransfer::gainAt(double omega) const
{
    const Complex z = std::polar(1.0, omega);
    Complex value = 1;
    for (int i = 0; i < loopOrder; ++i) {
        value *= (z - zeros[i]) / (z - poles[i]);
    }
    return std::abs(value);
}

NoiseTransfer designNoiseTransfer(double oversamplingRatio, double maxGainWanted)
{
    NoiseTransfer ntf;
    const double bandEdge = pi / oversamplingRatio;
    const auto roots = legendreRoots();
    ntf.zeros[0] = 1;
    for (int r = 0; r < resonatorCount; ++r) {
        const Complex zero = std::polar(1.0, roots[r + 1] * bandEdge);
        ntf.zeros[1 + 2 * r] = zero;
        ntf.zeros[2 + 2 * r] = std::conj(zero);
    }

    // A wider cutoff moves the poles away from z = 1 and lets the noise rise higher out of the
    // band: bisect (on a log scale) for the cutoff that reaches maxGainWanted.
    double low = 1e-6;
    double high = 1e3;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double middle = std::sqrt(low * high);
        ntf.poles = butterworthPoles(middle);
        (maxGain(ntf) < maxGainWanted ? low : high) = middle;
    }
    ntf.poles = butterworthPoles(low);
    return ntf;
}

LoopFilter realiseLoopFilter(const NoiseTransfer& ntf)
{
    LoopFilter filter;
    filter.coupling.fill(1);
    for (int r = 0; r < resonatorCount; ++r) {
        // The pair's characteristic polynomial is z^2 - (2 - g) z + 1: roots at exp(+-j omega)
        // for g = 2 - 2 cos(omega).
        filter.resonance[r] = 2 - 2 * std::cos(std::arg(ntf.zeros[1 + 2 * r]));
    }

    // With the output y = G(input - v) + input and v = y + q, the noise transfer is 1 / (1 + G),
    // so G must be D / N - 1, whose impulse response c[1..] is found by dividing the two
    // polynomials as power series in z^-1. G is linear in the feed-ins: the first loopOrder
    // samples of the impulse response with one feed-in at a time give a square system whose
    // solution is the feed-in vector.
    const auto numerator = polynomialOf(ntf.zeros);
    const auto denominator = polynomialOf(ntf.poles);
    std::array<double, loopOrder + 1> ratio{};
    ratio[0] = 1;
    for (int k = 1; k <= loopOrder; ++k) {
        ratio[k] = denominator[k];
        for (int j = 1; j <= k; ++j) {
            ratio[k] -= numerator[j] * ratio[k - j];
        }
    }
    std::array<double, loopOrder> target{};
    for (int k = 0; k < loopOrder; ++k) {
        target[k] = ratio[k + 1];
    }

    std::array<std::array<double, loopOrder>, loopOrder> response{};
    for (int i = 0; i < loopOrder; ++i) {
        LoopFilter unit = filter;
        unit.feedIn.fill(0);
        unit.feedIn[i] = 1;
        LoopState state{};
        for (int k = 0; k < loopOrder; ++k) {
            unit.advance(state, k == 0 ? 1.0 : 0.0);
            response[k][i] = state[loopOrder - 1];
        }
    }
    filter.feedIn = solve(response, target);
    return filter;
}

LoopFilter designModulatorLoopFilter()
{
    const LoopFilter unscaled = realiseLoopFilter(designNoiseTransfer(modulatorOversamplingRatio, modulatorMaxNoiseGain));
    LoopFilter filter = scaled(unscaled, statePeaks(unscaled));
    // Well above the 1.4 of a -3 dB input, so the limit never touches a signal the loop can
    // handle; low enough that an overloaded loop saturates instead of running away.
    filter.stateLimit = 2;
    return filter;
}

} // namespace marlune
