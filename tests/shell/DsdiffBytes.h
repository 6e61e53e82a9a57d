#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// DSDIFF headers laid out byte by byte, for the checks of dropped files. Every number is
// big-endian; sizes can be given apart from the data to build broken chunks.
namespace marlune::test {

// `width` bytes of `value`, most significant first.
std::string bigEndian(int width, uint64_t value);

// A chunk header alone: the ID and the 8-byte size.
std::string chunkHeader(std::string_view id, uint64_t size);

// A chunk: its header with the data's size, the data, and a pad byte when the size is odd.
std::string chunk(std::string_view id, std::string_view data);

// "FRM8" holding the form type and `body`, with the size that covers exactly these.
std::string form(std::string_view body, std::string_view formType = "DSD ");

// "PROP" of type "SND " holding `body`.
std::string properties(std::string_view body);

std::string versionChunk();
std::string sampleRateChunk(uint32_t sampleRate);
std::string channelsChunk(std::initializer_list<std::string_view> channelIds);
// "CMPR": the compression type, then the name as count byte, text and a pad byte for an even count.
std::string compressionChunk(std::string_view type, std::string_view name);
// "DST " sound data holding only its frame count chunk.
std::string dstSoundChunk();

// The usual properties of a DST file: 64 × 44.1 kHz, stereo, "DST " compression.
std::string stereoDstProperties(uint32_t sampleRate = 2822400);

// A complete, well-formed DST DSDIFF header with no frames.
std::string dstFile();

} // namespace marlune::test
