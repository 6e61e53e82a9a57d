#pragma once

#include "format/DsdFormat.h"

#include <array>
#include <cstdint>

namespace marlune {

// The outcome of a sample: the probability of a residual 1 (bits 0..7) and the predicted bit, 1 for
// a prediction of 0 and above (bit 8). It depends on the prediction alone, so one table per
// probability table, indexed by the prediction itself, replaces the magnitude, the division by 8,
// the clamp to the table's length and the sign test of every sample. Predictions lie within
// ±128 × 256; beyond ±512 the outcome is the same as at ±512 (|prediction| / 8 ≥ 64 ≥ ptableLength),
// so building the table is two fills and 1025 computed entries per frame. A frame's predictions
// never exceed the sum of its filters' coefficient magnitudes, and only that reach is built.
inline constexpr uint32_t predictedBitShift = 8;
inline constexpr uint32_t probabilityMask = 0xFF;

class OutcomeTable {
public:
    static constexpr int32_t maxMagnitude = maxPredictionOrder * -minCoefficient;

    // Fills the outcomes of predictions -reach..reach (at most maxMagnitude).
    void build(const int32_t* entries, int32_t length, int32_t reach = maxMagnitude);

    uint32_t outcomeOf(int32_t prediction) const { return atZero()[prediction]; }

    // The outcome of prediction 0: the table reaches maxMagnitude entries either way from here.
    const uint16_t* atZero() const { return outcomes_.data() + maxMagnitude; }

private:
    // Held in place (128 KiB), so that a container of tables keeps them together.
    std::array<uint16_t, 2 * maxMagnitude + 1> outcomes_{};
};

} // namespace marlune
