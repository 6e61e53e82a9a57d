/*
 * Checks the reading of segmentation (where a channel's filters or probability tables change) and
 * mapping (which one each segment uses). Hand-built bit fields go through BitWriter into bytes and
 * back through BitReader, for single lists first and then for whole sections. Segmentation has to
 * be read before mapping, because the mapping takes its number of entries from the segment counts
 * stored in the same Segmentation. The last test sends frame descriptions through the encoder's
 * writer and compares what the reader stored with what was described. A marker behind the fields
 * catches a reader that takes too few or too many bits.
 */
#include "dst/SegmentationReader.h"

#include "TestSupport.h"
#include "encoder/SideInformationWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace marlune {
namespace {

using test::expectFatal;

// A bit stream written field by field: {value, width}.
using Fields = std::vector<std::pair<uint32_t, int32_t>>;

// Fields are packed without gaps, so a width that differs from the one the reader derives shifts
// everything behind it. Only the end is padded, to a whole byte.
std::vector<uint8_t> streamOf(const Fields& fields)
{
    BitWriter writer;
    for (const auto& [value, width] : fields)
        writer.writeBits(value, width);
    writer.padToByte();
    return writer.takeBytes();
}

// A marker behind the fields under test shows that exactly those were read.
const Fields marker{{0b1011001, 7}};

uint32_t readMarker(BitReader& reader)
{
    uint32_t value = 0;
    reader.readBits(7, value);
    return value;
}

Fields operator+(Fields a, const Fields& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Segmentation, OneListEndingAtOnceGivesOneSegmentForEveryChannel)
{
    test::Decoder decoder(64, 3);
    Segmentation& segmentation = decoder.state.header.filterSegmentation;
    // A stale value: with no coded length the stream brings no resolution, and the reader has to
    // put 1 here itself.
    segmentation.resolution = 99;
    // First bit: one list for all channels. Second bit: the list ends, leaving one segment whose
    // stored length is 0, as it runs to the end of the frame.
    const auto bytes = streamOf(Fields{{1, 1}, {1, 1}} + marker);
    BitReader reader(bytes, 0);
    int32_t allChannelsSame = -1;
    readSegmentation(reader, 3, 4704, maxFilterSegments, minFilterSegmentBits, segmentation, allChannelsSame);
    EXPECT_EQ(allChannelsSame, 1);
    EXPECT_EQ(segmentation.resolution, 1);
    for (int32_t channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(segmentation.segmentCount[channel], 1);
        EXPECT_EQ(segmentation.segmentLength(channel, 0), 0);
    }
    EXPECT_EQ(readMarker(reader), 0b1011001u) << "no resolution field may be read";
}

TEST(Segmentation, ResolutionAndLengthFieldsWidenWithTheSampleRate)
{
    // The width follows from the largest first segment in units of 8 samples. At 64 that is 4704 -
    // 128 = 4576 for filters, which needs 13 bits; at 128 it is 9408 - 128 = 9280, which needs 14.
    const struct {
        int32_t fsMultiple;
        int32_t width; // of the resolution field and of a first length at resolution 1
    } rates[] = {{64, 13}, {128, 14}, {256, 15}};
    for (const auto& rate : rates) {
        for (const bool filters : {true, false}) {
            SCOPED_TRACE(std::to_string(rate.fsMultiple) + (filters ? " filters" : " tables"));
            test::Decoder decoder(rate.fsMultiple, 1);
            const int32_t minBits = filters ? minFilterSegmentBits : minPtableSegmentBits;
            const int32_t length = minBits / 8;
            const auto bytes = streamOf(
                Fields{{1, 1}, {0, 1}, {1, static_cast<int32_t>(rate.width)}, {uint32_t(length), rate.width}, {1, 1}}
                + marker);
            BitReader reader(bytes, 0);
            Segmentation& segmentation = decoder.state.header.filterSegmentation;
            int32_t allChannelsSame = 0;
            readSegmentation(reader, 1, decoder.state.header.bytesPerChannel, filters ? 4 : 8, minBits,
                segmentation, allChannelsSame);
            EXPECT_EQ(segmentation.resolution, 1);
            EXPECT_EQ(segmentation.segmentCount[0], 2);
            EXPECT_EQ(segmentation.segmentLength(0, 0), length);
            EXPECT_EQ(segmentation.segmentLength(0, 1), 0);
            EXPECT_EQ(readMarker(reader), 0b1011001u);
        }
    }
}

TEST(Segmentation, PerChannelListsShareTheResolutionReadAtTheFirstCodedLength)
{
    test::Decoder decoder(64, 3);
    // Channel 0 codes nothing; channel 1 brings the resolution (2) and a length of 100 units, whose
    // field is bitsNeeded(4576 / 2) = 12 bits wide; channel 2 codes 300 units at the same resolution,
    // then 80 with a field of bitsNeeded((4576 - 600) / 2) = 11 bits.
    const auto bytes = streamOf(Fields{{0, 1}, {1, 1}, {0, 1}, {2, 13}, {100, 12}, {1, 1},
                                    {0, 1}, {300, 12}, {0, 1}, {80, 11}, {1, 1}} + marker);
    BitReader reader(bytes, 0);
    Segmentation& segmentation = decoder.state.header.filterSegmentation;
    int32_t allChannelsSame = -1;
    readSegmentation(reader, 3, 4704, maxFilterSegments, minFilterSegmentBits, segmentation, allChannelsSame);
    EXPECT_EQ(allChannelsSame, 0);
    EXPECT_EQ(segmentation.resolution, 2);
    EXPECT_EQ(segmentation.segmentCount, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(segmentation.segmentLength(1, 0), 100);
    EXPECT_EQ(segmentation.segmentLength(2, 0), 300);
    EXPECT_EQ(segmentation.segmentLength(2, 1), 80);
    EXPECT_EQ(segmentation.segmentLength(2, 2), 0);
    EXPECT_EQ(readMarker(reader), 0b1011001u);
}

TEST(Segmentation, SegmentLengthLimitsAt64TimesRate)
{
    // Resolution 1: one unit is 8 samples; the shortest filter segment is 1024 samples (128 units),
    // and a first segment may leave no less than that: 4576 units at most.
    const struct {
        // In units of 8 samples: 127 is 1016 samples and too short, 4577 leaves 4704 - 4577 = 127
        // units for the rest. Both fit the 13-bit field, so the width doesn't rule them out and
        // the reader has to compare.
        uint32_t length;
        bool accepted;
    } cases[] = {{128, true}, {127, false}, {4576, true}, {4577, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        test::Decoder decoder(64, 1);
        const auto bytes = streamOf({{1, 1}, {0, 1}, {1, 13}, {c.length, 13}, {1, 1}});
        BitReader reader(bytes, 0);
        int32_t allChannelsSame = 0;
        auto read = [&] {
            readSegmentation(reader, 1, 4704, maxFilterSegments, minFilterSegmentBits,
                decoder.state.header.filterSegmentation, allChannelsSame);
        };
        if (c.accepted)
            EXPECT_NO_THROW(read());
        else
            expectFatal(read, "ERROR: Invalid segment length!\n", Stream::standardError);
    }
}

TEST(Segmentation, FourFilterSegmentsFitAndAFifthDoesNot)
{
    // Three coded lengths and the last segment are four; a fourth coded length is one too many.
    // Remaining units stay above 4095, so every length field is 13 bits.
    const Fields threeLengths{{0, 1}, {1, 13}, {128, 13}, {0, 1}, {128, 13}, {0, 1}, {128, 13}};
    for (const bool allChannelsSame : {true, false}) {
        SCOPED_TRACE(allChannelsSame ? "coded once" : "per channel");
        // Per channel, channel 0 ends its list at once, so the long list belongs to channel 1.
        // Coded once, the same list reaches channel 1 as well, so one check on segmentCount[1]
        // serves both.
        const Fields start = allChannelsSame ? Fields{{1, 1}} : Fields{{0, 1}, {1, 1}}; // channel 0: 1 segment
        test::Decoder decoder(64, 2);
        int32_t flag = 0;
        Segmentation& segmentation = decoder.state.header.filterSegmentation;
        const auto good = streamOf(start + threeLengths + Fields{{1, 1}});
        BitReader goodReader(good, 0);
        readSegmentation(goodReader, 2, 4704, maxFilterSegments, minFilterSegmentBits, segmentation, flag);
        EXPECT_EQ(segmentation.segmentCount[1], 4);

        const auto bad = streamOf(start + threeLengths + Fields{{0, 1}, {128, 13}, {1, 1}});
        BitReader badReader(bad, 0);
        expectFatal([&] { readSegmentation(badReader, 2, 4704, maxFilterSegments, minFilterSegmentBits, segmentation, flag); },
            "ERROR: Too many segments for this channel!\n", Stream::standardError);
    }
}

// Table numbers while n tables are known are bitsNeeded(n) wide: 1 bit for 1 table, 2 bits for
// 2 or 3, 3 bits for 4 to 7, 4 bits for 8 to 12.
TEST(Mapping, TableNumberFieldsWidenWithTheTablesSeen)
{
    test::Decoder decoder(64, 6);
    Segmentation& segmentation = decoder.state.header.filterSegmentation;
    // Set by hand because no segmentation is read here: readMapping takes from it how many table
    // numbers to expect, 6 * 4 = 24.
    segmentation.segmentCount = {4, 4, 4, 4, 4, 4};
    // The flag 0 asks for a mapping per channel. Channel 0's first segment has no field and gets
    // table 0.
    Fields fields{{0, 1}};
    // A number equal to the count of known tables opens the next one; a smaller one reuses a
    // table. With 3 known, 0 and then 3 both take 2 bits, and only the 3 raises the count to 4 and
    // the next field to 3 bits.
    const Fields opened{{1, 1}, {2, 2}, {0, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 4}, {11, 4}};
    fields = fields + opened;
    // One implied number and the 12 above leave 11 of the 24 segments. They reuse tables 0 to 10,
    // with all 12 tables known and fields of 4 bits.
    for (int i = 0; i < 23 - 12; ++i)
        fields.push_back({static_cast<uint32_t>(i), 4});
    const auto bytes = streamOf(fields + marker);
    BitReader reader(bytes, 0);
    int32_t tableCount = 0;
    int32_t allChannelsSame = -1;
    readMapping(reader, segmentation, 6, 12, tableCount, allChannelsSame);
    EXPECT_EQ(tableCount, 12);
    EXPECT_EQ(allChannelsSame, 0);
    EXPECT_EQ(segmentation.tableNumber(0, 0), 0);
    EXPECT_EQ(segmentation.tableNumber(0, 3), 0);
    EXPECT_EQ(segmentation.tableNumber(1, 0), 3);
    EXPECT_EQ(segmentation.tableNumber(3, 0), 11);
    EXPECT_EQ(segmentation.tableNumber(3, 3), 2);
    EXPECT_EQ(segmentation.tableNumber(5, 3), 10);
    EXPECT_EQ(readMarker(reader), 0b1011001u);
}

// One broken stream and the error it must end in. The fields can stop at the broken one, since the
// error ends the reading there.
struct MalformedSection {
    const char* name;
    int32_t channelCount;
    Fields fields;
    const char* message;
};

// Whole segmentation-and-mapping sections at 64 times 44100 Hz, each broken in one place.
TEST(Mapping, MalformedSectionsAreRefused)
{
    // Shared segmentation, coded once: lengths of 128 and 128 units plus the rest. The cases built
    // on it go on with the mapping flags, so the break lies in the table numbers.
    const Fields threeFilterSegments{{1, 1}, {1, 1}, {0, 1}, {1, 13}, {128, 13}, {0, 1}, {128, 13}, {1, 1}};
    // Own table segmentation behind a one-segment filter list. The loop brings the coded lengths
    // to eight, and the eighth is one too many, because the last segment counts towards the limit
    // of eight.
    Fields eightPtableLengths{{0, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 13}, {4, 13}};
    for (int i = 0; i < 7; ++i)
        eightPtableLengths = eightPtableLengths + Fields{{0, 1}, {4, 13}};
    // In the table number cases segment 0 has table 0 and segment 1 opens table 1, so 2 comes
    // next. A 3 skips it; a 2 is in order but makes a third table for one channel.
    const MalformedSection cases[] = {
        {"five filter segments", 1,
            {{1, 1}, {1, 1}, {0, 1}, {1, 13}, {128, 13}, {0, 1}, {128, 13}, {0, 1}, {128, 13}, {0, 1}, {128, 13}},
            "ERROR: Too many segments for this channel!\n"},
        {"nine table segments", 1, eightPtableLengths, "ERROR: Too many segments for this channel!\n"},
        {"resolution 0", 1, {{1, 1}, {1, 1}, {0, 1}, {0, 13}}, "ERROR: Invalid segment resolution!\n"},
        {"resolution above the largest segment", 1, {{1, 1}, {1, 1}, {0, 1}, {4577, 13}},
            "ERROR: Invalid segment resolution!\n"},
        {"segment shorter than 1024 samples", 1, {{1, 1}, {1, 1}, {0, 1}, {1, 13}, {127, 13}},
            "ERROR: Invalid segment length!\n"},
        {"first segment leaving less than 1024 samples", 1, {{1, 1}, {1, 1}, {0, 1}, {1, 13}, {4577, 13}},
            "ERROR: Invalid segment length!\n"},
        {"table number beyond the next new one", 1, threeFilterSegments + Fields{{1, 1}, {1, 1}, {1, 1}, {3, 2}},
            "ERROR: Invalid table number for segment!\n"},
        {"one mapping for channels of different segment counts", 2,
            {{1, 1}, {0, 1}, {0, 1}, {1, 13}, {128, 13}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}},
            "ERROR: Mapping can't be the same for all channels!\n"},
        {"third filter in a mono frame", 1, threeFilterSegments + Fields{{1, 1}, {1, 1}, {1, 1}, {2, 2}},
            "ERROR: Too many tables for this frame!\n"},
        {"shared mapping over different segment counts", 1,
            {{0, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 13}, {4, 13}, {1, 1}, {1, 1}, {1, 1}},
            "ERROR: Not same number of segments for filters and Ptables!\n"},
    };
    for (const MalformedSection& c : cases) {
        SCOPED_TRACE(c.name);
        test::Decoder decoder(64, c.channelCount);
        const auto bytes = streamOf(c.fields);
        BitReader reader(bytes, 0);
        expectFatal([&] {
            readSegmentations(reader, decoder.state.header);
            readMappings(reader, decoder.state.header);
        }, c.message, Stream::standardError);
    }
}

TEST(Mapping, ResolutionOfTheWholeFrameMakesTheNextLengthFieldEmpty)
{
    // With the largest resolution one unit is a whole first segment; nothing is left, so the next
    // length field has no bits, reads 0 and fails.
    test::Decoder decoder(64, 1);
    // The first length is 1 unit in a field of bitsNeeded(4576 / 4576) = 1 bit. After it (4576 -
    // 4576) / 4576 = 0 units are left, giving width 0 for the second length.
    const auto bytes = streamOf({{1, 1}, {0, 1}, {4576, 13}, {1, 1}, {0, 1}, {1, 1}});
    BitReader reader(bytes, 0);
    int32_t flag = 0;
    expectFatal([&] { readSegmentation(reader, 1, 4704, 4, 1024, decoder.state.header.filterSegmentation, flag); },
        "ERROR: Invalid segment length!\n", Stream::standardError);
}

// Layouts written by the encoder's side-information writer and read back: every flag combination,
// the most segments of each kind, per-channel and shared lists.
struct Layout {
    const char* name;
    int32_t fsMultiple;
    FrameDescription frame;
};

// New table numbers in these layouts open in order from 0 across the channels, as the reader
// demands, and a mapping list needs one number more than its segmentation list has lengths.
std::vector<Layout> layouts()
{
    std::vector<Layout> result;
    {
        Layout layout{"one segment everywhere, stereo", 64, {}};
        layout.frame.channelCount = 2;
        layout.frame.halfProbability = {1, 0};
        result.push_back(layout);
    }
    {
        Layout layout{"four filter and eight table segments, coded once", 128, {}};
        FrameDescription& frame = layout.frame;
        frame.channelCount = 2;
        frame.sameSegmentation = false;
        frame.sameMapping = false;
        // Three lengths and the rest are the four filter segments. The table list below starts
        // with 4 units, 32 samples, and reaches the limit of eight with seven lengths.
        frame.filterSegmentation = {true, 3, {{600, 700, 800}}};
        frame.ptableSegmentation = {true, 1, {{4, 500, 8, 900, 33, 1000, 7}}};
        frame.filterMapping = {true, {{0, 1, 2, 0}}};
        frame.ptableMapping = {true, {{0, 1, 0, 2, 3, 1, 0, 1}}};
        frame.halfProbability = {0, 1};
        result.push_back(layout);
    }
    {
        Layout layout{"per channel segmentation and mapping, six channels", 256, {}};
        FrameDescription& frame = layout.frame;
        frame.channelCount = 6;
        frame.sameSegmentation = true;
        frame.sameMapping = true;
        frame.filterSegmentation = {false, 5, {{}, {1000}, {200, 300, 400}, {}, {3000}, {128, 128}}};
        frame.filterMapping = {false, {{0}, {1, 2}, {3, 4, 5, 6}, {7}, {8, 9}, {10, 11, 0}}};
        frame.halfProbability = {1, 1, 0, 0, 1, 0};
        result.push_back(layout);
    }
    {
        Layout layout{"same segmentation, own table mapping", 64, {}};
        FrameDescription& frame = layout.frame;
        frame.channelCount = 5;
        frame.sameSegmentation = true;
        frame.sameMapping = false;
        frame.filterSegmentation = {true, 16, {{100, 50}}};
        frame.filterMapping = {false, {{0, 0, 1}, {1, 1, 1}, {2, 0, 3}, {0, 0, 0}, {4, 4, 4}}};
        frame.ptableMapping = {true, {{0, 1, 0}}};
        result.push_back(layout);
    }
    {
        Layout layout{"own table segmentation per channel, shared mapping", 64, {}};
        FrameDescription& frame = layout.frame;
        frame.channelCount = 2;
        frame.sameSegmentation = false;
        frame.sameMapping = true;
        // Lengths and resolutions differ between filters and tables, but the segment counts (2 and
        // 1) have to match channel by channel, or the shared mapping would be refused.
        frame.filterSegmentation = {false, 2, {{1000}, {}}};
        frame.ptableSegmentation = {false, 7, {{20}, {}}};
        frame.filterMapping = {false, {{0, 1}, {2}}};
        result.push_back(layout);
    }
    return result;
}

// Compares what was read with the description, expanding a list coded once: its entry 0 is the
// expected value for every channel.
void expectSegmentation(const Segmentation& read, const SegmentationDescription& written,
    const MappingDescription& mapping, int32_t channelCount)
{
    bool anyLength = false;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const auto& lengths = written.segmentLengths[written.allChannelsSame ? 0 : channel];
        const auto& tables = mapping.tableNumbers[mapping.allChannelsSame ? 0 : channel];
        ASSERT_EQ(read.segmentCount[channel], static_cast<int32_t>(lengths.size()) + 1);
        for (std::size_t segment = 0; segment < lengths.size(); ++segment)
            EXPECT_EQ(read.segmentLength(channel, static_cast<int32_t>(segment)), lengths[segment]);
        // Runs one past the lengths because the last segment has a table number but no length.
        for (std::size_t segment = 0; segment <= lengths.size(); ++segment)
            EXPECT_EQ(read.tableNumber(channel, static_cast<int32_t>(segment)), tables[segment]);
        anyLength = anyLength || !lengths.empty();
    }
    // With no length in any channel the written resolution never reaches the stream, so 1 is
    // expected whatever the description says.
    EXPECT_EQ(read.resolution, anyLength ? written.resolution : 1);
}

// Highest number plus one equals the number of tables only because new numbers are opened without
// gaps: {0, 1, 2, 0} gives 3.
int32_t distinctTables(const MappingDescription& mapping)
{
    int32_t highest = 0;
    for (const auto& tables : mapping.tableNumbers)
        for (const int32_t table : tables)
            highest = std::max(highest, table);
    return highest + 1;
}

TEST(Mapping, WrittenLayoutsReadBack)
{
    for (Layout layout : layouts()) {
        SCOPED_TRACE(layout.name);
        FrameDescription& frame = layout.frame;
        frame.fsMultiple = layout.fsMultiple;
        // One list without lengths means one segment. The comparison indexes entry 0, so an empty
        // outer list has to be filled in.
        if (frame.filterSegmentation.segmentLengths.empty())
            frame.filterSegmentation.segmentLengths = {{}};
        if (frame.filterMapping.tableNumbers.empty())
            frame.filterMapping.tableNumbers = {{0}};
        const int32_t channelCount = frame.channelCount;
        // The readers get only the header, so its rate and channel count have to match the frame's
        // for the field widths and list counts to agree.
        test::Decoder decoder(layout.fsMultiple, channelCount);
        FrameHeader& header = decoder.state.header;

        BitWriter writer;
        writeSideInformation(writer, frame); // no filters or tables: just the section under test
        writer.writeBits(0b1011001, 7);
        writer.padToByte();
        const auto bytes = writer.takeBytes();
        BitReader reader(bytes, 0);
        readSegmentations(reader, header);
        readMappings(reader, header);
        EXPECT_EQ(readMarker(reader), 0b1011001u);

        // With a shared flag the table side is expected to equal the filter side, so the reader
        // has to fill ptableSegmentation from the filter lists.
        const SegmentationDescription& ptableSegments =
            frame.sameSegmentation ? frame.filterSegmentation : frame.ptableSegmentation;
        const MappingDescription& ptableMapping = frame.sameMapping ? frame.filterMapping : frame.ptableMapping;
        EXPECT_EQ(header.sameSegmentation, frame.sameSegmentation ? 1 : 0);
        EXPECT_EQ(header.sameMapping, frame.sameMapping ? 1 : 0);
        EXPECT_EQ(header.allChannelsSameFilterSegmentation, frame.filterSegmentation.allChannelsSame ? 1 : 0);
        EXPECT_EQ(header.allChannelsSameFilterMapping, frame.filterMapping.allChannelsSame ? 1 : 0);
        {
            SCOPED_TRACE("filters");
            expectSegmentation(header.filterSegmentation, frame.filterSegmentation, frame.filterMapping, channelCount);
        }
        {
            SCOPED_TRACE("probability tables");
            expectSegmentation(header.ptableSegmentation, ptableSegments, ptableMapping, channelCount);
        }
        EXPECT_EQ(header.filterCount, distinctTables(frame.filterMapping));
        EXPECT_EQ(header.ptableCount, distinctTables(ptableMapping));
        for (int32_t channel = 0; channel < channelCount; ++channel) {
            // Layouts may list fewer flags than channels; the channels left over are expected to
            // read 0.
            const int32_t half = static_cast<std::size_t>(channel) < frame.halfProbability.size()
                ? frame.halfProbability[channel] : 0;
            EXPECT_EQ(header.halfProbability[channel], half) << "channel " << channel;
        }
    }
}

} // namespace
} // namespace marlune
