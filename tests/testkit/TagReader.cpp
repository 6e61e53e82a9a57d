#include "tests/testkit/TagReader.h"

#include <id3v2tag.h>
#include <mpegfile.h>

namespace marlune::testkit {

TagText readId3v2Tag(const std::filesystem::path& file, uint64_t offset)
{
    // TagLib reads an ID3v2 tag at any offset of a file it has open; the MPEG reader is the one
    // that knows ID3v2 and takes any file.
    TagLib::MPEG::File opened(file.c_str(), false);
    const TagLib::ID3v2::Tag tag(&opened, static_cast<long>(offset));
    return { tag.title().to8Bit(true), tag.artist().to8Bit(true), tag.comment().to8Bit(true), tag.isEmpty() };
}

} // namespace marlune::testkit
