/*
 * Collects every channelCount-th byte of the input into 64-bit words, first byte highest.
 */
#include "encoder/ChannelBits.h"

namespace marlune {

void packChannelBits(std::span<const uint8_t> dsd, int32_t channelCount, int32_t channel, int32_t firstByte,
    int32_t byteCount, std::span<uint64_t> words)
{
    const uint8_t* source = dsd.data() + static_cast<std::size_t>(firstByte) * channelCount + channel;
    const int32_t wordCount = packedWordCount(byteCount);
    for (int32_t w = 0; w < wordCount; ++w) {
        uint64_t word = 0;
        const int32_t first = w * 8;
        // The last word may be partial: with byteCount 11 it takes bytes 8 to 10 at shifts 56, 48
        // and 40.
        const int32_t end = first + 8 < byteCount ? first + 8 : byteCount;
        for (int32_t k = first; k < end; ++k)
            word |= static_cast<uint64_t>(source[static_cast<std::size_t>(k) * channelCount]) << (56 - 8 * (k - first));
        words[w] = word;
    }
}

} // namespace marlune
