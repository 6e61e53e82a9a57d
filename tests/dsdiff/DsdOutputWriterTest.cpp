// The output writer: the header byte for byte, and the sizes patched at the end.
#include "common/FatalError.h"
#include "dsdiff/DsdOutputWriter.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace marlune {
namespace {

using namespace testkit;

// Reads a big-endian number of up to eight bytes. The bytes 00 2b 11 00 give 0x2b1100 = 2822400,
// and `at` throws if the range runs past the end.
uint64_t numberAt(const std::string& bytes, std::size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
    return value;
}

TEST(DsdHeader, StereoAt64IsLaidOutByteForByte)
{
    // Worked out by hand from the DSDIFF layout: 130 bytes for two channels.
    const std::string expected = std::string("FRM8") + std::string(8, '\0') + "DSD "
        + "FVER" + bigEndianBytes(8, 4) + std::string("\x01\x04\x00\x00", 4)
        + "PROP" + bigEndianBytes(8, 74) + "SND "
        + "FS  " + bigEndianBytes(8, 4) + std::string("\x00\x2b\x11\x00", 4)
        + "CHNL" + bigEndianBytes(8, 10) + std::string("\x00\x02", 2) + "SLFTSRGT"
        + "CMPR" + bigEndianBytes(8, 20) + "DSD " + "\x0e" + "not compressed" + std::string(1, '\0')
        + "DSD " + std::string(8, '\0');
    // The outer size and the sound size are zero in the image because they are known only once the
    // frames are written. PROP's 74 bytes are 4 for its type, 16 for FS, 22 for CHNL and 32 for
    // CMPR. The strings with zero bytes need explicit lengths, or they would end at the first
    // zero.
    const std::string header = dsdHeaderImage(2, 64);
    EXPECT_EQ(header.size(), 130u);
    EXPECT_EQ(header, expected);
    EXPECT_EQ(header.substr(86, 4), "CMPR");
    EXPECT_EQ(header.substr(118, 4), "DSD ");
}

struct ChannelCase {
    int32_t channelCount;
    std::string ids;
};

// Everything behind the channel IDs moves by four bytes per channel, so these checks compute their
// offsets from the count.
class ChannelIds : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelIds, FollowTheChannelCount)
{
    const ChannelCase& expected = GetParam();
    const int32_t n = expected.channelCount;
    const std::string header = dsdHeaderImage(n, 128);
    ASSERT_EQ(header.size(), 122u + 4u * n);
    // PROP holds its type (4), FS (16), CHNL (14 + 4n) and CMPR (32), which makes 66 + 4n.
    EXPECT_EQ(numberAt(header, 36, 8), 66u + 4u * n);
    EXPECT_EQ(numberAt(header, 68, 8), 2u + 4u * n);
    EXPECT_EQ(numberAt(header, 76, 2), static_cast<uint64_t>(n));
    EXPECT_EQ(header.substr(78, 4 * n), expected.ids);
    EXPECT_EQ(header.substr(78 + 4 * n, 4), "CMPR");
    EXPECT_EQ(numberAt(header, 60, 4), 5644800u);
}

// Stereo, five and six channels have named speaker IDs, while one and three get numbered ones. A
// count of zero still gives a well-formed header of 122 bytes with no IDs.
INSTANTIATE_TEST_SUITE_P(Counts, ChannelIds,
    testing::Values(ChannelCase { 1, "C001" }, ChannelCase { 2, "SLFTSRGT" }, ChannelCase { 3, "C001C002C003" },
        ChannelCase { 5, "MLFTMRGTC   LS  RS  " }, ChannelCase { 6, "MLFTMRGTC   LFE LS  RS  " },
        ChannelCase { 0, "" }));

TEST(DsdHeader, SampleRateBytesFollowTheMultiple)
{
    EXPECT_EQ(dsdHeaderImage(2, 64).substr(60, 4), std::string("\x00\x2b\x11\x00", 4));
    EXPECT_EQ(dsdHeaderImage(2, 128).substr(60, 4), std::string("\x00\x56\x22\x00", 4));
    EXPECT_EQ(dsdHeaderImage(2, 256).substr(60, 4), std::string("\x00\xac\x44\x00", 4));
    // A multiple the writer does not know gives a rate of zero instead of a computed one.
    EXPECT_EQ(dsdHeaderImage(2, 100).substr(60, 4), std::string(4, '\0'));
}

// The writer is declared last and so is destroyed first, while the temporary folder still exists.
class OutputWriterTest : public testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir.path("out.dff");
    std::ostringstream out;
    DsdOutputWriter writer;
};

TEST_F(OutputWriterTest, PatchesTheSizesAfterTheFrames)
{
    EXPECT_EQ(writer.openOutput(2, path.string(), 64, out), 0);
    EXPECT_EQ(out.str(), "Output filename    : " + path.string() + "\n");
    const std::vector<uint8_t> frame(9408, 0x69);
    for (int i = 0; i < 100; ++i)
        writer.appendFrame(frame);
    writer.finishOutput();
    const std::string bytes = readFile(path);
    // 130 header bytes and 100 frames of 9408 make 940930. The outer size leaves out its own
    // 12-byte chunk header, hence 940918.
    ASSERT_EQ(bytes.size(), 940930u);
    EXPECT_EQ(numberAt(bytes, 4, 8), 940918u);
    EXPECT_EQ(numberAt(bytes, 122, 8), 940800u);
    EXPECT_EQ(bytes.substr(0, 4), "FRM8");
    // Only bytes 4 to 11 and the last eight of the header may differ from the image, so the 110
    // bytes between them must be untouched.
    EXPECT_EQ(bytes.substr(12, 110), dsdHeaderImage(2, 64).substr(12, 110));
}

TEST_F(OutputWriterTest, NoFramesLeavesOnlyTheHeader)
{
    writer.openOutput(6, path.string(), 256, out);
    writer.finishOutput();
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 146u);
    EXPECT_EQ(numberAt(bytes, 4, 8), 134u);
    // With six channels the sound size sits at 138, not 122, because four more IDs take 16 bytes.
    EXPECT_EQ(numberAt(bytes, 138, 8), 0u);
}

TEST_F(OutputWriterTest, SizesBeyondFourGigabytesAreWrittenWhole)
{
    // Six channels at 64 pass 4 GiB after 152175 frames; only the count matters for the sizes.
    writer.openOutput(6, path.string(), 64, out);
    // The sizes come from this counter, so setting it avoids writing gigabytes. One frame fewer
    // would give 4294958976 bytes, still below 2^32 = 4294967296.
    writer.framesWritten = 152175;
    writer.finishOutput();
    const std::string bytes = readFile(path);
    // The `ull` suffix makes this a 64-bit product; as plain ints it would overflow.
    const uint64_t soundDataSize = 28224ull * 152175;
    EXPECT_GT(soundDataSize, 1ull << 32);
    EXPECT_EQ(numberAt(bytes, 138, 8), soundDataSize);
    EXPECT_EQ(numberAt(bytes, 4, 8), 146 + soundDataSize - 12);
}

TEST_F(OutputWriterTest, UnknownRateWritesZeroAndReturnsOne)
{
    // An unknown rate is reported by the return value and not by an exception: the file is still
    // created and can be finished.
    EXPECT_EQ(writer.openOutput(2, path.string(), 100, out), 1);
    writer.finishOutput();
    EXPECT_EQ(numberAt(readFile(path), 60, 4), 0u);
}

TEST_F(OutputWriterTest, FailuresToCreateOrWriteAreReported)
{
    try {
        writer.openOutput(2, dir.path("no-such-folder/out.dff").string(), 64, out);
        ADD_FAILURE() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.text(), "\nError opening outputfile: " + dir.path("no-such-folder/out.dff").string() + "\n");
        EXPECT_EQ(error.stream(), Stream::standardOutput);
    }
    // A full disk: /dev/full accepts the open and fails every write that reaches it.
    DsdOutputWriter full;
    // This call stands outside EXPECT_THROW, so opening must succeed even though the header cannot
    // be stored.
    full.openOutput(2, "/dev/full", 64, out);
    const std::vector<uint8_t> frame(9408);
    // Buffered data may meet the full device only when it is flushed, so the exception may come
    // from an append or from finishing.
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i)
                full.appendFrame(frame);
            full.finishOutput();
        },
        FatalError);
}

} // namespace
} // namespace marlune
