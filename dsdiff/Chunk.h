#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace marlune {

// A DSDIFF file is a sequence of chunks: a 4-character ID (ASCII, padded with spaces, e.g. "FS  "),
// an 8-byte big-endian size of the data, the data, and one pad byte after data of odd size, which
// the size does not count. Containers ("FRM8", "PROP", "DST ", "DIIN") hold further chunks in
// their data.
inline constexpr std::size_t chunkIdBytes = 4;
inline constexpr std::size_t chunkSizeBytes = 8;
inline constexpr std::size_t chunkHeaderBytes = chunkIdBytes + chunkSizeBytes;

using ChunkId = std::array<char, chunkIdBytes>;

// IDs are compared as four bytes: case and spaces count.
bool isChunkId(std::span<const char, chunkIdBytes> id, std::string_view name);

struct ChunkHeader {
    ChunkId id{};
    uint64_t size = 0; // bytes of data, the pad byte not counted

    bool is(std::string_view name) const { return isChunkId(id, name); }
    std::string idText() const { return std::string(id.data(), id.size()); }
};

// The chunk header that the 12 bytes hold: the ID, then the size.
ChunkHeader parseChunkHeader(std::span<const unsigned char, chunkHeaderBytes> bytes);

// Bytes that data of `size` bytes takes, its pad byte included. No size that fits a file is near
// the limit; an absurd one saturates there instead of wrapping to a small number.
constexpr uint64_t paddedSize(uint64_t size)
{
    return size == std::numeric_limits<uint64_t>::max() ? size : size + (size & 1);
}

} // namespace marlune
