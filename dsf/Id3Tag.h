#pragma once

#include "dsdiff/AlbumText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace marlune {

// Bytes of an ID3v2 tag's header: "ID3", the version (2 to 4) and revision, flags, and the size
// of what follows as four 7-bit bytes.
inline constexpr std::size_t id3HeaderBytes = 10;

// Whether `header` (the first bytes of a chunk of `chunkSize` bytes) begins an ID3v2 tag that fits
// the chunk.
bool beginsId3v2Tag(std::string_view header, uint64_t chunkSize);

// An ID3v2.3 tag (the version players read most widely) holding the album's title, artist and
// general comments; empty when there is no text. Texts that are valid UTF-8 are taken as UTF-8,
// any other as Latin-1.
std::string buildId3v2Tag(const AlbumText& album);

} // namespace marlune
