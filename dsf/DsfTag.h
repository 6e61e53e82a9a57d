#pragma once

#include "dsdiff/Metadata.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>

namespace marlune {

// The tag a DSF output ends with: `size` bytes that `write` puts out; none when size is 0.
struct DsfTag {
    uint64_t size = 0;
    std::function<void(std::FILE*)> write;
};

// The input's first "ID3 " chunk as it is, when it holds an ID3v2 tag; else a tag built from the
// album's title, artist and general comments ("DIIN", "COMT"), when it has any. An "ID3 " chunk
// that holds no ID3v2 tag is passed over with a warning on `warnings`. `metadata` must outlive
// the tag's writing.
DsfTag dsfTagOf(InputMetadata& metadata, std::ostream& warnings);

} // namespace marlune
