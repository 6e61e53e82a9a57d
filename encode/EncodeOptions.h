#pragma once

#include "encoder/EncoderOptions.h"

#include <string>
#include <variant>

namespace marlune {

// What kestrafold-encode was asked to do.
struct EncodeRequest {
    std::string inputName;
    std::string outputName;
    EncoderOptions encoder;
};
struct EncodeHelp {};
struct EncodeVersion {};
struct EncodeOptionError {
    std::string message; // ends with a newline
};
using EncodeOptions = std::variant<EncodeRequest, EncodeHelp, EncodeVersion, EncodeOptionError>;

// Reads the argument vector (argv[0] the command name, closed by a null entry). As with
// kestrafold, the entry after -i or -o is always taken as its value.
EncodeOptions parseEncodeOptions(const char* const* argv);

// The text of --help.
extern const char* const encodeUsage;

} // namespace marlune
