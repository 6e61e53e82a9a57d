#pragma once

#include "signal/SignalSettings.h"

#include <string>
#include <variant>

namespace marlune {

// What kestrafold-generate was asked to do.
struct GenerateRequest {
    SignalSettings settings;
    std::string outputName;
};
struct HelpRequest {};
struct VersionRequest {};
struct OptionError {
    std::string message; // ends with a newline
};
using GenerateOptions = std::variant<GenerateRequest, HelpRequest, VersionRequest, OptionError>;

// Reads the argument vector (argv[0] the command name, closed by a null entry). The settings are
// only parsed here, not checked: the generator decides what it can make.
GenerateOptions parseGenerateOptions(const char* const* argv);

// The text of --help.
extern const char* const generateUsage;

} // namespace marlune
