/*
 * Turns the argument vector into a ConversionOptions and refuses combinations that name no clear
 * job. The caller resets the options, parses, then checks: parsing judges each entry on its own,
 * while checking needs the complete set to tell one file from a batch. Errors, help and the
 * version request all leave as thrown objects, so a normal return means that the options can be
 * used.
 */
#include "cli/ConversionOptions.h"

#include <cstdlib>
#include <cstring>

namespace marlune {

void initOptions(ConversionOptions& options)
{
    // Parsing only writes what the arguments name and appends to the list of inputs, so values
    // left from an earlier use would survive without this reset.
    options = ConversionOptions {};
}

namespace {

constexpr long maxThreadCount = 256;

// The match is exact and case-sensitive: "dsf" is known, "DSF" and ".dsf" give no value, which the
// caller turns into an error.
std::optional<OutputFormat> formatNamed(const char* name)
{
    if (std::strcmp(name, "dff") == 0)
        return OutputFormat::dsdiff;
    if (std::strcmp(name, "dsf") == 0)
        return OutputFormat::dsf;
    return std::nullopt;
}

} // namespace

void parseOptions(const char* const* argv, ConversionOptions& options)
{
    // Compares whole entries, so "-j4" and "--format=dsf" match nothing here; a value must be an
    // entry of its own.
    const auto is = [](const char* option, const char* name, const char* longName = nullptr) {
        return std::strcmp(option, name) == 0 || (longName && std::strcmp(option, longName) == 0);
    };
    // The entry after an option that takes a value is always that value, whatever it holds.
    for (int position = 1; argv[position] != nullptr;) {
        const char* option = argv[position];
        // Reading one past the option is within bounds, as the current entry is not null; at the
        // end of the vector, value is the closing null.
        const char* value = argv[position + 1];
        int taken = 1;
        // Takes effect when it is reached: an error in an earlier entry wins, and in "-i -h" the
        // "-h" is a file name.
        if (is(option, "-h"))
            throw UsageRequest { "", Stream::standardError, 0 };
        if (is(option, "--version"))
            throw VersionRequest {};
        if (is(option, "-i")) {
            // Only a missing entry is caught here. An empty name passes and is refused by
            // checkOptions().
            if (value == nullptr)
                throw UsageRequest {
                    "ERROR: No value for the DST coded input file name was entered!\n\n", Stream::standardOutput };
            options.inputName = value;
            taken = 2;
        } else if (is(option, "-o")) {
            if (value == nullptr)
                throw UsageRequest {
                    "ERROR: No value for the DSD output file name was entered!\n\n", Stream::standardOutput };
            options.outputName = value;
            taken = 2;
        } else if (is(option, "-d", "--output-dir")) {
            // An empty folder must be refused here, because batch() tells the two modes apart by
            // whether outputFolder is empty; stored, it would look like a single-file run.
            if (value == nullptr || *value == '\0')
                throw UsageRequest { "ERROR: No value for the output folder was entered!\n\n" };
            options.outputFolder = value;
            taken = 2;
        } else if (is(option, "--format")) {
            if (value == nullptr)
                throw UsageRequest { "ERROR: No value for the output format was entered!\n\n" };
            options.format = formatNamed(value);
            if (!options.format)
                throw UsageRequest { "ERROR: Unknown output format \"" + std::string(value) + "\": use dff or dsf!\n\n" };
            taken = 2;
        } else if (is(option, "-j", "--threads")) {
            char* end = nullptr;
            // The value is tested before *end below, since end stays null when there is no value.
            // "4x" stops at the x and is refused, "-3" is below 1, and a number too large for long
            // is clamped by strtol to a limit outside the range. Zero is refused too, so 0 in
            // threadCount keeps its meaning of "not given".
            const long count = value ? std::strtol(value, &end, 10) : 0;
            if (value == nullptr || *value == '\0' || *end != '\0' || count < 1 || count > maxThreadCount)
                throw UsageRequest { "ERROR: -j takes a number of threads from 1 to " + std::to_string(maxThreadCount) + "!\n\n" };
            options.threadCount = static_cast<unsigned>(count);
            taken = 2;
        } else if (is(option, "--no-metadata")) {
            options.keepMetadata = false;
        } else if (is(option, "-f", "--force")) {
            options.replaceOutputs = true;
        } else if (is(option, "-q", "--quiet")) {
            options.quiet = true;
        } else if (options.batch() && option[0] != '-') {
            options.inputs.emplace_back(option); // after -d, what is no option is a file or folder to convert
        } else {
            // A name given before -d lands here as well, since batch() is still false then: "-d
            // out a.dff" is accepted, "a.dff -d out" is not. In a batch, a name that starts with
            // '-' needs a path such as "./-a.dff".
            throw UsageRequest { "Illegal option!\n" };
        }
        // Steps over the value too, so that it is not read as an option.
        position += taken;
    }
}

int checkOptions(const ConversionOptions& options)
{
    // The batch is settled first, as it has no use for the single-file names whose absence is an
    // error below.
    if (options.batch()) {
        if (!options.inputName.empty() || !options.outputName.empty())
            throw UsageRequest { "ERROR: Use -i and -o for one file, or -d and the files and folders to convert, not both!\n\n" };
        if (options.inputs.empty())
            throw UsageRequest { "ERROR: No file or folder to convert was named after the options!\n\n" };
        return 0;
    }
    if (options.inputName.empty())
        throw UsageRequest { "ERROR: Must specify DSDIFF (DST) input file using -i option!\n\n" };
    if (options.outputName.empty())
        throw UsageRequest { "ERROR: Must specify DSDIFF (DSD) output file using -o option!\n\n" };
    return 0;
}

// The string is built at the first call and lives until the process ends, so callers may keep the
// reference.
const std::string& usageText()
{
    // The first block is the converter's usage from its first version, word for word; options
    // added since follow it in the same style.
    static const std::string text = "\nUsage:\n"
                                    "Reference Kestrafold                                       \n"
                                    "  -i <filename> : Name of the DST coded input file (*.dff) \n"
                                    "  -o <filename> : Name of the DSD output file (*.dff)      \n"
                                    "  -h            : print this list                          \n\n"
                                    "  --format <f>  : Output format: dff (DSDIFF) or dsf (DSF) \n"
                                    "  --no-metadata : Do not keep the input's tags and notes   \n"
                                    "  -d <folder>   : Output folder (--output-dir): convert the\n"
                                    "                  files and folders named after options    \n"
                                    "  -f            : Replace outputs that exist (--force)     \n"
                                    "  -j <count>    : Threads that decode (--threads)          \n"
                                    "  -q            : Only errors, warnings, summary (--quiet) \n"
                                    "  --version     : print the version                        \n\n";
    return text;
}

} // namespace marlune
