/*
 * Chooses the output's tag and returns it as a size and a deferred write, so the size is known
 * before any tag byte is put out. A usable input chunk is copied from the input only at that time;
 * a built tag is held in memory.
 */
#include "dsf/DsfTag.h"

#include "common/FatalError.h"
#include "dsdiff/AlbumText.h"
#include "dsf/Id3Tag.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

namespace marlune {

DsfTag dsfTagOf(InputMetadata& metadata, std::ostream& warnings)
{
    for (const ChunkLocation& chunk : metadata.chunks()) {
        if (!chunk.header.is("ID3 "))
            continue;
        // The header's ten bytes are enough to decide. The lambda copies `chunk`, since the loop
        // variable is gone when it runs.
        if (beginsId3v2Tag(metadata.readData(chunk, id3HeaderBytes), chunk.header.size))
            return { chunk.header.size, [&metadata, chunk](std::FILE* out) { metadata.copyData(chunk, out); } };
        warnings << "WARNING: The input's \"ID3 \" chunk (at byte " << chunk.offset
                 << ") holds no ID3v2 tag: the DSF output does not take it as its tag.\n";
    }
    // Copies of the std::function share this one string and keep it alive until the last is
    // destroyed.
    auto built = std::make_shared<const std::string>(buildId3v2Tag(readAlbumText(metadata)));
    if (built->empty())
        return {};
    return { built->size(), [built](std::FILE* out) {
                if (std::fwrite(built->data(), 1, built->size(), out) != built->size())
                    throw FatalError(std::string("ERROR: Writing the output file failed (") + std::strerror(errno) + ")!\n");
            } };
}

} // namespace marlune
