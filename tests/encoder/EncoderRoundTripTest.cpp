// Frames through the encoder and back through the decoder: every sample rate, 1 to 6 channels and
// every coding choice the encoder can make must give back the input bit for bit.
#include "dst/Decoder.h"
#include "encoder/DstFrameEncoder.h"
#include "encoder/FrameEncoder.h"
#include "encoder/SideInformationWriter.h"
#include "signal/DsdSignalGenerator.h"
#include "tests/encoder/MusicFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace marlune {
namespace {

using test::Frame;
using test::framesOf;

// Only rate and channel count are set; everything else about the signal stays at the defaults of
// SignalSettings.
std::vector<Frame> musicFrames(int32_t fsMultiple, int32_t channelCount, int32_t frameCount)
{
    SignalSettings settings;
    settings.fsMultiple = fsMultiple;
    settings.channelCount = channelCount;
    return framesOf(settings, frameCount);
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on every
// platform. Random bytes leave a predictor nothing to exploit, which pushes the encoder towards
// plain frames.
Frame noiseFrame(std::size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Frame frame(size);
    for (uint8_t& byte : frame)
        byte = static_cast<uint8_t>(random());
    return frame;
}

// Channel `channel` of an interleaved frame replaced by `bytes` (one byte per position).
void setChannel(Frame& frame, int32_t channelCount, int32_t channel, const Frame& bytes)
{
    // The loop is bounded by the frame alone, so `bytes` needs one byte for every position of the
    // channel. With three channels and 3 * 4704 bytes, channel 2 takes k from 0 to 4703.
    for (std::size_t k = 0; k * channelCount + channel < frame.size(); ++k)
        frame[k * channelCount + channel] = bytes[k];
}

using FrameCheck = std::function<void(const DstFrameEncoder&)>;

// Encodes the frames, decodes them, and expects the input back; `check` looks at each frame's
// choices. Where the frame is DST-coded, the encoder's fast path must also agree with the plain
// reference encoder on the same description.
void expectRoundTrip(int32_t fsMultiple, int32_t channelCount, const std::vector<Frame>& frames,
    const EncoderOptions& options, const FrameCheck& check = {}, bool compareWithReference = false)
{
    // One encoder serves the whole list, since it carries its filters from frame to frame. The
    // order of `frames` is therefore part of what is tested.
    DstFrameEncoder encoder(fsMultiple, channelCount, options);
    auto decoder = std::make_unique<DecoderState>();
    initDecoder(*decoder, fsMultiple, channelCount);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const auto encoded = encoder.encode(frames[f]);
        // Has to come before the next encode call, because the encoder's accessors speak of the
        // last frame only.
        if (check)
            check(encoder);
        // A plain frame is not coded from a description, so there is nothing to hand to the
        // reference encoder. The four-iterator form of std::equal also fails when the lengths
        // differ.
        if (compareWithReference && !encoder.lastFrameWasPlain()) {
            const auto reference = encodeFrame(encoder.lastDescription(), frames[f]);
            EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), reference.begin(), reference.end()));
        }
        std::copy(encoded.begin(), encoded.end(), decoder->frameBuffer.begin());
        // The decoder reads from its own buffer, so the payload is copied there first and only its
        // length is passed. 0 means success.
        ASSERT_EQ(decodeFrame(*decoder, static_cast<int32_t>(f), static_cast<int32_t>(encoded.size())), 0);
        ASSERT_TRUE(std::equal(frames[f].begin(), frames[f].end(), decoder->outputBuffer.begin())) << "not bit-exact";
    }
    freeDecoder(*decoder);
}

// The default keeps to what every decoder reads.
void expectConservativeSubset(const DstFrameEncoder& encoder)
{
    // The description is of use only for a coded frame. The ASSERT leaves just this function; the
    // caller goes on to decode.
    ASSERT_FALSE(encoder.lastFrameWasPlain());
    const FrameDescription& frame = encoder.lastDescription();
    EXPECT_TRUE(frame.sameSegmentation);
    EXPECT_TRUE(frame.sameMapping);
    // Checks the limits the default options keep: tables share the filters' segmentation and
    // mapping, each channel is a single segment, and no table has just one entry.
    for (int32_t channel = 0; channel < frame.channelCount; ++channel)
        EXPECT_EQ(segmentCountOf(frame.filterSegmentation, channel), 1);
    for (const PtableDescription& table : frame.ptables)
        EXPECT_GE(table.entries.size(), 2u);
}

struct Geometry {
    int32_t fsMultiple;
    int32_t channelCount;
};

class EncoderRoundTrip : public testing::TestWithParam<Geometry> {};

// Runs once for each geometry, with a new encoder for each feature set. A frame at 256 has four
// times the bytes of one at 64, so there a single frame is coded. At the lower rates a second
// frame follows, which can build on the filters of the first. The reference encoder is compared
// only at 64.
TEST_P(EncoderRoundTrip, MusicInBothFeatureSets)
{
    const auto [fsMultiple, channelCount] = GetParam();
    const auto frames = musicFrames(fsMultiple, channelCount, fsMultiple == 256 ? 1 : 2);
    {
        SCOPED_TRACE("conservative subset");
        expectRoundTrip(fsMultiple, channelCount, frames, {}, expectConservativeSubset, fsMultiple == 64);
    }
    {
        SCOPED_TRACE("full feature set");
        EncoderOptions full;
        full.fullFeatureSet = true;
        expectRoundTrip(fsMultiple, channelCount, frames, full);
    }
}

// Three rates times five channel counts make 15 geometries.
std::vector<Geometry> everyGeometry()
{
    std::vector<Geometry> geometries;
    for (const int32_t fsMultiple : {64, 128, 256})
        for (const int32_t channelCount : {1, 2, 3, 5, 6})
            geometries.push_back({fsMultiple, channelCount});
    return geometries;
}

// GoogleTest wants unique names made of letters, digits and underscores, such as 64x_2ch.
INSTANTIATE_TEST_SUITE_P(EveryRateAndChannelCount, EncoderRoundTrip, testing::ValuesIn(everyGeometry()),
    [](const testing::TestParamInfo<Geometry>& info) {
        return std::to_string(info.param.fsMultiple) + "x_" + std::to_string(info.param.channelCount) + "ch";
    });

// Every coding choice, forced or provoked, with a check that the frame really made it.
TEST(EncoderFeatures, EveryCodingChoiceRoundTrips)
{
    constexpr int32_t channels = 3;
    const Frame music = musicFrames(64, channels, 1)[0];
    Frame musicAndNoise = music;
    // Only the last channel becomes noise, so the frame as a whole still pays to code while one
    // channel is nearly unpredictable. 4704 is the byte count of one channel at this rate.
    setChannel(musicAndNoise, channels, 2, noiseFrame(4704, 3));
    // Fixed segment counts are accepted only together with the full feature set. 0 leaves the
    // number to the encoder.
    const auto options = [](int32_t filterSegments, int32_t ptableSegments) {
        EncoderOptions o;
        o.fullFeatureSet = true;
        o.filterSegments = filterSegments;
        o.ptableSegments = ptableSegments;
        return o;
    };
    // Builds a check that the forced counts were really used on channel 0. When the segmentation
    // is shared, the tables' segments are read from the filters' one. Sharing is expected exactly
    // when the counts are equal: (2, 2) shares, (1, 2) does not. The counts are captured by value
    // because the returned check outlives this call.
    const auto segmentsAre = [](int32_t filter, int32_t ptable) {
        return [=](const DstFrameEncoder& encoder) {
            const FrameDescription& frame = encoder.lastDescription();
            EXPECT_EQ(segmentCountOf(frame.filterSegmentation, 0), filter);
            const auto& ptables = frame.sameSegmentation ? frame.filterSegmentation : frame.ptableSegmentation;
            EXPECT_EQ(segmentCountOf(ptables, 0), ptable);
            EXPECT_EQ(frame.sameSegmentation, filter == ptable);
        };
    };
    EncoderOptions halfAlways;
    halfAlways.halfProbability = EncoderOptions::HalfProbability::always;
    EncoderOptions halfNever;
    halfNever.halfProbability = EncoderOptions::HalfProbability::never;
    EncoderOptions lowOrder;
    lowOrder.predictionOrder = 5;
    EncoderOptions full;
    full.fullFeatureSet = true;
    // A first-order filter leaves noise one table index, which a table of one entry codes best.
    EncoderOptions firstOrderFull = full;
    firstOrderFull.predictionOrder = 1;

    // Options force a choice, or the material provokes it. Where the check is empty the encoder is
    // free to decide, and only the round trip counts.
    const struct {
        const char* name;
        Frame frame;
        EncoderOptions options;
        FrameCheck check;
    } cases[] = {
        {"two filter segments", music, options(2, 2), segmentsAre(2, 2)},
        {"four filter segments sharing two filters", music, options(4, 4), segmentsAre(4, 4)},
        {"filter segments where they pay", music, options(0, 0), {}},
        {"table segments of their own", music, options(1, 2), segmentsAre(1, 2)},
        {"eight table segments", music, options(2, 8), segmentsAre(2, 8)},
        {"two filter and four table segments", music, options(2, 4), segmentsAre(2, 4)},
        {"half probability on every channel", music, halfAlways,
            [](const DstFrameEncoder& e) { EXPECT_EQ(e.lastDescription().halfProbability, (std::vector<int32_t>{1, 1, 1})); }},
        {"no half probability", music, halfNever,
            [](const DstFrameEncoder& e) { EXPECT_EQ(e.lastDescription().halfProbability, (std::vector<int32_t>{0, 0, 0})); }},
        {"short filters", music, lowOrder,
            [](const DstFrameEncoder& e) { EXPECT_LE(e.lastDescription().filters[0].coefficients.size(), 5u); }},
        {"a table of one entry for a noise channel", musicAndNoise, firstOrderFull,
            [](const DstFrameEncoder& e) {
                // Without this the next line could look at a description that does not belong to
                // the frame. The noise is in the last channel, so the last table is the one
                // examined.
                ASSERT_FALSE(e.lastFrameWasPlain());
                EXPECT_EQ(e.lastDescription().ptables.back().entries.size(), 1u);
            }},
        {"tables of two entries or more by default", musicAndNoise, {}, expectConservativeSubset},
        {"a plain frame where DST would be larger", noiseFrame(3 * 4704, 5), full,
            [](const DstFrameEncoder& e) { EXPECT_TRUE(e.lastFrameWasPlain()); }},
        {"noise by default", noiseFrame(3 * 4704, 6), {}, {}},
        {"all samples -1", Frame(3 * 4704, 0x00), {}, {}},
        {"all samples +1", Frame(3 * 4704, 0xFF), full, {}},
        {"the silence pattern", Frame(3 * 4704, 0x69), {}, expectConservativeSubset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is one frame through a new encoder, so no filters are carried in from an
        // earlier case, and the result is also held against the reference encoder.
        expectRoundTrip(64, channels, {c.frame}, c.options, c.check, true);
    }
}

// Rate and channel count stay at their defaults. The caller mixes these frames with its own of 2 *
// 4704 bytes, so the defaults must remain 64 and stereo; the encoder throws on a frame of the
// wrong size.
std::vector<Frame> framesOf(SignalKind kind, uint64_t seed, double peakLevelDb, int32_t frameCount)
{
    SignalSettings settings;
    settings.kind = kind;
    settings.seed = seed;
    settings.peakLevelDb = peakLevelDb;
    return framesOf(settings, frameCount);
}

// The filters are carried from frame to frame: through changes of sound, at every refinement
// level, each frame still decodes to itself. The changes make the encoder try least squares
// again, and on this material the retry loses as well as wins.
TEST(EncoderFeatures, CarriedFiltersFollowChangesOfSound)
{
    constexpr int32_t channels = 2;
    constexpr std::size_t bytes = channels * 4704;
    // Starts with silence, a constant signal and noise, so that the first music frame follows
    // filters that were made for something quite different.
    std::vector<Frame> frames = {Frame(bytes, 0x69), Frame(bytes, 0x00), noiseFrame(bytes, 7)};
    for (const auto& part : {framesOf(SignalKind::music, 1, -6, 20), framesOf(SignalKind::pinkNoise, 2, -20, 6),
             framesOf(SignalKind::bursts, 3, -10, 30), framesOf(SignalKind::chirp, 4, -6, 10),
             std::vector<Frame>{Frame(bytes, 0x69)}, framesOf(SignalKind::music, 5, -30, 10),
             framesOf(SignalKind::music, 6, -3, 10)})
        frames.insert(frames.end(), part.begin(), part.end());
    // The whole sequence of 90 frames is run again with a new encoder at each level, so a level
    // never inherits filters from the one before.
    for (int32_t level = 0; level <= EncoderOptions::maxRefinementLevel; ++level) {
        SCOPED_TRACE("refinement level " + std::to_string(level));
        EncoderOptions options;
        options.refinementLevel = level;
        // The noise frame is stored plain: its code would not fit a decoder's code store.
        const auto conservativeWhereCoded = [](const DstFrameEncoder& encoder) {
            if (!encoder.lastFrameWasPlain())
                expectConservativeSubset(encoder);
        };
        expectRoundTrip(64, channels, frames, options, conservativeWhereCoded);
    }
}

// Frames coded in pairs come out exactly as frames coded one at a time: the carried filters, the
// tables and the plain frames, also where the two frames of a pair change tables at different
// samples (their own table segments, half probability on one channel but not the other).
TEST(EncoderFeatures, PairsCodeAsSingleFrames)
{
    constexpr int32_t channels = 3;
    constexpr std::size_t bytes = channels * 4704;
    SignalSettings settings;
    settings.channelCount = channels;
    std::vector<Frame> frames = framesOf(settings, 4);
    // With four frames ahead of it the noise gets index 4 and the silence index 5, so these two
    // form one pair: a possibly plain frame next to a coded one.
    frames.push_back(noiseFrame(bytes, 8)); // plain with the full feature set
    frames.push_back(Frame(bytes, 0x69));
    settings.kind = SignalKind::bursts;
    for (const Frame& frame : framesOf(settings, 5))
        frames.push_back(frame);
    EncoderOptions full;
    full.fullFeatureSet = true;
    // Two filter segments against eight table segments keep the tables from sharing the filters'
    // segmentation.
    EncoderOptions ownTableSegments = full;
    ownTableSegments.filterSegments = 2;
    ownTableSegments.ptableSegments = 8;
    EncoderOptions thorough;
    thorough.refinementLevel = EncoderOptions::maxRefinementLevel;
    const struct {
        const char* name;
        EncoderOptions options;
    } cases[] = {{"default", {}}, {"full feature set", full}, {"own table segments", ownTableSegments},
        {"thorough refinement", thorough}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two encoders with equal options see the same frames in the same order. Each has its own
        // carried state, so a pair that left behind different filters would show in the frames
        // after it.
        DstFrameEncoder single(64, channels, c.options);
        DstFrameEncoder paired(64, channels, c.options);
        for (std::size_t f = 0; f < frames.size(); f += 2) {
            SCOPED_TRACE("frames from " + std::to_string(f));
            // The list has 4 + 2 + 5 = 11 frames, so the last step has min(2, 11 - 10) = 1 left.
            // It goes through encode, which also tests a single frame after pairs on one encoder.
            const std::size_t count = std::min<std::size_t>(2, frames.size() - f);
            std::vector<Frame> expected;
            std::vector<bool> expectedPlain;
            for (std::size_t k = 0; k < count; ++k) {
                const auto encoded = single.encode(frames[f + k]);
                // Payload and plain flag are copied before the same encoder is called again.
                expected.emplace_back(encoded.begin(), encoded.end());
                expectedPlain.push_back(single.lastFrameWasPlain());
            }
            std::vector<Frame> actual;
            std::vector<bool> actualPlain;
            if (count == 2) {
                const auto encoded = paired.encodePair(frames[f], frames[f + 1]);
                // Takes as many payloads as the encoder reports; a count other than 2 then fails
                // in the comparison with `expected`.
                for (int32_t k = 0; k < encoded.count; ++k) {
                    actual.emplace_back(encoded.payloads[k].begin(), encoded.payloads[k].end());
                    actualPlain.push_back(encoded.plain[k]);
                }
            } else {
                const auto encoded = paired.encode(frames[f]);
                actual.emplace_back(encoded.begin(), encoded.end());
                actualPlain.push_back(paired.lastFrameWasPlain());
            }
            // Compares the number of frames, their lengths and their bytes. It stops the test at
            // the first difference, since later frames depend on the carried state and would
            // differ as a consequence.
            ASSERT_EQ(actual, expected);
            EXPECT_EQ(actualPlain, expectedPlain);
        }
    }
}

TEST(EncoderFeatures, RefinementMakesMusicSmaller)
{
    // Least squares against the carried, refined filters over 0.6 s of music: the steps add up
    // over the frames.
    const auto frames = musicFrames(64, 2, 45);
    // One encoder per level codes all 45 frames in order, so the gain can build up. The sum counts
    // coded payloads only, without any file structure.
    const auto totalBytes = [&](int32_t level) {
        EncoderOptions options;
        options.refinementLevel = level;
        DstFrameEncoder encoder(64, 2, options);
        std::size_t total = 0;
        for (const Frame& frame : frames)
            total += encoder.encode(frame).size();
        return total;
    };
    const std::size_t leastSquares = totalBytes(0);
    // At least 2 % must be saved: from 100000 bytes, fewer than 98000 have to remain. Multiplying
    // before dividing keeps the integer arithmetic from losing the fraction. Levels 1 and 3 are
    // each held against level 0, not against each other.
    EXPECT_LT(totalBytes(1), leastSquares * 98 / 100);
    EXPECT_LT(totalBytes(3), leastSquares * 98 / 100);
}

TEST(EncoderFeatures, StoresTablesInBothWays)
{
    // Over a few frames of music the encoder stores filters predictively and tables in either way.
    DstFrameEncoder encoder(64, 2);
    // Both flags collect over all frames, and once set they stay set. One predictively stored
    // filter and one such table anywhere in the three frames are enough.
    bool predictiveFilter = false;
    bool predictiveTable = false;
    for (const Frame& frame : musicFrames(64, 2, 3)) {
        encoder.encode(frame);
        for (const auto& filter : encoder.lastDescription().filters)
            predictiveFilter = predictiveFilter || filter.coding.codingMethod != TableCoding::direct;
        for (const auto& table : encoder.lastDescription().ptables)
            predictiveTable = predictiveTable || table.coding.codingMethod != TableCoding::direct;
    }
    EXPECT_TRUE(predictiveFilter);
    EXPECT_TRUE(predictiveTable);
}

// The values lie just outside what is accepted: 0 and 7 channels around the range 1 to 6, and
// refinement levels one below and one above theirs. Segment counts need the full feature set, and
// 3 is refused even with it. These are all caught by the constructor.
TEST(EncoderFeatures, RefusesWhatItCannotEncode)
{
    EncoderOptions segmentsWithoutFullSet;
    segmentsWithoutFullSet.filterSegments = 2;
    EncoderOptions threeSegments;
    threeSegments.fullFeatureSet = true;
    threeSegments.ptableSegments = 3;
    EXPECT_THROW(DstFrameEncoder(32, 2), std::invalid_argument);
    EXPECT_THROW(DstFrameEncoder(64, 0), std::invalid_argument);
    EXPECT_THROW(DstFrameEncoder(64, 7), std::invalid_argument);
    EXPECT_THROW(DstFrameEncoder(64, 2, segmentsWithoutFullSet), std::invalid_argument);
    EXPECT_THROW(DstFrameEncoder(64, 2, threeSegments), std::invalid_argument);
    for (const int32_t level : {-1, EncoderOptions::maxRefinementLevel + 1}) {
        EncoderOptions badLevel;
        badLevel.refinementLevel = level;
        EXPECT_THROW(DstFrameEncoder(64, 2, badLevel), std::invalid_argument);
    }
    DstFrameEncoder encoder(64, 2);
    // The encoder itself is valid here; encode refuses the frame because a stereo frame at 64 must
    // have 2 * 4704 = 9408 bytes.
    EXPECT_THROW(encoder.encode(Frame(100)), std::invalid_argument);
}

} // namespace
} // namespace marlune
