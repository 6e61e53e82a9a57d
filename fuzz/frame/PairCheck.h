#pragma once

#include <cstdint>
#include <span>

namespace marlune::fuzz {

// What the fast decoder made of `frame` alone: its result (-1 when it threw), the bytes it decoded
// (when the result is 0) and, for a damaged frame, damagedFrame's bytes.
struct AloneDecoding {
    int32_t result = -1;
    std::span<const uint8_t> output;
    std::span<const uint8_t> damaged;
};

// Decodes `frame` in a pair with a companion, a good frame of the same geometry, in both orders,
// as the converter's frame loop decodes two frames at a time, their sample loops interleaved; and
// aborts with a message when either frame's result or bytes differ from its decoding alone.
void checkPairs(std::span<const uint8_t> frame, int32_t fsMultiple, int32_t channelCount, const AloneDecoding& alone);

} // namespace marlune::fuzz
