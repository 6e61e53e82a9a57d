#pragma once

#include <cstdint>
#include <span>

namespace marlune {

// The autocorrelation of a run of 1-bit samples taken as +1 and -1: r[k] is the sum over n of
// x[n] × x[n + k] for lags k = 0..maxLag, over the pairs that both lie in the run. Works on the
// packed bits of packChannelBits: a product is +1 where two bits agree and -1 where they differ,
// so each lag takes one XOR and one popcount per 64 samples instead of 64 multiplications.
void autocorrelate(std::span<const uint64_t> words, int32_t sampleCount, int32_t maxLag, std::span<double> r);

} // namespace marlune
