#pragma once

#include "dsdiff/Chunk.h"

#include <cstdint>
#include <string>
#include <vector>

// Finds the chunks of a DSDIFF file held in memory, so that tests (and the fuzzers' mutators) can
// change one chunk of a file in place.
namespace marlune::testkit {

// Where a chunk starts in its file and how large it says it is.
struct ChunkAt {
    std::string id;
    std::size_t offset = 0;
    uint64_t size = 0;
};

// Every chunk of a DST DSDIFF file, in file order, stepping into "FRM8", "PROP" and "DST ". Stops
// at a chunk that says it reaches past the end of the file.
std::vector<ChunkAt> chunksOf(const std::string& file);

// The nth chunk (0-based) with this ID; throws std::invalid_argument when there is none.
ChunkAt findChunk(const std::vector<ChunkAt>& chunks, const std::string& id, int nth = 0);

// The `width` bytes at `offset` read as a big-endian number.
uint64_t bigEndianAt(const std::string& bytes, std::size_t offset, int width = 8);

// `file` with the size field of `chunk` set to `size`.
std::string withSize(const std::string& file, const ChunkAt& chunk, uint64_t size);

} // namespace marlune::testkit
