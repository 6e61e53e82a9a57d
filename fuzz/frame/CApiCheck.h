#pragma once

#include <cstdint>
#include <span>

namespace marlune::fuzz {

// Decodes `frame` through libmarlune's C interface and through the converter's own decoder at the
// same geometry (1 to 6 channels; fsMultiple 64, 128 or 256) and aborts with a message when they
// disagree: the C status must be the one the decoder's result or exception maps to, dsd must hold
// the decoded frame (for a damaged one, its own decoded bytes) or, after an error, be untouched.
// Null pointers must be refused alike.
void checkCApi(std::span<const uint8_t> frame, int32_t fsMultiple, int32_t channelCount);

} // namespace marlune::fuzz
