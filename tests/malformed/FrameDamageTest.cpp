// Damage inside DST frames: every side-information field at its worst value, frames cut short,
// and bit flips in the arithmetic code.
#include "tests/malformed/DamagedInput.h"

#include "encoder/BitWriter.h"
#include "encoder/FrameEncoder.h"
#include "encoder/SideInformationWriter.h"
#include "signal/DsdSignalGenerator.h"
#include "driver/Conversion.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace marlune::malformed {
namespace {

constexpr int channelCount = 2;

// Two segments per channel for the filters, three for the probability tables, every kind of
// table coding: the frame that the damage cases start from.
FrameDescription goodFrame()
{
    // A length counts in units of resolution * 8 samples, and the last segment is not listed
    // because it takes the rest. A channel has 4704 * 8 = 37632 samples, so the filter segments
    // are 300 * 8 * 8 = 19200 and 18432 samples long.
    FrameDescription frame;
    frame.channelCount = channelCount;
    frame.sameSegmentation = false;
    frame.filterSegmentation = { true, 8, { { 300 } } };
    // With the flag false each channel has a row of its own: the first uses filter 0 and then 1,
    // the second the other way round.
    frame.filterMapping = { false, { { 0, 1 }, { 1, 0 } } };
    frame.ptableSegmentation = { false, 4, { { 100, 200 }, { 50, 50 } } };
    frame.sameMapping = false;
    frame.ptableMapping = { true, { { 0, 1, 0 } } };
    frame.halfProbability = { 1, 0 };
    FilterDescription first { {}, { 2, 4 } };
    // Gives 120, -59, 114, -57 and so on down to 30 and -29: alternating signs, all inside the
    // legal range of -256 to 255.
    for (int32_t k = 0; k < 32; ++k)
        first.coefficients.push_back(k % 2 == 0 ? 120 - 3 * k : -60 + k);
    frame.filters = { first, { { 90, 70, 50, 30, 20, 10, 5, 1 }, { 0, 3 } } };
    // The second table keeps the default coding, direct, and its entries are the last bits of the
    // side information. The case that cuts the side information short depends on that.
    frame.ptables = { { { 100, 90, 70, 50, 30, 20, 10, 5, 2, 1 }, { 1, 5 } }, { { 60, 40, 20, 10 }, {} } };
    return frame;
}

std::string asString(const std::vector<uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// The dstCoded bit, the side information of `frame`, then `codeBits` of arithmetic code, all 0 but
// the first when firstCodeBit is set.
std::string sideInformation(const FrameDescription& frame, bool firstCodeBit = false, int32_t codeBits = 16)
{
    // The damage cases count on the side information being written as described, illegal values
    // included. The code behind it belongs to no real samples, which is enough for a frame that is
    // refused before its samples matter.
    BitWriter writer;
    writer.writeBits(1, 1);
    writeSideInformation(writer, frame);
    writer.writeBits(firstCodeBit ? 1 : 0, 1);
    writer.writeBits(0, codeBits - 1);
    writer.padToByte();
    return asString(writer.takeBytes());
}

// Bits of the dstCoded flag and the side information: where the arithmetic code begins.
int64_t codeStart(const FrameDescription& frame)
{
    // Writes the same flag and side information as a whole frame has and counts the bits before
    // any padding, so the result is exact to the bit. It has to stay in step with how encoded
    // frames begin.
    BitWriter writer;
    writer.writeBits(1, 1);
    writeSideInformation(writer, frame);
    return writer.bitCount();
}

std::vector<std::string> musicFrames(int count)
{
    SignalSettings settings;
    settings.channelCount = channelCount;
    // A fixed seed gives the same music on each run, which the bit positions chosen in the flip
    // test depend on.
    settings.seed = 11;
    settings.seconds = 1;
    DsdSignalGenerator generator(settings);
    std::vector<std::string> frames;
    std::vector<uint8_t> frame(generator.frameByteCount());
    for (int i = 0; i < count; ++i) {
        generator.renderFrame(frame);
        frames.push_back(asString(frame));
    }
    return frames;
}

std::string encoded(const FrameDescription& description, const std::string& dsd)
{
    // The span only looks at the string's bytes without copying them, so dsd has to live until the
    // call returns.
    return asString(encodeFrame(description, std::span(reinterpret_cast<const uint8_t*>(dsd.data()), dsd.size())));
}

// Stereo at 64 × 44100 Hz, three frames of test music, announced; the cases replace frame 1.
class FrameDamage : public testing::Test {
protected:
    // Runs once before the suite's first test, so the music is rendered and coded a single time.
    // All tests share the two vectors and must damage copies, never the elements; good[i] is
    // always the coding of dsd[i].
    static void SetUpTestSuite()
    {
        dsd = musicFrames(3);
        for (const std::string& frame : dsd)
            good.push_back(encoded(goodFrame(), frame));
    }

    std::string fileWithSecond(const std::string& second) const
    {
        testkit::DstFile file;
        file.channelCount = channelCount;
        file.announcedFrames = 3;
        // With sound frames on both sides, the output shows whether the conversion stopped at the
        // damage or went on: frame 2 appears only in the second case.
        file.frames = { good[0], second, good[2] };
        return file.bytes();
    }

    void expect(const std::string& second, const Expected& expected) const
    {
        // Frame 1 is compared with the original music however it was coded, so index 1 in an
        // expectation means an exact decode.
        expectConversion(fileWithSecond(second), expected, dsd, channelCount);
    }

    static inline std::vector<std::string> dsd;
    static inline std::vector<std::string> good;
};

TEST_F(FrameDamage, TheUndamagedFileConverts)
{
    expect(good[1], complete({ 0, 1, 2 }));
}

TEST_F(FrameDamage, SideInformationAtItsWorstEndsWithTheFieldsMessage)
{
    // Each change works on a fresh copy of the good frame, so no damage carries over to the next
    // case.
    const auto with = [](auto change) {
        FrameDescription frame = goodFrame();
        change(frame);
        return frame;
    };
    // Frame 0 is already written when frame 1 fails, and frame 2 is never reached, so the output
    // is left incomplete with frame 0 alone.
    const auto fails = [](std::string message, Stream stream = Stream::standardError) {
        return incomplete(std::move(message), { 0 }, stream);
    };
    const Expected badResolution = fails("ERROR: Invalid segment resolution!\n");
    const Expected badLength = fails("ERROR: Invalid segment length!\n");
    const Expected tooManySegments = fails("ERROR: Too many segments for this channel!\n");
    // This message and the one for coefficients are expected on standard output, the others on
    // standard error.
    const Expected badFilterMethod = fails("ERROR: Invalid coefficient coding method!\n", Stream::standardOutput);
    const Expected badPtableMethod = fails("ERROR: Invalid Ptable coding method!\n");
    const Expected badCoefficient = fails("ERROR: filter coefficient out of range!\n", Stream::standardOutput);
    const Expected badEntry = fails("ERROR: Ptable entry out of range!\n");

    // Segment lengths sit just past a limit. A filter segment of 127 at resolution 1 has 127 * 8 =
    // 1016 samples, 8 too few; a length of 4577 leaves 4704 - 4577 = 127 units for the last
    // segment, again 1016 samples.
    const struct {
        const char* name;
        FrameDescription frame;
        Expected expected;
    } cases[] = {
        { "resolution 0", with([](FrameDescription& f) { f.filterSegmentation.resolution = 0; }), badResolution },
        { "resolution at its 13-bit maximum", with([](FrameDescription& f) { f.filterSegmentation = { true, 8191, { { 0 } } }; }),
            badResolution },
        { "probability-table resolution above the largest segment",
            with([](FrameDescription& f) { f.ptableSegmentation = { true, 4701, { { 1 } } }; }), badResolution },
        { "filter segment shorter than 1024 samples",
            with([](FrameDescription& f) { f.filterSegmentation = { true, 1, { { 127 } } }; }), badLength },
        { "filter segment leaving less than 1024 samples",
            with([](FrameDescription& f) { f.filterSegmentation = { true, 1, { { 4577 } } }; }), badLength },
        { "segment length 0", with([](FrameDescription& f) { f.ptableSegmentation = { false, 4, { { 0 }, {} } }; }),
            badLength },
        { "five filter segments", with([](FrameDescription& f) {
              // Four listed lengths and the rest make five segments. Each has at least 128 * 8 =
              // 1024 samples, so only their number is wrong.
              f.filterSegmentation = { true, 1, { { 128, 128, 128, 128 } } };
          }),
            tooManySegments },
        { "nine probability-table segments", with([](FrameDescription& f) {
              // Eight listed lengths and the rest make nine segments for the first channel, while
              // the second has a single one.
              f.ptableSegmentation = { false, 1, { { 4, 4, 4, 4, 4, 4, 4, 4 }, {} } };
          }),
            tooManySegments },
        { "table number beyond the next new one",
            with([](FrameDescription& f) {
                f.filterSegmentation = { true, 8, { { 100, 100 } } };
                // A number may repeat an earlier table or introduce the next one. After 0 and 1
                // that next one is 2, so 3 is refused.
                f.filterMapping = { true, { { 0, 1, 3 } } };
            }),
            fails("ERROR: Invalid table number for segment!\n") },
        { "one mapping for channels with different segment counts", with([](FrameDescription& f) {
              // The first channel now has two segments and the second one, so a single row of two
              // numbers cannot serve both.
              f.filterSegmentation = { false, 8, { { 300 }, {} } };
              f.filterMapping = { true, { { 0, 1 } } };
          }),
            fails("ERROR: Mapping can't be the same for all channels!\n") },
        { "five filters for two channels", with([](FrameDescription& f) {
              f.filterSegmentation = { true, 8, { { 100, 100, 100 } } };
              // Each new number is the next one in turn, so the numbering is legal and only the
              // count of five filters is too high. Four are still accepted for two channels.
              f.filterMapping = { false, { { 0, 1, 2, 3 }, { 4, 0, 0, 0 } } };
          }),
            fails("ERROR: Too many tables for this frame!\n") },
        { "same mapping over different segment counts", with([](FrameDescription& f) { f.sameMapping = true; }),
            fails("ERROR: Not same number of segments for filters and Ptables!\n") },
        { "filter predictor 3", with([](FrameDescription& f) { f.filters[0].coding = { 3, 0 }; }), badFilterMethod },
        { "filter predictor as long as the filter", with([](FrameDescription& f) {
              // Predictor 2 spans three coefficients, so a filter of three leaves none to predict.
              f.filters[1].coefficients.resize(3);
              f.filters[1].coding = { 2, 0 };
          }),
            badFilterMethod },
        { "predicted coefficient 256", with([](FrameDescription& f) { f.filters[1].coefficients[5] = 256; }),
            badCoefficient },
        { "predicted coefficient -257", with([](FrameDescription& f) { f.filters[1].coefficients[7] = -257; }),
            badCoefficient },
        { "probability-table predictor 3", with([](FrameDescription& f) { f.ptables[0].coding = { 3, 0 }; }),
            badPtableMethod },
        { "probability-table predictor as long as the table", with([](FrameDescription& f) {
              // Predictor 1 spans two entries, so a table of two is already used up by it.
              f.ptables[0].entries.resize(2);
              f.ptables[0].coding = { 1, 2 };
          }),
            badPtableMethod },
        { "predicted entry 0", with([](FrameDescription& f) { f.ptables[0].entries[9] = 0; }), badEntry },
        { "predicted entry 129", with([](FrameDescription& f) { f.ptables[0].entries[4] = 129; }), badEntry },
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        expect(sideInformation(damage.frame), damage.expected);
    }
}

TEST_F(FrameDamage, TheLargestAndSmallestLegalValuesDecode)
{
    FrameDescription largest;
    largest.channelCount = channelCount;
    largest.sameSegmentation = false;
    // The shortest legal filter segments: 128 * 8 = 1024 samples each, and in the second channel
    // 4704 - 4576 = 128 units, again 1024 samples, left for the last one.
    largest.filterSegmentation = { false, 1, { { 128, 128, 128 }, { 4576 } } };
    largest.filterMapping = { false, { { 0, 1, 2, 3 }, { 0, 1 } } };
    // Seven segments of 4 * 8 = 32 samples and the rest make eight, the most a channel may have.
    // The mapping therefore lists eight numbers.
    largest.ptableSegmentation = { true, 4, { { 1, 1, 1, 1, 1, 1, 1 } } };
    largest.ptableMapping = { true, { { 0, 1, 2, 3, 0, 1, 2, 3 } } };
    largest.sameMapping = false;
    largest.halfProbability = { 1, 1 };
    for (int32_t f = 0; f < 4; ++f) {
        // The first filter is coded directly and the next three use predictors 0, 1 and 2, so one
        // frame covers all the codings. The tables below do the same.
        FilterDescription filter { {}, { f == 0 ? TableCoding::direct : f - 1, 7 } };
        // Jumping between the two ends of the range keeps the predictions far from the values and
        // the residuals large.
        for (int32_t k = 0; k < 128; ++k)
            filter.coefficients.push_back(k % 2 == 0 ? 255 : -256);
        largest.filters.push_back(filter);
        PtableDescription table { {}, { f == 0 ? TableCoding::direct : f - 1, 7 } };
        for (int32_t j = 0; j < 64; ++j)
            table.entries.push_back(j % 2 == 0 ? 128 : 1);
        largest.ptables.push_back(table);
    }
    FrameDescription smallest;
    // Everything not set here keeps its default; one filter of a single coefficient and one table
    // of a single entry are left.
    smallest.channelCount = channelCount;
    smallest.filters = { { { 0 }, {} } };
    smallest.ptables = { { { 128 }, {} } };
    for (const FrameDescription& frame : { largest, smallest }) {
        SCOPED_TRACE(&frame == &largest ? "largest" : "smallest");
        expect(encoded(frame, dsd[1]), complete({ 0, 1, 2 }));
    }
}

TEST_F(FrameDamage, FramesCutShortOrWithAnIllegalCode)
{
    const int64_t sideBits = codeStart(goodFrame());
    // The last direct probability table stands at the end of the side information: a frame cut
    // there reads its missing entries as zeros, which are legal, and then has no code left.
    const std::string sideCut = good[1].substr(0, static_cast<std::size_t>(sideBits / 8 - 1));
    FrameDescription longRice = goodFrame();
    longRice.filters[1] = { { 255, -256, 0 }, { 0, 0 } }; // residuals of hundreds of zero bits
    const std::string riceBits = sideInformation(longRice);
    // The 40 bytes taken off reach back over the code and the probability tables into the long run
    // of zeros of the last filter.
    const std::string riceCut = riceBits.substr(0, riceBits.size() - 40);

    // Two outcomes are told apart. What can never be legal ends the conversion after frame 0. A
    // frame that fails only at its end is concealed: frame 0 stands in for it and frame 2 still
    // follows. The frame of one byte has its coded flag set and nothing else, so the resolution
    // reads as 0.
    const struct {
        const char* name;
        std::string second;
        Expected expected;
    } cases[] = {
        { "side information cut short", sideCut, concealed({ 0, 0, 2 }, 1, 1) },
        { "cut inside a Rice code", riceCut, incomplete("ERROR: Frame 1 ends inside a Rice code!\n", { 0 }) },
        { "first code bit 1", sideInformation(goodFrame(), true),
            incomplete("ERROR: Illegal arithmetic code in frame 1!\n", { 0 }) },
        { "code longer than its samples", good[1] + std::string(2, '\xff'), concealed({ 0, 0, 2 }, 1, 1) },
        { "a DST frame of one byte", std::string(1, '\x80'), incomplete("ERROR: Invalid segment resolution!\n", { 0 }) },
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        expect(damage.second, damage.expected);
    }
}

// A damaged code decodes to other samples; the end check finds most such damage, but not all (a
// code is only checked at its end). Whatever happens, the output keeps its full length, the
// undamaged frames are exact, and a frame that fails its check repeats its predecessor.
TEST_F(FrameDamage, BitFlipsInTheArithmeticCodeNeverCorruptTheOtherFrames)
{
    const int64_t codeBegin = codeStart(goodFrame());
    // Counts to the end of the last byte, so padding behind the code can be hit as well.
    const int64_t codeBits = static_cast<int64_t>(good[1].size()) * 8 - codeBegin;
    // The standard fixes the numbers of this engine for a given seed, and taking the remainder
    // directly keeps the chosen bits the same with any library, unlike a distribution class.
    std::mt19937 random(20261216);
    int caught = 0;
    constexpr int flipCount = 24;
    for (int i = 0; i < flipCount; ++i) {
        std::string damaged = good[1];
        // Rounds take 1, 2 and 3 flips in turn, eight rounds of each.
        const int flips = 1 + i % 3;
        std::string where;
        for (int flip = 0; flip < flips; ++flip) {
            // Never the code's first bit: a 1 there is an illegal code, a case of its own.
            const int64_t bit = codeBegin + 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(codeBits - 1));
            // Bits count from the top of each byte: bit 13 is in byte 1 under the mask 0x80 >> 5 =
            // 0x04. Hitting the same bit twice in a round restores it, which the checks below
            // allow for.
            damaged[static_cast<std::size_t>(bit / 8)] ^= static_cast<char>(0x80 >> (bit % 8));
            where.append(" ").append(std::to_string(bit));
        }
        SCOPED_TRACE("bits flipped:" + where);
        testkit::TempDir dir;
        const std::string input = dir.path("in.dff").string();
        const std::string output = dir.path("out.dff").string();
        const std::string file = fileWithSecond(damaged);
        testkit::writeFile(input, file);
        // This run only finds out which outcome the flips have. When the frame was concealed,
        // expectConversion converts the same file again and checks it in full.
        const testkit::ConversionRun run = testkit::runConvert({ "-i", input, "-o", output });
        if (run.exitCode == exitConcealed) {
            ++caught;
            expectConversion(file, concealed({ 0, 0, 2 }, 1, 1), dsd, channelCount);
            continue;
        }
        ASSERT_EQ(run.exitCode, exitSuccess) << run.err;
        const std::string left = testkit::readFile(output);
        const std::size_t header = 130;
        const std::size_t frameBytes = dsd[0].size();
        // The length is asserted first because the pieces below are cut out at fixed offsets: 130
        // header bytes for stereo, then 9408 per frame. Frame 1 is not compared, since damage that
        // passed the end check may have changed its samples.
        ASSERT_EQ(left.size(), header + 3 * frameBytes);
        EXPECT_TRUE(left.substr(header, frameBytes) == dsd[0]);
        EXPECT_TRUE(left.substr(header + 2 * frameBytes) == dsd[2]);
    }
    // Most damage is caught: a flip early in the code throws the decoder far off its path.
    EXPECT_GE(caught, flipCount / 2);
}

} // namespace
} // namespace marlune::malformed
