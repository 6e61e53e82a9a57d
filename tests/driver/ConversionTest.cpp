// Whole conversions through convert(): the frame loop, the output's bytes and the refusals.
#include "driver/Conversion.h"
#include "dsdiff/DsdOutputWriter.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace marlune {
namespace {

using namespace testkit;

// The output a conversion must produce: the header with its sizes, then the frames' bytes.
std::string expectedOutput(int channelCount, int fsMultiple, const std::vector<std::string>& dsdFrames)
{
    std::string sound;
    for (const std::string& frame : dsdFrames)
        sound += frame;
    // The header image comes without its two sizes, so both are patched in here. Taking the image
    // unpatched, as the midway failure test does, stands for an output that was not finished.
    std::string bytes = dsdHeaderImage(channelCount, fsMultiple) + sound;
    // The form size does not count the form's own 4-byte ID and 8-byte size. Three stereo frames
    // at 64 times 44100 Hz give 130 + 28224 bytes in all, so the field at offset 4 holds 28342.
    const std::string formSize = bigEndianBytes(8, bytes.size() - 12);
    bytes.replace(4, 8, formSize);
    // The header is 122 bytes plus 4 for each channel ID, and its last 8 bytes are the size of the
    // sound. For stereo that is a 130-byte header with the size at offsets 122 to 129.
    bytes.replace(122 + 4 * channelCount - 8, 8, bigEndianBytes(8, sound.size()));
    return bytes;
}

// googletest builds a new fixture for every test, so each starts in its own directory. The member
// order matters: the two names are initialised from `dir`, which has to exist before them.
class ConversionTest : public testing::Test {
protected:
    TempDir dir;
    std::string input = dir.path("in.dff").string();
    std::string output = dir.path("out.dff").string();
};

struct GeometryCase {
    int fsMultiple;
    int channelCount;
};

// Takes the directory and file names from the fixture above and adds the parameter, so each rate
// and channel count runs as a test of its own.
class PlainFrames : public ConversionTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(PlainFrames, ConvertToTheHeaderFollowedByTheirBytes)
{
    const GeometryCase geometry = GetParam();
    // A frame lasts 588 samples at 44100 Hz, 1/75 of a second, with one bit per DSD sample. At 64
    // times that is 64 × 588 / 8 = 4704 bytes a channel, or 9408 for stereo; the division leaves
    // no remainder at the rates tested.
    const std::size_t frameBytes = geometry.fsMultiple * 588 / 8 * geometry.channelCount;
    std::vector<std::string> dsd;
    DstFile file;
    file.sampleRate = geometry.fsMultiple * 44100;
    file.channelCount = geometry.channelCount;
    file.announcedFrames = 3;
    for (int i = 0; i < 3; ++i) {
        // The bare bytes are kept for the expected output, while the file gets the same bytes
        // wrapped as a plain frame.
        dsd.push_back(patternBytes(frameBytes, i));
        file.frames.push_back(plainFrame(dsd.back()));
    }
    writeFile(input, file.bytes());
    const ConversionRun run = runConvert({ "-i", input, "-o", output });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Standard error must be entirely empty, so a stray warning or progress text fails the test as
    // well.
    EXPECT_EQ(run.err, "");
    // The whole of standard output is compared, which fixes the order, the column padding and the
    // absence of further lines.
    EXPECT_EQ(run.out, "Input filename     : " + input + "\n"
            + "Samplefrequency    : " + std::to_string(geometry.fsMultiple * 44100) + " ("
            + std::to_string(geometry.fsMultiple) + "xFS44)\n"
            + "Number of channels : " + std::to_string(geometry.channelCount) + "\n"
            + "Output filename    : " + output + "\n");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two long binary strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(readFile(output) == expectedOutput(geometry.channelCount, geometry.fsMultiple, dsd));
}

INSTANTIATE_TEST_SUITE_P(Rates, PlainFrames,
    testing::Values(GeometryCase { 64, 1 }, GeometryCase { 64, 2 }, GeometryCase { 64, 5 }, GeometryCase { 64, 6 },
        GeometryCase { 128, 1 }, GeometryCase { 128, 2 }, GeometryCase { 128, 5 }, GeometryCase { 128, 6 },
        GeometryCase { 256, 1 }, GeometryCase { 256, 2 }, GeometryCase { 256, 5 }, GeometryCase { 256, 6 }),
    [](const auto& info) {
        // googletest wants parameter names that are unique and made of letters, digits and
        // underscores; stereo at 64 times becomes "64x_2ch".
        return testing::PrintToString(info.param.fsMultiple) + "x_" + testing::PrintToString(info.param.channelCount)
            + "ch";
    });

TEST_F(ConversionTest, TheAnnouncedFrameCountDecidesHowManyFramesConvert)
{
    // With 3 announced and 5 present, the loop stops after the third frame. An announcement of 0
    // sets no limit, so all 4 frames present convert, and a file with no frames still gives a
    // complete output with a sound size of 0.
    struct CountCase {
        uint32_t announced;
        int present;
        int converted;
    };
    // Fewer frames than announced is a file cut short: tests/malformed has those cases.
    for (const CountCase countCase : { CountCase { 3, 5, 3 }, CountCase { 0, 4, 4 }, CountCase { 0, 0, 0 } }) {
        SCOPED_TRACE(countCase.announced);
        DstFile file;
        file.announcedFrames = countCase.announced;
        std::vector<std::string> dsd;
        for (int i = 0; i < countCase.present; ++i) {
            dsd.push_back(patternBytes(9408, i));
            file.frames.push_back(plainFrame(dsd.back()));
        }
        writeFile(input, file.bytes());
        // The options stand in the other order than in the tests around it, so -o before -i is
        // covered too.
        ASSERT_EQ(runConvert({ "-o", output, "-i", input }).exitCode, 0);
        // Cuts the expectation to the frames that convert, 5 down to 3 in the first case.
        // `converted` must not exceed `present`, or empty frames would be added here.
        dsd.resize(countCase.converted);
        EXPECT_TRUE(readFile(output) == expectedOutput(2, 64, dsd));
    }
}

TEST_F(ConversionTest, ShortFramesAreFilledWithZeros)
{
    DstFile file;
    // The first frame chunk holds no byte at all and the second only two bytes of sound. Neither
    // counts as an error: the exit code stays 0.
    file.frames = { "", plainFrame("\xff\xfe") };
    writeFile(input, file.bytes());
    ASSERT_EQ(runConvert({ "-i", input, "-o", output }).exitCode, 0);
    // The expected second frame is FF FE followed by 9406 zeros, the full 9408 bytes of a stereo
    // frame.
    std::string second(9408, '\0');
    second[0] = '\xff';
    second[1] = '\xfe';
    EXPECT_TRUE(readFile(output) == expectedOutput(2, 64, { std::string(9408, '\0'), second }));
}

TEST_F(ConversionTest, AnyNameLinuxAllowsWorks)
{
    // The longest name has 204 bytes, and 207 with the prefix added below, which stays under
    // Linux's limit of 255 bytes for a file name. One name is not valid UTF-8, so names have to
    // pass through as plain bytes.
    const std::vector<std::string> names = { "with space.dff", "-dash.dff", "ünïcödé.dff",
        std::string("invalid-\xff\xfe-utf8.dff"), std::string(200, 'n') + ".dff" };
    DstFile file;
    file.frames = { plainFrame(patternBytes(9408, 1)) };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The prefix keeps input and output apart in the same directory; with one name for both,
        // the conversion would be refused.
        const std::string in = dir.path("in-" + name).string();
        const std::string out = dir.path(name).string();
        writeFile(in, file.bytes());
        const ConversionRun run = runConvert({ "-i", in, "-o", out });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The name must be printed byte for byte, without escaping or replacing what is not valid
        // text.
        EXPECT_NE(run.out.find("Output filename    : " + out + "\n"), std::string::npos);
        EXPECT_EQ(readFile(out).size(), 130u + 9408u);
    }
}

TEST_F(ConversionTest, AnOutputThatIsTheInputIsRefusedAndTheInputKept)
{
    DstFile file;
    file.frames = { plainFrame(patternBytes(9408, 1)) };
    const std::string original = file.bytes();
    writeFile(input, original);
    // The link and the path through "sub/.." lead to the same file by resolving the path. The hard
    // link is a separate name of the same file, so comparing resolved paths would miss it; only
    // the file's identity on the device tells.
    std::filesystem::create_symlink(input, dir.path("link.dff"));
    std::filesystem::create_hard_link(input, dir.path("hard.dff"));
    // The directory has to exist, because Linux looks up "sub" before it follows the ".." behind
    // it.
    std::filesystem::create_directory(dir.path("sub"));
    for (const std::string& sameFile : { input, dir.path("sub/../in.dff").string(), dir.path("link.dff").string(),
             dir.path("hard.dff").string() }) {
        SCOPED_TRACE(sameFile);
        const ConversionRun run = runConvert({ "-i", input, "-o", sameFile });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "ERROR: The output file is the input file: " + sameFile + "\n");
        // The refusal comes before the output is announced. It also has to come before the output
        // is opened for writing, since truncating it would empty the input.
        EXPECT_EQ(run.out.find("Output filename"), std::string::npos);
        EXPECT_TRUE(readFile(input) == original);
    }
}

TEST_F(ConversionTest, UnsupportedGeometryIsRefusedBeforeTheOutputIsCreated)
{
    // The channel count is kept as its two raw big-endian bytes, so that counts such as 0 can be
    // written into the file as they are.
    struct GeometryRefusal {
        uint32_t sampleRate;
        std::string channelCountBytes;
        std::string message;
    };
    // The explicit length 2 is needed because the bytes start with a zero, at which a plain C
    // string would end. The multiple in the message is rounded down: 3072000 / 44100 is 69.66 and
    // is reported as 69.
    const std::vector<GeometryRefusal> cases = {
        { 3072000, std::string("\x00\x02", 2),
            "ERROR: Unsupported sample rate (69xFS44): only 64, 128 and 256 times 44100 Hz can be converted!\n" },
        { 44100, std::string("\x00\x02", 2),
            "ERROR: Unsupported sample rate (1xFS44): only 64, 128 and 256 times 44100 Hz can be converted!\n" },
        { 2822400, std::string("\x00\x00", 2), "ERROR: Unsupported number of channels (0)!\n" },
        { 2822400, std::string("\x00\x80", 2), "ERROR: Unsupported number of channels (128)!\n" },
        { 11289600, std::string("\x00\x41", 2), "ERROR: Unsupported number of channels (65)!\n" },
    };
    for (const GeometryRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.message);
        // The file is put together chunk by chunk, with the count from the case and no channel IDs
        // behind it. It does hold a frame, so the geometry is the reason for the refusal.
        const std::string bytes = container("FRM8", "DSD ",
            container("PROP", "SND ", fsChunk(refusal.sampleRate) + chunk("CHNL", refusal.channelCountBytes))
                + chunk("DST ", frteChunk(1) + chunk("DSTF", plainFrame("x"))));
        writeFile(input, bytes);
        const ConversionRun run = runConvert({ "-i", input, "-o", output });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, refusal.message);
        // All cases share one output name, so a file left behind by any of them would be noticed
        // here.
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(ConversionTest, AFailureMidwayLeavesTheFramesSoFarWithZeroSizes)
{
    DstFile file;
    const std::string first = patternBytes(9408, 1);
    file.frames = { plainFrame(first) };
    // The second frame claims more bytes than the file holds.
    writeFile(input, file.bytes() + "DSTF" + bigEndianBytes(8, 5000) + "short");
    // The appended chunk announces 5000 bytes and only 5 follow. Frames are numbered from 0, so
    // the message calls this second frame "frame 1".
    const ConversionRun run = runConvert({ "-i", input, "-o", output });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ERROR: DSTF chunk cut short by the end of the file in frame 1!\n");
    // The header is expected unpatched: the sizes are filled in only when a conversion completes,
    // while the sound already written stays in the file.
    EXPECT_TRUE(readFile(output) == dsdHeaderImage(2, 64) + first);
}

TEST_F(ConversionTest, InputOrOutputThatCannotBeOpenedOrWritten)
{
    DstFile file;
    file.frames = { plainFrame(patternBytes(9408, 1)) };
    writeFile(input, file.bytes());
    std::filesystem::create_directory(dir.path("folder"));
    const std::string folder = dir.path("folder").string();

    // Linux lets a directory be opened for reading and fails only at the read, yet the converter
    // must report it as an input that cannot be opened.
    ConversionRun run = runConvert({ "-i", folder, "-o", output });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "\nError opening inputfile: " + folder + "\n");

    run = runConvert({ "-i", input, "-o", folder });
    EXPECT_EQ(run.exitCode, 1);
    // The output is opened only after the input's header was read and described, so the input's
    // lines come before the error.
    EXPECT_TRUE(run.out.ends_with("Number of channels : 2\n\nError opening outputfile: " + folder + "\n"));

    // /dev/full can be opened, but every write to it fails for lack of space. This reaches the
    // error path for writing, whose message goes to standard error, unlike the two for opening.
    run = runConvert({ "-i", input, "-o", "/dev/full" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ERROR: Writing the output file failed (No space left on device)!\n");
}

TEST_F(ConversionTest, TheResultTellsWhatTheConversionDid)
{
    DstFile announced;
    announced.announcedFrames = 2;
    announced.frames = { plainFrame(patternBytes(9408, 1)), plainFrame(patternBytes(9408, 2)) };
    DstFile cutShort;
    // The same two frames without setting an announced count, so the results below expect
    // `framesAnnounced` to be 0.
    cutShort.frames = announced.frames;
    // Taking 100 bytes off the end leaves the second frame incomplete, which is an error. Taking
    // off 9408 + 13 leaves none of its sound: the file just stops early, which gives `endedEarly`
    // and the exit code for concealed errors, but no error text. For the output that cannot be
    // created, 2 frames are announced and 0 written, because the announcement is read before the
    // output is opened.
    const struct {
        const char* name;
        std::string bytes;
        std::string outputName;
        ConversionResult expected;
    } cases[] = {
        { "every frame", announced.bytes(), output, { exitSuccess, 2, 2, 0, 0, false, "", Stream::standardError } },
        { "cut short inside the second frame", cutShort.bytes().substr(0, cutShort.bytes().size() - 100), output,
            { exitFailure, 1, 0, 0, 0, false, "ERROR: DSTF chunk cut short by the end of the file in frame 1!\n",
                Stream::standardError } },
        { "cut short behind the first frame", cutShort.bytes().substr(0, cutShort.bytes().size() - 9408 - 13), output,
            { exitConcealed, 1, 0, 0, 0, true, "", Stream::standardError } },
        { "an output that cannot be created", announced.bytes(), dir.path("no/such/folder.dff").string(),
            { exitFailure, 0, 2, 0, 0, false, "\nError opening outputfile: " + dir.path("no/such/folder.dff").string() + "\n",
                Stream::standardOutput } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(input, c.bytes);
        ConversionRequest request;
        request.inputName = input;
        request.outputName = c.outputName;
        // Calls convert() directly instead of going through runConvert, so the error text and the
        // stream meant for it are read from the result.
        const ConversionResult result = convert(request);
        EXPECT_EQ(result.exitCode, c.expected.exitCode);
        EXPECT_EQ(result.framesWritten, c.expected.framesWritten);
        EXPECT_EQ(result.framesAnnounced, c.expected.framesAnnounced);
        EXPECT_EQ(result.endedEarly, c.expected.endedEarly);
        EXPECT_EQ(result.errorText, c.expected.errorText);
        EXPECT_EQ(result.errorStream, c.expected.errorStream);
    }
}

TEST_F(ConversionTest, QuietLeavesOutTheLinesButNotAnErrorOnStandardOutput)
{
    DstFile file;
    file.frames = { plainFrame(patternBytes(9408, 1)) };
    writeFile(input, file.bytes());
    // Quiet drops the descriptive lines that PlainFrames expects on standard output.
    const ConversionRun quiet = runConvert({ "-q", "-i", input, "-o", output });
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    // An input that is no DSDIFF file fails with its message on standard output.
    writeFile(input, "");
    // The input is empty now. Its message belongs to standard output, the stream that -q otherwise
    // keeps silent, so a quiet mode that dropped everything written there would lose the error.
    const ConversionRun failed = runConvert({ "-q", "-i", input, "-o", output });
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "Input file " + input + " not DSDIFF format\n");
    EXPECT_EQ(failed.err, "");
}

} // namespace
} // namespace marlune
