#pragma once

#include "dsdiff/ChunkWalk.h"
#include "dsdiff/InputFile.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

namespace marlune {

// The chunks that carry an album's tags and notes, kept when a file is converted: "ID3 " (the tag
// players and tag editors read; not in the DSDIFF standard, but common), "DIIN" (the edited master
// information: "EMID", "MARK", "DIAR" the artist, "DITI" the title), "COMT" (comments) and "MANF"
// (manufacturer data). The sound's own chunks ("DSTI", "DSTC") describe DST frames and are not
// among them.
class InputMetadata {
public:
    // Opens a handle of its own on the input and finds the chunks at the top level of "FRM8", in
    // the file's order, with an "ID3 " chunk inside "PROP" (where some tag writers put it) in the
    // place of "PROP". One that is damaged (its size runs past its container or the file) is left
    // out, with a warning on `warnings`. A file that cannot be read has none.
    void scan(const std::string& inputName, std::ostream& warnings);

    const std::vector<ChunkLocation>& chunks() const { return chunks_; }
    bool empty() const { return chunks_.empty(); }

    // Bytes the chunks take in a DSDIFF form: their headers, data and a pad byte after odd data.
    uint64_t dsdiffSize() const;
    // Writes the chunks as they are, each padded to an even length, in bounded pieces: a tag with
    // cover art can be tens of megabytes. Throws FatalError when reading or writing fails.
    void copyChunks(std::FILE* out);
    // Writes the data of one of the chunks, in bounded pieces.
    void copyData(const ChunkLocation& chunk, std::FILE* out);
    // The first `limit` bytes of a chunk's data (all of it when it is smaller).
    std::string readData(const ChunkLocation& chunk, std::size_t limit);

private:
    void scanProperties(const ChunkLocation& prop, std::ostream& warnings);

    InputFile file_;
    std::vector<ChunkLocation> chunks_;
};

} // namespace marlune
