// The packed-bit autocorrelation must equal the plain sum of products of +1/-1 samples.
#include "encoder/Autocorrelation.h"
#include "encoder/ChannelBits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace marlune {
namespace {

TEST(Autocorrelation, EqualsTheSumOfProductsAtEveryLag)
{
    std::mt19937 random(3);
    // Lengths around whole words, shorter than the longest lag, and a frame's at 64 x 44100 Hz.
    for (const int32_t byteCount : {1, 8, 13, 16, 17, 100, 4704}) {
        SCOPED_TRACE("bytes " + std::to_string(byteCount));
        std::vector<uint8_t> bytes(byteCount);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random() & random()); // more 0s than 1s
        std::vector<uint64_t> words(packedWordCount(byteCount));
        packChannelBits(bytes, 1, 0, 0, byteCount, words);
        constexpr int32_t maxLag = 128;
        std::vector<double> r(maxLag + 1);
        autocorrelate(words, byteCount * 8, maxLag, r);
        const auto sample = [&](int32_t n) { return (bytes[n / 8] >> (7 - n % 8) & 1) ? 1 : -1; };
        for (int32_t lag = 0; lag <= maxLag; ++lag) {
            int64_t expected = 0;
            for (int32_t n = 0; n + lag < byteCount * 8; ++n)
                expected += sample(n) * sample(n + lag);
            ASSERT_EQ(r[lag], static_cast<double>(expected)) << "lag " << lag;
        }
    }
}

} // namespace
} // namespace marlune
