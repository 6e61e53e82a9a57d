/*
 * Writes a small DST file through the writer, compares its header fields and length with computed
 * values, then reads it back with the reader. Because the two must agree on sizes, pad bytes and
 * the end of the sound, the frames are checked in both directions. The writer has to be finished
 * before the file is read, since the sizes and the frame count are patched in then.
 */
#include "dsdiff/BigEndian.h"
#include "dsdiff/DstInputReader.h"
#include "dsdiff/DstOutputWriter.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace marlune {
namespace {

uint64_t numberAt(const std::string& bytes, std::size_t offset, int width)
{
    // Nothing checks the range: `offset` + `width` must lie within `bytes`.
    return bigEndian::read(reinterpret_cast<const unsigned char*>(bytes.data()) + offset, width);
}

TEST(DstOutputWriter, WritesWhatTheConvertersReaderReadsWithSizesPatchedAtTheEnd)
{
    testkit::TempDir dir;
    const std::string name = dir.path("out.dff").string();
    // Odd and even lengths, so that chunks with and without a pad byte follow one another.
    const std::vector<std::vector<uint8_t>> frames = {{0x80, 1, 2}, {0x80, 4, 5, 6}, {0x00}};
    DstOutputWriter writer;
    writer.openOutput(2, name, 128);
    for (const auto& frame : frames)
        writer.appendFrame(frame);
    writer.finishOutput();

    const std::string bytes = testkit::readFile(name);
    // Until it is finished, the file says it is incomplete: form size, "DST " size and frame count 0.
    const std::string image = dstHeaderImage(2, 128);
    const std::size_t header = image.size();
    EXPECT_EQ(numberAt(image, 4, 8), 0u);
    // Counted back from the header's end: 6 bytes of frame count and rate, 12 of their chunk's
    // header, then the 8-byte "DST " size, 6 + 12 + 8 = 26.
    EXPECT_EQ(numberAt(image, header - 26, 8), 0u);
    EXPECT_EQ(numberAt(image, header - 6, 4), 0u);
    // Three DSTF chunks of 3 (+1 pad), 4 and 1 (+1 pad) bytes behind the header.
    ASSERT_EQ(bytes.size(), header + 12 + 4 + 12 + 4 + 12 + 2);
    EXPECT_EQ(numberAt(bytes, 4, 8), bytes.size() - 12) << "form size";
    EXPECT_EQ(bytes.substr(header - 30, 4), "DST ");
    // The size counts from behind its own field, at header - 18: 18 bytes of frame information and
    // 46 of frames, 64 here.
    EXPECT_EQ(numberAt(bytes, header - 26, 8), bytes.size() - (header - 18)) << "DST chunk size";
    EXPECT_EQ(numberAt(bytes, header - 6, 4), 3u) << "frame count";
    EXPECT_EQ(numberAt(bytes, header - 2, 2), 75u) << "frame rate";
    // The length 28 is given because the text holds zero bytes. The literal is split since the D
    // of "DST" would otherwise be read as another hex digit of \x10 and \x0b. Size 0x10 is 4 + 1 +
    // 11 bytes.
    EXPECT_NE(bytes.find(std::string("CMPR\0\0\0\0\0\0\0\x10" "DST \x0b" "DST Encoded", 28)), std::string::npos);

    DstInputReader reader;
    std::ostringstream out;
    int32_t fsMultiple = 0;
    int32_t channelCount = 0;
    uint32_t frameCount = 0;
    reader.openInput(name, fsMultiple, channelCount, frameCount, out);
    EXPECT_EQ(fsMultiple, 128);
    EXPECT_EQ(channelCount, 2);
    EXPECT_EQ(frameCount, 3u);
    std::vector<uint8_t> buffer(64);
    for (const auto& frame : frames) {
        int32_t size = 0;
        ASSERT_EQ(reader.readNextFrame(buffer, size), 0);
        // The size read back leaves out the pad byte: 3 for the first frame, though 4 bytes were
        // stored.
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), frame);
    }
    int32_t size = 0;
    EXPECT_EQ(reader.readNextFrame(buffer, size), 1);
}

} // namespace
} // namespace marlune
