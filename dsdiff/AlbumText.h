#pragma once

#include "dsdiff/Metadata.h"

#include <string>
#include <vector>

namespace marlune {

// The texts a DSDIFF file names its music by, as its metadata chunks hold them: the title
// ("DITI") and artist ("DIAR") of the edited master information, and the general comments of
// "COMT". The texts are as the file has them, in no declared encoding.
struct AlbumText {
    std::string title;
    std::string artist;
    std::vector<std::string> comments;

    bool empty() const { return title.empty() && artist.empty() && comments.empty(); }
};

// Reads them from the first "DIIN" and "COMT" chunks among `metadata`'s. Anything damaged or
// absent gives no text; a text longer than anyone writes is cut to its first 64 KiB.
AlbumText readAlbumText(InputMetadata& metadata);

} // namespace marlune
