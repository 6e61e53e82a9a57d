#pragma once

#include <string>

namespace marlune {

enum class DsdiffKind {
    dst,   // a DSDIFF file whose sound data is DST-coded: a "DST " chunk in the form
    plain, // a DSDIFF file of plain DSD: a "DSD " chunk in the form
    other, // anything else: no DSDIFF form, no sound chunk, or a file that cannot be read
};

// What a file is, by a look at its form's chunks. Reads only chunk headers.
DsdiffKind dsdiffKindOf(const std::string& fileName);

} // namespace marlune
