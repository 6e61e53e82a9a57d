#pragma once

#include "platform/File.h"

#include <string>

namespace marlune {

// Results of the check of a dropped file: 0 accepts it, anything else refuses it.
inline constexpr int checkAccepted = 0;
inline constexpr int checkNoFileObject = -1;    // the file object could not be created
inline constexpr int checkBadStructure = -204;  // a chunk or a field breaks the rules below
inline constexpr int checkShortRead = -205;     // the file ends too early, or a compression name is not ASCII
inline constexpr int checkBadSampleRate = -206; // neither 64 nor 128 times 44.1 kHz
inline constexpr int checkNotDstCoded = -208;   // plain DSD sound data ("DSD ", "DSTI", or "CMPR" not "DST ")

// Checks that the file named `fileName` is a DSDIFF file whose sound data is DST-coded, before
// anything else is asked of the user. Opens the file for reading, runs checkDstHeader on it and
// closes it. Throws CFileException when the file cannot be opened.
int checkDroppedFile(const std::wstring& fileName);

// Walks the chunks of a DSDIFF form from the start of `file` up to its "DST " sound data chunk,
// applying the drop window's own rules (two sample rates, at most 6 channels of eight known
// names) on the way. Leaves the file position wherever the walk stopped.
int checkDstHeader(CFile& file);

} // namespace marlune
