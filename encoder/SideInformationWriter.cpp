/*
 * Turns a frame description into the bits that precede its coded samples. writeSideInformation
 * drives the rest and fixes the order: segmentations, mappings, half-probability bits, then
 * filters and probability tables. The order matters because many field widths depend on values
 * already written, so a reader can only find a field after decoding those before it. State passes
 * between steps through the descriptions and the single BitWriter, which every function appends
 * to.
 */
#include "encoder/SideInformationWriter.h"

#include "dst/TableReader.h"
#include "format/DsdFormat.h"

#include <algorithm>

namespace marlune {

namespace {

// Returns a pointer into the segmentation, or null when the channel has no list. With
// allChannelsSame, every channel resolves to list 0.
const std::vector<int32_t>* codedLengths(const SegmentationDescription& segmentation, int32_t channel)
{
    const std::size_t list = segmentation.allChannelsSame ? 0 : static_cast<std::size_t>(channel);
    return list < segmentation.segmentLengths.size() ? &segmentation.segmentLengths[list] : nullptr;
}

// A segment without an entry gets table 0, so a short or empty mapping can still be written.
int32_t tableNumberOf(const MappingDescription& mapping, int32_t channel, int32_t segment)
{
    const std::size_t list = mapping.allChannelsSame ? 0 : static_cast<std::size_t>(channel);
    if (list >= mapping.tableNumbers.size() || static_cast<std::size_t>(segment) >= mapping.tableNumbers[list].size())
        return 0;
    return mapping.tableNumbers[list][segment];
}

void writeFlag(BitWriter& writer, bool flag)
{
    writer.writeBits(flag ? 1 : 0, sameFlagBits);
}

// The values of a table: the first `order` directly, the rest as residuals to the predictor.
template <typename WriteDirect>
void writeTableValues(BitWriter& writer, const std::vector<int32_t>& values, const TableCoding& coding,
    const TableSet& tableSet, WriteDirect writeDirect)
{
    const int32_t length = static_cast<int32_t>(values.size());
    if (coding.codingMethod == TableCoding::direct) {
        writer.writeBits(0, codedFlagBits);
        for (const int32_t value : values)
            writeDirect(value);
        return;
    }
    writer.writeBits(1, codedFlagBits);
    writer.writeBits(static_cast<uint32_t>(coding.codingMethod), codingMethodBits);
    if (coding.codingMethod >= predictorCount)
        return; // no such predictor: the decoder stops here
    // The cap keeps a table shorter than the predictor's order from being read past its end; the
    // Rice parameter is still written, with no residuals after it.
    const int32_t order = std::min(tableSet.predictorOrder[coding.codingMethod], length);
    for (int32_t j = 0; j < order; ++j)
        writeDirect(values[j]);
    writer.writeBits(static_cast<uint32_t>(coding.riceParameter), riceParameterBits);
    // Predictions use the original values before j, which a reader has already restored exactly by
    // then.
    for (int32_t j = order; j < length; ++j)
        writer.writeRiceValue(values[j] - predictTableValue(tableSet, coding.codingMethod, values.data(), j),
            coding.riceParameter);
}

TableSet tableSetOfType(int32_t tableType)
{
    TableSet tableSet;
    tableSet.tableType = tableType;
    initTableSet(tableSet);
    return tableSet;
}

} // namespace

TableSet filterTableSet()
{
    return tableSetOfType(0);
}

TableSet ptableTableSet()
{
    return tableSetOfType(1);
}

int32_t segmentCountOf(const SegmentationDescription& segmentation, int32_t channel)
{
    const auto* lengths = codedLengths(segmentation, channel);
    // The last segment takes whatever is left and has no coded length, hence the one added; no
    // list means one segment.
    return lengths ? static_cast<int32_t>(lengths->size()) + 1 : 1;
}

void writeSegmentation(BitWriter& writer, const SegmentationDescription& segmentation, int32_t channelCount,
    int32_t channelBytes, int32_t minSegmentBits)
{
    // In bytes, leaving room for the shortest permitted last segment. At 64 times 44100 Hz a
    // channel has 4704 bytes, so filter segments get 4704 - 128 = 4576.
    const int32_t maxSegmentSize = channelBytes - minSegmentBits / 8;
    const int32_t resolution = segmentation.resolution;
    // Shared by all channels of this segmentation: the resolution appears once, before the first
    // length, and not at all if every channel has a single segment.
    bool resolutionWritten = false;
    writeFlag(writer, segmentation.allChannelsSame);
    const int32_t codedChannels = segmentation.allChannelsSame ? 1 : channelCount;
    for (int32_t channel = 0; channel < codedChannels; ++channel) {
        int32_t remaining = maxSegmentSize;
        if (const auto* lengths = codedLengths(segmentation, channel)) {
            for (const int32_t length : *lengths) {
                writer.writeBits(0, endOfChannelBits);
                if (!resolutionWritten) {
                    writer.writeBits(static_cast<uint32_t>(resolution), bitsNeeded(maxSegmentSize));
                    resolutionWritten = true;
                }
                // The field narrows as the channel fills up. With resolution 8 and 4576 bytes
                // remaining, 572 needs 10 bits; after a length of 300, 2176 bytes remain and 272
                // needs 9. Resolution 0 takes width 0, which avoids dividing by zero.
                writer.writeBits(static_cast<uint32_t>(length), resolution > 0 ? bitsNeeded(remaining / resolution) : 0);
                remaining -= length * resolution;
            }
        }
        writer.writeBits(1, endOfChannelBits);
    }
}

void writeMapping(BitWriter& writer, const MappingDescription& mapping, const SegmentationDescription& segmentation,
    int32_t channelCount)
{
    writeFlag(writer, mapping.allChannelsSame);
    // Table 0 is implied for the first segment of channel 0, so it counts as known and that
    // segment is skipped below. The count carries on across channels.
    int32_t knownTables = 1;
    const int32_t codedChannels = mapping.allChannelsSame ? 1 : channelCount;
    for (int32_t channel = 0; channel < codedChannels; ++channel) {
        const int32_t segmentCount = segmentCountOf(segmentation, channel);
        for (int32_t segment = channel == 0 ? 1 : 0; segment < segmentCount; ++segment) {
            const int32_t table = tableNumberOf(mapping, channel, segment);
            // A number may name a known table or introduce the next one. Numbers 0, 1 for one
            // channel and 2, 1 for the next are written as 1 in 1 bit, 2 in 2 bits and 1 in 2
            // bits.
            writer.writeBits(static_cast<uint32_t>(table), bitsNeeded(knownTables));
            if (table == knownTables)
                ++knownTables;
        }
    }
}

void writeFilter(BitWriter& writer, const FilterDescription& filter, const TableSet& tableSet)
{
    // Needs at least one coefficient, since the field holds the count less one.
    writer.writeBits(static_cast<uint32_t>(filter.coefficients.size() - 1), predictionOrderBits);
    writeTableValues(writer, filter.coefficients, filter.coding, tableSet, [&writer](int32_t coefficient) {
        writer.writeBits(static_cast<uint32_t>(coefficient), coefficientBits); // two's complement
    });
}

void writeProbabilityTable(BitWriter& writer, const PtableDescription& ptable, const TableSet& tableSet)
{
    writer.writeBits(static_cast<uint32_t>(ptable.entries.size() - 1), ptableLengthBits);
    // A table of one entry consists of its length field alone; the entry's value is not written.
    if (ptable.entries.size() == 1)
        return;
    writeTableValues(writer, ptable.entries, ptable.coding, tableSet, [&writer](int32_t entry) {
        // Only directly written entries are shifted, so 1..128 fits 7 bits; residuals are taken
        // between unshifted entries.
        writer.writeBits(static_cast<uint32_t>(entry - 1), ptableEntryBits);
    });
}

void writeSideInformation(BitWriter& writer, const FrameDescription& frame)
{
    const int32_t channelCount = frame.channelCount;
    const int32_t channelBytes = bytesPerChannelAt(frame.fsMultiple);
    writeFlag(writer, frame.sameSegmentation);
    writeSegmentation(writer, frame.filterSegmentation, channelCount, channelBytes, minFilterSegmentBits);
    if (!frame.sameSegmentation)
        writeSegmentation(writer, frame.ptableSegmentation, channelCount, channelBytes, minPtableSegmentBits);

    // Under sameSegmentation the frame's own ptableSegmentation is ignored, so the table mapping
    // must count segments from the filter one.
    const SegmentationDescription& ptableSegmentation =
        frame.sameSegmentation ? frame.filterSegmentation : frame.ptableSegmentation;
    writeFlag(writer, frame.sameMapping);
    writeMapping(writer, frame.filterMapping, frame.filterSegmentation, channelCount);
    if (!frame.sameMapping)
        writeMapping(writer, frame.ptableMapping, ptableSegmentation, channelCount);
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        // Channels beyond the end of the list get a 0 bit.
        const bool half = static_cast<std::size_t>(channel) < frame.halfProbability.size()
            && frame.halfProbability[channel] == 1;
        writer.writeBits(half ? 1 : 0, halfProbabilityBits);
    }

    // No table count is written: the filters and tables listed must match the numbers their
    // mappings introduced. Each predictor set is built once and shared by its loop.
    const TableSet filters = filterTableSet();
    for (const FilterDescription& filter : frame.filters)
        writeFilter(writer, filter, filters);
    const TableSet ptables = ptableTableSet();
    for (const PtableDescription& ptable : frame.ptables)
        writeProbabilityTable(writer, ptable, ptables);
}

} // namespace marlune
