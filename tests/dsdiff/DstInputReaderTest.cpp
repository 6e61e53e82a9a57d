// The input reader: the chunk walk for the header, the progress lines and the frame sequence.
#include "common/FatalError.h"
#include "dsdiff/DstInputReader.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace marlune {
namespace {

using namespace testkit;

// Holds one reader together with the variables it fills. Opening sets the rate multiple, channel
// count and frame count, and each frame read then sets the buffer and its byte count. Tests that
// need several files make their own reader and reuse these variables, so values from an earlier
// pass remain until they are overwritten.
class InputReaderTest : public testing::Test {
protected:
    // Opens `bytes` as an input file; returns the progress lines printed.
    std::string open(const std::string& bytes)
    {
        writeFile(path, bytes);
        std::ostringstream out;
        reader.openInput(path.string(), fsMultiple, channelCount, frameCount, out);
        return out.str();
    }

    // Opens `bytes` expecting a failure; returns what was printed before it and the error.
    std::pair<std::string, FatalError> openFailing(const std::string& bytes)
    {
        writeFile(path, bytes);
        std::ostringstream out;
        try {
            reader.openInput(path.string(), fsMultiple, channelCount, frameCount, out);
        } catch (const FatalError& error) {
            return { out.str(), error };
        }
        ADD_FAILURE() << "openInput did not fail";
        return { out.str(), FatalError("") };
    }

    // Reads until the reader returns something other than 0. The buffer is reused for each frame,
    // so its bytes are copied out before the next read, and only the first `frameByteCount` of
    // them belong to the frame.
    std::vector<std::string> readAllFrames()
    {
        std::vector<std::string> frames;
        while (reader.readNextFrame(frameBuffer, frameByteCount) == 0)
            frames.emplace_back(reinterpret_cast<const char*>(frameBuffer.data()), frameByteCount);
        return frames;
    }

    TempDir dir;
    std::filesystem::path path = dir.path("in.dff");
    DstInputReader reader;
    int32_t fsMultiple = 0;
    int32_t channelCount = 0;
    uint32_t frameCount = 0;
    // The buffer's size is also the largest frame the reader accepts, which the test for oversized
    // frames relies on.
    std::vector<uint8_t> frameBuffer = std::vector<uint8_t>(4096);
    int32_t frameByteCount = 0;
};

TEST_F(InputReaderTest, ReadsTheHeaderAndPrintsTheProgressLines)
{
    DstFile file;
    file.channelCount = 6;
    // The count is taken from what the file announces; it does not come from counting frames.
    file.announcedFrames = 7;
    const std::string lines = open(file.bytes());
    EXPECT_EQ(lines, "Input filename     : " + path.string() + "\n"
                     "Samplefrequency    : 2822400 (64xFS44)\n"
                     "Number of channels : 6\n");
    EXPECT_EQ(fsMultiple, 64);
    EXPECT_EQ(channelCount, 6);
    EXPECT_EQ(frameCount, 7u);
    EXPECT_EQ(reader.frameRate, 75);
}

// The channel count is given as its two raw bytes, so that a case can set the high byte as well.
struct HeaderCase {
    const char* name;
    uint32_t sampleRate;
    std::string channelCountBytes;
    int32_t fsMultiple;
    int32_t channelCount;
};

// The base fixture already derives from testing::Test. The parameter therefore comes from
// WithParamInterface, since TestWithParam would bring in a second Test base.
class HeaderValues : public InputReaderTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderValues, AreTakenAsTheyStand)
{
    const HeaderCase& expected = GetParam();
    DstFile file;
    // This CHNL chunk holds nothing but the count, with no channel IDs behind it, and the header
    // must still be accepted.
    std::string properties = fsChunk(expected.sampleRate) + chunk("CHNL", expected.channelCountBytes);
    // A file whose own "FS  " and "CHNL" come first in "PROP" is found before the builder's.
    const std::string bytes = container("FRM8", "DSD ",
        chunk("FVER", bigEndianBytes(4, 0)) + container("PROP", "SND ", properties)
            + chunk("DST ", frteChunk(0)));
    open(bytes);
    EXPECT_EQ(fsMultiple, expected.fsMultiple);
    EXPECT_EQ(channelCount, expected.channelCount);
}

// Bytes 01 06 would be 262 as a 16-bit number, but only the low byte counts and gives 6. The
// multiple is a whole-number division: 3072000 / 44100 is about 69.66 and becomes 69. The names
// from the lambda become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderValues,
    testing::Values(HeaderCase { "dsd64", 2822400, std::string("\x00\x06", 2), 64, 6 },
        HeaderCase { "dsd128", 5644800, std::string("\x00\x02", 2), 128, 2 },
        HeaderCase { "dsd256", 11289600, std::string("\x00\x01", 2), 256, 1 },
        HeaderCase { "highByteIgnored", 2822400, std::string("\x01\x06", 2), 64, 6 },
        HeaderCase { "rateTruncated", 3072000, std::string("\x00\x02", 2), 69, 2 }),
    [](const auto& info) { return info.param.name; });

TEST_F(InputReaderTest, StepsOverOddAndLargeChunksBeforeTheHeader)
{
    DstFile file;
    // The 3-byte chunk has a pad byte to step over, and 70000 is more than 16 bits can hold.
    // Landing one byte off would hide the chunks that follow.
    file.beforeProp = chunk("COMT", std::string(3, 'c')) + chunk("DIIN", std::string(70000, 'd'));
    // An odd chunk inside PROP checks that padding is also respected among the properties.
    file.extraProperties = chunk("ABSS", std::string(7, 'a'));
    file.frames = { "abc" };
    open(file.bytes());
    EXPECT_EQ(fsMultiple, 64);
    EXPECT_EQ(channelCount, 2);
    EXPECT_EQ(readAllFrames(), std::vector<std::string> { "abc" });
}

TEST_F(InputReaderTest, ReadsFramesWithPadBytesAndCheckChunks)
{
    DstFile file;
    // The odd lengths 1001 and 5 need pad bytes. The empty frame must come back as a frame of zero
    // bytes and must not be taken for the end.
    file.frames = { std::string(1001, 'a'), "bb", "", std::string(5, 'c') };
    for (bool checkChunks : { false, true }) {
        SCOPED_TRACE(checkChunks);
        file.checkChunks = checkChunks;
        // A new reader for each pass keeps the position and state of the previous file out of the
        // next one.
        DstInputReader fresh;
        writeFile(path, file.bytes());
        std::ostringstream out;
        fresh.openInput(path.string(), fsMultiple, channelCount, frameCount, out);
        std::vector<std::string> frames;
        while (fresh.readNextFrame(frameBuffer, frameByteCount) == 0)
            frames.emplace_back(reinterpret_cast<const char*>(frameBuffer.data()), frameByteCount);
        EXPECT_EQ(frames, file.frames);
        // After the last frame nothing follows, however often it is asked.
        EXPECT_EQ(fresh.readNextFrame(frameBuffer, frameByteCount), 1);
        // Reaching the end leaves the byte count alone: 5 is the length of the last frame.
        EXPECT_EQ(frameByteCount, 5);
    }
}

TEST_F(InputReaderTest, StopsAtTheFirstChunkThatIsNoFrame)
{
    DstFile file;
    file.frames = { "one" };
    // The extra chunks are appended behind the finished container. DSTI is not a frame, so reading
    // ends there and the DSTF chunk after it is not searched for.
    open(file.bytes() + chunk("DSTI", "x") + chunk("DSTF", "not reached"));
    EXPECT_EQ(readAllFrames(), std::vector<std::string> { "one" });
}

// The progress lines show how far the reader got before it failed. The file-name line appears even
// for an empty file, since opening it succeeded, and the rate line appears once FS has been read.
// Plain DSD passes both header values and fails later, with another message on the other stream.
TEST_F(InputReaderTest, HeaderFailuresNameTheProblemOnTheirStreams)
{
    struct FailureCase {
        const char* name;
        std::string bytes;
        std::string printedBefore; // beyond the file-name line
        bool namingMessage;        // "Input file <name> not DSDIFF format" on standard output
    };
    const std::string fver = chunk("FVER", bigEndianBytes(4, 0));
    // The two huge sizes are followed directly by an FS chunk. Padding 2^64 - 1 would wrap to 0
    // and make the walk land on that chunk, and the rate line would then be printed. A size of
    // 2^63 turns negative when taken as a signed 64-bit number. Both must end the walk instead.
    const std::vector<FailureCase> cases = {
        { "empty file", "", "", true },
        { "no FS", container("FRM8", "DSD ", fver + container("PROP", "SND ", chnlChunk(2))), "", true },
        { "no CHNL", container("FRM8", "DSD ", fver + container("PROP", "SND ", fsChunk(2822400))),
            "Samplefrequency    : 2822400 (64xFS44)\n", true },
        { "plain DSD sound", container("FRM8", "DSD ",
              fver + container("PROP", "SND ", fsChunk(2822400) + chnlChunk(2) + cmprChunk("DSD ", "not compressed"))
                  + chunk("DSD ", std::string(16, 'x'))),
            "Samplefrequency    : 2822400 (64xFS44)\nNumber of channels : 2\n", false },
        { "cut inside the walk", DstFile {}.bytes().substr(0, 60), "", true },
        { "chunk size of 2^63", container("FRM8", "DSD ", "HUGE" + bigEndianBytes(8, 1ull << 63) + fsChunk(2822400)),
            "", true },
        { "chunk size of 2^64-1", container("FRM8", "DSD ", "HUGE" + bigEndianBytes(8, ~0ull) + fsChunk(2822400)),
            "", true },
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        DstInputReader fresh;
        writeFile(path, failure.bytes);
        std::ostringstream out;
        try {
            fresh.openInput(path.string(), fsMultiple, channelCount, frameCount, out);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            // The stream is checked after the exception, so lines printed before the failure have
            // to be kept.
            EXPECT_EQ(out.str(), "Input filename     : " + path.string() + "\n" + failure.printedBefore);
            EXPECT_EQ(error.exitCode(), 1);
            if (failure.namingMessage) {
                EXPECT_EQ(error.text(), "Input file " + path.string() + " not DSDIFF format\n");
                EXPECT_EQ(error.stream(), Stream::standardOutput);
            } else {
                EXPECT_EQ(error.text(), "ERROR:Input file not DSDIFF format\n");
                EXPECT_EQ(error.stream(), Stream::standardError);
            }
        }
    }
}

TEST_F(InputReaderTest, MissingFilesAndFoldersFailToOpen)
{
    // An empty name gives the folder itself. On some systems a folder can be opened for reading
    // and fails only at the first read, but here it must be refused just like a missing file.
    for (const std::filesystem::path& name : { dir.path("missing.dff"), dir.path("") }) {
        SCOPED_TRACE(name);
        std::ostringstream out;
        DstInputReader fresh;
        try {
            fresh.openInput(name.string(), fsMultiple, channelCount, frameCount, out);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.text(), "\nError opening inputfile: " + name.string() + "\n");
            EXPECT_EQ(error.stream(), Stream::standardOutput);
            // Nothing is printed, because the file-name line comes only after a successful open.
            EXPECT_EQ(out.str(), "");
        }
    }
}

// Frames are numbered from 0 in the messages: the good frame is 0 and the bad one behind it is 1.
TEST_F(InputReaderTest, RefusesFramesThatDoNotFitOrAreCutShort)
{
    struct FrameCase {
        const char* name;
        std::string soundTail; // behind the first, good frame
        std::string message;
    };
    const std::string good = chunk("DSTF", "good");
    // The size is checked before any payload is read. That is why 2^64 - 1 is reported as too
    // large although only three bytes follow it, and it is printed as an unsigned number. A size
    // of 100 fits the buffer and fails only when the file ends. In the last case four of the eight
    // size bytes are there, so no size can be read at all.
    const std::vector<FrameCase> cases = {
        { "larger than the buffer", chunk("DSTF", std::string(4097, 'x')),
            "ERROR: DSTF chunk too large (4097 bytes, at most 4096) in frame 1!\n" },
        { "size of 2^64-1", "DSTF" + bigEndianBytes(8, ~0ull) + "abc",
            "ERROR: DSTF chunk too large (18446744073709551615 bytes, at most 4096) in frame 1!\n" },
        { "cut inside the payload", "DSTF" + bigEndianBytes(8, 100) + "abc",
            "ERROR: DSTF chunk cut short by the end of the file in frame 1!\n" },
        { "cut inside the size", "DSTF" + bigEndianBytes(4, 0),
            "ERROR: DSTF chunk cut short by the end of the file in frame 1!\n" },
    };
    for (const FrameCase& frameCase : cases) {
        SCOPED_TRACE(frameCase.name);
        DstFile file;
        // The sound chunk's own size is irrelevant to the reader: the frames are appended raw.
        const std::string bytes = file.bytes() + good + frameCase.soundTail;
        DstInputReader fresh;
        writeFile(path, bytes);
        std::ostringstream out;
        fresh.openInput(path.string(), fsMultiple, channelCount, frameCount, out);
        // The good frame must be read first, or the failure below would concern the wrong frame.
        ASSERT_EQ(fresh.readNextFrame(frameBuffer, frameByteCount), 0);
        try {
            fresh.readNextFrame(frameBuffer, frameByteCount);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.text(), frameCase.message);
            EXPECT_EQ(error.stream(), Stream::standardError);
        }
    }
}

} // namespace
} // namespace marlune
