/*
 * Finds an input's metadata chunks and copies them into an output. scan() records only where the
 * chunks lie; their bytes are read later, through the same open file, by copyChunks(), copyData()
 * or readData(). The input must therefore stay unchanged between the scan and the copy. The
 * reading methods share one file position, and each sets it before it reads.
 */
#include "dsdiff/Metadata.h"

#include "common/FatalError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>

namespace marlune {

namespace {

constexpr std::size_t formTypeBytes = 4;
constexpr std::size_t copyPieceBytes = 1 << 16;

bool isMetadata(const ChunkHeader& header)
{
    return header.is("ID3 ") || header.is("DIIN") || header.is("COMT") || header.is("MANF");
}

void warnDamaged(const ChunkLocation& chunk, std::ostream& warnings)
{
    warnings << "WARNING: The input's \"" << chunk.header.idText() << "\" chunk (at byte " << chunk.offset
             << ") runs past the end of its container or of the file: it is not kept.\n";
}

[[noreturn]] void failCopying()
{
    throw FatalError(std::string("ERROR: Copying the input's metadata failed (") + std::strerror(errno) + ")!\n");
}

} // namespace

void InputMetadata::scan(const std::string& inputName, std::ostream& warnings)
{
    // Cleared first, so a scan that fails leaves an empty list and not the previous input's
    // chunks.
    chunks_.clear();
    unsigned char form[chunkHeaderBytes + formTypeBytes];
    if (file_.open(inputName) != 0 || !file_.readAt(0, form, sizeof form))
        return;
    const ChunkHeader header = parseChunkHeader(std::span(form).first<chunkHeaderBytes>());
    if (!header.is("FRM8"))
        return;
    // The form's size bounds the walk, and the file's end does: a form cut short keeps what it holds.
    const uint64_t formEnd = chunkHeaderBytes + std::min(header.size, file_.size());
    // The size was limited to the file's before the header's length was added, so a huge value
    // cannot wrap around. A form size of 100 ends the walk at byte 112.
    ChunkWalk walk(file_, sizeof form, formEnd);
    while (const std::optional<ChunkLocation> chunk = walk.next()) {
        // A "PROP" that does not fit is passed over without a warning. Its tags are added while
        // the outer walk stands at it, which keeps the list in file order.
        if (chunk->header.is("PROP") && chunk->fits)
            scanProperties(*chunk, warnings);
        else if (isMetadata(chunk->header) && chunk->fits)
            chunks_.push_back(*chunk);
        else if (isMetadata(chunk->header))
            warnDamaged(*chunk, warnings);
    }
}

void InputMetadata::scanProperties(const ChunkLocation& prop, std::ostream& warnings)
{
    // Too small to hold its property type: the walk would start behind the chunk's end.
    if (prop.header.size < formTypeBytes)
        return;
    ChunkWalk walk(file_, prop.dataStart() + formTypeBytes, prop.dataEnd());
    while (const std::optional<ChunkLocation> chunk = walk.next()) {
        if (!chunk->header.is("ID3 "))
            continue;
        if (chunk->fits)
            chunks_.push_back(*chunk);
        else
            warnDamaged(*chunk, warnings);
    }
}

// Must agree with what copyChunks() writes, since the output's form size is computed from it. A
// tag of 5 bytes takes 12 + 6 = 18.
uint64_t InputMetadata::dsdiffSize() const
{
    uint64_t size = 0;
    for (const ChunkLocation& chunk : chunks_)
        size += chunkHeaderBytes + paddedSize(chunk.header.size);
    return size;
}

void InputMetadata::copyChunks(std::FILE* out)
{
    for (const ChunkLocation& chunk : chunks_) {
        unsigned char header[chunkHeaderBytes];
        // The header is copied byte for byte, so the ID and the unpadded size stay as the input
        // has them.
        if (!file_.readAt(chunk.offset, header, sizeof header) || std::fwrite(header, 1, sizeof header, out) != sizeof header)
            failCopying();
        copyData(chunk, out);
        // The pad byte is written anew: the input's may be missing at its very end.
        if (chunk.header.size % 2 != 0 && std::fputc(0, out) == EOF)
            failCopying();
    }
}

void InputMetadata::copyData(const ChunkLocation& chunk, std::FILE* out)
{
    std::array<unsigned char, copyPieceBytes> piece;
    file_.seekTo(chunk.dataStart());
    // A chunk of 150000 bytes goes out as 65536, 65536 and 18928; an empty one skips the loop.
    for (uint64_t left = chunk.header.size; left != 0;) {
        const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(left, piece.size()));
        if (!file_.read(piece.data(), count) || std::fwrite(piece.data(), 1, count, out) != count)
            failCopying();
        left -= count;
    }
}

std::string InputMetadata::readData(const ChunkLocation& chunk, std::size_t limit)
{
    // The limit is applied before the string is allocated, so a large chunk costs no more than
    // `limit` bytes. A failed read gives an empty string, just as an empty chunk does.
    std::string data(static_cast<std::size_t>(std::min<uint64_t>(chunk.header.size, limit)), '\0');
    if (!file_.readAt(chunk.dataStart(), data.data(), data.size()))
        data.clear();
    return data;
}

} // namespace marlune
