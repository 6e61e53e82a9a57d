#pragma once

#include "batch/BatchRun.h"
#include "driver/Conversion.h"

#include <string>
#include <string_view>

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

// What to tell the user after a batch: its summary line, the same as the command line's, and the
// batch's exit code.
ConversionOutcome describeBatch(const BatchSummary& summary);

// A message of the converter or of a batch's plan, as a box shows it: its one line, without the
// line breaks around it.
std::wstring messageBoxText(std::string_view message);

} // namespace marlune
