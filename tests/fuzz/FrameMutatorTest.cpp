// The structure-aware mutator of the fuzz targets: frames taken apart and written back unchanged,
// changes within range that the decoder still reads, and the same seed giving the same frame.
#include "fuzz/common/FrameMutation.h"
#include "fuzz/common/FrameMutator.h"
#include "fuzz/common/FrameParts.h"

#include "encoder/DstFrameEncoder.h"
#include "encoder/FrameEncoder.h"
#include "signal/DsdSignalGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlune::fuzz {
namespace {

// Segmentations of their own for the filters and the tables, per-channel mappings, filters and
// tables stored directly and predictively: most fields of the format in use.
FrameDescription variedFrame(int32_t fsMultiple, int32_t channelCount)
{
    FrameDescription frame;
    frame.fsMultiple = fsMultiple;
    frame.channelCount = channelCount;
    frame.sameSegmentation = false;
    // The flag says that one list of lengths serves all channels. It is set for mono only;
    // otherwise the loop below adds a list per channel, with 100 for channel 0, 110 for channel 1
    // and so on.
    frame.filterSegmentation = { channelCount == 1, 8, {} };
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        frame.filterSegmentation.segmentLengths.push_back({ 100 + 10 * channel });
        frame.halfProbability.push_back(channel % 2);
    }
    // A mapping names one entry more than there are lengths, because the last segment takes the
    // rest of the channel. One filter length gives two segments (0, 1); the two table lengths give
    // three, the last of them using table 0 again.
    frame.filterMapping = { true, { { 0, 1 } } };
    frame.ptableSegmentation = { true, 4, { { 100, 200 } } };
    frame.sameMapping = false;
    frame.ptableMapping = { true, { { 0, 1, 0 } } };
    // The 32 coefficients alternate in sign while shrinking in magnitude: 120, -59, 114, -57 and
    // on to 30, -29.
    FilterDescription longFilter { {}, { 2, 4 } };
    for (int32_t k = 0; k < 32; ++k)
        longFilter.coefficients.push_back(k % 2 == 0 ? 120 - 3 * k : -60 + k);
    frame.filters = { longFilter, { { 90, 70, 50, 30, 20, 10, 5, 1 }, { 0, 3 } } };
    frame.ptables = { { { 100, 90, 70, 50, 30, 20, 10, 5, 2, 1 }, { 1, 5 } }, { { 60, 40, 20, 10 }, {} } };
    return frame;
}

// Renders a single frame, the first of a one-second signal. The seed is fixed so that the test
// cases stay the same from run to run.
std::vector<uint8_t> music(int32_t fsMultiple, int32_t channelCount)
{
    SignalSettings settings;
    settings.fsMultiple = fsMultiple;
    settings.channelCount = channelCount;
    settings.seed = 3;
    settings.seconds = 1;
    DsdSignalGenerator generator(settings);
    std::vector<uint8_t> frame(generator.frameByteCount());
    generator.renderFrame(frame);
    return frame;
}

// A frame's bytes do not travel alone: the reader has to be told the rate and channel count they
// were written for.
struct FrameCase {
    std::string name;
    int32_t fsMultiple;
    int32_t channelCount;
    std::vector<uint8_t> frame;
};

// Frames written from a description, and frames the encoder designed for music.
std::vector<FrameCase> frameCases()
{
    std::vector<FrameCase> cases;
    // Each geometry adds two cases, the described frame first and the encoder's second, so there
    // are eight in all. The crossover test picks donors by index and so depends on this order.
    for (const auto& [fsMultiple, channelCount] : { std::pair { 64, 1 }, std::pair { 64, 2 }, std::pair { 128, 5 },
             std::pair { 256, 3 } }) {
        const std::string geometry = std::to_string(fsMultiple) + "x" + std::to_string(channelCount) + "ch";
        const auto dsd = music(fsMultiple, channelCount);
        cases.push_back({ "varied " + geometry, fsMultiple, channelCount,
            encodeFrame(variedFrame(fsMultiple, channelCount), dsd) });
        DstFrameEncoder encoder(fsMultiple, channelCount);
        // Copied into the case below, because the encoder lives for one turn of the loop only.
        const auto encoded = encoder.encode(dsd);
        cases.push_back({ "encoded " + geometry, fsMultiple, channelCount, { encoded.begin(), encoded.end() } });
    }
    return cases;
}

class FrameMutatorTest : public testing::Test {
protected:
    // The cases are built once for the whole suite, since encoding them is the costly part, and
    // the tests only read them. The reader is a plain member, so each test starts with a new one.
    static void SetUpTestSuite() { cases = frameCases(); }
    static inline std::vector<FrameCase> cases;
    FrameReader reader;
};

TEST_F(FrameMutatorTest, AFrameTakenApartIsWrittenBackBitForBit)
{
    for (const FrameCase& frame : cases) {
        SCOPED_TRACE(frame.name);
        const auto parts = reader.read(frame.frame, frame.fsMultiple, frame.channelCount);
        ASSERT_TRUE(parts.has_value());
        // Compares whole frames, so any field, padding bit or arithmetic-coded byte lost between
        // reading and writing shows up.
        EXPECT_EQ(writeFrame(*parts), frame.frame);
    }
}

TEST_F(FrameMutatorTest, PlainAndRefusedFramesAreNotTakenApart)
{
    // Music stored plainly has no filters or tables to take apart, so the reader gives no value
    // even though the frame is well formed.
    EXPECT_FALSE(reader.read(encodePlainFrame(music(64, 2)), 64, 2).has_value());
    // An all-ones frame asks for a resolution of 8191 bytes, more than a channel holds.
    EXPECT_FALSE(reader.read(std::vector<uint8_t>(64, 0xFF), 64, 2).has_value());
    // Empty input must be refused as well, without reading a first byte.
    EXPECT_FALSE(reader.read({}, 64, 2).has_value());
}

TEST_F(FrameMutatorTest, ChangesWithinRangeLeaveFramesTheDecoderReads)
{
    for (const FrameCase& frame : cases) {
        const auto original = reader.read(frame.frame, frame.fsMultiple, frame.channelCount);
        ASSERT_TRUE(original.has_value());
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            // Every seed starts from a copy of the untouched parts, so changes do not pile up and
            // a failing seed can be repeated alone.
            FrameParts parts = *original;
            FrameMutator mutator(seed, false);
            // Every fourth seed mixes in parts of another case: seed 12 takes cases[12 % 8], which
            // is cases[4]. The donor may have another rate and channel count than the frame being
            // changed. Its read can be dereferenced directly because the round-trip test requires
            // every case to be readable.
            if (seed % 4 == 0)
                mutator.crossOver(parts, *reader.read(cases[seed % cases.size()].frame,
                    cases[seed % cases.size()].fsMultiple, cases[seed % cases.size()].channelCount));
            else
                mutator.mutateFields(parts);
            const std::vector<uint8_t> written = writeFrame(parts);
            // The frame is read with its original geometry, whatever the donor's was. Only
            // readability is asked for, not any particular content.
            EXPECT_TRUE(reader.read(written, frame.fsMultiple, frame.channelCount).has_value())
                << frame.name << ", seed " << seed;
        }
    }
}

TEST_F(FrameMutatorTest, TheSameSeedGivesTheSameFrame)
{
    for (const FrameCase& frame : cases) {
        SCOPED_TRACE(frame.name);
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            // Both calls share one reader, so state left behind by the first call would show as a
            // difference too.
            const auto first = mutateFrame(reader, frame.frame, frame.fsMultiple, frame.channelCount, seed);
            const auto second = mutateFrame(reader, frame.frame, frame.fsMultiple, frame.channelCount, seed);
            // Two empty results would also compare equal, so the first must hold a frame for the
            // comparison to mean anything.
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(first, second) << "seed " << seed;
        }
    }
}

} // namespace
} // namespace marlune::fuzz
