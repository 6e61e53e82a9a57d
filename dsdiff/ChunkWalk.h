#pragma once

#include "dsdiff/Chunk.h"
#include "dsdiff/InputFile.h"

#include <cstdint>
#include <optional>

namespace marlune {

// A chunk as it lies in a file.
struct ChunkLocation {
    ChunkHeader header;
    uint64_t offset = 0; // of the chunk's ID
    // The data lies inside what the walk was given (the container's data and the file). A chunk
    // that does not fit is damaged or cut short: its data cannot be trusted, and nothing behind
    // it can be found.
    bool fits = false;

    uint64_t dataStart() const { return offset + chunkHeaderBytes; }
    uint64_t dataEnd() const { return dataStart() + header.size; } // only where it fits
};

// Walks the chunks of one container's data in file order, from `begin` up to `end`: the end of
// the container's data or of the file, whichever comes first. It does not step into containers:
// a walk of their chunks is a walk of its own over their data.
class ChunkWalk {
public:
    ChunkWalk(InputFile& file, uint64_t begin, uint64_t end);

    // The next chunk; nothing when no chunk header fits in what is left, or behind a chunk that
    // does not fit. A pad byte missing at the very end is no damage: it holds nothing.
    std::optional<ChunkLocation> next();

private:
    InputFile& file_;
    uint64_t end_;
    uint64_t position_; // of the next chunk, never beyond end_
};

// The first chunk with ID `name` in the data from `begin` to `end`, if one is there and fits.
std::optional<ChunkLocation> findChunk(InputFile& file, uint64_t begin, uint64_t end, std::string_view name);

} // namespace marlune
