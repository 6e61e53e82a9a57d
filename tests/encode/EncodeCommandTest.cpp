// kestrafold-encode in-process: DSD files to DST files and back through kestrafold.
#include "common/Version.h"
#include "driver/Conversion.h"
#include "encode/EncodeCommand.h"
#include "generate/GenerateCommand.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace marlune {
namespace {

// The exit code starts at -1 so that an unset result cannot pass for success.
struct CommandRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Calls a command the way a main function would, but inside the test process with its output
// captured. The argument list holds the program name first and a null pointer last, which marks
// the end as no count is passed. The pointers refer to the strings in `arguments`, which outlive
// the call.
template <typename Command>
CommandRun runCommand(Command command, const char* name, const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{name};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    CommandRun run;
    run.exitCode = command(argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

CommandRun runEncode(const std::vector<std::string>& arguments)
{
    // encode can also be given a progress callback. The lambda settles on the three-argument call
    // that runCommand makes.
    const auto command = [](const char* const* argv, std::ostream& out, std::ostream& err) {
        return encode(argv, out, err);
    };
    return runCommand(command, "kestrafold-encode", arguments);
}

class EncodeCommand : public testing::Test {
protected:
    void SetUp() override
    {
        const CommandRun generated = runCommand(generate, "kestrafold-generate",
            {"--signal", "music", "--seconds", "0.04", "--channels", "2", "-o", dsd});
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
    }

    // Must stay the first member: the initialisers of the three paths below call it, and members
    // are initialised in the order of their declaration.
    testkit::TempDir dir;
    std::string dsd = dir.path("music.dff").string();
    std::string dst = dir.path("music.dst.dff").string();
    std::string back = dir.path("back.dff").string();
};

TEST_F(EncodeCommand, EncodedFilesConvertBackToTheInputInEveryMode)
{
    const std::vector<std::vector<std::string>> modes = {{}, {"--all-features"}, {"--refine", "0"}, {"--refine", "3"},
        {"--refine", "2", "--all-features"}};
    // Every mode writes to the same two files, so from the second pass on both programs also have
    // to replace existing output.
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(testing::PrintToString(mode));
        std::vector<std::string> arguments{"-i", dsd, "-o", dst};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const CommandRun encoded = runEncode(arguments);
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        EXPECT_EQ(encoded.err, "");
        // rfind at position 0 tests for a prefix. The text stops before the figures that depend on
        // the mode.
        EXPECT_EQ(encoded.out.rfind("Input filename     : " + dsd + "\nSamplefrequency    : 2822400 (64xFS44)\n"
            "Number of channels : 2\nOutput filename    : " + dst + "\nEncoded            : 3 frames (0.04 s), ", 0), 0u)
            << encoded.out;
        EXPECT_FALSE(std::filesystem::exists(dst + ".part"));
        // Frames stored plain would survive the round trip too; the size limit shows that the
        // sound was really compressed.
        EXPECT_LT(std::filesystem::file_size(dst), std::filesystem::file_size(dsd) / 2);

        const testkit::ConversionRun converted = testkit::runConvert({"-i", dst, "-o", back});
        ASSERT_EQ(converted.exitCode, exitSuccess) << converted.err;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
        EXPECT_TRUE(testkit::readFile(back) == testkit::readFile(dsd)) << "not bit-exact";
    }
}

// An album's tags and notes travel through DST and back: DSD → DST → DSD gives the same bytes.
TEST_F(EncodeCommand, MetadataChunksTravelAndTheRoundTripIsByteIdentical)
{
    using namespace testkit;
    // The chunks are appended behind the sound. Bytes 4 to 11 of the file hold the size of the
    // outer chunk, which counts everything after its 12-byte header, hence the total less 12.
    // Without the new size the added chunks would lie outside the form.
    const std::string metadata = chunk("ID3 ", id3v23Tag("Title", "Artist")) + chunk("DIIN", countedTextChunk("DITI", "Title"))
        + comtChunk({ { 0, "odd comment" } }) + chunk("MANF", "maker");
    std::string tagged = readFile(dsd) + metadata;
    tagged.replace(4, 8, bigEndianBytes(8, tagged.size() - 12));
    writeFile(dsd, tagged);

    const CommandRun encoded = runEncode({"-i", dsd, "-o", dst});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(encoded.err, "");
    const std::string coded = readFile(dst);
    EXPECT_EQ(coded.substr(coded.size() - metadata.size()), metadata) << "behind the DST sound chunk";

    const testkit::ConversionRun converted = testkit::runConvert({"-i", dst, "-o", back});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_TRUE(readFile(back) == tagged);
}

// At 64 times 44100 Hz a channel has 2822400 / 75 / 8 = 4704 bytes per frame, a stereo frame 9408.
// The 3 * 4704 bytes of sound are thus one and a half frames, and 4704 bytes are missing.
TEST_F(EncodeCommand, APartLastFrameIsCompletedWithSilence)
{
    // One and a half frames: the two go to the encoder as a pair, the second completed.
    const std::string sound = testkit::patternBytes(3 * 4704, 2);
    const std::string prop = testkit::container("PROP", "SND ", testkit::fsChunk(2822400) + testkit::chnlChunk(2)
        + testkit::cmprChunk("DSD ", "not compressed"));
    testkit::writeFile(dsd, testkit::container("FRM8", "DSD ", testkit::chunk("FVER", testkit::bigEndianBytes(4, 0x01040000))
        + prop + testkit::chunk("DSD ", sound)));
    const CommandRun encoded = runEncode({"-i", dsd, "-o", dst});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_NE(encoded.out.find("Encoded            : 2 frames"), std::string::npos) << encoded.out;
    EXPECT_NE(encoded.out.find("Note               : the last frame was completed with 4704 bytes of DSD silence"),
        std::string::npos) << encoded.out;

    const testkit::ConversionRun converted = testkit::runConvert({"-i", dst, "-o", back});
    ASSERT_EQ(converted.exitCode, exitSuccess) << converted.err;
    // The restored file is longer than the input, so the test searches it for the sound followed
    // directly by the added silence bytes, 0x69.
    EXPECT_NE(testkit::readFile(back).find(sound + std::string(4704, '\x69')), std::string::npos);
}

TEST_F(EncodeCommand, FailuresLeaveNoOutputBehind)
{
    // Produces the real DST file that the "already DST" case offers as input.
    ASSERT_EQ(runEncode({"-i", dsd, "-o", dst}).exitCode, 0);
    const std::string text = dir.path("text.dff").string();
    testkit::writeFile(text, "This is not a DSDIFF file at all.");
    const std::string cut = dir.path("cut.dff").string();
    // 5000 bytes are less than one stereo frame of 9408, so the sound ends long before its stated
    // size.
    testkit::writeFile(cut, testkit::readFile(dsd).substr(0, 5000));
    const std::string output = dir.path("out.dff").string();
    // `err` is the beginning of the expected message; those with a line end at their close give
    // the whole line. The "output is the input" case spells the path with an extra "/.", so
    // comparing the two strings would not reveal that both name one file.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {"missing input", {"-i", dir.path("none.dff").string(), "-o", output}, "ERROR: Cannot open the input file "},
        {"not DSDIFF", {"-i", text, "-o", output}, "ERROR: " + text + " is not a DSDIFF file!\n"},
        {"already DST", {"-i", dst, "-o", output}, "ERROR: " + dst + " is compressed (\"DST \"): only plain DSD can be encoded!\n"},
        {"cut short", {"-i", cut, "-o", output}, "ERROR: " + cut + " is cut short or unfinished"},
        {"output is the input", {"-i", dsd, "-o", dir.path(".").string() + "/music.dff"}, "ERROR: The output file is the input file: "},
        {"output folder missing", {"-i", dsd, "-o", dir.path("none/out.dff").string()}, "ERROR: Cannot create the output file "},
        {"no output", {"-i", dsd}, "No output file given (-o <file>)\nTry kestrafold-encode --help\n"},
        {"unknown option", {"-x"}, "Unknown option: -x\nTry kestrafold-encode --help\n"},
        {"refine out of range", {"-i", dsd, "-o", output, "--refine", "4"},
            "Option --refine needs a level from 0 to 3\nTry kestrafold-encode --help\n"},
        {"refine without a level", {"-i", dsd, "-o", output, "--refine"},
            "Option --refine needs a level from 0 to 3\nTry kestrafold-encode --help\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = runEncode(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
    // The loop looks only at `output`, so the case that names the input as its output needs this
    // check of its own.
    EXPECT_TRUE(std::filesystem::exists(dsd)) << "the input survives";
}

TEST_F(EncodeCommand, ProgressIsReportedAfterEveryFrame)
{
    // The fixture's 0.04 s are three frames of 1/75 s.
    std::vector<ConversionProgress> reports;
    // Built by hand because runCommand has no place for the callback.
    const char* argv[] = {"kestrafold-encode", "-i", dsd.c_str(), "-o", dst.c_str(), nullptr};
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = encode(argv, out, err, [&](const ConversionProgress& progress) { reports.push_back(progress); });
    ASSERT_EQ(exitCode, 0) << err.str();
    // Without this count an empty list would pass, as the loop below would have nothing to check.
    // Frames may be encoded in pairs, but each still gets its own report, numbered from 1.
    ASSERT_EQ(reports.size(), 3u);
    for (uint32_t frame = 0; frame < reports.size(); ++frame) {
        EXPECT_EQ(reports[frame].framesDone, frame + 1);
        EXPECT_EQ(reports[frame].frameCount, 3u);
    }
}

// Help needs neither input nor output file and counts as success, unlike a missing option, which
// exits with 1.
TEST_F(EncodeCommand, HelpGoesToStandardOutput)
{
    const CommandRun run = runEncode({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("Usage: kestrafold-encode -i <DSD input.dff> -o <DST output.dff>", 0), 0u);
}

TEST_F(EncodeCommand, VersionGoesToStandardOutput)
{
    const CommandRun run = runEncode({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("kestrafold-encode (Marlune) ") + marluneVersion + "\n");
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace marlune
