/*
 * Precomputes, for each prediction within reach, the packed split row and flipped sample, so that
 * decoding needs one look-up.
 */
#include "dst/OutcomeTable.h"

#include <algorithm>

namespace marlune {

namespace {

uint16_t outcome(const int32_t* entries, int32_t length, int32_t prediction)
{
    // Magnitudes share an entry in steps of 8, capped at the last: with length 4, -20 gives entry
    // 2 and -40 gives 3, not 5.
    const int32_t index = std::min((prediction < 0 ? -prediction : prediction) >> 3, length - 1);
    return static_cast<uint16_t>(sampleOutcome(entries[index], prediction < 0 ? 1 : 0));
}

} // namespace

void OutcomeTable::build(const int32_t* entries, int32_t length, int32_t reach)
{
    // Entries beyond reach are not written, so look-ups must stay within it.
    reach = std::clamp(reach, varyingReach, maxMagnitude);
    uint16_t* const zero = outcomes_.data() + maxMagnitude;
    std::fill(zero - reach, zero - varyingReach, outcome(entries, length, -varyingReach));
    for (int32_t prediction = -varyingReach; prediction <= varyingReach; ++prediction)
        zero[prediction] = outcome(entries, length, prediction);
    std::fill(zero + varyingReach + 1, zero + reach + 1, outcome(entries, length, varyingReach));
}

} // namespace marlune
