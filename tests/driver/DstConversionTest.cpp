// DST-coded files through the whole converter: encoded frames in, plain DSD out.
#include "driver/Conversion.h"
#include "dsdiff/DsdOutputWriter.h"
#include "encoder/FrameEncoder.h"
#include "tests/testkit/DsdMaterial.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlune {
namespace {

using testkit::asString;

// A stereo frame at 64 times 44100 Hz: two filters and two tables over three segments per channel.
FrameDescription stereoFrame()
{
    FrameDescription frame;
    frame.channelCount = 2;
    // Two lengths describe three segments, because the last one takes what is left of the frame.
    // That is why each row of the mapping below has three entries.
    frame.filterSegmentation = {true, 4, {{300, 200}}};
    // One row per channel, one entry per segment: the first channel uses 0, 1, 0 and the second 1,
    // 1, 0, so both entries are shared between the channels.
    frame.filterMapping = {false, {{0, 1, 0}, {1, 1, 0}}};
    frame.halfProbability = {1, 0};
    FilterDescription first;
    FilterDescription second;
    // The first filter alternates in sign, starting 120, -59, 114, -57. The second falls from 90
    // to 20 over its first 8 coefficients and is zero for the other 24.
    for (int32_t k = 0; k < 32; ++k) {
        first.coefficients.push_back(k % 2 == 0 ? 120 - 3 * k : -60 + k);
        second.coefficients.push_back(k < 8 ? 90 - 10 * k : 0);
    }
    // Only the first filter is given a coding; the second keeps the default, so one frame covers
    // both settings.
    first.coding = {2, 4};
    frame.filters = {first, second};
    frame.ptables = {{{100, 90, 70, 50, 30, 20, 10, 5, 2, 1}, {0, 5}}, {{60, 40, 20, 10}, {}}};
    return frame;
}

// Each test gets its own directory; `dir` comes first because the two names are made from it.
class DstConversion : public testing::Test {
protected:
    testkit::TempDir dir;
    std::string input = dir.path("in.dff").string();
    std::string output = dir.path("out.dff").string();
};

TEST_F(DstConversion, EncodedFramesConvertToTheirDsdAndADamagedOneRepeatsItsPredecessor)
{
    const std::size_t frameBytes = 2 * 4704;
    std::vector<std::vector<uint8_t>> dsd;
    for (uint32_t seed = 0; seed < 4; ++seed)
        dsd.push_back(testkit::sigmaDeltaFrame(2, 4704, seed));
    // The frame is a full encoding of dsd[2] with four surplus bytes behind it. They make the
    // check at the end of decoding fail, so the frame's own sound must not appear in the output.
    auto damaged = encodeFrame(stereoFrame(), dsd[2]);
    damaged.insert(damaged.end(), {0xFF, 0xFF, 0xFF, 0xFF});

    testkit::DstFile file;
    file.channelCount = 2;
    file.announcedFrames = 4;
    // The damaged frame follows a plain one, so the repeat has to work from a frame that was not
    // DST-coded. The good frame behind it shows that decoding recovers.
    file.frames = {asString(encodeFrame(stereoFrame(), dsd[0])), asString(encodePlainFrame(dsd[1])), asString(damaged),
        asString(encodeFrame(stereoFrame(), dsd[3]))};
    testkit::writeFile(input, file.bytes());

    const testkit::ConversionRun run = testkit::runConvert({"-i", input, "-o", output});
    EXPECT_EQ(run.exitCode, exitConcealed);
    // The message must open standard error; the second search starts at 1 to skip that match and
    // finds any repetition.
    EXPECT_EQ(run.err.find("ERROR: Arithmetic decoding error!\n"), 0u) << run.err;
    EXPECT_EQ(run.err.find("ERROR: Arithmetic decoding error!\n", 1), std::string::npos) << "reported once";

    const std::string converted = testkit::readFile(output);
    const std::size_t header = dsdHeaderImage(2, 64).size();
    // This has to stop the test on a wrong size, because substr throws when its start lies past
    // the end.
    ASSERT_EQ(converted.size(), header + 4 * frameBytes);
    EXPECT_TRUE(converted.substr(header, frameBytes) == asString(dsd[0]));
    EXPECT_TRUE(converted.substr(header + frameBytes, frameBytes) == asString(dsd[1]));
    EXPECT_TRUE(converted.substr(header + 2 * frameBytes, frameBytes) == asString(dsd[1])) << "the damaged frame";
    EXPECT_TRUE(converted.substr(header + 3 * frameBytes, frameBytes) == asString(dsd[3]));
}

TEST_F(DstConversion, MalformedFramesEndTheConversionWithTheirMessage)
{
    const auto dsd = testkit::sigmaDeltaFrame(2, 4704, 7);
    // Stereo side information up to a predictively stored filter of order 2, then only zeros.
    const std::vector<uint8_t> cutRice{0xFC, 0x03, 0x00, 0x00};
    // The first case is a plain frame: its first byte 0x03 has a clear top bit, but stuffing bits
    // that are not 0. The second breaks off in the middle of reading a filter.
    const struct {
        const char* name;
        std::vector<uint8_t> second;
        std::string out;
        std::string err;
    } cases[] = {
        {"stuffing", {0x03, 1, 2, 3}, "", "ERROR: Illegal stuffing pattern in frame 1!\n"},
        {"rice code past the end", cutRice, "", "ERROR: Frame 1 ends inside a Rice code!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::DstFile file;
        file.channelCount = 2;
        // A good frame goes first, so the malformed one is frame 1, as the messages say.
        file.frames = {asString(encodeFrame(stereoFrame(), dsd)), asString(c.second)};
        testkit::writeFile(input, file.bytes());
        const testkit::ConversionRun run = testkit::runConvert({"-i", input, "-o", output});
        // Unlike a damaged frame, which is concealed, a malformed one ends the conversion as a
        // failure.
        EXPECT_EQ(run.exitCode, exitFailure);
        EXPECT_EQ(run.err, c.err);
    }
}

} // namespace
} // namespace marlune
