#pragma once

#include <algorithm>
#include <array>
#include <limits>

namespace marlune {

// Order of the modulator's loop filter: a lone integrator (the noise zero at DC) followed by
// resonator pairs (the other zeros, spread over the audio band). Odd by construction.
inline constexpr int loopOrder = 7;
inline constexpr int resonatorCount = loopOrder / 2;
static_assert(loopOrder % 2 == 1, "the first stage is a lone integrator, the rest come in pairs");

using LoopState = std::array<double, loopOrder>;

// The 1-bit quantiser: +1 (bit 1) or -1 (bit 0).
inline double quantise(double value) { return value >= 0 ? 1.0 : -1.0; }

// A cascade of resonators with distributed feedback and feed-in. Every stage integrates
// (input - output) weighted by feedIn, which makes the signal transfer exactly 1 and leaves the
// loop to shape only the quantisation noise. State 0 is an integrator; states (1 + 2r, 2 + 2r)
// form resonator r, whose two integrators ring at the frequency of one noise zero because the
// second one adds the first's new value (a lossless discrete integrator pair).
//
//   state 0:       x0 += feedIn0 * e
//   resonator r:   xf += coupling_f * (preceding state) + feedIn_f * e - resonance_r * xs
//                  xs += coupling_s * (new xf) + feedIn_s * e
//   quantiser in:  outputGain * (last state) + input
//
// limitStates() holds every state within +-stateLimit: a loud input can drive the loop into
// saturation but never into a runaway, and it recovers when the input calms down. The limit
// only matters in overload, so the modulator applies it once every 8 samples rather than in
// every step, which saves about a quarter of the modulator's time.
struct LoopFilter {
    std::array<double, loopOrder> feedIn{};
    std::array<double, loopOrder> coupling{};
    std::array<double, resonatorCount> resonance{};
    double outputGain = 1;
    double stateLimit = std::numeric_limits<double>::infinity();

    double quantiserInput(const LoopState& state, double input) const
    {
        return outputGain * state[loopOrder - 1] + input;
    }

    // Moves the states one sample on, given error = input - output of the sample just made.
    // The resonators go from last to first so that each reads the old value of its predecessor.
    void advance(LoopState& state, double error) const
    {
        for (int r = resonatorCount - 1; r >= 0; --r) {
            const int first = 1 + 2 * r;
            const int second = first + 1;
            const double firstNew = state[first] + coupling[first] * state[first - 1]
                + feedIn[first] * error - resonance[r] * state[second];
            state[second] = state[second] + coupling[second] * firstNew + feedIn[second] * error;
            state[first] = firstNew;
        }
        state[0] = state[0] + feedIn[0] * error;
    }

    void limitStates(LoopState& state) const
    {
        for (double& value : state) {
            value = std::clamp(value, -stateLimit, stateLimit);
        }
    }
};

} // namespace marlune
