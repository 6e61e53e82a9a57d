// Prints the figures of the test-signal generator: how fast it makes DSD, and what the signals
// look like (bit density, in-band SNR of the modulator). Usage: marlune_signal_bench [seconds]
#include "signal/DsdSignalGenerator.h"
#include "signal/LoopFilterDesign.h"
#include "signal/SigmaDeltaModulator.h"
#include "signal/SignalSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace marlune;
using Complex = std::complex<double>;
// Double precision of pi, used for the FFT twiddles, the test sine and the Hann window.
constexpr double pi = std::numbers::pi;

// CPU time of the whole process, so time spent waiting does not count. Only the difference of two
// readings means anything.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<Complex>& a)
{
    const std::size_t n = a.size();
    // Puts the input in bit-reversed order, which the in-place passes below need. j is i with its
    // bits mirrored, counted up from the top bit: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        // Each pair is met twice, once from either side; swapping only when i < j keeps the second
        // visit from undoing the first.
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    // Each pass joins neighbouring transforms of length / 2 into one of the full length, so the
    // passes must run from short to long. The factor w is stepped by multiplication instead of a
    // sine and cosine per element.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const Complex unit = std::polar(1.0, -2 * pi / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length) {
            Complex w = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= unit;
            }
        }
    }
}

// CPU time for all frames, and the share of 1 bits. A share of 0.5 means that the +1 and -1
// samples cancel, so the signal has no DC offset.
struct Throughput {
    double cpuSeconds;
    double onesFraction;
};

// The generator and the buffer are set up before the clock starts, so only rendering and the
// counting of bits are timed.
Throughput timeGeneration(const SignalSettings& settings)
{
    DsdSignalGenerator generator(settings);
    std::vector<uint8_t> frame(generator.frameByteCount());
    uint64_t ones = 0;
    const double start = cpuSeconds();
    for (int64_t f = 0; f < generator.frameCount(); ++f) {
        generator.renderFrame(frame);
        for (const uint8_t byte : frame) {
            ones += std::popcount(byte);
        }
    }
    const double bits = 8.0 * static_cast<double>(frame.size() * generator.frameCount());
    return {cpuSeconds() - start, static_cast<double>(ones) / bits};
}

// SNR (noise and distortion) over [0, bandHz] of one channel modulating a sine that sits exactly
// on an analysis bin, from a Hann-windowed FFT of 2^20 samples after one settling frame.
double sineSnrDb(int fsMultiple, double amplitude, double bandHz)
{
    // A power of two, as fft() requires.
    constexpr std::size_t n = 1 << 20;
    const double rate = 44100.0 * fsMultiple;
    // Rounding to a whole bin gives a whole number of periods in the n samples. At 64 x 44100 Hz,
    // 997 Hz falls at bin 370.4, so bin 370 is used and the real tone is about 995.9 Hz.
    const int toneBin = static_cast<int>(std::lround(997 * n / rate));
    const double cyclesPerDsdSample = toneBin / static_cast<double>(n);
    // The source runs at 4 x 44100 Hz, so at a multiple of 64 each source sample spans 16 DSD
    // samples.
    const int upsampling = fsMultiple / 4;

    SigmaDeltaModulator modulator(designModulatorLoopFilter(), 1, 1);
    std::vector<double> input(sourceFrameLength);
    std::vector<uint8_t> frame(sourceFrameLength * upsampling / 8);
    std::vector<Complex> samples;
    // The loop below adds whole frames and can pass n by less than one frame; this reserve covers
    // that excess, so the vector does not reallocate.
    samples.reserve(n + frame.size() * 8);
    int64_t sourceTime = 0;
    bool settled = false;
    while (samples.size() < n) {
        for (double& x : input) {
            // sourceTime runs on across frames, the settling frame included, so the sine has no
            // phase jump at a frame border. A jump would show up as noise.
            x = amplitude * std::sin(2 * pi * cyclesPerDsdSample * upsampling * static_cast<double>(sourceTime++));
        }
        modulator.modulate(input, upsampling, frame);
        // The input is interpolated towards each sample, so the output lags it by one source
        // sample; the analysis does not mind.
        if (settled) {
            for (const uint8_t byte : frame) {
                // The top bit of a byte is the earliest sample. A 1 becomes +1 and a 0 becomes -1,
                // the scale that the amplitude refers to.
                for (int bit = 7; bit >= 0; --bit) {
                    samples.emplace_back(((byte >> bit) & 1) != 0 ? 1.0 : -1.0);
                }
            }
        }
        settled = true;
    }
    // Cuts the excess of the last frame, so that the length fits the FFT and the tone stays on its
    // bin.
    samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The window keeps the tone in its own bin and the two beside it. Its gain needs no
        // correction, as only a ratio of powers is used.
        samples[i] *= 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / n);
    }
    fft(samples);
    double signal = 0;
    double noise = 0;
    const int lastBin = static_cast<int>(bandHz * n / rate);
    // Starts at bin 3 to leave out DC and its spread. Bins within 3 of the tone count as signal
    // (367 to 373 for bin 370) and the rest as noise, so harmonics inside the band lower the
    // result.
    for (int k = 3; k <= lastBin; ++k) {
        (std::abs(k - toneBin) <= 3 ? signal : noise) += std::norm(samples[k]);
    }
    // These are sums of squared magnitudes, hence the factor 10 and not 20.
    return 10 * std::log10(signal / noise);
}

// Peak and RMS level (dB of the 1-bit full scale) of the first channel of a source, and the
// correlation of its first two channels.
void printSourceLevels(SignalKind kind, double seconds)
{
    const SignalSettings settings{.kind = kind, .channelCount = 2, .seconds = seconds};
    auto source = makeSignalSource(settings);
    // The channels lie one after the other: sample n of the second channel is at sourceFrameLength
    // + n.
    std::vector<double> frame(2 * sourceFrameLength);
    double peak = 0;
    double power = 0;
    double cross = 0;
    double otherPower = 0;
    const int frames = static_cast<int>(seconds * 75);
    for (int f = 0; f < frames; ++f) {
        source->render(frame);
        for (int n = 0; n < sourceFrameLength; ++n) {
            const double a = frame[n];
            const double b = frame[sourceFrameLength + n];
            peak = std::max(peak, std::abs(a));
            power += a * a;
            otherPower += b * b;
            cross += a * b;
        }
    }
    // The correlation divides the cross sum by both channels' power, without removing a mean:
    // equal channels give 1, inverted ones -1.
    const double count = static_cast<double>(frames) * sourceFrameLength;
    std::printf("  %-8s peak %6.1f dB  RMS %6.1f dB  channel correlation %5.2f\n",
        std::string(signalKindName(kind)).c_str(), 20 * std::log10(peak), 10 * std::log10(power / count),
        cross / std::sqrt(power * otherPower));
}

} // namespace

// The argument sets the length for the first two tables; the SNR table has its own fixed length.
int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;

    std::printf("Generation, stereo, %.0f s each (CPU time; x real time; CPU seconds per minute; share of 1 bits)\n", seconds);
    for (const SignalKind kind : {SignalKind::music, SignalKind::whiteNoise, SignalKind::pinkNoise, SignalKind::chirp,
             SignalKind::silence, SignalKind::bursts}) {
        // The higher rates are timed for music alone, so the table has eight lines: three for
        // music and one for each of the other five kinds.
        for (const int fsMultiple : {64, 128, 256}) {
            if (fsMultiple != 64 && kind != SignalKind::music) {
                continue;
            }
            const SignalSettings settings{.kind = kind, .fsMultiple = fsMultiple, .channelCount = 2, .seconds = seconds};
            const Throughput t = timeGeneration(settings);
            std::printf("  %-8s %3dx: %6.2f s  %6.1fx  %5.2f s/min  ones %.5f\n",
                std::string(signalKindName(kind)).c_str(), fsMultiple, t.cpuSeconds, seconds / t.cpuSeconds,
                60 * t.cpuSeconds / seconds, t.onesFraction);
        }
    }

    std::printf("\nSources at the default peak level of -6 dB, %.0f s\n", seconds);
    for (const SignalKind kind : {SignalKind::music, SignalKind::whiteNoise, SignalKind::pinkNoise, SignalKind::chirp,
             SignalKind::bursts}) {
        printSourceLevels(kind, seconds);
    }

    std::printf("\nModulator SNR for a 997 Hz sine (noise and distortion, Hann-windowed FFT of 2^20 samples)\n");
    for (const int fsMultiple : {64, 128, 256}) {
        for (const double db : {-60.0, -20.0, -6.0, -3.0}) {
            // The second band grows with the rate: 20, 40 and 80 kHz. At 64 both figures cover the
            // same band.
            const double band = 20000.0 * fsMultiple / 64;
            std::printf("  %3dx  %5.0f dB: %6.1f dB in 0-20 kHz, %6.1f dB in 0-%.0f kHz\n", fsMultiple, db,
                sineSnrDb(fsMultiple, amplitudeOfDb(db), 20000), sineSnrDb(fsMultiple, amplitudeOfDb(db), band),
                band / 1000);
        }
    }
    return 0;
}
