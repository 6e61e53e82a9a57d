#pragma once

#include "common/FatalError.h"

#include <filesystem>
#include <string>

namespace marlune {

// Creating an output truncates it: an output that names the input, under another spelling or
// through a link, would destroy the input. Throws FatalError in that case.
inline void refuseOutputThatIsInput(const std::string& inputName, const std::string& outputName)
{
    std::error_code error;
    if (std::filesystem::equivalent(inputName, outputName, error))
        throw FatalError("ERROR: The output file is the input file: " + outputName + "\n");
}

} // namespace marlune
