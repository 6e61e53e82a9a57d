/*
 * Turns the argument vector into one of four results: a request, a call for help or the version,
 * or an error message. parseEncodeOptions goes through the entries once from left to right and
 * returns at the first one that settles the result; only a pass to the end checks that both file
 * names were given.
 */
#include "encode/EncodeOptions.h"

#include <string_view>

namespace marlune {

// The range 0 to 3 is written out here and in the --refine error, while the check uses
// EncoderOptions::maxRefinementLevel, so the three must change together.
const char* const encodeUsage =
    "Usage: kestrafold-encode -i <DSD input.dff> -o <DST output.dff> [--refine <level>] [--all-features]\n"
    "Compresses the plain DSD of a DSDIFF file into DST, losslessly; kestrafold converts it back.\n"
    "\n"
    "  -i <file>         the input: a DSDIFF file of plain DSD, 64, 128 or 256 x 44100 Hz, 1 to 6 channels\n"
    "  -o <file>         the output, replaced if it exists; written only when the whole file is encoded\n"
    "  --refine <level>  0 to 3: how much of each frame the filters' refinement toward fewer coded\n"
    "                    bits studies; 0 designs each frame's filters by least squares alone (about\n"
    "                    3.5 % larger files), 2 and 3 give files a little smaller, more slowly; default 1\n"
    "  --all-features    use the whole DST format (several segments per channel, tables of one entry,\n"
    "                    plain frames wherever smaller); some players' decoders read only the default subset\n"
    "  -h, --help        this text\n"
    "  --version         the version of kestrafold-encode\n";

EncodeOptions parseEncodeOptions(const char* const* argv)
{
    EncodeRequest request;
    // Separate flags, so that an empty argument after -i or -o still counts as given.
    bool haveInput = false;
    bool haveOutput = false;
    for (const char* const* arg = argv + 1; *arg != nullptr; ++arg) {
        const std::string_view option = *arg;
        // Returns at once: later entries are not looked at, but an error in an earlier one has
        // already won.
        if (option == "-h" || option == "--help")
            return EncodeHelp{};
        if (option == "--version")
            return EncodeVersion{};
        if (option == "--all-features") {
            request.encoder.fullFeatureSet = true;
            continue;
        }
        if (option == "--refine") {
            const char* value = arg[1];
            // Accepts exactly one digit. The tests run in order, so value[1] is read only after
            // value[0] proved to be a digit; "12" fails on the last test.
            if (value == nullptr || value[0] < '0' || value[0] > '0' + EncoderOptions::maxRefinementLevel
                || value[1] != '\0')
                return EncodeOptionError{"Option --refine needs a level from 0 to 3\n"};
            request.encoder.refinementLevel = value[0] - '0';
            ++arg;
            continue;
        }
        if (option != "-i" && option != "-o")
            return EncodeOptionError{"Unknown option: " + std::string(option) + "\n"};
        // Only a missing entry is refused. In "-i -o x" the input is named "-o", and x is then an
        // unknown option.
        if (arg[1] == nullptr)
            return EncodeOptionError{"Option " + std::string(option) + " needs a value\n"};
        (option == "-i" ? request.inputName : request.outputName) = *++arg;
        (option == "-i" ? haveInput : haveOutput) = true;
    }
    if (!haveInput)
        return EncodeOptionError{"No input file given (-i <file>)\n"};
    if (!haveOutput)
        return EncodeOptionError{"No output file given (-o <file>)\n"};
    // An option given twice keeps its last value.
    return request;
}

} // namespace marlune
