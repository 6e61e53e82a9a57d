#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace marlune {

// What a generated test signal sounds like.
enum class SignalKind {
    music,      // several harmonic voices with moving pitch and loudness, mildly correlated channels
    whiteNoise, // flat spectrum up to 88.2 kHz
    pinkNoise,  // 3 dB less power per octave
    chirp,      // one logarithmic sweep from 20 Hz to 20 kHz over the whole duration
    silence,    // nothing but the modulator's own idle pattern
    bursts,     // tone and noise bursts between stretches of silence
};

// The command-line name of a kind ("music", "white", "pink", "chirp", "silence", "bursts").
std::string_view signalKindName(SignalKind kind);
std::optional<SignalKind> signalKindFromName(std::string_view name);

// Everything that determines a generated signal: equal settings give equal bytes.
struct SignalSettings {
    SignalKind kind = SignalKind::music;
    int32_t fsMultiple = 64;   // sample rate / 44100: 64, 128 or 256
    int32_t channelCount = 2;  // 1 to 6
    uint64_t seed = 1;
    double seconds = 10;       // the chirp sweeps over exactly this long
    double peakLevelDb = -6;   // the signal never exceeds this level (dB of the 1-bit full scale)
};

} // namespace marlune
