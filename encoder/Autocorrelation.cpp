#include "encoder/Autocorrelation.h"

#include "format/DsdFormat.h"

#include <algorithm>
#include <array>
#include <bit>

namespace marlune {

namespace {

// Words of packed samples an autocorrelation handles: one channel of the longest frame.
constexpr int32_t maxWords = bytesPerChannelAt(supportedFsMultiples.back()) * 8 / 64 + 1;

} // namespace

// Built for the popcount instruction and for the x86-64-v3 level beside the baseline: the portable
// bit-twiddling popcount takes most of the encoder's analysis time, and the wider level shifts
// four words at once.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "popcnt", "default")))
#elif defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
void autocorrelate(std::span<const uint64_t> words, int32_t sampleCount, int32_t maxLag, std::span<double> r)
{
    const auto wordCount = static_cast<int32_t>(words.size());
    // The words and a zero behind them, so that every shifted word reads a successor.
    std::array<uint64_t, maxWords + 1> source;
    std::copy(words.begin(), words.end(), source.begin());
    source[wordCount] = 0;
    // The samples from bit offset `shift` on, once per shift; lags shift, shift + 64, ... then
    // start whole words further on in the same copy.
    std::array<uint64_t, maxWords> shifted;
    for (int32_t shift = 0; shift < 64 && shift <= maxLag; ++shift) {
        if (shift == 0) {
            std::copy(source.begin(), source.begin() + wordCount, shifted.begin());
        } else {
            for (int32_t w = 0; w < wordCount; ++w)
                shifted[w] = source[w] << shift | source[w + 1] >> (64 - shift);
        }
        for (int32_t lag = shift; lag <= maxLag; lag += 64) {
            // Disagreements between sample n and sample n + lag over the pairs in the run.
            const int32_t pairCount = sampleCount > lag ? sampleCount - lag : 0;
            const uint64_t* later = shifted.data() + lag / 64;
            const int32_t fullWords = pairCount / 64;
            int64_t differ = 0;
            for (int32_t w = 0; w < fullWords; ++w)
                differ += std::popcount(source[w] ^ later[w]);
            if (const int32_t tail = pairCount % 64; tail != 0) {
                const uint64_t mask = ~uint64_t{0} << (64 - tail);
                differ += std::popcount((source[fullWords] ^ later[fullWords]) & mask);
            }
            r[lag] = static_cast<double>(pairCount - 2 * differ);
        }
    }
}

} // namespace marlune
