// The DSF writer: its header byte by byte, blocks of 4096 bytes per channel with each byte's bits
// reversed, the last blocks padded, sizes patched at the end, the tag behind the sound.
#include "dsf/DsfOutputWriter.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/DsfReader.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace marlune {
namespace {

using namespace testkit;

// Gives the lowest byte first and cuts off what does not fit `width`: littleEndian(4, 4096) is 00
// 10 00 00.
std::string littleEndian(int width, uint64_t value)
{
    std::string bytes;
    for (int i = 0; i < width; ++i, value >>= 8)
        bytes.push_back(static_cast<char>(value & 0xFF));
    return bytes;
}

// A view without a copy, so the string must live as long as the span is used. A temporary lasts
// until the end of the full expression, which is enough for one appendFrame call.
std::span<const uint8_t> span(const std::string& bytes)
{
    return { reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() };
}

class DsfWriter : public testing::Test {
protected:
    // Writes `frames` (DSDIFF's interleaved bytes) through a writer of `layout`, with `tag`.
    std::string write(const DsfLayout& layout, int32_t fsMultiple, const std::vector<std::string>& frames, const std::string& tag = "")
    {
        DsfOutputWriter writer;
        std::ostringstream out;
        writer.openOutput(layout, fsMultiple, output.string(), out);
        EXPECT_EQ(out.str(), "Output filename    : " + output.string() + "\n");
        // Without a tag setTag is not called at all. The size is announced before the frames and
        // the function writes exactly that many bytes. It holds `tag` by reference, which lasts
        // beyond finishOutput.
        if (!tag.empty())
            writer.setTag(tag.size(), [&tag](std::FILE* file) { std::fwrite(tag.data(), 1, tag.size(), file); });
        for (const std::string& frame : frames)
            writer.appendFrame(span(frame));
        // Has to come before the file is read, as the sizes are still zero until then.
        writer.finishOutput();
        return readFile(output);
    }

    // Must stay above `output`: members are initialised in the order of their declaration, and
    // `output` asks `dir` for its path.
    TempDir dir;
    std::filesystem::path output = dir.path("out.dsf");
};

TEST_F(DsfWriter, StereoAt64TimesTheBaseRateByteByByte)
{
    // Three frames of 4704 bytes per channel: 14112 bytes, three whole blocks and one of 1824.
    std::vector<std::string> frames;
    std::string sound;
    // emplace_back returns the new element, so the frame is stored and joined to `sound` at once.
    // 9408 bytes are 4704 for each of two channels.
    for (int frame = 0; frame < 3; ++frame)
        sound += frames.emplace_back(patternBytes(9408, frame));
    const std::string tag = id3v23Tag("T", "A");
    const std::string bytes = write({ 2, { 0, 1 }, false }, 64, frames, tag);

    // Four blocks per channel, the last one filled up: 32768 bytes. The 92 in front are three
    // parts of 28, 52 and 12 bytes.
    const uint64_t soundBytes = 4 * 4096 * 2;
    // File size, then the tag's offset. The tag follows the padded sound directly, so its offset
    // is 92 + 32768 = 32860.
    std::string header = "DSD " + littleEndian(8, 28) + littleEndian(8, 92 + soundBytes + tag.size()) + littleEndian(8, 92 + soundBytes);
    // The two 2s are channel type and channel count. The sample count, 3 * 4704 * 8 = 112896, is
    // per channel and leaves out the padding, which lets a reader tell where the sound ends.
    header += "fmt " + littleEndian(8, 52) + littleEndian(4, 1) + littleEndian(4, 0) + littleEndian(4, 2) + littleEndian(4, 2)
        + littleEndian(4, 2822400) + littleEndian(4, 1) + littleEndian(8, 3 * 4704 * 8) + littleEndian(4, 4096) + littleEndian(4, 0);
    header += "data" + littleEndian(8, 12 + soundBytes);
    ASSERT_EQ(bytes.size(), 92 + soundBytes + tag.size());
    EXPECT_TRUE(bytes.substr(0, 92) == header);
    // The first byte of each channel's first block, its bits reversed.
    const auto reversed = [](char byte) {
        uint8_t in = static_cast<uint8_t>(byte), out = 0;
        for (int bit = 0; bit < 8; ++bit)
            out |= static_cast<uint8_t>(((in >> bit) & 1) << (7 - bit));
        return static_cast<char>(out);
    };
    EXPECT_EQ(bytes[92], reversed(sound[0]));
    EXPECT_EQ(bytes[92 + 4096], reversed(sound[1]));
    // Byte 4095 of channel 1 ends its first block. In the interleaved input it stands at 2 * 4095,
    // since the two channels alternate.
    EXPECT_EQ(bytes[92 + 4096 - 1], reversed(sound[2 * 4095]));
    // One block of each channel comes first, hence 2 * 4096 in the file.
    EXPECT_EQ(bytes[92 + 2 * 4096], reversed(sound[2 * 4096])) << "the second block of channel 1";

    const DsfFile dsf = readDsf(bytes);
    EXPECT_TRUE(dsf.dsdiffSound == sound);
    EXPECT_TRUE(dsf.paddingIsZero);
    EXPECT_TRUE(dsf.tag == tag);
}

TEST_F(DsfWriter, ChannelsStandInTheLayoutsOrderAtEveryRate)
{
    // Input channels C, LFE, L, R, LS, RS; DSF's type 7 wants L R C LFE LS RS.
    const DsfLayout layout { 7, { 2, 3, 0, 1, 4, 5 }, false };
    for (const int32_t fsMultiple : { 64, 128, 256 }) {
        SCOPED_TRACE(fsMultiple);
        // 588 samples at the base rate make a frame of 1/75 second: 4704 bytes per channel at 64
        // times, 18816 at 256 times.
        const std::size_t bytesPerChannel = static_cast<std::size_t>(fsMultiple) * 588 / 8;
        const std::string frame = patternBytes(6 * bytesPerChannel, fsMultiple);
        const DsfFile dsf = readDsf(write(layout, fsMultiple, { frame, frame }));
        EXPECT_EQ(dsf.channelType, 7u);
        EXPECT_EQ(dsf.channelCount, 6u);
        EXPECT_EQ(dsf.sampleRate, static_cast<uint32_t>(fsMultiple * 44100));
        EXPECT_EQ(dsf.sampleCount, 2 * bytesPerChannel * 8);
        EXPECT_EQ(dsf.tagOffset, 0u);
        // The data size counts its own 12-byte chunk header, which is also within the 92, so it is
        // taken off once.
        EXPECT_EQ(dsf.fileSize, 92 + dsf.dataSize - 12);
        // Built independently of the writer: for each byte position the input's channels are
        // picked in DSF's order.
        std::string expected;
        for (const std::string& source : { frame, frame })
            for (std::size_t k = 0; k < bytesPerChannel; ++k)
                for (const int32_t input : layout.inputChannelOf)
                    expected.push_back(source[k * 6 + static_cast<std::size_t>(input)]);
        EXPECT_TRUE(dsf.dsdiffSound == expected);
    }
}

TEST_F(DsfWriter, AnUnfinishedFileKeepsZeroSizes)
{
    {
        DsfOutputWriter writer;
        std::ostringstream out;
        writer.openOutput({ 1, { 0 }, false }, 64, output.string(), out);
        for (int frame = 0; frame < 2; ++frame)
            writer.appendFrame(span(patternBytes(4704, frame)));
    }
    const std::string bytes = readFile(output);
    // 9408 bytes fill two blocks of 4096, which must be in the file; what becomes of the other
    // 1216 is left open.
    ASSERT_GE(bytes.size(), 92u + 8192);
    EXPECT_EQ(bytes.substr(12, 16), std::string(16, '\0')) << "file size and tag offset";
    // Behind the first 28 bytes come 12 of chunk header and six 4-byte fields: 28 + 12 + 24 = 64.
    EXPECT_EQ(bytes.substr(64, 8), std::string(8, '\0')) << "sample count";
    EXPECT_EQ(bytes.substr(84, 8), std::string(8, '\0')) << "data size";
}

// Without sound there is no block to pad, so the data chunk is its 12-byte header alone.
TEST_F(DsfWriter, NoFramesGiveAnEmptyDataChunk)
{
    const DsfFile dsf = readDsf(write({ 2, { 0, 1 }, false }, 64, {}));
    EXPECT_EQ(dsf.sampleCount, 0u);
    EXPECT_EQ(dsf.dataSize, 12u);
    EXPECT_EQ(dsf.fileSize, 92u);
}

} // namespace
} // namespace marlune
