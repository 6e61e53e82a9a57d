/*
 * Checks frame decoding from decoder setup to output bytes: geometry and limits, plain frames,
 * hand-built side information with its errors, and round trips through the encoder. The hand-built
 * frames are written field by field, so that the bit where decoding must stop is known. The round
 * trips encode DSD bytes by a FrameDescription and expect the decoder to return the same bytes. A
 * decoder keeps its output from one frame to the next, so the tests that decode several frames
 * depend on their order, and some tests fill the output with 0xEE first to tell written bytes from
 * untouched ones.
 */
#include "dst/Decoder.h"

#include "TestSupport.h"
#include "encoder/FrameEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace marlune {
namespace {

using test::BitStream;
using test::expectFatal;

// Neighbouring bytes differ by 7 modulo 256, so a copy shifted by one byte cannot pass for the
// right one. With first = 3 the bytes run 3, 10, 17; the pattern repeats after 256 bytes.
std::vector<uint8_t> counting(std::size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i * 7);
    return bytes;
}

TEST(DecoderSetup, GeometryFollowsRateAndChannels)
{
    // The columns depend on each other: frameLength is bytesPerChannel * 8, bitsPerFrame is that
    // times the channels, and there are two tables of each kind per channel. For 256 and 6
    // channels: 18816 * 8 = 150528, times 6 = 903168, and 12 tables.
    const struct {
        int32_t fsMultiple, channelCount, bytesPerChannel, frameLength, bitsPerFrame, maxTables;
    } cases[] = {{64, 2, 4704, 37632, 75264, 4}, {128, 1, 9408, 75264, 75264, 2}, {256, 6, 18816, 150528, 903168, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fsMultiple) + " x " + std::to_string(c.channelCount));
        DecoderState state;
        EXPECT_EQ(initDecoder(state, c.fsMultiple, c.channelCount), 1);
        const FrameHeader& header = state.header;
        EXPECT_EQ(header.channelCount, c.channelCount);
        EXPECT_EQ(header.bytesPerChannel, c.bytesPerChannel);
        EXPECT_EQ(header.frameLength, c.frameLength);
        EXPECT_EQ(header.bitsPerFrame, c.bitsPerFrame);
        EXPECT_EQ(header.maxFilterCount, c.maxTables);
        EXPECT_EQ(header.maxPtableCount, c.maxTables);
        EXPECT_EQ(header.frameNumber, 0);
        EXPECT_EQ(state.filterTableSet.tableType, 0);
        EXPECT_EQ(state.ptableTableSet.tableType, 1);
        EXPECT_EQ(state.filterTableSet.predictorOrder, (std::array<int32_t, 3>{1, 2, 3}));
        // Each row belongs to the predictor order at the same index and is padded with zeros up to
        // three values. The filter and probability tables share the first two rows and differ in
        // the third, so swapping the two table types would show only there.
        EXPECT_EQ(state.filterTableSet.predictorCoefficients, (PredictorCoefficients{{{-8, 0, 0}, {-16, 8, 0}, {-9, -5, 6}}}));
        EXPECT_EQ(state.ptableTableSet.predictorCoefficients, (PredictorCoefficients{{{-8, 0, 0}, {-16, 8, 0}, {-24, 24, -8}}}));
        freeDecoder(state);
    }
}

TEST(DecoderSetup, RefusesWhatItCannotHold)
{
    // The first three cases fail by their channel count, the last two by their rate. Both limits
    // end in the same message, which always gives both numbers.
    const struct {
        int32_t fsMultiple, channelCount;
    } cases[] = {{64, 0}, {64, 128}, {64, -3}, {32, 2}, {512, 2}};
    for (const auto& c : cases) {
        DecoderState state;
        expectFatal([&] { initDecoder(state, c.fsMultiple, c.channelCount); },
            "ERROR: The decoder cannot handle " + std::to_string(c.channelCount) + " channels at "
                + std::to_string(c.fsMultiple) + " x 44100 Hz!\n",
            Stream::standardError);
    }
    // Types 0 and 1 are the filter and probability tables that initDecoder sets up; 2 is the first
    // value beyond them.
    TableSet unknown;
    unknown.tableType = 2;
    expectFatal([&] { initTableSet(unknown); }, "ERROR: Illegal table type\n", Stream::standardError);
}

TEST(DecoderSetup, OutputBufferHoldsAFrameOfManyChannels)
{
    // 65 channels at 256 times 44100 Hz make frames of 1,223,040 bytes, more than frameBuffer holds.
    test::Decoder decoder(256, 65);
    // This has to stop the test, since the positions read below lie inside the output only if the
    // buffer is this large.
    ASSERT_GE(decoder.state.outputBuffer.size(), 65u * 18816u);
    std::vector<uint8_t> frame(frameBufferSize, 0x5A);
    frame[0] = 0x00;
    EXPECT_EQ(decoder.decode(frame), 0);
    const auto output = decoder.output();
    // One byte of the frame is its header, so only frameBufferSize - 1 DSD bytes arrive. The last
    // of them lands at frameBufferSize - 2, and the zeros begin one position later.
    EXPECT_EQ(output[frameBufferSize - 2], 0x5A);
    EXPECT_EQ(output[frameBufferSize - 1], 0x00) << "bytes the frame lacks are 0";
    EXPECT_EQ(output.back(), 0x00);
}

TEST(PlainFrames, AreCopiedAfterTheirHeaderByte)
{
    const std::size_t frameBytes = 2 * 4704;
    const auto dsd = counting(frameBytes, 3);
    std::vector<uint8_t> empty(frameBytes, 0);
    std::vector<uint8_t> shortOne(frameBytes, 0);
    std::copy_n(dsd.begin(), 3, shortOne.begin());
    std::vector<uint8_t> reservedSet = dsd;
    std::vector<uint8_t> longer = encodePlainFrame(dsd);
    longer.insert(longer.end(), {1, 2, 3});
    std::vector<uint8_t> withReserved = encodePlainFrame(dsd);
    // 0x40 is the bit right below the dstCoded bit. Unlike the six stuffing bits under it, it may
    // be set without changing the output.
    withReserved[0] = 0x40;
    const struct {
        const char* name;
        std::vector<uint8_t> frame;
        std::vector<uint8_t> output;
    } cases[] = {
        {"full frame", encodePlainFrame(dsd), dsd},
        {"reserved bit set", withReserved, reservedSet},
        {"empty frame", {}, empty},
        {"header byte only", {0x00}, empty},
        {"three DSD bytes", {0x00, dsd[0], dsd[1], dsd[2]}, shortOne},
        {"bytes beyond the frame", longer, dsd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Decoder decoder(64, 2);
        // Without this marker, a short frame whose missing bytes were left alone could not be told
        // from one whose missing bytes were set to 0.
        std::fill(decoder.state.outputBuffer.begin(), decoder.state.outputBuffer.end(), 0xEE);
        EXPECT_EQ(decoder.decode(c.frame), 0);
        EXPECT_EQ(decoder.state.header.dstCoded, 0);
        EXPECT_EQ(decoder.output(), c.output);
        EXPECT_TRUE(decoder.state.arithmeticDecoder.needsInit) << "plain frames never reach the arithmetic decoder";
    }
}

TEST(PlainFrames, StuffingBitsMustBeZero)
{
    // 0x01 and 0x20 are the lowest and the highest stuffing bit, which shows that the check covers
    // both ends of the field; 0x7F adds the reserved bit. The top bit stays 0 in all three, so the
    // frame counts as plain.
    for (const uint8_t header : {0x01, 0x20, 0x7F}) {
        SCOPED_TRACE(int(header));
        test::Decoder decoder(64, 1);
        expectFatal([&] { decoder.decode({header, 0x11, 0x22}, 2); }, "ERROR: Illegal stuffing pattern in frame 2!\n",
            Stream::standardError);
    }
}

TEST(FrameSize, FramesBeyondTheBufferAreRefused)
{
    test::Decoder decoder(64, 1);
    for (const int32_t size : {-1, static_cast<int32_t>(frameBufferSize) + 1}) {
        // Calls decodeFrame directly because the size under test is the argument itself: a vector
        // handed to decode could never have the size -1.
        expectFatal([&] { decodeFrame(decoder.state, 5, size); }, "ERROR: Frame 5 does not fit the frame buffer!\n",
            Stream::standardError);
    }
}

// The side information of a mono frame at 64 times 44100 Hz: one segment, filter 0 of order 3
// stored directly, one probability table of one entry. 48 bits with the dstCoded bit: 6 bytes.
BitStream monoSideInformation(uint32_t firstCoefficient = 0)
{
    // Lengths are stored less one: 2 in seven bits means order 3, and 0 in the last six bits means
    // one table entry, after which nothing follows. The 0 behind the order selects direct storage,
    // so three coefficients of nine bits come next. The sum is 1 + 3 + 2 + 1 + (7 + 1 + 27) + 6 =
    // 48. The tests below rely on this ending exactly at a byte edge.
    return BitStream()
        .bits(1, 1)                           // dstCoded
        .bits(1, 1).bits(1, 1).bits(1, 1)     // sameSegmentation, coded once, end of channel
        .bits(1, 1).bits(1, 1)                // sameMapping, coded once
        .bits(0, 1)                           // halfProbability
        .bits(2, 7).bits(0, 1).bits(firstCoefficient, 9).bits(0, 9).bits(0, 9)
        .bits(0, 6);
}

TEST(DstFrames, SideInformationEndingAtTheFrameEndLeavesNoCode)
{
    test::Decoder decoder(64, 1);
    const auto frame = monoSideInformation().bytes();
    ASSERT_EQ(frame.size(), 6u);
    // A frame without any arithmetic code is still a good frame: the result is 0, not the 1 of a
    // damaged one.
    EXPECT_EQ(decoder.decode(frame), 0);
    EXPECT_EQ(decoder.state.header.dstCoded, 1);
    EXPECT_EQ(decoder.state.codeBitCount, 0);
}

TEST(DstFrames, SideInformationRunningPastTheFrameEndIsNotDecoded)
{
    test::Decoder decoder(64, 1);
    std::fill(decoder.state.outputBuffer.begin(), decoder.state.outputBuffer.end(), 0xEE);
    auto frame = monoSideInformation().bytes();
    // Four bytes hold 32 of the 48 bits, so the cut falls inside the second coefficient. The frame
    // is reported as damaged with result 1 instead of a fatal error, the old output stays, and
    // damagedFrame has nothing to give because no sample was decoded.
    frame.resize(4);
    EXPECT_EQ(decoder.decode(frame), 1);
    EXPECT_LT(decoder.state.codeBitCount, 0);
    EXPECT_EQ(decoder.output(), std::vector<uint8_t>(4704, 0xEE));
    EXPECT_TRUE(damagedFrame(decoder.state).empty());
}

TEST(DstFrames, ArithmeticCodeMustStartWithZero)
{
    test::Decoder decoder(64, 1);
    auto frame = monoSideInformation().bytes();
    frame.push_back(0x80);
    expectFatal([&] { decoder.decode(frame, 3); }, "ERROR: Illegal arithmetic code in frame 3!\n", Stream::standardError);

    // The side information fills six bytes, so this seventh byte is the whole code and its top bit
    // is the first code bit. 0x7F clears just that bit and passes the check. The decoding result
    // is left open, since only the absence of a fatal error matters here.
    frame.back() = 0x7F;
    EXPECT_NO_THROW(decoder.decode(frame, 4));
    EXPECT_EQ(decoder.state.codeBitCount, 8);
}

TEST(DstFrames, RiceCodeRunningOffTheFrameNamesTheFrame)
{
    test::Decoder decoder(64, 1);
    // A filter of order 2 (stored as 1), coded with method 0 and Rice parameter 0. That method has
    // predictor order 1, so the first coefficient is stored directly and the second is a
    // Rice-coded residual. The 16 zeros then start a run that meets no terminating 1.
    const auto frame = BitStream()
                           .bits(1, 1).bits(1, 1).bits(1, 1).bits(1, 1).bits(1, 1).bits(1, 1).bits(0, 1)
                           .bits(1, 7).bits(1, 1).bits(0, 2).bits(0, 9).bits(0, 3) // a residual follows
                           .bits(0, 16)
                           .bytes();
    expectFatal([&] { decoder.decode(frame, 4); }, "ERROR: Frame 4 ends inside a Rice code!\n", Stream::standardError);
}

// Frame descriptions for the round trips: varied layouts, orders, codings and tables.
FilterDescription filterOf(int32_t order, int32_t codingMethod, int32_t riceParameter, int32_t seed)
{
    FilterDescription filter;
    for (int32_t k = 0; k < order; ++k) {
        // The remainder lies in 0..510, so the value lies in -255..255 and fits the nine bits of a
        // coefficient; a negative seed could break that. The divisor cycles through 1 to 5 to vary
        // the sizes. For seed 3 and k = 1: 212 - 255 = -43, divided by 2 gives -21.
        const int32_t value = ((seed * 37 + k * 101) % 511) - 255;
        filter.coefficients.push_back(k == 0 ? 200 - seed : value / (1 + k % 5));
    }
    filter.coding = {codingMethod, riceParameter};
    return filter;
}

PtableDescription ptableOf(int32_t length, int32_t codingMethod, int32_t riceParameter)
{
    PtableDescription ptable;
    for (int32_t e = 0; e < length; ++e)
        ptable.entries.push_back(std::max(1, 128 - e * (1 + length % 5)));
    ptable.coding = {codingMethod, riceParameter};
    return ptable;
}

FrameDescription describeFrame(int32_t fsMultiple, int32_t channelCount)
{
    FrameDescription frame;
    frame.fsMultiple = fsMultiple;
    frame.channelCount = channelCount;
    const int32_t channelBytes = bytesPerChannelAt(fsMultiple);
    const int32_t tables = 2 * channelCount;

    // Filters: four segments per channel, coded per channel, all tables in use.
    frame.filterSegmentation = {false, 2, {}};
    frame.filterMapping = {false, {}};
    int32_t nextFilter = 0;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        // Even channels list three lengths and get four segments, the last one taking the rest of
        // the channel; odd channels list none and are one segment. Lengths count units of 2 bytes.
        // At 64 times 44100 Hz unit is 470, so the segments take 940, 946 and 470 bytes and leave
        // 2348.
        const int32_t unit = channelBytes / 2 / 5;
        frame.filterSegmentation.segmentLengths.push_back(
            channel % 2 == 0 ? std::vector<int32_t>{unit, unit + 3, unit / 2} : std::vector<int32_t>{});
        std::vector<int32_t> numbers;
        for (int32_t segment = 0; segment < (channel % 2 == 0 ? 4 : 1); ++segment) {
            const bool alwaysFirst = channel == 0 && segment == 0;
            // Hands out the next unused table until all are taken, then falls back to the segment
            // number. Channel 0's first segment takes table 0 without advancing nextFilter, so its
            // second segment uses table 0 again. Two channels get {0, 0, 1, 2} and {3}.
            numbers.push_back(alwaysFirst ? 0 : nextFilter < tables ? nextFilter : segment % tables);
            if (!alwaysFirst && nextFilter < tables)
                ++nextFilter;
        }
        if (channel == 0)
            nextFilter = std::max(nextFilter, 1);
        frame.filterMapping.tableNumbers.push_back(numbers);
    }
    // Renumber so that new filters appear in order of first use.
    std::vector<int32_t> order(tables, -1);
    // Ends as the number of different tables in the mapping, which is how many filters are built
    // below: 4 for two channels.
    int32_t used = 0;
    for (auto& numbers : frame.filterMapping.tableNumbers)
        for (int32_t& number : numbers) {
            if (order[number] < 0)
                order[number] = used++;
            number = order[number];
        }
    const int32_t codings[][2] = {{-1, 0}, {0, 3}, {1, 2}, {2, 4}};
    for (int32_t f = 0; f < used; ++f) {
        // The first filter has the longest order, the others vary between 6 and 64: filter 9 gets
        // 1 + 261 % 64 = 6.
        const int32_t length = f == 0 ? 128 : 1 + (f * 29) % 64;
        int32_t method = codings[f % 4][0];
        // A predictor needs as many directly stored values as its order before the first residual.
        // A table no longer than that has nothing left to predict and is stored directly.
        if (method >= 0 && predictorOrders[method] >= length)
            method = -1;
        frame.filters.push_back(filterOf(length, method, codings[f % 4][1], f));
    }

    // Probability tables: eight segments coded once, two or three tables; half probability on most
    // channels, with one filter segment or four.
    frame.sameSegmentation = false;
    frame.sameMapping = false;
    // The seven lengths must fit the shortest channel used here. They add up to 1564 units of 3
    // bytes, or 4692 bytes, which leaves 12 of the 4704 bytes at 64 times 44100 Hz for the eighth
    // segment.
    frame.ptableSegmentation = {true, 3, {{2, 50, 400, 33, 2, 1000, 77}}};
    frame.ptableMapping = {true, {{0, 1, 0, 1, 1, 0, 1, 0}}};
    frame.ptables = {ptableOf(64, 2, 2), ptableOf(1, -1, 0)};
    if (channelCount > 1)
        frame.ptables.push_back(ptableOf(7, 0, 1));
    // Goes together with the third table pushed above: the last segment is its only user, and the
    // mapping would otherwise name a table that is not there or leave one without a segment.
    if (channelCount > 1)
        frame.ptableMapping.tableNumbers[0][7] = 2;
    for (int32_t channel = 0; channel < channelCount; ++channel)
        frame.halfProbability.push_back(channel % 3 != 1 ? 1 : 0);
    return frame;
}

TEST(RoundTrip, FramesAtEveryRateAndChannelCountDecodeBitForBit)
{
    for (const int32_t fsMultiple : {64, 128, 256}) {
        for (const int32_t channelCount : {1, 2, 5, 6}) {
            SCOPED_TRACE(std::to_string(fsMultiple) + " x 44100 Hz, " + std::to_string(channelCount) + " channels");
            const FrameDescription description = describeFrame(fsMultiple, channelCount);
            const auto dsd = test::sigmaDeltaFrame(channelCount, bytesPerChannelAt(fsMultiple), fsMultiple + channelCount);
            const auto frame = encodeFrame(description, dsd);
            ASSERT_LE(frame.size(), frameBufferSize);

            test::Decoder decoder(fsMultiple, channelCount);
            ASSERT_EQ(decoder.decode(frame, 1), 0);
            ASSERT_EQ(decoder.output(), dsd);
            // The interleaving itself: byte 0 of channel c sits at position c.
            for (int32_t channel = 0; channel < channelCount; ++channel) {
                // Rebuilds the byte from the channel's first eight samples, the earliest becoming
                // the top bit and a positive sample counting as 1. One positive sample followed by
                // seven others gives 0x80.
                uint8_t firstByte = 0;
                for (int32_t sample = 0; sample < 8; ++sample)
                    firstByte = static_cast<uint8_t>(firstByte << 1 | (decoder.state.outputBits(channel, sample) > 0));
                EXPECT_EQ(decoder.state.outputBuffer[channel], firstByte) << "channel " << channel;
            }
        }
    }
}

TEST(RoundTrip, SimpleLayoutsDecodeBitForBit)
{
    // Shared segmentation and mapping, one filter of order 1, and each single predictor coding.
    for (int32_t method = -1; method < 3; ++method) {
        SCOPED_TRACE("coding method " + std::to_string(method));
        FrameDescription frame;
        frame.channelCount = 2;
        frame.filterSegmentation = {true, 1, {{}}};
        frame.filterMapping = {true, {{0}}};
        frame.halfProbability = {1, 1};
        // The predicted codings get 16 coefficients and 20 entries, well above the highest
        // predictor order of 3, so that residuals really are coded. Direct storage is tried with
        // the short tables.
        frame.filters = {filterOf(method < 0 ? 1 : 16, method, 1, 3)};
        frame.ptables = {ptableOf(method < 0 ? 2 : 20, method, 3)};
        const auto dsd = test::sigmaDeltaFrame(2, 4704, 9);
        test::Decoder decoder(64, 2);
        ASSERT_EQ(decoder.decode(encodeFrame(frame, dsd)), 0);
        EXPECT_EQ(decoder.output(), dsd);
    }
}

TEST(RoundTrip, CodeLongerThanTheFrameHasSamplesIsKeptWhole)
{
    // Tables that expect the prediction to be right almost always make every wrong prediction cost
    // about eight bits: the code grows far beyond bitsPerFrame.
    FrameDescription frame;
    frame.filterSegmentation = {true, 1, {{}}};
    frame.filterMapping = {true, {{0}}};
    frame.filters = {filterOf(8, -1, 0, 5)};
    frame.ptables = {{std::vector<int32_t>(8, 1), {}}};
    const auto dsd = test::sigmaDeltaFrame(1, 4704, 2);
    test::Decoder decoder(64, 1);
    ASSERT_EQ(decoder.decode(encodeFrame(frame, dsd)), 0);
    // One channel at this rate has 37632 samples, so the code exceeds 75264 bits. Storage for the
    // code therefore cannot be sized by the number of samples.
    EXPECT_GT(decoder.state.codeBitCount, 2 * decoder.state.header.bitsPerFrame);
    EXPECT_EQ(decoder.output(), dsd);
}

TEST(RoundTrip, DamagedCodeKeepsThePreviousFrameAndTheNextFrameDecodes)
{
    const FrameDescription description = describeFrame(64, 2);
    const auto first = test::sigmaDeltaFrame(2, 4704, 1);
    const auto second = test::sigmaDeltaFrame(2, 4704, 2);
    test::Decoder decoder(64, 2);
    // This output is what the damaged frame must leave in place, so it has to be decoded first.
    ASSERT_EQ(decoder.decode(encodeFrame(description, first), 0), 0);

    // Bytes of 1 bits behind the code: more than seven bits are left unread.
    auto damaged = encodeFrame(description, second);
    damaged.insert(damaged.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    // The failed end check gives result 1 and no fatal error, which lets the same decoder go on
    // with the next frame.
    EXPECT_EQ(decoder.decode(damaged, 1), 1);
    EXPECT_EQ(decoder.output(), first);
    // Every sample was decoded before the end check failed: the damaged frame's own bytes are the
    // second frame's.
    const auto damagedBytes = damagedFrame(decoder.state);
    EXPECT_EQ(std::vector<uint8_t>(damagedBytes.begin(), damagedBytes.end()), second);

    EXPECT_EQ(decoder.decode(encodeFrame(description, second), 2), 0);
    EXPECT_EQ(decoder.output(), second);
}

TEST(FrameEncoder, RefusesADescriptionThatMapsMissingTables)
{
    FrameDescription frame = describeFrame(64, 2);
    // Removes table 2, which the last segment of the mapping still names.
    frame.ptables.pop_back();
    EXPECT_THROW(encodeFrame(frame, test::sigmaDeltaFrame(2, 4704, 0)), std::invalid_argument);
}

TEST(RoundTrip, DstAndPlainFramesMix)
{
    const FrameDescription description = describeFrame(128, 1);
    const auto first = test::sigmaDeltaFrame(1, 9408, 4);
    const auto second = test::sigmaDeltaFrame(1, 9408, 5);
    test::Decoder decoder(128, 1);
    ASSERT_EQ(decoder.decode(encodeFrame(description, first), 0), 0);
    EXPECT_EQ(decoder.output(), first);
    ASSERT_EQ(decoder.decode(encodePlainFrame(second), 1), 0);
    EXPECT_EQ(decoder.output(), second);
    // The output already holds these bytes from the plain frame, and a damaged frame would leave
    // them there too. Only the result 0 tells that this frame was decoded.
    ASSERT_EQ(decoder.decode(encodeFrame(description, second), 2), 0);
    EXPECT_EQ(decoder.output(), second);
}

} // namespace
} // namespace marlune
