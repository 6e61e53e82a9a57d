#pragma once

#include "common/FatalError.h"
#include "driver/Conversion.h"

#include <optional>
#include <string>
#include <vector>

namespace marlune {

// What the command line asks for: one file (-i and -o) or a batch (-d and the files and folders
// named after the options), names kept as the bytes the system gave us, of any length, and how
// to convert.
struct ConversionOptions {
    std::string outputName;
    std::string inputName;
    std::string outputFolder;             // -d: a batch into this folder
    std::vector<std::string> inputs;      // the batch's files and folders
    std::optional<OutputFormat> format;   // --format; without it the output's name decides (DSDIFF in a batch)
    bool keepMetadata = true;             // --no-metadata turns it off
    bool replaceOutputs = false;          // -f
    bool quiet = false;                   // -q
    unsigned threadCount = 0;             // -j; 0: the default

    bool batch() const { return !outputFolder.empty(); }
};

// --version: the program's name and version on standard output, exit code 0.
struct VersionRequest {};

// Ends option handling: the message goes to its stream, the usage text follows on standard
// error, and the process ends with exitCode. -h is one of these, with no message and code 0.
struct UsageRequest {
    std::string message;
    Stream stream = Stream::standardError;
    int exitCode = 1;
};

void initOptions(ConversionOptions& options);

// Fills the options from argv (argv[0] is the command name, a null entry closes it). Throws
// UsageRequest for -h and for every option error, VersionRequest for --version.
void parseOptions(const char* const* argv, ConversionOptions& options);

// Throws UsageRequest when a name is missing, the input's first, or the two forms are mixed.
// Returns 0.
int checkOptions(const ConversionOptions& options);

// The usage text, exactly as printed.
const std::string& usageText();

} // namespace marlune
