#include "dsdiff/FileKind.h"

#include "dsdiff/ChunkWalk.h"

#include <algorithm>

namespace marlune {

DsdiffKind dsdiffKindOf(const std::string& fileName)
{
    InputFile file;
    unsigned char form[chunkHeaderBytes + 4];
    if (file.open(fileName) != 0 || !file.readAt(0, form, sizeof form))
        return DsdiffKind::other;
    const ChunkHeader header = parseChunkHeader(std::span(form).first<chunkHeaderBytes>());
    if (!header.is("FRM8") || !isChunkId(std::span<const char, chunkIdBytes>(reinterpret_cast<const char*>(form + chunkHeaderBytes), chunkIdBytes), "DSD "))
        return DsdiffKind::other;
    // The form's size is not trusted: an unfinished file holds 0 there, and its sound is still there.
    ChunkWalk walk(file, sizeof form, file.size());
    while (const std::optional<ChunkLocation> chunk = walk.next()) {
        if (chunk->header.is("DST "))
            return DsdiffKind::dst;
        if (chunk->header.is("DSD "))
            return DsdiffKind::plain;
    }
    return DsdiffKind::other;
}

} // namespace marlune
