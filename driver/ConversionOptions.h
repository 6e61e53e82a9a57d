#pragma once

#include "common/FatalError.h"

#include <cstdint>
#include <string>

namespace marlune {

// What one conversion works on: the two names from the argument vector and the three numbers
// that the input's header yields. Names are kept as the bytes the system gave us, of any length.
struct ConversionOptions {
    int32_t channelCount = 1;
    int32_t fsMultiple = 64;
    uint32_t frameCount = 0; // 0: the input does not announce its frame count
    std::string outputName;
    std::string inputName;
};

// Ends option handling: the message goes to its stream, the usage text follows on standard
// error, and the process ends with exitCode. -h is one of these, with no message and code 0.
struct UsageRequest {
    std::string message;
    Stream stream = Stream::standardError;
    int exitCode = 1;
};

void initOptions(ConversionOptions& options);

// Fills inputName and outputName from argv (argv[0] is the command name, a null entry closes
// it). Throws UsageRequest for -h and for every option error.
void parseOptions(const char* const* argv, ConversionOptions& options);

// Throws UsageRequest when a name is missing, the input's first. Returns 0.
int checkOptions(const ConversionOptions& options);

// The usage text, exactly as printed.
const std::string& usageText();

} // namespace marlune
