#include "cli/ConversionOptions.h"

#include <cstring>

namespace marlune {

void initOptions(ConversionOptions& options)
{
    options = ConversionOptions {};
}

void parseOptions(const char* const* argv, ConversionOptions& options)
{
    // The entry after -i or -o is always that option's value, whatever it holds.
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
    static const std::string text = "\nUsage:\n"
                                    "Reference Kestrafold                                       \n"
                                    "  -i <filename> : Name of the DST coded input file (*.dff) \n"
                                    "  -o <filename> : Name of the DSD output file (*.dff)      \n"
                                    "  -h            : print this list                          \n\n";
    return text;
}

} // namespace marlune
