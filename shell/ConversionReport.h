#pragma once

#include "driver/Conversion.h"

#include <string>

namespace marlune {

// The closing message box of a conversion and the exit code of the process after it.
struct ConversionOutcome {
    std::wstring text;
    std::wstring caption;
    int exitCode;
};

// What to tell the user after a conversion: "Convert end." when it finished, with a line on
// what is missing when it finished with concealed frames or ended early; the converter's own
// error message when it failed.
ConversionOutcome describeConversion(const ConversionResult& result);

} // namespace marlune
