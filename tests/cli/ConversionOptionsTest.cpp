// The argument vector: options, their errors and the usage text, through kestrafold's command line.
#include "cli/ConversionOptions.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

namespace marlune {
namespace {

using testkit::runConvert;

// Compared as a whole, so the padding at the line ends and the blank lines at both ends count. A
// new option needs its line here too.
const std::string usage = "\nUsage:\n"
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

// One command line with everything it must produce. The name becomes part of the test's name,
// where GoogleTest accepts letters, digits and underscores, and has to be unique in the list.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
    std::string err;
};

// Has no state of its own; it only carries the parameter to the test body.
class OptionErrors : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionErrors, PrintExactTextsOnTheirStreams)
{
    const OptionCase& expected = GetParam();
    const testkit::ConversionRun run = runConvert(expected.arguments);
    // Both streams are compared in full, so text that moves from one to the other fails twice.
    EXPECT_EQ(run.exitCode, expected.exitCode);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
}

// Each message ends with a blank line and the usage text begins with another newline, so two blank
// lines separate them.
const std::string noInput = "ERROR: Must specify DSDIFF (DST) input file using -i option!\n\n";
const std::string noOutput = "ERROR: Must specify DSDIFF (DSD) output file using -o option!\n\n";

// A missing value after -i or -o is reported on standard output with the usage on the error
// stream; the other errors here put both on the error stream. Help also goes to the error stream,
// but with exit code 0, and needs no complete set of names. An empty name counts as none, and a
// missing input is reported before a missing output.
INSTANTIATE_TEST_SUITE_P(Vectors, OptionErrors,
    testing::Values(
        OptionCase { "noArguments", {}, 1, "", noInput + usage },
        OptionCase { "help", { "-h" }, 0, "", usage },
        OptionCase { "helpAfterInput", { "-i", "in.dff", "-h" }, 0, "", usage },
        OptionCase { "upperCaseOption", { "-I", "in.dff" }, 1, "", "Illegal option!\n" + usage },
        OptionCase { "bareName", { "in.dff" }, 1, "", "Illegal option!\n" + usage },
        OptionCase { "inputWithoutValue", { "-i" }, 1, "ERROR: No value for the DST coded input file name was entered!\n\n", usage },
        OptionCase { "outputWithoutValue", { "-i", "in.dff", "-o" }, 1, "ERROR: No value for the DSD output file name was entered!\n\n",
            usage },
        OptionCase { "inputTwiceNoOutput", { "-i", "a.dff", "-i", "b.dff" }, 1, "", noOutput + usage },
        OptionCase { "emptyInput", { "-i", "", "-o", "out.dff" }, 1, "", noInput + usage },
        OptionCase { "noInput", { "-o", "out.dff" }, 1, "", noInput + usage },
        OptionCase { "emptyOutput", { "-i", "in.dff", "-o", "" }, 1, "", noOutput + usage },
        OptionCase { "formatWithoutValue", { "-i", "in.dff", "--format" }, 1, "",
            "ERROR: No value for the output format was entered!\n\n" + usage },
        OptionCase { "unknownFormat", { "--format", "wav", "-i", "in.dff" }, 1, "",
            "ERROR: Unknown output format \"wav\": use dff or dsf!\n\n" + usage },
        OptionCase { "formatInUpperCase", { "--format", "DSF" }, 1, "", "ERROR: Unknown output format \"DSF\": use dff or dsf!\n\n" + usage },
        OptionCase { "longOptionWithOneDash", { "-no-metadata" }, 1, "", "Illegal option!\n" + usage }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseOptions, ValueAfterAnOptionIsTakenWhateverItHolds)
{
    ConversionOptions options;
    initOptions(options);
    // Laid out like the argv of main: the program's name first and a null pointer last. No count
    // is passed, so the null is what marks the end.
    const char* argv[] = { "CmdName", "-i", "-h", "-o", "-weird name ü", nullptr };
    parseOptions(argv, options);
    // Help is not triggered, because -h stands where the value of -i is expected.
    EXPECT_EQ(options.inputName, "-h");
    EXPECT_EQ(options.outputName, "-weird name ü");
}

TEST(ParseOptions, LaterValueWinsAndNamesHaveNoLengthLimit)
{
    ConversionOptions options;
    initOptions(options);
    const std::string longName(5000, 'x');
    // -o is given twice with -i in between, so the later value has to replace "first" rather than
    // be appended or refused.
    const char* argv[] = { "CmdName", "-o", "first", "-i", "in", "-o", longName.c_str(), nullptr };
    parseOptions(argv, options);
    EXPECT_EQ(options.inputName, "in");
    EXPECT_EQ(options.outputName, longName);
    // 0 means that the options are complete: an input and an output are both named.
    EXPECT_EQ(checkOptions(options), 0);
}

TEST(ParseOptions, FormatAndMetadataOptions)
{
    ConversionOptions options;
    initOptions(options);
    // Unset is a state of its own, distinct from both formats, so that a format that was asked for
    // can be told from none.
    EXPECT_FALSE(options.format) << "the output's name decides";
    EXPECT_TRUE(options.keepMetadata);
    // The first --format asks for dsf, so the dsdiff expected below can come only from the second
    // one.
    const char* argv[] = { "CmdName", "--format", "dsf", "-o", "x.dff", "--no-metadata", "--format", "dff", nullptr };
    parseOptions(argv, options);
    EXPECT_EQ(options.format, OutputFormat::dsdiff) << "a later --format wins";
    EXPECT_FALSE(options.keepMetadata);
}

TEST(OutputFormatFor, DsfByTheNamesEndingInAnyCase)
{
    // The last extension decides: a folder called dir.dff does not matter, and a name that is
    // nothing but ".dsf" qualifies.
    for (const char* dsf : { "a.dsf", "A.DSF", "x.Dsf", ".dsf", "dir.dff/track.dsf" })
        EXPECT_EQ(outputFormatFor(dsf), OutputFormat::dsf) << dsf;
    // Anything else falls back to DSDIFF, including a missing dot, a trailing space and an empty
    // name.
    for (const char* dff : { "a.dff", "a.dsf.dff", "dsf", "a.dsf ", "a_dsf", "" })
        EXPECT_EQ(outputFormatFor(dff), OutputFormat::dsdiff) << dff;
}

TEST(InitOptions, SetsTheDefaults)
{
    ConversionOptions options;
    // Each field is first moved away from its default, so the checks below prove that initOptions
    // resets it and do not merely see what the constructor left.
    options.inputName = "x";
    options.outputName = "y";
    options.format = OutputFormat::dsf;
    options.keepMetadata = false;
    initOptions(options);
    EXPECT_TRUE(options.inputName.empty());
    EXPECT_TRUE(options.outputName.empty());
    EXPECT_FALSE(options.format);
    EXPECT_TRUE(options.keepMetadata);
}

} // namespace
} // namespace marlune
