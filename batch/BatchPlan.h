#pragma once

#include "driver/Conversion.h"

#include <filesystem>
#include <string>
#include <vector>

namespace marlune {

// One file of a batch, and what becomes of it.
struct BatchItem {
    std::filesystem::path input;
    std::filesystem::path output; // empty for a file that is skipped
    bool dstCoded = true;         // false: no DSDIFF file with DST sound data, skipped
};

// The files a batch converts, in the order of their paths (byte by byte), so that two runs print
// the same: each file named is converted to `outputFolder`/<its name with the new extension>;
// each folder named is walked (symbolic links to folders are not followed, nor is the output
// folder when it lies inside) and its files are converted to `outputFolder`/<their path below
// the folder named>/<name with the new extension>. Files that are no DSDIFF files with DST sound
// data (plain DSD, other files) are listed to be skipped. A file named twice, or found twice,
// counts once.
// Throws FatalError for an input that does not exist, and when two inputs would be converted to
// the same output, naming both, before anything is converted.
std::vector<BatchItem> planBatch(const std::vector<std::string>& inputs, const std::string& outputFolder, OutputFormat format);

} // namespace marlune
