/*
 * Builds small DSDIFF files in memory, writes them to a temporary folder and checks what the DSD
 * reader makes of them. The builder struct starts from a valid stereo file, and a test changes
 * just the part it is about before turning it into bytes. The reader is then opened on the file,
 * which settles the format and the frame size, and frames are read into a buffer of that size.
 * Files that cannot be encoded must fail at opening, while one that shrinks afterwards must fail
 * at the read.
 */
#include "common/FatalError.h"
#include "dsdiff/DsdInputReader.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlune {
namespace {

using namespace testkit;

// A plain DSD DSDIFF file of the usual layout, with its parts open to change.
struct DsdFile {
    uint32_t sampleRate = 2822400;
    int channelCount = 2;
    std::string compression = cmprChunk("DSD ", "not compressed");
    // One frame of stereo: at 2822400 Hz and 75 frames a second, each channel has 2822400 / 8 / 75
    // = 4704 bytes.
    std::string soundData = std::string(2 * 4704, 'a');
    // Kept apart from `compression` so that a test can change the sound chunk's ID alone, or both
    // together for a DST-coded file.
    std::string soundChunkId = "DSD ";

    std::string bytes() const
    {
        const std::string prop = container("PROP", "SND ", fsChunk(sampleRate) + chnlChunk(channelCount) + compression);
        return container("FRM8", "DSD ", chunk("FVER", bigEndianBytes(4, 0x01040000)) + prop + chunk(soundChunkId, soundData));
    }
};

class DsdInput : public testing::Test {
protected:
    TempDir dir;
    // Initialised from `dir`, so it has to be declared after it.
    std::string name = dir.path("in.dff").string();
};

TEST_F(DsdInput, ReadsFramesAndCompletesTheLastWithSilence)
{
    DsdFile file;
    file.soundData = patternBytes(2 * 4704 + 6, 1); // one frame and three bytes of each channel
    writeFile(name, file.bytes());
    DsdInputReader reader;
    reader.openInput(name);
    EXPECT_EQ(reader.fsMultiple, 64);
    EXPECT_EQ(reader.channelCount, 2);
    // The 9414 bytes make one full frame of 9408 and a rest of 6, and the partial frame counts as
    // a frame.
    EXPECT_EQ(reader.frameCount(), 2u);
    std::vector<uint8_t> frame(reader.frameByteCount());
    ASSERT_EQ(reader.readFrame(frame), frame.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of bytes.
    EXPECT_TRUE(std::string(frame.begin(), frame.end()) == file.soundData.substr(0, frame.size()));
    // The return value counts the bytes that came from the file, not the filled buffer. The bytes
    // from index 6 on are silence, and the next read returns 0 for the end.
    ASSERT_EQ(reader.readFrame(frame), 6u);
    EXPECT_TRUE(std::string(frame.begin(), frame.begin() + 6) == file.soundData.substr(frame.size()));
    EXPECT_EQ(frame[6], DsdInputReader::silencePattern);
    EXPECT_EQ(frame.back(), DsdInputReader::silencePattern);
    EXPECT_EQ(reader.readFrame(frame), 0u);
}

TEST_F(DsdInput, RefusesWhatItCannotEncodeWithAClearMessage)
{
    // Each case gets a fresh valid file with one change applied, so the refusal can be traced to
    // that change.
    const auto with = [](auto change) {
        DsdFile file;
        change(file);
        return file.bytes();
    };
    const std::string good = DsdFile{}.bytes();
    std::string unfinished = good;
    // Bytes 4 to 11 hold the outer container's size. Zeroing them leaves the rest of the file
    // intact.
    unfinished.replace(4, 8, bigEndianBytes(8, 0));
    // Seven channels come with 70 bytes, ten for each, so the channel count alone is at fault.
    // Nine bytes cannot be split evenly between two channels, which is the half-sample case.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not DSDIFF", "RIFF....WAVEfmt ", " is not a DSDIFF file!\n"},
        {"empty", "", " is not a DSDIFF file!\n"},
        {"DST-coded", with([](DsdFile& f) { f.compression = cmprChunk("DST ", "DST Encoded"); f.soundChunkId = "DST "; }),
            " is compressed (\"DST \"): only plain DSD can be encoded!\n"},
        {"44100 Hz", with([](DsdFile& f) { f.sampleRate = 44100; }),
            "ERROR: Unsupported sample rate (44100 Hz): only 64, 128 and 256 times 44100 Hz can be encoded!\n"},
        {"32 times 44100 Hz", with([](DsdFile& f) { f.sampleRate = 32 * 44100; }), "ERROR: Unsupported sample rate (1411200 Hz)"},
        {"no channels", with([](DsdFile& f) { f.channelCount = 0; }), "ERROR: Unsupported number of channels (0): 1 to 6 can be encoded!\n"},
        {"7 channels", with([](DsdFile& f) { f.channelCount = 7; f.soundData.resize(7 * 10); }),
            "ERROR: Unsupported number of channels (7)"},
        {"cut short", good.substr(0, good.size() - 100), " is cut short"},
        {"unfinished", unfinished, " is cut short or unfinished"},
        {"no sound data", with([](DsdFile& f) { f.soundChunkId = "COMT"; }), " holds no DSD sound data!\n"},
        {"half a sample", with([](DsdFile& f) { f.soundData.resize(9); }), " does not hold whole samples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(name, c.bytes);
        DsdInputReader reader;
        try {
            reader.openInput(name);
            ADD_FAILURE() << "accepted";
        } catch (const FatalError& error) {
            EXPECT_NE(error.text().find(c.message), std::string::npos) << error.text();
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix.
            EXPECT_EQ(error.text().rfind("ERROR: ", 0), 0u) << error.text();
            EXPECT_EQ(error.exitCode(), 1);
        }
    }
}

TEST_F(DsdInput, ReadsAFileThatChangesSizeUnderneathAsCutShort)
{
    writeFile(name, DsdFile{}.bytes());
    DsdInputReader reader;
    reader.openInput(name);
    writeFile(name, DsdFile{}.bytes().substr(0, 200)); // truncated while open
    // The frame size was settled at opening, so the buffer is still 9408 bytes, more than the 200
    // now in the file. Missing data must throw here and not be filled up with silence like a short
    // last frame.
    std::vector<uint8_t> frame(reader.frameByteCount());
    EXPECT_THROW(reader.readFrame(frame), FatalError);
}

} // namespace
} // namespace marlune
