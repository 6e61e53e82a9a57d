#pragma once

#include "dst/FrameFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace marlune {

// The outcome of a sample: the probability of a residual 1 (bits 0..7) and the predicted bit, 1 for
// a prediction of 0 and above (bit 8). It depends on the prediction alone, and predictions beyond
// ±512 select the last table entry like ±512 itself (|prediction| / 8 ≥ 64 ≥ ptableLength), so a
// table of 1025 outcomes per probability table, built once per frame, replaces the magnitude, the
// division, the clamp to the table's length and the sign test of every sample.
inline constexpr uint32_t predictedBitShift = 8;
inline constexpr uint32_t probabilityMask = 0xFF;
inline constexpr int32_t outcomeReach = 8 * maxPtableLength;

class OutcomeTable {
public:
    void build(const int32_t* entries, int32_t length)
    {
        for (int32_t prediction = -outcomeReach; prediction <= outcomeReach; ++prediction) {
            const int32_t index = std::min((prediction < 0 ? -prediction : prediction) >> 3, length - 1);
            outcomes_[prediction + outcomeReach] =
                static_cast<uint16_t>(entries[index] | (prediction >= 0 ? 1 : 0) << predictedBitShift);
        }
    }

    uint32_t outcomeOf(int32_t prediction) const
    {
        return outcomes_[std::clamp(prediction, -outcomeReach, outcomeReach) + outcomeReach];
    }

private:
    std::array<uint16_t, 2 * outcomeReach + 1> outcomes_{};
};

} // namespace marlune
