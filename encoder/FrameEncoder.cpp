/*
 * Codes a frame's DSD samples against the filters and probability tables of its description.
 * encodeFrame writes the coded flag and the side information, then appends the bits that
 * arithmeticCode returns. arithmeticCode first expands segmentation and mapping into one table
 * number per sample, and then predicts with the decoder's own functions. Both sides therefore
 * reach the same predictions and probabilities, which the arithmetic code depends on.
 */
#include "encoder/FrameEncoder.h"

#include "dst/DecoderState.h"
#include "dst/FrameReconstruction.h"
#include "dst/SamplePrediction.h"
#include "encoder/ArithmeticEncoder.h"
#include "encoder/BitWriter.h"
#include "encoder/SideInformationWriter.h"
#include "format/DsdFormat.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace marlune {

namespace {

// The table number of every sample, as the decoder derives it from the segmentation and mapping.
Array2D<int32_t> tablesOfSamples(const SegmentationDescription& segments, const MappingDescription& mapping,
    int32_t channelCount, int32_t frameLength)
{
    // The arrays below are rectangular, so the channel with the most segments sets their width.
    int32_t maxSegments = 1;
    for (int32_t channel = 0; channel < channelCount; ++channel)
        maxSegments = std::max(maxSegments, segmentCountOf(segments, channel));

    Segmentation segmentation;
    segmentation.resolution = segments.resolution;
    segmentation.segmentCount.resize(channelCount);
    segmentation.segmentLength.resize(channelCount, maxSegments);
    segmentation.tableNumber.resize(channelCount, maxSegments);
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        // Lengths and table numbers are shared independently: one may use list 0 for all channels
        // while the other has a list per channel.
        const std::size_t lengthList = segments.allChannelsSame ? 0 : static_cast<std::size_t>(channel);
        const std::size_t tableList = mapping.allChannelsSame ? 0 : static_cast<std::size_t>(channel);
        const int32_t segmentCount = segmentCountOf(segments, channel);
        segmentation.segmentCount[channel] = segmentCount;
        // Stops one short because the last segment has no listed length.
        for (int32_t segment = 0; segment < segmentCount - 1; ++segment)
            segmentation.segmentLength(channel, segment) = segments.segmentLengths[lengthList][segment];
        for (int32_t segment = 0; segment < segmentCount; ++segment) {
            // A missing list, or one shorter than the segment count, falls back to table 0.
            const bool listed = tableList < mapping.tableNumbers.size()
                && static_cast<std::size_t>(segment) < mapping.tableNumbers[tableList].size();
            // This number is never coded, so a listed value other than 0 must not take effect
            // here.
            const bool alwaysFirst = channel == 0 && segment == 0;
            segmentation.tableNumber(channel, segment) =
                listed && !alwaysFirst ? mapping.tableNumbers[tableList][segment] : 0;
        }
    }
    Array2D<int32_t> tableOfSample;
    tableOfSample.resize(channelCount, frameLength);
    expandSegmentation(channelCount, segmentation, frameLength, tableOfSample);
    return tableOfSample;
}

// Every segment must map a table that the description holds.
void checkTablesExist(const Array2D<int32_t>& tableOfSample, int32_t channelCount, std::size_t tableCount,
    const char* kind)
{
    // The sign is tested first, since a negative number cast to size_t would turn into a huge one.
    for (int32_t channel = 0; channel < channelCount; ++channel)
        for (const int32_t table : tableOfSample.row(channel))
            if (table < 0 || static_cast<std::size_t>(table) >= tableCount)
                throw std::invalid_argument(std::string("frame description maps ") + kind + " "
                    + std::to_string(table) + ", which it does not hold");
}

// The entries the decoder holds for a table: a table of one entry is one half.
std::vector<int32_t> decodedEntries(const PtableDescription& ptable)
{
    // 128 in units of 1/256 is one half. An entry list {5} therefore becomes {128}, while {5, 9}
    // is kept as it is.
    return ptable.entries.size() == 1 ? std::vector<int32_t>{maxPtableEntry} : ptable.entries;
}

// With two channels, sample 10 of channel 1 lies in byte 1 × 2 + 1 = 3, at bit 7 - 2 = 5.
int dsdBit(std::span<const uint8_t> dsd, int32_t channelCount, int32_t channel, int32_t sample)
{
    const uint8_t byte = dsd[static_cast<std::size_t>(sample / 8) * channelCount + channel];
    return (byte >> (7 - sample % 8)) & 1;
}

// Runs the decoder's prediction over the samples and codes, for each, whether the sample differs
// from the sign its prediction stands for.
std::vector<uint8_t> arithmeticCode(const FrameDescription& frame, std::span<const uint8_t> dsd)
{
    const int32_t channelCount = frame.channelCount;
    const int32_t frameLength = bytesPerChannelAt(frame.fsMultiple) * 8;
    // With the shared flags set, the probability tables' own segmentation and mapping are ignored,
    // as they are not coded either.
    const SegmentationDescription& ptableSegments =
        frame.sameSegmentation ? frame.filterSegmentation : frame.ptableSegmentation;
    const MappingDescription& ptableMapping = frame.sameMapping ? frame.filterMapping : frame.ptableMapping;
    const Array2D<int32_t> filterOfSample =
        tablesOfSamples(frame.filterSegmentation, frame.filterMapping, channelCount, frameLength);
    const Array2D<int32_t> ptableOfSample = tablesOfSamples(ptableSegments, ptableMapping, channelCount, frameLength);
    // These checks must precede every look-up below, which indexes without bounds tests. Since the
    // first sample of channel 0 maps table 0, passing them also means that filters[0] exists.
    checkTablesExist(filterOfSample, channelCount, frame.filters.size(), "filter");
    checkTablesExist(ptableOfSample, channelCount, frame.ptables.size(), "probability table");
    std::vector<std::vector<int32_t>> ptableEntries;
    for (const PtableDescription& ptable : frame.ptables)
        ptableEntries.push_back(decodedEntries(ptable));

    ArithmeticEncoder encoder;
    // One 0 bit goes ahead of all samples, with a probability taken from the first coefficient of
    // filter 0.
    encoder.encodeBit(0, startProbability(frame.filters[0].coefficients[0]));

    Array2D<int32_t> statusBuffer;
    statusBuffer.resize(channelCount, statusLength);
    std::vector<int32_t> statusIndex(channelCount);
    std::vector<int32_t> halfProbabilityLength(channelCount);
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        // Each channel predicts from its own history only, beginning with the decoder's start
        // pattern.
        resetStatus(statusBuffer.row(channel), statusIndex[channel]);
        const bool half = static_cast<std::size_t>(channel) < frame.halfProbability.size()
            && frame.halfProbability[channel] == 1;
        // The length comes from the filter of the channel's first segment, even if later segments
        // use others. With 32 coefficients and the flag set, samples 0..31 are coded at one half
        // and sample 32 is the first to use its table.
        const auto& firstFilter = frame.filters[filterOfSample(channel, 0)].coefficients;
        halfProbabilityLength[channel] = half ? static_cast<int32_t>(firstFilter.size()) : 0;
    }

    // Channels alternate within each sample; this nesting fixes the order of the coded bits.
    for (int32_t sample = 0; sample < frameLength; ++sample) {
        for (int32_t channel = 0; channel < channelCount; ++channel) {
            const auto& coefficients = frame.filters[filterOfSample(channel, sample)].coefficients;
            int32_t* status = statusBuffer.row(channel).data();
            const int32_t prediction = predictSample(coefficients.data(), static_cast<int32_t>(coefficients.size()),
                status, statusIndex[channel]);
            int32_t probability = probabilityOneHalf;
            if (sample >= halfProbabilityLength[channel]) {
                const auto& entries = ptableEntries[ptableOfSample(channel, sample)];
                probability = tableProbability(prediction, entries.data(), static_cast<int32_t>(entries.size()));
            }
            const int8_t output = dsdBit(dsd, channelCount, channel, sample) ? 1 : -1;
            // outputSample with residual 0 gives the predicted sign. A prediction of -40 stands
            // for -1, so a sample of +1 codes residual 1 and a sample of -1 codes 0.
            const uint8_t residual = output != outputSample(prediction, 0) ? 1 : 0;
            encoder.encodeBit(residual, probability);
            // The true sample enters the history, not the predicted one, and only after its own
            // prediction has been made.
            pushStatus(status, statusIndex[channel], output);
        }
    }
    encoder.finish();
    return encoder.codeBits();
}

} // namespace

std::vector<uint8_t> encodeFrame(const FrameDescription& frame, std::span<const uint8_t> dsd)
{
    BitWriter writer;
    writer.writeBits(1, dstCodedBits);
    writeSideInformation(writer, frame);
    // A description that maps a missing table throws here; the bytes written so far are lost with
    // the local writer.
    for (const uint8_t bit : arithmeticCode(frame, dsd))
        writer.writeBits(bit, 1);
    writer.padToByte();
    return writer.takeBytes();
}

std::vector<uint8_t> encodePlainFrame(std::span<const uint8_t> dsd)
{
    // The extra leading byte stays 0, so its first bit marks the frame as not coded.
    std::vector<uint8_t> frame(dsd.size() + 1, 0x00);
    std::copy(dsd.begin(), dsd.end(), frame.begin() + 1);
    return frame;
}

} // namespace marlune
