/*
 * Recognises an existing ID3v2 tag from its header and builds a new one with TagLib from the
 * album's texts. The two paths are independent: the check reads raw bytes, while building passes
 * each text through tagText(), which picks its encoding.
 */
#include "dsf/Id3Tag.h"

#include <id3v2tag.h>
#include <tstring.h>

namespace marlune {

namespace {

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence's length: 0xC3 starts two bytes. A
        // continuation byte (0x80 to 0xBF) in this place gives 0 and fails.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

TagLib::String tagText(const std::string& text)
{
    return TagLib::String(text, isValidUtf8(text) ? TagLib::String::UTF8 : TagLib::String::Latin1);
}

} // namespace

bool beginsId3v2Tag(std::string_view header, uint64_t chunkSize)
{
    if (header.size() < id3HeaderBytes || header.substr(0, 3) != "ID3")
        return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(header[i]); };
    if (byte(3) < 2 || byte(3) > 4 || byte(4) == 0xFF)
        return false;
    uint64_t size = 0;
    for (std::size_t i = 6; i < id3HeaderBytes; ++i) {
        if (byte(i) >= 0x80)
            return false;
        // Each byte adds 7 bits: 0, 0, 2, 1 gives 2 × 128 + 1 = 257. A set top bit is refused
        // above because it cannot occur in such a size.
        size = size << 7 | byte(i);
    }
    // Version 4 can repeat the header as a footer, which the size field does not count, nor does
    // it count the header itself. A tag of size 257 with a footer needs 277 bytes; a larger chunk
    // is accepted too.
    const bool footer = byte(3) == 4 && (byte(5) & 0x10) != 0;
    return id3HeaderBytes + size + (footer ? id3HeaderBytes : 0) <= chunkSize;
}

std::string buildId3v2Tag(const AlbumText& album)
{
    if (album.empty())
        return {};
    TagLib::ID3v2::Tag tag;
    if (!album.title.empty())
        tag.setTitle(tagText(album.title));
    if (!album.artist.empty())
        tag.setArtist(tagText(album.artist));
    // ID3 has one comment of this kind; the file's general comments go in it a line each.
    TagLib::String comments;
    for (const std::string& comment : album.comments)
        comments += (comments.isEmpty() ? TagLib::String() : TagLib::String("\n")) + tagText(comment);
    if (!comments.isEmpty())
        tag.setComment(comments);
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v3);
    // The length is passed explicitly because a rendered tag contains zero bytes.
    return std::string(bytes.data(), bytes.size());
}

} // namespace marlune
