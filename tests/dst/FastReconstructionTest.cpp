// The fast reconstruction against the reference: random valid frames from the test kit's encoder,
// and damaged copies of them, must give the same bytes, the same result and the same errors. Its
// building blocks (the tabled filter, the packed arithmetic decoder) against their plain forms.
#include "dst/BlockFir.h"
#include "dst/PackedArithmeticDecoder.h"
#include "dst/SamplePrediction.h"
#include "dst/WrappingArithmeticDecoder.h"
#include "encoder/FrameEncoder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace marlune {
namespace {

using Random = std::mt19937;

int32_t uniform(Random& random, int32_t low, int32_t high)
{
    return std::uniform_int_distribution<int32_t>(low, high)(random);
}

// Segment lengths that the segmentation reader accepts: every coded segment at least
// minSegmentBits long and leaving at least that much for the rest of the frame.
std::vector<int32_t> randomSegments(Random& random, int32_t channelBytes, int32_t resolution, int32_t maxSegments,
    int32_t minSegmentBits)
{
    std::vector<int32_t> lengths;
    const int32_t frameBits = channelBytes * 8;
    const int32_t unitBits = resolution * 8;
    const int32_t shortest = (minSegmentBits + unitBits - 1) / unitBits;
    int32_t used = 0;
    const int32_t wanted = uniform(random, 0, maxSegments - 1);
    for (int32_t segment = 0; segment < wanted; ++segment) {
        const int32_t longest = (frameBits - used - minSegmentBits) / unitBits;
        if (longest < shortest)
            break;
        const int32_t length = uniform(random, shortest, std::min(longest, shortest + (longest - shortest) / 2 + 1));
        lengths.push_back(length);
        used += length * unitBits;
    }
    return lengths;
}

SegmentationDescription randomSegmentation(Random& random, int32_t channelCount, int32_t channelBytes,
    int32_t maxSegments, int32_t minSegmentBits)
{
    SegmentationDescription segmentation;
    segmentation.allChannelsSame = uniform(random, 0, 1) == 1;
    segmentation.resolution = uniform(random, 1, 8);
    for (int32_t channel = 0; channel < (segmentation.allChannelsSame ? 1 : channelCount); ++channel)
        segmentation.segmentLengths.push_back(
            randomSegments(random, channelBytes, segmentation.resolution, maxSegments, minSegmentBits));
    return segmentation;
}

int32_t segmentsOf(const SegmentationDescription& segmentation, int32_t channel)
{
    const auto& lists = segmentation.segmentLengths;
    const std::size_t list = segmentation.allChannelsSame ? 0 : static_cast<std::size_t>(channel);
    return list < lists.size() ? static_cast<int32_t>(lists[list].size()) + 1 : 1;
}

// Table numbers for every segment, renumbered so that tables appear in order of first use (channel
// 0's first segment always uses table 0). Returns how many tables are used.
int32_t randomMapping(Random& random, const SegmentationDescription& segmentation, int32_t channelCount,
    MappingDescription& mapping)
{
    mapping.allChannelsSame = segmentation.allChannelsSame && uniform(random, 0, 1) == 1;
    mapping.tableNumbers.clear();
    const int32_t maxTables = 2 * channelCount;
    for (int32_t channel = 0; channel < (mapping.allChannelsSame ? 1 : channelCount); ++channel) {
        std::vector<int32_t> numbers;
        for (int32_t segment = 0; segment < segmentsOf(segmentation, channel); ++segment)
            numbers.push_back(uniform(random, 0, maxTables - 1));
        mapping.tableNumbers.push_back(numbers);
    }
    std::vector<int32_t> order(maxTables, -1);
    int32_t used = 0;
    for (auto& numbers : mapping.tableNumbers)
        for (int32_t& number : numbers) {
            if (order[number] < 0)
                order[number] = used++;
            number = order[number];
        }
    return used;
}

TableCoding randomCoding(Random& random, int32_t length)
{
    const int32_t method = uniform(random, -1, 2);
    if (method >= 0 && predictorOrders[method] >= length)
        return {};
    return {method, uniform(random, 0, 7)};
}

FilterDescription randomFilter(Random& random)
{
    FilterDescription filter;
    const int32_t order = uniform(random, 0, 3) == 0 ? 128 : uniform(random, 1, 128);
    const int32_t style = uniform(random, 0, 2);
    for (int32_t k = 0; k < order; ++k) {
        if (style == 0) // the extremes of the range
            filter.coefficients.push_back(uniform(random, 0, 1) ? minCoefficient : maxCoefficient);
        else if (style == 1) // a decaying set, as real filters look
            filter.coefficients.push_back(std::clamp((k % 2 ? -1 : 1) * (300 - 2 * k) / (1 + k / 16) + uniform(random, -20, 20),
                minCoefficient, maxCoefficient));
        else
            filter.coefficients.push_back(uniform(random, minCoefficient, maxCoefficient));
    }
    filter.coding = randomCoding(random, order);
    return filter;
}

PtableDescription randomPtable(Random& random)
{
    PtableDescription ptable;
    const int32_t length = uniform(random, 1, 64);
    for (int32_t e = 0; e < length; ++e)
        ptable.entries.push_back(uniform(random, minPtableEntry, maxPtableEntry));
    ptable.coding = length == 1 ? TableCoding{} : randomCoding(random, length);
    return ptable;
}

FrameDescription randomFrame(Random& random, int32_t fsMultiple, int32_t channelCount)
{
    FrameDescription frame;
    frame.fsMultiple = fsMultiple;
    frame.channelCount = channelCount;
    const int32_t channelBytes = bytesPerChannelAt(fsMultiple);
    frame.filterSegmentation =
        randomSegmentation(random, channelCount, channelBytes, maxFilterSegments, minFilterSegmentBits);
    const int32_t filterCount = randomMapping(random, frame.filterSegmentation, channelCount, frame.filterMapping);
    frame.sameSegmentation = uniform(random, 0, 1) == 1;
    if (!frame.sameSegmentation)
        frame.ptableSegmentation =
            randomSegmentation(random, channelCount, channelBytes, maxPtableSegments, minPtableSegmentBits);
    const SegmentationDescription& ptableSegments =
        frame.sameSegmentation ? frame.filterSegmentation : frame.ptableSegmentation;
    frame.sameMapping = frame.sameSegmentation && uniform(random, 0, 1) == 1;
    int32_t ptableCount = filterCount;
    if (!frame.sameMapping)
        ptableCount = randomMapping(random, ptableSegments, channelCount, frame.ptableMapping);
    for (int32_t f = 0; f < filterCount; ++f)
        frame.filters.push_back(randomFilter(random));
    for (int32_t t = 0; t < ptableCount; ++t)
        frame.ptables.push_back(randomPtable(random));
    for (int32_t channel = 0; channel < channelCount; ++channel)
        frame.halfProbability.push_back(uniform(random, 0, 1));
    return frame;
}

std::vector<uint8_t> randomDsd(Random& random, int32_t channelCount, int32_t channelBytes)
{
    switch (uniform(random, 0, 3)) {
    case 0:
        return test::sigmaDeltaFrame(channelCount, channelBytes, static_cast<uint32_t>(random()));
    case 1: { // noise: the predictions are mostly wrong and the code long
        std::vector<uint8_t> dsd(static_cast<std::size_t>(channelCount) * channelBytes);
        for (uint8_t& byte : dsd)
            byte = static_cast<uint8_t>(random());
        return dsd;
    }
    default: // one constant byte: predictions run to the ends of their range
        return std::vector<uint8_t>(static_cast<std::size_t>(channelCount) * channelBytes,
            uniform(random, 0, 1) ? 0x00 : 0xFF);
    }
}

// What decoding one frame gave: the result and the output bytes (and a damaged frame's own
// bytes), or the fatal error's text.
struct Decoded {
    int32_t result = -1;
    std::vector<uint8_t> output;
    std::vector<uint8_t> damaged;
    std::string error;

    bool operator==(const Decoded&) const = default;
};

Decoded decodeWith(Reconstruction reconstruction, int32_t fsMultiple, int32_t channelCount,
    const std::vector<uint8_t>& frame)
{
    test::Decoder decoder(fsMultiple, channelCount, reconstruction);
    // What a concealed frame leaves behind must be the previous output, here a marker pattern.
    std::fill(decoder.state.outputBuffer.begin(), decoder.state.outputBuffer.end(), 0xA5);
    Decoded decoded;
    try {
        decoded.result = decoder.decode(frame, 7);
    } catch (const FatalError& error) {
        decoded.error = error.text();
    }
    decoded.output = decoder.output();
    if (decoded.result == 1) {
        const auto damaged = damagedFrame(decoder.state);
        decoded.damaged.assign(damaged.begin(), damaged.end());
    }
    return decoded;
}

// Sets code bits 1..12, the first code value, to 1: the value then starts at the interval's width,
// outside the interval, the one way into the decoder's wrapping arithmetic.
void startOutsideTheInterval(std::vector<uint8_t>& frame, int64_t codeFirstBit)
{
    for (int64_t bit = codeFirstBit + 1; bit <= codeFirstBit + 12 && bit < static_cast<int64_t>(frame.size()) * 8; ++bit)
        frame[static_cast<std::size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
}

// The ways a frame gets damaged in a file: a flipped bit (in the code or anywhere), bytes cut
// off, garbage appended, a code whose value starts outside the interval.
std::vector<uint8_t> damaged(Random& random, std::vector<uint8_t> frame, int32_t codeFirstBit)
{
    const int64_t bits = static_cast<int64_t>(frame.size()) * 8;
    switch (uniform(random, 0, 4)) {
    case 0: {
        const int64_t first = std::min<int64_t>(codeFirstBit + 1, bits - 1);
        const int64_t bit = std::uniform_int_distribution<int64_t>(first, bits - 1)(random);
        frame[static_cast<std::size_t>(bit / 8)] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        break;
    }
    case 1: {
        const int64_t bit = std::uniform_int_distribution<int64_t>(1, bits - 1)(random);
        frame[static_cast<std::size_t>(bit / 8)] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        break;
    }
    case 2:
        frame.resize(frame.size() - std::min<std::size_t>(frame.size(), static_cast<std::size_t>(uniform(random, 1, 40))));
        break;
    case 3:
        startOutsideTheInterval(frame, codeFirstBit);
        break;
    default:
        for (int32_t i = uniform(random, 1, 8); i > 0; --i)
            frame.push_back(static_cast<uint8_t>(random()));
        break;
    }
    return frame;
}

TEST(FastReconstruction, RandomFramesAndTheirDamagedCopiesDecodeLikeTheReference)
{
    struct Geometry {
        int32_t fsMultiple;
        int32_t channelCount;
        int32_t frames;
    };
    const Geometry geometries[] = {{64, 1, 8}, {64, 2, 10}, {64, 3, 3}, {64, 6, 3}, {128, 2, 2}, {256, 1, 2}};
    Random random(20240611);
    for (const Geometry& geometry : geometries) {
        for (int32_t n = 0; n < geometry.frames; ++n) {
            const FrameDescription description = randomFrame(random, geometry.fsMultiple, geometry.channelCount);
            const auto dsd = randomDsd(random, geometry.channelCount, bytesPerChannelAt(geometry.fsMultiple));
            const auto frame = encodeFrame(description, dsd);
            if (frame.size() > frameBufferSize)
                continue;
            SCOPED_TRACE(std::to_string(geometry.fsMultiple) + " x, " + std::to_string(geometry.channelCount)
                + " channels, frame " + std::to_string(n));

            const Decoded reference = decodeWith(Reconstruction::reference, geometry.fsMultiple, geometry.channelCount, frame);
            ASSERT_EQ(reference.result, 0) << reference.error;
            ASSERT_EQ(reference.output, dsd);
            ASSERT_EQ(decodeWith(Reconstruction::fast, geometry.fsMultiple, geometry.channelCount, frame), reference);

            test::Decoder probe(geometry.fsMultiple, geometry.channelCount);
            probe.decode(frame);
            for (int32_t copy = 0; copy < 3; ++copy) {
                const auto broken = damaged(random, frame, probe.state.codeFirstBit);
                EXPECT_EQ(decodeWith(Reconstruction::fast, geometry.fsMultiple, geometry.channelCount, broken),
                    decodeWith(Reconstruction::reference, geometry.fsMultiple, geometry.channelCount, broken))
                    << "damaged copy " << copy;
            }
        }
    }
}

// Decodes two frames as a worker does, each in its own fast decoder, their sample loops
// interleaved where both have samples to decode.
std::array<Decoded, 2> decodePairFast(int32_t fsMultiple, int32_t channelCount,
    const std::array<std::vector<uint8_t>, 2>& frames)
{
    std::array<test::Decoder, 2> decoders{test::Decoder(fsMultiple, channelCount, Reconstruction::fast),
        test::Decoder(fsMultiple, channelCount, Reconstruction::fast)};
    std::array<Decoded, 2> decoded;
    std::array<bool, 2> pending{};
    for (std::size_t f = 0; f < 2; ++f) {
        DecoderState& state = decoders[f].state;
        std::fill(state.outputBuffer.begin(), state.outputBuffer.end(), 0xA5);
        std::copy(frames[f].begin(), frames[f].end(), state.frameBuffer.begin());
        try {
            decoded[f].result = startFrame(state, 7, static_cast<int32_t>(frames[f].size()));
            pending[f] = decoded[f].result == samplesPending;
        } catch (const FatalError& error) {
            decoded[f].error = error.text();
        }
    }
    if (pending[0] && pending[1]) {
        const auto results = finishFramePair(decoders[0].state, decoders[1].state);
        decoded[0].result = results[0];
        decoded[1].result = results[1];
    } else {
        for (std::size_t f = 0; f < 2; ++f)
            if (pending[f])
                decoded[f].result = finishFrame(decoders[f].state);
    }
    for (std::size_t f = 0; f < 2; ++f) {
        decoded[f].output = decoders[f].output();
        if (decoded[f].result == 1) {
            const auto damaged = damagedFrame(decoders[f].state);
            decoded[f].damaged.assign(damaged.begin(), damaged.end());
        }
    }
    return decoded;
}

TEST(FastReconstruction, FramesDecodedInPairsDecodeLikeTheReferenceAlone)
{
    // Every ordered pair of: two good frames of different lengths and segmentations, damaged
    // copies of the first (among them a code that starts outside the interval), a plain frame,
    // side information cut short and a malformed frame.
    struct Geometry {
        int32_t fsMultiple;
        int32_t channelCount;
    };
    const Geometry geometries[] = {{64, 1}, {64, 2}, {64, 3}, {64, 6}, {128, 2}, {256, 1}};
    Random random(20250117);
    for (const Geometry& geometry : geometries) {
        const int32_t channelBytes = bytesPerChannelAt(geometry.fsMultiple);
        std::vector<std::vector<uint8_t>> frames;
        while (frames.size() < 2) {
            const auto frame = encodeFrame(randomFrame(random, geometry.fsMultiple, geometry.channelCount),
                randomDsd(random, geometry.channelCount, channelBytes));
            if (frame.size() <= frameBufferSize && (frames.empty() || frame.size() != frames[0].size()))
                frames.push_back(frame);
        }
        test::Decoder probe(geometry.fsMultiple, geometry.channelCount);
        probe.decode(frames[0]);
        const int32_t codeFirstBit = probe.state.codeFirstBit;
        auto outside = frames[0];
        startOutsideTheInterval(outside, codeFirstBit);
        frames.push_back(outside);
        for (int32_t copy = 0; copy < 3; ++copy)
            frames.push_back(damaged(random, frames[0], codeFirstBit));
        frames.push_back(encodePlainFrame(randomDsd(random, geometry.channelCount, channelBytes)));
        frames.push_back({frames[0].begin(), frames[0].begin() + codeFirstBit / 8 - 1});
        frames.push_back({0x03, 0x01}); // a plain frame whose stuffing bits are not 0

        std::vector<Decoded> alone;
        for (const auto& frame : frames)
            alone.push_back(decodeWith(Reconstruction::reference, geometry.fsMultiple, geometry.channelCount, frame));
        ASSERT_EQ(alone[0].result, 0);
        ASSERT_EQ(alone[1].result, 0);
        for (std::size_t first = 0; first < frames.size(); ++first) {
            for (std::size_t second = 0; second < frames.size(); ++second) {
                SCOPED_TRACE(std::to_string(geometry.fsMultiple) + " x, " + std::to_string(geometry.channelCount)
                    + " channels, frames " + std::to_string(first) + " and " + std::to_string(second));
                const auto pair = decodePairFast(geometry.fsMultiple, geometry.channelCount,
                    {frames[first], frames[second]});
                EXPECT_EQ(pair[0], alone[first]);
                EXPECT_EQ(pair[1], alone[second]);
            }
        }
    }
}

TEST(FastReconstruction, PredictionsAtBothEndsOfTheirRange)
{
    // Order 128 at -256 over a run of -1 samples predicts +32768, at 255 over +1 samples 32640:
    // the sums must not wrap anywhere. A table of 64 entries sees every index.
    for (const int32_t coefficient : {minCoefficient, maxCoefficient}) {
        for (const uint8_t byte : {uint8_t{0x00}, uint8_t{0xFF}}) {
            SCOPED_TRACE("coefficient " + std::to_string(coefficient) + ", bytes " + std::to_string(byte));
            FrameDescription frame;
            frame.filterSegmentation = {true, 1, {{}}};
            frame.filterMapping = {true, {{0}}};
            frame.filters = {{std::vector<int32_t>(128, coefficient), {}}};
            PtableDescription ptable;
            for (int32_t e = 0; e < 64; ++e)
                ptable.entries.push_back(1 + e * 2);
            frame.ptables = {ptable};
            const std::vector<uint8_t> dsd(4704, byte);
            const auto coded = encodeFrame(frame, dsd);
            const Decoded fast = decodeWith(Reconstruction::fast, 64, 1, coded);
            EXPECT_EQ(fast.output, dsd);
            EXPECT_EQ(fast, decodeWith(Reconstruction::reference, 64, 1, coded));
        }
    }
}

TEST(BlockFir, BlockSumsAndNewestSamplesMakeThePlainFiltersPrediction)
{
    Random random(11);
    for (int32_t round = 0; round < 100; ++round) {
        // Coefficients at the ends of their range over runs of one sign take the sums to their
        // extremes.
        std::vector<int32_t> coefficients(static_cast<std::size_t>(uniform(random, 1, 128)));
        for (int32_t& c : coefficients)
            c = round % 3 == 0 ? (uniform(random, 0, 1) ? minCoefficient : maxCoefficient)
                               : uniform(random, minCoefficient, maxCoefficient);
        BlockFir fir;
        fir.setCoefficients(coefficients);
        std::vector<uint32_t> bits(8 * 40);
        const auto constant = static_cast<uint32_t>(random() & 1);
        for (uint32_t& bit : bits)
            bit = round % 5 == 0 ? constant : static_cast<uint32_t>(random() & 1);

        // The same samples in the plain filter's circular buffer and in the packed history. Sample
        // 8b + j is predicted from the block sums taken when 8b - 2 was the newest sample, the 8
        // samples before the one just before it, and the term of that one.
        std::array<int32_t, statusLength> status{};
        int32_t statusIndex = 0;
        resetStatus(status, statusIndex);
        PackedHistory history = PackedHistory::atFrameStart();
        BlockLanes sums{};
        for (int32_t sample = 8; sample < static_cast<int32_t>(bits.size()); ++sample) {
            // history now ends with sample - 2.
            const int32_t j = sample % 8;
            if (j == 0)
                sums = fir.blockSums(history);
            const auto newest = static_cast<uint8_t>(history.recent);
            const uint32_t previous = bits[sample - 1];
            const int32_t prediction =
                laneValue(sums, j) + (previous ? fir.newestSumIfPlus(newest) : fir.newestSumIfMinus(newest));
            history.push(previous);
            pushStatus(status.data(), statusIndex, previous ? 1 : -1);
            ASSERT_EQ(prediction, predictSample(coefficients.data(), static_cast<int32_t>(coefficients.size()),
                status.data(), statusIndex)) << "round " << round << ", sample " << sample;
        }
    }
}

// Decodes `decodes` random bits from `frame` with the packed decoder that the code's start
// calls for and the reference, and compares every bit and the end check.
template <typename PackedDecoder>
void expectLikeTheReference(Random& random, const std::vector<uint8_t>& frame, int32_t codeFirstBit, int32_t decodes)
{
    const int32_t codeBitCount = static_cast<int32_t>(frame.size()) * 8 - codeFirstBit;
    std::vector<uint8_t> spread(static_cast<std::size_t>(std::max(codeBitCount, 1)));
    for (int32_t n = 0; n < codeBitCount; ++n) {
        const int32_t bit = codeFirstBit + n;
        spread[static_cast<std::size_t>(n)] = (frame[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1;
    }
    ArithmeticDecoder reference;
    PackedDecoder packed(frame, codeFirstBit);
    for (int32_t n = 0; n < decodes; ++n) {
        const int32_t probability = uniform(random, 1, 128);
        uint8_t expected = 0;
        reference.decodeBit(expected, probability, spread, codeBitCount, false);
        ASSERT_EQ(packed.decodeBit(probability), expected) << "bit " << n;
    }
    uint8_t failed = 0;
    reference.decodeBit(failed, 0, spread, codeBitCount, true);
    EXPECT_EQ(packed.codeIsUsedUp(), failed == 0);
}

TEST(PackedArithmeticDecoder, DecodesWhatTheReferenceDecodesFromAnyCode)
{
    Random random(3);
    int32_t wrapping = 0;
    for (int32_t round = 0; round < 400; ++round) {
        // Random bytes are a damaged code for the decoder. Every fourth code starts outside the
        // interval, where the value wraps at 2^32 and only the wrapping decoder is exact.
        std::vector<uint8_t> frame(static_cast<std::size_t>(uniform(random, 0, 80)));
        for (uint8_t& byte : frame)
            byte = static_cast<uint8_t>(round % 4 == 0 ? 0 : random());
        const int32_t codeFirstBit = frame.empty() ? 0 : uniform(random, 0, static_cast<int32_t>(frame.size()) * 8 - 1);
        if (round % 4 == 1)
            startOutsideTheInterval(frame, codeFirstBit);
        const int32_t decodes = uniform(random, 0, 400);
        SCOPED_TRACE("round " + std::to_string(round));
        if (PackedArithmeticDecoder::startsInsideInterval(frame, codeFirstBit)) {
            expectLikeTheReference<PackedArithmeticDecoder>(random, frame, codeFirstBit, decodes);
        } else {
            ++wrapping;
            expectLikeTheReference<WrappingArithmeticDecoder>(random, frame, codeFirstBit, decodes);
        }
    }
    EXPECT_GT(wrapping, 50);
}

} // namespace
} // namespace marlune
