#pragma once

#include "dsdiff/Chunk.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// The pieces every DSDIFF file we write begins with. Every number is big-endian; every chunk is
// its 4-character ID, an 8-byte size and its data, with one pad byte after data of odd size.

// The 4-character ID of each channel: the stereo and 5- and 6-channel layouts by name, every
// other count as "C001", "C002", ...
std::string channelId(int32_t channelCount, int32_t channel);

// The IDs an output names its channels by: channelId()'s. An input that holds those same IDs in
// another order keeps its own, as its sound is not reordered: the table would name its channels
// wrongly (the left surround's sound labelled centre).
std::vector<ChunkId> outputChannelIds(int32_t channelCount, std::span<const ChunkId> inputIds = {});

// A chunk's ID and its 8-byte size.
void appendChunkHeader(std::string& image, const char* chunkId, uint64_t size);

// "FRM8" with its size 0 (patched when the file is finished) and form type "DSD ", then "FVER"
// (version 1.4.0.0) and "PROP" with "FS  ", "CHNL" and "CMPR": the compression type and its name
// as a counted string, padded to an even length.
std::string formHeaderImage(std::span<const ChunkId> channelIds, int32_t fsMultiple, const char* compressionType,
    std::string_view compressionName);

// Where the form's size lies in every file we write.
inline constexpr int formSizeOffset = 4;

} // namespace marlune
