/*
 * Compares chunk IDs and splits the 12 bytes of a chunk header into ID and size.
 */
#include "dsdiff/Chunk.h"

#include "dsdiff/BigEndian.h"

#include <algorithm>

namespace marlune {

bool isChunkId(std::span<const char, chunkIdBytes> id, std::string_view name)
{
    // The length is checked first: std::equal would read past a shorter name.
    return name.size() == chunkIdBytes && std::equal(id.begin(), id.end(), name.begin());
}

ChunkHeader parseChunkHeader(std::span<const unsigned char, chunkHeaderBytes> bytes)
{
    ChunkHeader header;
    std::copy_n(bytes.begin(), chunkIdBytes, header.id.begin());
    header.size = bigEndian::read(bytes.data() + chunkIdBytes, chunkSizeBytes);
    return header;
}

} // namespace marlune
