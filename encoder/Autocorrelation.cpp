#include "encoder/Autocorrelation.h"

#include <array>
#include <bit>

namespace marlune {

namespace {

// Words of packed samples an autocorrelation handles: one channel of the longest frame.
constexpr int32_t maxWords = 256 * 588 / 64 + 1;

// Disagreements between sample n and sample n + lag over n = 0..pairCount - 1, where the samples
// from `lag` on are given as `later`: later[w] holds samples 64w + lag onwards.
#if defined(__x86_64__) && defined(__GNUC__)
// The popcount instruction is worth a separate build of this loop: the portable bit-twiddling
// fallback takes most of the encoder's analysis time.
__attribute__((target_clones("popcnt", "default")))
#endif
int64_t disagreements(const uint64_t* words, const uint64_t* later, int32_t pairCount)
{
    const int32_t fullWords = pairCount / 64;
    int64_t count = 0;
    for (int32_t w = 0; w < fullWords; ++w)
        count += std::popcount(words[w] ^ later[w]);
    if (const int32_t tail = pairCount % 64; tail != 0) {
        const uint64_t mask = ~uint64_t{0} << (64 - tail);
        count += std::popcount((words[fullWords] ^ later[fullWords]) & mask);
    }
    return count;
}

} // namespace

void autocorrelate(std::span<const uint64_t> words, int32_t sampleCount, int32_t maxLag, std::span<double> r)
{
    const auto wordCount = static_cast<int32_t>(words.size());
    // The samples from bit offset `shift` on, once per shift; lags shift, shift + 64, ... then
    // start whole words further on in the same copy.
    std::array<uint64_t, maxWords> shifted;
    for (int32_t shift = 0; shift < 64 && shift <= maxLag; ++shift) {
        for (int32_t w = 0; w < wordCount; ++w) {
            const uint64_t low = shift != 0 && w + 1 < wordCount ? words[w + 1] >> (64 - shift) : 0;
            shifted[w] = words[w] << shift | low;
        }
        for (int32_t lag = shift; lag <= maxLag; lag += 64) {
            const int32_t pairCount = sampleCount > lag ? sampleCount - lag : 0;
            const int64_t differ = disagreements(words.data(), shifted.data() + lag / 64, pairCount);
            r[lag] = static_cast<double>(pairCount - 2 * differ);
        }
    }
}

} // namespace marlune
