/*
 * Sizes and empties the arrays that one DecoderState decodes with. allocateDecoderBuffers takes
 * its sizes from state.header and picks the work arrays by state.reconstruction, so initDecoder
 * sets both before the call. The helpers do the parts that filters and probability tables have in
 * common. Tables get room for the maximum count, not the current frame's, since decoding a frame
 * allocates nothing.
 */
#include "dst/DecoderState.h"

#include "common/FatalError.h"

namespace marlune {

namespace {

void allocateSegmentation(Segmentation& segmentation, int32_t channelCount, int32_t maxSegments,
    int32_t frameLength)
{
    // A count of 0 holds only until a frame's segmentation is read: tableAt takes count - 1 as its
    // last segment, so it needs at least 1.
    segmentation.segmentCount.assign(channelCount, 0);
    segmentation.segmentLength.resize(channelCount, maxSegments);
    segmentation.tableNumber.resize(channelCount, maxSegments);
    segmentation.tableOfSample.resize(channelCount, frameLength);
}

void releaseSegmentation(Segmentation& segmentation)
{
    segmentation.segmentCount = {};
    segmentation.segmentLength.release();
    segmentation.tableNumber.release();
    segmentation.tableOfSample.release();
}

void allocateTableSet(TableSet& tableSet, int32_t tableCount)
{
    tableSet.coded.assign(tableCount, 0);
    tableSet.codingMethod.assign(tableCount, 0);
    tableSet.riceParameter.resize(tableCount, predictorCount);
}

void releaseTableSet(TableSet& tableSet)
{
    tableSet.coded = {};
    tableSet.codingMethod = {};
    tableSet.riceParameter.release();
}

} // namespace

void allocateDecoderBuffers(DecoderState& state)
{
    FrameHeader& header = state.header;
    const int32_t channelCount = header.channelCount;
    const int32_t frameLength = header.frameLength;

    state.statusIndex.assign(channelCount, 0);
    state.statusBuffer.resize(channelCount, statusLength);

    header.halfProbability.assign(channelCount, 0);
    header.halfProbabilityLength.assign(channelCount, 0);
    header.predictionOrder.assign(header.maxFilterCount, 0);
    header.ptableLength.assign(header.maxPtableCount, 0);
    header.filterCoefficients.resize(header.maxFilterCount, maxPredictionOrder);
    // Only the reference reconstruction spells out the table of every sample.
    const bool reference = state.reconstruction == Reconstruction::reference;
    // With 0 samples tableOfSample has no entries to read; the fast reconstruction works from the
    // segment lengths instead, in tableAt and findRuns.
    const int32_t tabledSamples = reference ? frameLength : 0;
    allocateSegmentation(header.filterSegmentation, channelCount, maxFilterSegments, tabledSamples);
    allocateSegmentation(header.ptableSegmentation, channelCount, maxPtableSegments, tabledSamples);

    allocateTableSet(state.filterTableSet, header.maxFilterCount);
    allocateTableSet(state.ptableTableSet, header.maxPtableCount);

    state.ptableEntries.resize(header.maxPtableCount, maxPtableLength);
    state.codeFirstBit = 0;
    state.codeBitCount = 0;

    const std::size_t frameBytes = static_cast<std::size_t>(channelCount) * header.bytesPerChannel;
    if (reference) {
        state.outputBits.resize(channelCount, frameLength);
        state.residualBits.resize(channelCount, frameLength);
        state.predictionValue.resize(channelCount, frameLength);
        // Room for the longest code a frame can carry, not just bitsPerFrame bits: a code longer
        // than the frame's samples is damaged, and the end check is the one to say so.
        state.codeBits.assign(frameBufferSize * 8, 0);
    } else {
        // The lookup table of one BlockFir takes 16 × 256 × 16 = 65536 bytes, so memory grows
        // quickly with the channel count. prepareFrame fills the filters anew for each frame.
        state.filterTables.assign(header.maxFilterCount, BlockFir{});
        state.outcomeTables.assign(header.maxPtableCount, OutcomeTable{});
        const int32_t oneHalf = probabilityOneHalf;
        // Built once here, as it depends on no frame; prepareFrame rebuilds only outcomeTables.
        state.halfProbabilityOutcomes.build(&oneHalf, 1);
        // Every channel starts a run at each of its segment ends, and the frame's start and end
        // close the list.
        const int32_t runsPerChannel = maxFilterSegments - 1 + maxPtableSegments - 1;
        // findRuns writes every segment end before it drops duplicates, so ends that coincide
        // still need an entry each.
        state.runStarts.assign(static_cast<std::size_t>(channelCount) * runsPerChannel + 2, 0);
    }
    state.decodedFrame.assign(frameBytes, 0);

    // resultOf copies all of decodedFrame here, so the buffer must hold a whole frame. At
    // fsMultiple 256 a channel takes 18816 bytes: 64 channels just fit the initial 1204224, 65
    // need 1223040. It only ever grows.
    if (state.outputBuffer.size() < frameBytes)
        state.outputBuffer.resize(frameBytes, 0);
}

// Needs no check of the reconstruction, as the other one's arrays are empty already. The geometry,
// frameBuffer and outputBuffer stay as they are.
void releaseDecoderBuffers(DecoderState& state)
{
    FrameHeader& header = state.header;
    state.statusIndex = {};
    state.statusBuffer.release();
    header.halfProbability = {};
    header.halfProbabilityLength = {};
    header.predictionOrder = {};
    header.ptableLength = {};
    header.filterCoefficients.release();
    releaseSegmentation(header.filterSegmentation);
    releaseSegmentation(header.ptableSegmentation);
    releaseTableSet(state.filterTableSet);
    releaseTableSet(state.ptableTableSet);
    state.outputBits.release();
    state.residualBits.release();
    state.predictionValue.release();
    state.ptableEntries.release();
    state.codeBits = {};
    state.codeBitCount = 0;
    state.filterTables = {};
    state.outcomeTables = {};
    state.runStarts = {};
    state.decodedFrame = {};
}

} // namespace marlune
