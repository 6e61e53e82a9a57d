#include "signal/MusicSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marlune {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// The major pentatonic scale: no two notes a semitone apart, so any notes sound well together.
constexpr std::array<int, 5> pentatonicSemitones{0, 2, 4, 7, 9};

// Harmonics stop below this, so every voice stays inside the audio band.
constexpr double highestHarmonicHz = 18000;

} // namespace

MusicSource::MusicSource(int channelCount, double peak, uint64_t seed)
    : channelCount_(channelCount), peak_(peak), voiceBuffer_(controlPeriod)
{
    Random random(seed);
    keyHz_ = random.between(55, 82); // somewhere from A1 to E2

    // Shared voices: bass, tenor, alto and a lead, an octave or two apart, each placed anywhere
    // from almost absent to full in every channel.
    constexpr std::array<int, sharedVoiceCount> sharedLowestOctave{0, 2, 3, 4};
    for (const int octave : sharedLowestOctave) {
        voices_.push_back(makeVoice(random, octave, 2));
        std::vector<double>& gains = gains_.emplace_back(channelCount);
        for (double& gain : gains) {
            gain = random.between(0.05, 1.0);
        }
    }
    // One voice of every channel's own.
    for (int c = 0; c < channelCount; ++c) {
        voices_.push_back(makeVoice(random, 2 + static_cast<int>(random.unit() * 3), 1));
        std::vector<double>& gains = gains_.emplace_back(channelCount, 0.0);
        gains[c] = random.between(0.6, 1.0);
    }
    // Voices rarely peak together: mixed so that they could reach twice the peak, the sum
    // comes near the peak now and then, and the limiter keeps it within.
    for (int c = 0; c < channelCount; ++c) {
        double sum = 0;
        for (const auto& gains : gains_) {
            sum += gains[c];
        }
        for (auto& gains : gains_) {
            gains[c] *= mixHeadroom * peak / sum;
        }
    }
}

double MusicSource::limited(double value) const
{
    // Linear up to the knee, then bending smoothly (same value and slope at the knee) towards
    // the peak, which it never reaches.
    const double knee = limiterKnee * peak_;
    const double magnitude = std::abs(value);
    if (magnitude <= knee) {
        return value;
    }
    const double room = peak_ - knee;
    return std::copysign(knee + room * std::tanh((magnitude - knee) / room), value);
}

double MusicSource::frequencyOfStep(int step) const
{
    const int octave = step / 5;
    const int degree = step % 5;
    return keyHz_ * std::exp2(octave + pentatonicSemitones[degree] / 12.0);
}

MusicSource::Voice MusicSource::makeVoice(Random& random, int lowestOctave, int octaves) const
{
    Voice voice;
    voice.random = random.fork();
    Random& r = voice.random;

    // Harmonic amplitudes fall off as k^-rolloff, each varied a little; some voices have weak
    // even harmonics, as a clarinet has.
    const double rolloff = r.between(0.8, 2.0);
    const bool hollow = r.unit() < 0.3;
    double sum = 0;
    for (int k = 1; k <= harmonicCount; ++k) {
        double weight = std::pow(k, -rolloff) * r.between(0.5, 1.0);
        if (hollow && k % 2 == 0) {
            weight *= 0.1;
        }
        voice.harmonicWeight[k - 1] = weight;
        sum += weight;
    }
    for (double& weight : voice.harmonicWeight) {
        weight /= sum;
    }

    voice.lowestStep = 5 * lowestOctave;
    voice.highestStep = 5 * (lowestOctave + octaves);
    voice.step = voice.lowestStep + static_cast<int>(r.unit() * (voice.highestStep - voice.lowestStep));
    voice.attackSeconds = r.between(0.005, 0.08);
    voice.decaySeconds = r.between(0.2, 1.5);
    voice.sustain = r.between(0.2, 0.8);
    voice.vibratoHz = r.between(4.5, 6.5);
    voice.vibratoDepth = r.between(0, 0.006);
    voice.vibratoPhase = r.between(0, twoPi);
    voice.swellHz = r.between(0.03, 0.25);
    voice.swellPhase = r.between(0, twoPi);
    const double phase = r.between(0, twoPi);
    voice.cosine = std::cos(phase);
    voice.sine = std::sin(phase);
    startNote(voice);
    voice.frequencyHz = voice.noteHz;
    return voice;
}

void MusicSource::startNote(Voice& voice) const
{
    Random& r = voice.random;
    voice.noteElapsed = 0;
    voice.noteSeconds = r.between(0.15, 1.2);
    voice.resting = r.unit() < 0.12;
    // A melody mostly moves by small steps.
    const int move = static_cast<int>(r.unit() * 5) - 2;
    voice.step = std::clamp(voice.step + move, voice.lowestStep, voice.highestStep);
    voice.noteHz = frequencyOfStep(voice.step);
}

void MusicSource::renderVoice(Voice& voice, std::span<double> out) const
{
    voice.noteElapsed += controlSeconds;
    if (voice.noteElapsed >= voice.noteSeconds) {
        startNote(voice);
    }

    // Loudness: attack, decay towards the sustain level, a short release before the note ends,
    // all under a slow swell.
    double envelope = 0;
    if (!voice.resting) {
        const double t = voice.noteElapsed;
        envelope = t < voice.attackSeconds
            ? t / voice.attackSeconds
            : voice.sustain + (1 - voice.sustain) * std::exp(-(t - voice.attackSeconds) / voice.decaySeconds);
        constexpr double releaseSeconds = 0.02;
        envelope *= std::min(1.0, (voice.noteSeconds - t) / releaseSeconds);
    }
    voice.swellPhase = std::fmod(voice.swellPhase + twoPi * voice.swellHz * controlSeconds, twoPi);
    const double target = envelope * (0.6 + 0.4 * std::sin(voice.swellPhase));

    // Pitch: a quick glide to the new note, and vibrato.
    constexpr double glideSeconds = 0.015;
    voice.frequencyHz += (voice.noteHz - voice.frequencyHz) * (1 - std::exp(-controlSeconds / glideSeconds));
    voice.vibratoPhase = std::fmod(voice.vibratoPhase + twoPi * voice.vibratoHz * controlSeconds, twoPi);
    const double hz = voice.frequencyHz * (1 + voice.vibratoDepth * std::sin(voice.vibratoPhase));
    const double angle = twoPi * hz / sourceRate;
    const double rotateCosine = std::cos(angle);
    const double rotateSine = std::sin(angle);
    const int harmonics = std::clamp(static_cast<int>(highestHarmonicHz / hz), 1, harmonicCount);

    double amplitude = voice.amplitude;
    const double amplitudeStep = (target - amplitude) / static_cast<double>(out.size());
    double cosine = voice.cosine;
    double sine = voice.sine;
    for (double& sample : out) {
        const double nextCosine = cosine * rotateCosine - sine * rotateSine;
        sine = sine * rotateCosine + cosine * rotateSine;
        cosine = nextCosine;
        // sin(k x) = 2 cos(x) sin((k - 1) x) - sin((k - 2) x)
        double previous = 0;
        double current = sine;
        double sum = voice.harmonicWeight[0] * current;
        for (int k = 1; k < harmonics; ++k) {
            const double next = 2 * cosine * current - previous;
            previous = current;
            current = next;
            sum += voice.harmonicWeight[k] * current;
        }
        amplitude += amplitudeStep;
        sample = amplitude * sum;
    }
    // The rotation loses a little magnitude or gains it; pull the phasor back onto the circle.
    const double norm = 1 / std::sqrt(cosine * cosine + sine * sine);
    voice.cosine = cosine * norm;
    voice.sine = sine * norm;
    voice.amplitude = target;
}

void MusicSource::render(std::span<double> frame)
{
    std::fill(frame.begin(), frame.end(), 0.0);
    for (int offset = 0; offset < sourceFrameLength; offset += controlPeriod) {
        for (std::size_t v = 0; v < voices_.size(); ++v) {
            renderVoice(voices_[v], voiceBuffer_);
            for (int c = 0; c < channelCount_; ++c) {
                const double gain = gains_[v][c];
                if (gain == 0) {
                    continue;
                }
                double* out = frame.data() + c * sourceFrameLength + offset;
                for (int n = 0; n < controlPeriod; ++n) {
                    out[n] += gain * voiceBuffer_[n];
                }
            }
        }
    }
    for (double& sample : frame) {
        sample = limited(sample);
    }
}

} // namespace marlune
