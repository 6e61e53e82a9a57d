#include "cli/ConversionOptions.h"

#include <cstring>

namespace marlune {

void initOptions(ConversionOptions& options)
{
    options = ConversionOptions {};
}

namespace {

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
    // The entry after an option that takes a value is always that value, whatever it holds.
    for (int position = 1; argv[position] != nullptr;) {
        const char* option = argv[position];
        const char* value = argv[position + 1];
        if (std::strcmp(option, "-h") == 0)
            throw UsageRequest { "", Stream::standardError, 0 };
        if (std::strcmp(option, "-i") == 0) {
            if (value == nullptr)
                throw UsageRequest {
                    "ERROR: No value for the DST coded input file name was entered!\n\n", Stream::standardOutput };
            options.inputName = value;
            position += 2;
        } else if (std::strcmp(option, "-o") == 0) {
            if (value == nullptr)
                throw UsageRequest {
                    "ERROR: No value for the DSD output file name was entered!\n\n", Stream::standardOutput };
            options.outputName = value;
            position += 2;
        } else if (std::strcmp(option, "--format") == 0) {
            if (value == nullptr)
                throw UsageRequest { "ERROR: No value for the output format was entered!\n\n" };
            options.format = formatNamed(value);
            if (!options.format)
                throw UsageRequest { "ERROR: Unknown output format \"" + std::string(value) + "\": use dff or dsf!\n\n" };
            position += 2;
        } else if (std::strcmp(option, "--no-metadata") == 0) {
            options.keepMetadata = false;
            position += 1;
        } else {
            throw UsageRequest { "Illegal option!\n" };
        }
    }
}

int checkOptions(const ConversionOptions& options)
{
    if (options.inputName.empty())
        throw UsageRequest { "ERROR: Must specify DSDIFF (DST) input file using -i option!\n\n" };
    if (options.outputName.empty())
        throw UsageRequest { "ERROR: Must specify DSDIFF (DSD) output file using -o option!\n\n" };
    return 0;
}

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
                                    "  --no-metadata : Do not keep the input's tags and notes   \n\n";
    return text;
}

} // namespace marlune
