#include "dsdiff/AlbumText.h"

#include "dsdiff/BigEndian.h"

#include <algorithm>
#include <string_view>

namespace marlune {

namespace {

constexpr std::size_t maxMetadataBytes = 1 << 20; // of "DIIN" or "COMT" read for their texts
constexpr std::size_t maxTextBytes = 1 << 16;

// Reads fields from a chunk's data, front to back; a read past the end fails and stays failed.
class FieldReader {
public:
    explicit FieldReader(std::string_view data) : data_(data) {}

    bool ok() const { return ok_; }
    uint64_t number(std::size_t width)
    {
        if (!take(width))
            return 0;
        return bigEndian::read(reinterpret_cast<const unsigned char*>(data_.data() + position_ - width), static_cast<int>(width));
    }
    std::string_view bytes(uint64_t count)
    {
        if (!take(count))
            return {};
        return data_.substr(position_ - static_cast<std::size_t>(count), static_cast<std::size_t>(count));
    }
    std::string text(uint64_t count) { return std::string(bytes(count).substr(0, maxTextBytes)); }
    void skip(std::size_t count) { take(count); }
    bool atEnd() const { return position_ >= data_.size(); }

private:
    bool take(uint64_t count)
    {
        ok_ = ok_ && count <= data_.size() - position_;
        if (ok_)
            position_ += static_cast<std::size_t>(count);
        return ok_;
    }

    std::string_view data_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// "DIAR" and "DITI": a 4-byte count, then that many characters.
std::string countedText(std::string_view data)
{
    FieldReader fields(data);
    const uint64_t count = fields.number(4);
    std::string text = fields.text(count);
    return fields.ok() ? text : std::string();
}

void readEditedMaster(std::string_view diin, AlbumText& album)
{
    // The sub-chunks of "DIIN", walked in its data.
    FieldReader fields(diin);
    while (!fields.atEnd()) {
        const std::string_view id = fields.bytes(4);
        const uint64_t size = fields.number(8);
        const std::string_view data = fields.bytes(size);
        if (!fields.ok())
            return;
        if (id == "DIAR" && album.artist.empty())
            album.artist = countedText(data);
        else if (id == "DITI" && album.title.empty())
            album.title = countedText(data);
        if (size % 2 != 0 && !fields.atEnd())
            fields.skip(1);
    }
}

// A comment: a time stamp (year 2 bytes; month, day, hour, minutes 1 byte each), its type and
// reference (2 bytes each), a 4-byte count and the text, padded to an even length. Type 0 is a
// general comment; the others speak of a channel, the sound's source or the file's history.
void readComments(std::string_view comt, AlbumText& album)
{
    constexpr uint64_t generalComment = 0;
    FieldReader fields(comt);
    const uint64_t commentCount = fields.number(2);
    for (uint64_t i = 0; i < commentCount && fields.ok(); ++i) {
        fields.skip(6);
        const uint64_t type = fields.number(2);
        fields.skip(2);
        const uint64_t count = fields.number(4);
        std::string text = fields.text(count);
        if (count % 2 != 0 && !fields.atEnd())
            fields.skip(1);
        if (fields.ok() && type == generalComment && !text.empty())
            album.comments.push_back(std::move(text));
    }
}

} // namespace

AlbumText readAlbumText(InputMetadata& metadata)
{
    AlbumText album;
    bool haveMaster = false;
    bool haveComments = false;
    for (const ChunkLocation& chunk : metadata.chunks()) {
        if (chunk.header.is("DIIN") && !haveMaster) {
            haveMaster = true;
            readEditedMaster(metadata.readData(chunk, maxMetadataBytes), album);
        } else if (chunk.header.is("COMT") && !haveComments) {
            haveComments = true;
            readComments(metadata.readData(chunk, maxMetadataBytes), album);
        }
    }
    return album;
}

} // namespace marlune
