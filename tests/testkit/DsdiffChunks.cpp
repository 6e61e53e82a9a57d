/*
 * Walks the chunk headers of a file in memory and records where each one starts, so that a chunk
 * can be looked up by ID and its size field overwritten. The offsets stay valid after withSize(),
 * which replaces 8 bytes with 8.
 */
#include "tests/testkit/DsdiffChunks.h"

#include "tests/testkit/DsdiffBuilder.h"

#include <stdexcept>

namespace marlune::testkit {

std::vector<ChunkAt> chunksOf(const std::string& file)
{
    std::vector<ChunkAt> chunks;
    std::size_t offset = 0;
    while (offset + chunkHeaderBytes <= file.size()) {
        const ChunkHeader header = parseChunkHeader(
            std::span<const unsigned char, chunkHeaderBytes>(reinterpret_cast<const unsigned char*>(file.data() + offset), chunkHeaderBytes));
        const ChunkAt chunk { header.idText(), offset, header.size };
        // Recorded before its size is checked, so a chunk reaching past the end is still listed,
        // as the last one.
        chunks.push_back(chunk);
        // Containers are entered whatever size they state; only chunks that are stepped over have
        // theirs checked.
        if (chunk.id == "FRM8" || chunk.id == "PROP")
            offset += chunkHeaderBytes + 4; // into the container, behind its type
        else if (chunk.id == "DST ")
            offset += chunkHeaderBytes;
        else if (chunk.size > file.size() - offset - chunkHeaderBytes)
            break; // a size past the end, which stepping over could also wrap round
        else
            offset += chunkHeaderBytes + chunk.size + chunk.size % 2;
    }
    return chunks;
}

ChunkAt findChunk(const std::vector<ChunkAt>& chunks, const std::string& id, int nth)
{
    for (const ChunkAt& chunk : chunks)
        if (chunk.id == id && nth-- == 0)
            return chunk;
    throw std::invalid_argument("no chunk " + id);
}

uint64_t bigEndianAt(const std::string& bytes, std::size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

std::string withSize(const std::string& file, const ChunkAt& chunk, uint64_t size)
{
    std::string changed = file;
    changed.replace(chunk.offset + 4, 8, bigEndianBytes(8, size));
    return changed;
}

} // namespace marlune::testkit
