#pragma once

#include "dst/IntervalSplit.h"
#include "format/DsdFormat.h"

#include <array>
#include <cstdint>

namespace marlune {

// The outcomes of a probability table (sampleOutcome): they depend on the prediction alone, so one
// table per probability table, indexed by the prediction itself, replaces the magnitude, the
// division by 8, the clamp to the table's length and the sign test of every sample.
//
// Beyond ±512 the outcome is the same as at ±512 (|prediction| / 8 ≥ 64 ≥ ptableLength). The fast
// reconstruction makes a prediction of a block sum and the share of the 9 newest samples, at most
// 9 × 256 in magnitude, and clamps the block sum to ±(512 + 9 × 256) first: beyond that, the sum
// of both keeps its sign and stays beyond ±512 either way. So its predictions reach
// ±(512 + 2 × 9 × 256) = ±5120, the table holds 20 KiB instead of 128, and building it per frame is
// two fills and 1025 computed entries. A frame's predictions never exceed the sum of its filters'
// coefficient magnitudes either, and only that reach is built.
class OutcomeTable {
public:
    static constexpr int32_t varyingReach = 8 * maxPtableLength; // beyond it, one outcome each way
    static constexpr int32_t newestShareLimit = 9 * -minCoefficient;
    static constexpr int32_t blockSumLimit = varyingReach + newestShareLimit;
    static constexpr int32_t maxMagnitude = blockSumLimit + newestShareLimit;

    // Fills the outcomes of predictions -reach..reach (at most maxMagnitude).
    void build(const int32_t* entries, int32_t length, int32_t reach = maxMagnitude);

    // The outcome of prediction 0: the table reaches maxMagnitude entries either way from here.
    const uint16_t* atZero() const { return outcomes_.data() + maxMagnitude; }

private:
    // Held in place, so that a container of tables keeps them together.
    std::array<uint16_t, 2 * maxMagnitude + 1> outcomes_{};
};

} // namespace marlune
