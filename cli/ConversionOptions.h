#pragma once

#include "common/FatalError.h"
#include "driver/Conversion.h"

#include <optional>
#include <string>

namespace marlune {

// What the command line asks for: the two names from the argument vector, kept as the bytes the
// system gave us, of any length, and how to write the output.
struct ConversionOptions {
    std::string outputName;
    std::string inputName;
    std::optional<OutputFormat> format; // --format; without it the output's name decides
    bool keepMetadata = true;           // --no-metadata turns it off
};

// Ends option handling: the message goes to its stream, the usage text follows on standard
// error, and the process ends with exitCode. -h is one of these, with no message and code 0.
struct UsageRequest {
    std::string message;
    Stream stream = Stream::standardError;
    int exitCode = 1;
};

void initOptions(ConversionOptions& options);

// Fills the options from argv (argv[0] is the command name, a null entry closes it). Throws
// UsageRequest for -h and for every option error.
void parseOptions(const char* const* argv, ConversionOptions& options);

// Throws UsageRequest when a name is missing, the input's first. Returns 0.
int checkOptions(const ConversionOptions& options);

// The usage text, exactly as printed.
const std::string& usageText();

} // namespace marlune
