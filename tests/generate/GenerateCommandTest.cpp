/*
 * Runs the generate command inside the test process and checks its exit code, its two text streams
 * and the file it leaves on disk. runGenerate turns a list of strings into an argument vector and
 * catches both streams. expectedFile builds the right answer from the signal generator and the
 * writer's header, so no sample files need to be stored. Tests that name an output file work in a
 * temporary folder of their own, which keeps the checks for a missing file independent of earlier
 * cases.
 */
#include "generate/GenerateCommand.h"
#include "generate/GenerateOptions.h"

#include "common/Version.h"
#include "dsdiff/DsdOutputWriter.h"
#include "signal/DsdSignalGenerator.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace marlune {
namespace {

// The exit code starts at -1, which is neither the 0 of success nor the 1 of a refusal.
struct GenerateRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

GenerateRun runGenerate(const std::vector<std::string>& arguments)
{
    // The program name takes slot 0, as in a real argument vector, and a null pointer marks the
    // end, since generate gets no count. The pointers lead into the caller's strings, which
    // outlive the call.
    std::vector<const char*> argv{"kestrafold-generate"};
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = generate(argv.data(), out, err);
    return {exitCode, out.str(), err.str()};
}

// Overwrites eight bytes in place, highest byte first: 0x0102 leaves six zero bytes, then 1, then
// 2. The string must already reach to offset + 8, as nothing is appended.
void putBigEndian64(std::string& bytes, std::size_t offset, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        bytes[offset + i] = static_cast<char>(value >> (56 - 8 * i));
    }
}

// The file the command must write: the writer's header with both sizes patched, then the
// generator's frames.
std::string expectedFile(const SignalSettings& settings)
{
    DsdSignalGenerator generator(settings);
    std::string sound;
    std::vector<uint8_t> frame(generator.frameByteCount());
    for (int64_t f = 0; f < generator.frameCount(); ++f) {
        generator.renderFrame(frame);
        sound.append(frame.begin(), frame.end());
    }
    std::string file = dsdHeaderImage(settings.channelCount, settings.fsMultiple);
    // The outer size sits behind the four-byte chunk name and leaves out the 12 bytes of name and
    // size field themselves. It must cover the sound data, which is not yet part of the string
    // here.
    putBigEndian64(file, 4, file.size() + sound.size() - 12);
    // The header ends with the size field of the sound chunk, so its last eight bytes are the ones
    // to fill.
    putBigEndian64(file, file.size() - 8, sound.size());
    return file + sound;
}

TEST(GenerateCommand, WritesTheGeneratedFramesIntoADsdiffFile)
{
    // The settings spell out what the options should be parsed into; the first case also checks
    // that options left out fall back to the SignalSettings defaults. Durations become whole
    // frames of 1/75 s, and the summary shows the resulting length: 0.1 s is 7.5 frames, which
    // become 8, and 8 / 75 is printed as 0.11 s.
    const struct {
        std::vector<std::string> options;
        SignalSettings settings;
        const char* summary;
    } cases[] = {
        {{"--seconds", "0.1"}, {.seconds = 0.1},
            "Signal             : music, 2 channels, 2822400 Hz, 0.11 s (8 frames)\n"},
        {{"--signal", "chirp", "--rate", "128", "--channels", "1", "--seconds", "0.04", "--level", "-3"},
            {.kind = SignalKind::chirp, .fsMultiple = 128, .channelCount = 1, .seconds = 0.04, .peakLevelDb = -3},
            "Signal             : chirp, 1 channel, 5644800 Hz, 0.04 s (3 frames)\n"},
        {{"--signal", "bursts", "--rate", "256", "--channels", "6", "--seconds", "0.02", "--seed", "99"},
            {.kind = SignalKind::bursts, .fsMultiple = 256, .channelCount = 6, .seed = 99, .seconds = 0.02},
            "Signal             : bursts, 6 channels, 11289600 Hz, 0.03 s (2 frames)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        testkit::TempDir dir;
        const std::string output = dir.path("out.dff").string();
        auto options = c.options;
        // The path joins the options only here, because it is not known before the temporary
        // folder exists.
        options.insert(options.end(), {"-o", output});
        const GenerateRun run = runGenerate(options);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "Output filename    : " + output + "\n" + c.summary);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(testkit::readFile(output) == expectedFile(c.settings)); // too long to print
    }
}

TEST(GenerateCommand, HelpGoesToStandardOutput)
{
    for (const char* option : {"-h", "--help"}) {
        // The unknown option after the help option must go unnoticed, and the missing output file
        // must not be reported: help ends the parsing where it stands.
        const GenerateRun run = runGenerate({"--seconds", "1", option, "--bogus"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, generateUsage);
        EXPECT_EQ(run.err, "");
    }
}

TEST(GenerateCommand, VersionGoesToStandardOutput)
{
    const GenerateRun run = runGenerate({"--version", "--bogus"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("kestrafold-generate (Marlune) ") + marluneVersion + "\n");
    EXPECT_EQ(run.err, "");
}

// Every refused request ends with exit code 1, says why on standard error and leaves no file.
TEST(GenerateCommand, RefusesWhatItCannotDo)
{
    // Messages about a malformed command line end with this hint. The last four cases parse well
    // but ask for values outside the supported range, and their messages name the limits instead.
    const std::string tryHelp = "Try kestrafold-generate --help\n";
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--bogus", "-o", "OUT"}, "Unknown option: --bogus\n" + tryHelp},
        {{"-o"}, "Option -o needs a value\n" + tryHelp},
        {{"-o", "OUT", "--seconds"}, "Option --seconds needs a value\n" + tryHelp},
        {{}, "No output file given (-o <file>)\n" + tryHelp},
        {{"--seconds", "abc", "-o", "OUT"}, "Invalid value for --seconds: abc\n" + tryHelp},
        {{"--seconds", "5s", "-o", "OUT"}, "Invalid value for --seconds: 5s\n" + tryHelp},
        {{"--seconds", "", "-o", "OUT"}, "Invalid value for --seconds: \n" + tryHelp},
        {{"--rate", "64.0", "-o", "OUT"}, "Invalid value for --rate: 64.0\n" + tryHelp},
        {{"--channels", "99999999999", "-o", "OUT"}, "Invalid value for --channels: 99999999999\n" + tryHelp},
        {{"--seed", "-1", "-o", "OUT"}, "Invalid value for --seed: -1\n" + tryHelp},
        {{"--signal", "noise", "-o", "OUT"}, "Invalid value for --signal: noise\n" + tryHelp},
        {{"--level", "loud", "-o", "OUT"}, "Invalid value for --level: loud\n" + tryHelp},
        {{"--rate", "32", "-o", "OUT"}, "Unsupported sample rate: 32 x 44100 Hz (use 64, 128 or 256)\n"},
        {{"--channels", "7", "-o", "OUT"}, "Unsupported channel count: 7 (use 1 to 6)\n"},
        {{"--seconds", "-1", "-o", "OUT"}, "Unsupported duration: use more than 0 and at most 86400 seconds\n"},
        {{"--level", "0", "-o", "OUT"}, "Unsupported level: the modulator takes peaks of at most -3 dB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        testkit::TempDir dir;
        const std::string output = dir.path("out.dff").string();
        auto options = c.options;
        // OUT stands for the output path in the table and is swapped for the real one here. The
        // cases without it name no output file at all.
        for (auto& option : options) {
            if (option == "OUT") {
                option = output;
            }
        }
        const GenerateRun run = runGenerate(options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
        // Refusal has to come before the output is opened; otherwise an empty file could be left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST(GenerateCommand, ReportsAnOutputThatCannotBeCreated)
{
    testkit::TempDir dir;
    // The folder in the path is never created, so the options are valid and the failure comes from
    // opening the file.
    const std::string output = dir.path("missing-folder/out.dff").string();
    const GenerateRun run = runGenerate({"--seconds", "0.1", "-o", output});
    EXPECT_EQ(run.exitCode, 1);
    // Unlike the refusals above, this message is expected on standard output, and after a line
    // break.
    EXPECT_EQ(run.out, "\nError opening outputfile: " + output + "\n");
}

} // namespace
} // namespace marlune
