#pragma once

#include "signal/Random.h"
#include "signal/SignalSource.h"

#include <array>
#include <vector>

namespace marlune {

// Something that behaves like music to a coder: harmonic voices that play notes of one
// pentatonic key with gliding pitch, vibrato, attack and decay, and slow swells of loudness.
// A few voices are heard in every channel, each at its own gain per channel (a mild
// correlation, as between microphones of one recording); every channel also has one voice of
// its own. The mix peaks close to the peak level, never beyond.
class MusicSource final : public SignalSource {
public:
    MusicSource(int channelCount, double peak, uint64_t seed);
    void render(std::span<double> frame) override;

private:
    // Parameters change every controlPeriod samples (1200 times a second) and are interpolated
    // or held in between.
    static constexpr int controlPeriod = 147;
    static constexpr double controlSeconds = static_cast<double>(controlPeriod) / sourceRate;
    static_assert(sourceFrameLength % controlPeriod == 0);
    static constexpr int harmonicCount = 12;
    static constexpr int sharedVoiceCount = 4;
    static constexpr double mixHeadroom = 2;    // the voices' gains sum to this times the peak
    static constexpr double limiterKnee = 0.75; // the limiter acts above this part of the peak

    struct Voice {
        Random random{0};
        std::array<double, harmonicCount> harmonicWeight{}; // timbre; sums to 1
        int lowestStep = 0;        // the register, in steps of the key's scale
        int highestStep = 0;
        int step = 0;              // the note being played, in steps of the scale
        double noteHz = 0;
        double frequencyHz = 0;    // gliding towards noteHz
        double noteSeconds = 0;    // length of the current note
        double noteElapsed = 0;
        double attackSeconds = 0;
        double decaySeconds = 0;
        double sustain = 0;
        bool resting = false;
        double vibratoHz = 0;
        double vibratoDepth = 0;
        double vibratoPhase = 0;
        double swellHz = 0;
        double swellPhase = 0;
        double amplitude = 0;      // at the end of the last control period
        double cosine = 1;         // the fundamental's phasor
        double sine = 0;
    };

    Voice makeVoice(Random& random, int lowestOctave, int octaves) const;
    double frequencyOfStep(int step) const;
    // The mix, held within the peak by a soft limiter, as a mastering engineer would.
    double limited(double value) const;
    void startNote(Voice& voice) const;
    // Renders one control period of the voice into `out`.
    void renderVoice(Voice& voice, std::span<double> out) const;

    int channelCount_;
    double peak_;
    double keyHz_ = 0;
    std::vector<Voice> voices_;
    std::vector<std::vector<double>> gains_; // gains_[voice][channel]
    std::vector<double> voiceBuffer_;
};

} // namespace marlune
