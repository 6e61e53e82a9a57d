#include "dsdiff/ChunkWalk.h"

#include <algorithm>

namespace marlune {

ChunkWalk::ChunkWalk(InputFile& file, uint64_t begin, uint64_t end)
    : file_(file), end_(std::min(end, file.size())), position_(std::min(begin, end_))
{
}

std::optional<ChunkLocation> ChunkWalk::next()
{
    unsigned char bytes[chunkHeaderBytes];
    if (end_ - position_ < chunkHeaderBytes || !file_.readAt(position_, bytes, sizeof bytes)) {
        position_ = end_;
        return std::nullopt;
    }
    ChunkLocation chunk;
    chunk.header = parseChunkHeader(bytes);
    chunk.offset = position_;
    chunk.fits = chunk.header.size <= end_ - chunk.dataStart();
    // Nothing behind a chunk that does not fit can be found: its size is all that says where the
    // next one starts.
    position_ = chunk.fits ? std::min(end_, chunk.dataStart() + paddedSize(chunk.header.size)) : end_;
    return chunk;
}

std::optional<ChunkLocation> findChunk(InputFile& file, uint64_t begin, uint64_t end, std::string_view name)
{
    ChunkWalk walk(file, begin, end);
    while (const std::optional<ChunkLocation> chunk = walk.next())
        if (chunk->header.is(name))
            return chunk->fits ? chunk : std::nullopt;
    return std::nullopt;
}

} // namespace marlune
