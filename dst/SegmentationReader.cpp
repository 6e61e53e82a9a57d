/*
 * Parses the part of a frame header that says where each channel's segments end and which table
 * serves each segment, writing the results into the FrameHeader's two Segmentation objects. The
 * bit reader is the shared state: a field's width can depend on values decoded before it, so the
 * order of reads is fixed. Segmentations have to be read before mappings, because the mapping
 * loops run up to the segment counts stored by the first step. Where a flag says that channels, or
 * filters and probability tables, share their data, it is read once and copied, so later code
 * finds both objects filled either way. Inconsistent input ends in a FatalError, which can leave
 * the header partly written.
 */
#include "dst/SegmentationReader.h"

#include "common/FatalError.h"
#include "format/DsdFormat.h"

#include <algorithm>

namespace marlune {

namespace {

int32_t readField(BitReader& reader, int32_t width)
{
    uint32_t value = 0;
    reader.readBits(width, value);
    return static_cast<int32_t>(value);
}

// Reading one segmentation: the resolution is coded once, before the first coded length of any
// channel, and every length is checked against what is left of its channel.
class SegmentListReader {
public:
    // Limits are kept in two units: frameLength_ in samples of one channel, one bit each, and
    // maxSegmentSize_ in bytes, already reduced by the shortest segment that has to remain for the
    // uncoded last one.
    SegmentListReader(BitReader& reader, int32_t channelBytes, int32_t maxSegments, int32_t minSegmentBits,
        Segmentation& segmentation)
        : reader_(reader), frameLength_(channelBytes * 8), maxSegments_(maxSegments),
          minSegmentBits_(minSegmentBits), maxSegmentSize_(channelBytes - minSegmentBits / 8),
          segmentation_(segmentation)
    {
    }

    // The list of one channel: end-of-channel bits, each 0 followed by a coded length. The last
    // segment is not coded; its length entry is 0 and it takes the rest of the frame.
    void readChannel(int32_t channel)
    {
        auto lengths = segmentation_.segmentLength.row(channel);
        int32_t usedBits = 0;
        int32_t remaining = maxSegmentSize_;
        for (int32_t segment = 0;; ++segment) {
            // The limit includes the uncoded last segment and is tested before anything is stored,
            // so no index reaches maxSegments_. With a limit of 4, three coded lengths followed by
            // a 1 bit give a count of 4.
            if (segment == maxSegments_)
                throw FatalError("ERROR: Too many segments for this channel!\n");
            if (readField(reader_, endOfChannelBits) == 1) {
                segmentation_.segmentCount[channel] = segment + 1;
                lengths[segment] = 0;
                return;
            }
            // Reading this only after a 0 bit matters: a segmentation without coded lengths
            // carries no resolution.
            if (!resolutionRead_)
                readResolution();
            const int32_t resolution = segmentation_.resolution;
            // The field narrows as the channel fills up. With 100 bytes per channel, a 32-bit
            // minimum and resolution 4, remaining starts at 96 and the width comes from 24; a
            // length of 10 takes 40 bytes, so the next width comes from 56 / 4 = 14.
            const int32_t length = readField(reader_, bitsNeeded(remaining / resolution));
            const int32_t bits = length * resolution * 8;
            // Every coded segment must leave at least one shortest segment for the rest.
            if (bits < minSegmentBits_ || bits > frameLength_ - usedBits - minSegmentBits_)
                throw FatalError("ERROR: Invalid segment length!\n");
            lengths[segment] = length;
            remaining -= length * resolution;
            usedBits += bits;
        }
    }

    // Call after the last channel. If no channel coded a length, the resolution was never in the
    // stream, and 1 replaces whatever the object held before.
    void finish()
    {
        if (!resolutionRead_)
            segmentation_.resolution = 1;
    }

private:
    void readResolution()
    {
        const int32_t resolution = readField(reader_, bitsNeeded(maxSegmentSize_));
        // Zero would divide by zero in readChannel, and a resolution above the largest codable
        // segment could not fit even one unit.
        if (resolution == 0 || resolution > maxSegmentSize_)
            throw FatalError("ERROR: Invalid segment resolution!\n");
        segmentation_.resolution = resolution;
        resolutionRead_ = true;
    }

    BitReader& reader_;
    const int32_t frameLength_;
    const int32_t maxSegments_;
    const int32_t minSegmentBits_;
    const int32_t maxSegmentSize_; // in bytes of one channel
    Segmentation& segmentation_;
    // Lives as long as the reader object, so a resolution read for one channel also serves the
    // later ones.
    bool resolutionRead_ = false;
};

} // namespace

void readSegmentation(BitReader& reader, int32_t channelCount, int32_t channelBytes, int32_t maxSegments,
    int32_t minSegmentBits, Segmentation& segmentation, int32_t& allChannelsSame)
{
    // One object for all channels, since they share a single resolution.
    SegmentListReader lists(reader, channelBytes, maxSegments, minSegmentBits, segmentation);
    allChannelsSame = readField(reader, sameFlagBits);
    if (allChannelsSame == 1) {
        lists.readChannel(0);
        const int32_t segmentCount = segmentation.segmentCount[0];
        const auto lengths = segmentation.segmentLength.row(0);
        for (int32_t channel = 1; channel < channelCount; ++channel) {
            segmentation.segmentCount[channel] = segmentCount;
            // The copy includes the closing 0 entry, because segmentCount counts the last segment
            // too.
            std::copy_n(lengths.begin(), segmentCount, segmentation.segmentLength.row(channel).begin());
        }
    } else {
        for (int32_t channel = 0; channel < channelCount; ++channel)
            lists.readChannel(channel);
    }
    lists.finish();
}

void readSegmentations(BitReader& reader, FrameHeader& header)
{
    header.sameSegmentation = readField(reader, sameFlagBits);
    readSegmentation(reader, header.channelCount, header.bytesPerChannel, maxFilterSegments,
        minFilterSegmentBits, header.filterSegmentation, header.allChannelsSameFilterSegmentation);
    if (header.sameSegmentation == 1)
        copyFilterSegmentation(header);
    else
        readSegmentation(reader, header.channelCount, header.bytesPerChannel, maxPtableSegments,
            minPtableSegmentBits, header.ptableSegmentation, header.allChannelsSamePtableSegmentation);
}

void copyFilterSegmentation(FrameHeader& header)
{
    const Segmentation& filters = header.filterSegmentation;
    Segmentation& ptables = header.ptableSegmentation;
    ptables.resolution = filters.resolution;
    for (int32_t channel = 0; channel < header.channelCount; ++channel) {
        const int32_t segmentCount = filters.segmentCount[channel];
        ptables.segmentCount[channel] = segmentCount;
        std::copy_n(filters.segmentLength.row(channel).begin(), segmentCount,
            ptables.segmentLength.row(channel).begin());
    }
}

void readMapping(BitReader& reader, Segmentation& segmentation, int32_t channelCount, int32_t maxTables,
    int32_t& tableCount, int32_t& allChannelsSame)
{
    // Segment 0 of channel 0 always uses table 0; every other table number is either one seen
    // before or the next new one, so new tables are numbered in order of first use.
    segmentation.tableNumber(0, 0) = 0;
    int32_t knownTables = 1;
    allChannelsSame = readField(reader, sameFlagBits);
    const int32_t codedChannels = allChannelsSame == 1 ? 1 : channelCount;
    for (int32_t channel = 0; channel < codedChannels; ++channel) {
        const auto tables = segmentation.tableNumber.row(channel);
        // Channel 0 starts at segment 1 because its first table number is implied and takes no
        // bits.
        for (int32_t segment = channel == 0 ? 1 : 0; segment < segmentation.segmentCount[channel]; ++segment) {
            // The width follows the count of tables seen so far. With 2 known, 0 and 1 reuse a
            // table, 2 introduces a new one and raises the count to 3, and 3 would skip a number
            // and is rejected.
            const int32_t table = readField(reader, bitsNeeded(knownTables));
            if (table == knownTables)
                ++knownTables;
            else if (table > knownTables)
                throw FatalError("ERROR: Invalid table number for segment!\n");
            tables[segment] = table;
        }
    }
    if (allChannelsSame == 1) {
        const int32_t segmentCount = segmentation.segmentCount[0];
        const auto tables = segmentation.tableNumber.row(0);
        for (int32_t channel = 1; channel < channelCount; ++channel) {
            // Segment counts were read separately and may differ, in which case one channel's list
            // would not cover another's segments.
            if (segmentation.segmentCount[channel] != segmentCount)
                throw FatalError("ERROR: Mapping can't be the same for all channels!\n");
            std::copy_n(tables.begin(), segmentCount, segmentation.tableNumber.row(channel).begin());
        }
    }
    // Checking once at the end is enough here, as table numbers are only stored in this function,
    // not used as indices.
    if (knownTables > maxTables)
        throw FatalError("ERROR: Too many tables for this frame!\n");
    tableCount = knownTables;
}

void readMappings(BitReader& reader, FrameHeader& header)
{
    header.sameMapping = readField(reader, sameFlagBits);
    readMapping(reader, header.filterSegmentation, header.channelCount, header.maxFilterCount,
        header.filterCount, header.allChannelsSameFilterMapping);
    if (header.sameMapping == 1)
        copyFilterMapping(header);
    else
        readMapping(reader, header.ptableSegmentation, header.channelCount, header.maxPtableCount,
            header.ptableCount, header.allChannelsSamePtableMapping);
    // These bits follow the mappings even when the second mapping was shared.
    for (int32_t channel = 0; channel < header.channelCount; ++channel)
        header.halfProbability[channel] = readField(reader, halfProbabilityBits);
}

void copyFilterMapping(FrameHeader& header)
{
    const Segmentation& filters = header.filterSegmentation;
    Segmentation& ptables = header.ptableSegmentation;
    for (int32_t channel = 0; channel < header.channelCount; ++channel) {
        const int32_t segmentCount = filters.segmentCount[channel];
        // Only the counts have to match: tables are assigned by segment index, so the two
        // segmentations may still have different lengths.
        if (ptables.segmentCount[channel] != segmentCount)
            throw FatalError("ERROR: Not same number of segments for filters and Ptables!\n");
        std::copy_n(filters.tableNumber.row(channel).begin(), segmentCount,
            ptables.tableNumber.row(channel).begin());
    }
    header.ptableCount = header.filterCount;
}

} // namespace marlune
