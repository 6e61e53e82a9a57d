/*
 * Walks the argument vector once, from left to right, and returns one alternative of the variant:
 * a filled request, or the first help, version or error outcome it meets. Each option overwrites
 * its own field of a single request, so unnamed settings keep their initial values and a repeated
 * option takes its last value. Numbers must parse in full, but their ranges are not judged here.
 */
#include "generate/GenerateOptions.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace marlune {

// The defaults quoted here are not applied by the parser: they must agree with the initial values
// in SignalSettings.
const char* const generateUsage =
    "Usage: kestrafold-generate [options] -o <output.dff>\n"
    "Writes a DSDIFF file of plain DSD holding a synthetic test signal.\n"
    "\n"
    "  --signal <kind>   music, white, pink, chirp, silence or bursts (default music)\n"
    "  --seconds <s>     duration, rounded up to whole frames of 1/75 s (default 10)\n"
    "  --rate <n>        sample rate as a multiple of 44100 Hz: 64, 128 or 256 (default 64)\n"
    "  --channels <n>    1 to 6 (default 2)\n"
    "  --seed <n>        the same seed gives the same file (default 1)\n"
    "  --level <dB>      peak level relative to the 1-bit full scale, at most -3 (default -6)\n"
    "  -o <file>         the output file, replaced if it exists\n"
    "  -h, --help        this text\n"
    "  --version         the version of kestrafold-generate\n";

namespace {

// The whole text as a number, or nothing.
template <typename Number>
std::optional<Number> numberOf(std::string_view text)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "64x" parses as 64 with stop at
    // the x; comparing stop with end rejects it. Leading blanks, a plus sign and, for the unsigned
    // seed, a minus sign are refused, and a number too large for the type sets error.
    if (error != std::errc() || stop != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

OptionError invalidValue(std::string_view option, std::string_view value)
{
    return {"Invalid value for " + std::string(option) + ": " + std::string(value) + "\n"};
}

} // namespace

GenerateOptions parseGenerateOptions(const char* const* argv)
{
    GenerateRequest request;
    bool haveOutput = false;
    for (const char* const* arg = argv + 1; *arg != nullptr; ++arg) {
        const std::string_view option = *arg;
        // Help wins over whatever follows it, but not over an earlier mistake: an unknown option
        // before --help is reported instead.
        if (option == "-h" || option == "--help") {
            return HelpRequest{};
        }
        if (option == "--version") {
            return VersionRequest{};
        }
        // An option added here also needs its own branch below, because the final else treats
        // whatever is left as --seed.
        const bool takesValue = option == "-o" || option == "--signal" || option == "--seconds"
            || option == "--rate" || option == "--channels" || option == "--seed" || option == "--level";
        if (!takesValue) {
            return OptionError{"Unknown option: " + std::string(option) + "\n"};
        }
        // Looks ahead before arg moves: stepping onto the closing null entry would make a null
        // string_view here and carry the loop past the end.
        if (arg[1] == nullptr) {
            return OptionError{"Option " + std::string(option) + " needs a value\n"};
        }
        // Steps onto the value, so the loop's own increment then reaches the next option. The
        // value is taken as it stands, even with a leading dash, which is what lets "--level -6"
        // work.
        const std::string_view value = *++arg;
        SignalSettings& settings = request.settings;
        if (option == "-o") {
            request.outputName = value;
            haveOutput = true;
        } else if (option == "--signal") {
            const auto kind = signalKindFromName(value);
            if (!kind) {
                return invalidValue(option, value);
            }
            settings.kind = *kind;
        } else if (option == "--seconds" || option == "--level") {
            const auto number = numberOf<double>(value);
            if (!number) {
                return invalidValue(option, value);
            }
            (option == "--seconds" ? settings.seconds : settings.peakLevelDb) = *number;
        } else if (option == "--rate" || option == "--channels") {
            const auto number = numberOf<int32_t>(value);
            if (!number) {
                return invalidValue(option, value);
            }
            (option == "--rate" ? settings.fsMultiple : settings.channelCount) = *number;
        } else {
            const auto number = numberOf<uint64_t>(value);
            if (!number) {
                return invalidValue(option, value);
            }
            settings.seed = *number;
        }
    }
    // Checked only after the loop, since -o may stand anywhere among the options.
    if (!haveOutput) {
        return OptionError{"No output file given (-o <file>)\n"};
    }
    return request;
}

} // namespace marlune
