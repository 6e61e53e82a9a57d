#pragma once

#include <cstdint>
#include <span>

namespace marlune {

// The samples of one channel, taken out of a frame of interleaved DSD bytes (byte k of channel c
// at k × channelCount + c, the earliest sample in the most significant bit) and packed 64 to a
// word in the same order: sample n of the range lies in word n / 64 at bit 63 - n % 64. Bits past
// the range's end are 0. `words` needs room for (byteCount + 7) / 8 words.
void packChannelBits(std::span<const uint8_t> dsd, int32_t channelCount, int32_t channel, int32_t firstByte,
    int32_t byteCount, std::span<uint64_t> words);

// Words needed to hold byteCount bytes of one channel.
constexpr int32_t packedWordCount(int32_t byteCount)
{
    return (byteCount + 7) / 8;
}

} // namespace marlune
