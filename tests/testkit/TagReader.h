#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace marlune::testkit {

// What TagLib reads of the ID3v2 tag that starts at `offset` in a file.
struct TagText {
    std::string title;
    std::string artist;
    std::string comment;
    bool empty = true; // TagLib found no tag there
};

TagText readId3v2Tag(const std::filesystem::path& file, uint64_t offset);

} // namespace marlune::testkit
