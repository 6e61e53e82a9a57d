#include "encoder/Autocorrelation.h"

#include <bit>

namespace marlune {

namespace {

// Disagreements between sample n and sample n + lag over n = 0..pairCount - 1.
#if defined(__x86_64__) && defined(__GNUC__)
// The popcount instruction is worth a separate build of this loop: the portable bit-twiddling
// fallback takes most of the encoder's analysis time.
__attribute__((target_clones("popcnt", "default")))
#endif
int64_t disagreements(const uint64_t* words, int32_t wordCount, int32_t lag, int32_t pairCount)
{
    const int32_t wordShift = lag / 64;
    const int32_t bitShift = lag % 64;
    const int32_t fullWords = pairCount / 64;
    auto shifted = [&](int32_t w) {
        const int32_t source = w + wordShift;
        const uint64_t high = words[source] << bitShift;
        const uint64_t low = bitShift != 0 && source + 1 < wordCount ? words[source + 1] >> (64 - bitShift) : 0;
        return high | low;
    };
    int64_t count = 0;
    for (int32_t w = 0; w < fullWords; ++w)
        count += std::popcount(words[w] ^ shifted(w));
    if (const int32_t tail = pairCount % 64; tail != 0) {
        const uint64_t mask = ~uint64_t{0} << (64 - tail);
        count += std::popcount((words[fullWords] ^ shifted(fullWords)) & mask);
    }
    return count;
}

} // namespace

void autocorrelate(std::span<const uint64_t> words, int32_t sampleCount, int32_t maxLag, std::span<double> r)
{
    const auto wordCount = static_cast<int32_t>(words.size());
    for (int32_t lag = 0; lag <= maxLag; ++lag) {
        const int32_t pairCount = sampleCount > lag ? sampleCount - lag : 0;
        r[lag] = static_cast<double>(pairCount - 2 * disagreements(words.data(), wordCount, lag, pairCount));
    }
}

} // namespace marlune
