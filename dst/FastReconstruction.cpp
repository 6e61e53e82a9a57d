#include "dst/FastReconstruction.h"

#include "dst/PackedArithmeticDecoder.h"
#include "dst/SamplePrediction.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace marlune {

namespace {

// What a channel's next sample is predicted and coded with.
struct SampleRule {
    const TabledFir* restOfFilter = nullptr; // coefficients 1..127: all but the newest sample's term
    int32_t firstCoefficient = 0;            // the newest sample's coefficient
    const int32_t* ptable = nullptr;
    int32_t ptableLast = 0;                  // ptableLength - 1
    bool halfProbability = false;
};

// Both outcomes of a sample still to be decoded, one for each value of the sample before it: the
// probability of a residual 1 in bits 0..7, the predicted bit (1 for a prediction of 0 and above)
// in bit 8.
struct Outcomes {
    uint32_t ifNewestMinus = 0;
    uint32_t ifNewestPlus = 0;
};

constexpr uint32_t predictedBitShift = 8;
constexpr uint32_t probabilityMask = 0xFF;

// One channel as the sample loop sees it.
struct Lane {
    PackedHistory history;
    Outcomes next;
    SampleRule rule;
};

inline uint32_t outcomeOf(int32_t prediction, const SampleRule& rule)
{
    uint32_t probability = probabilityOneHalf;
    if (!rule.halfProbability) {
        const int32_t index = std::min((prediction < 0 ? -prediction : prediction) >> 3, rule.ptableLast);
        probability = static_cast<uint32_t>(rule.ptable[index]);
    }
    return probability | (prediction >= 0 ? 1u : 0u) << predictedBitShift;
}

// The outcomes of the sample after the newest one in the history, under lane.rule.
inline void prepareNext(Lane& lane)
{
    const int32_t rest = lane.rule.restOfFilter->predict(lane.history);
    lane.next.ifNewestMinus = outcomeOf(rest - lane.rule.firstCoefficient, lane.rule);
    lane.next.ifNewestPlus = outcomeOf(rest + lane.rule.firstCoefficient, lane.rule);
}

// Decodes the sample whose outcomes lane.next holds and prepares the one after it.
inline void decodeSample(Lane& lane, PackedArithmeticDecoder& decoder)
{
    const uint32_t chosen = (lane.history.recent & 1) ? lane.next.ifNewestPlus : lane.next.ifNewestMinus;
    prepareNext(lane);
    const uint32_t residual = decoder.decodeBit(chosen & probabilityMask);
    lane.history.push((chosen >> predictedBitShift) ^ residual);
}

// The table that `segmentation` gives the sample of `channel` (as expandSegmentation does).
int32_t tableAt(const Segmentation& segmentation, int32_t channel, int32_t sample)
{
    const int32_t lastSegment = segmentation.segmentCount[channel] - 1;
    int32_t end = 0;
    for (int32_t segment = 0; segment < lastSegment; ++segment) {
        end += segmentation.segmentLength(channel, segment) * segmentation.resolution * 8;
        if (sample < end)
            return segmentation.tableNumber(channel, segment);
    }
    return segmentation.tableNumber(channel, lastSegment);
}

// Adds the sample numbers at which `segmentation` changes a channel's table.
int32_t* addSegmentEnds(const Segmentation& segmentation, int32_t channel, int32_t* runStart)
{
    int32_t end = 0;
    for (int32_t segment = 0; segment < segmentation.segmentCount[channel] - 1; ++segment) {
        end += segmentation.segmentLength(channel, segment) * segmentation.resolution * 8;
        *runStart++ = end;
    }
    return runStart;
}

// The samples at which any channel changes its rule, sorted, starting with 0 and ending with the
// frame length. Between two of them, every channel keeps its filter, table and half probability.
std::span<const int32_t> findRuns(DecoderState& state)
{
    const FrameHeader& header = state.header;
    int32_t* first = state.runStarts.data();
    int32_t* last = first;
    *last++ = 0;
    for (int32_t channel = 0; channel < header.channelCount; ++channel) {
        last = addSegmentEnds(header.filterSegmentation, channel, last);
        last = addSegmentEnds(header.ptableSegmentation, channel, last);
        if (header.halfProbability[channel] == 1)
            *last++ = header.halfProbabilityLength[channel];
    }
    std::sort(first, last);
    // Changes at or past the frame's end concern no sample.
    last = std::unique(first, std::lower_bound(first, last, header.frameLength));
    *last++ = header.frameLength;
    return {first, last};
}

SampleRule ruleAt(const DecoderState& state, int32_t channel, int32_t sample)
{
    const FrameHeader& header = state.header;
    const int32_t filter = tableAt(header.filterSegmentation, channel, sample);
    const int32_t ptable = tableAt(header.ptableSegmentation, channel, sample);
    SampleRule rule;
    rule.restOfFilter = &state.filterTables[filter];
    rule.firstCoefficient = header.filterCoefficients(filter, 0);
    rule.ptable = state.ptableEntries.row(ptable).data();
    rule.ptableLast = header.ptableLength[ptable] - 1;
    rule.halfProbability = header.halfProbability[channel] == 1 && sample < header.halfProbabilityLength[channel];
    return rule;
}

} // namespace

int32_t reconstructFrameFast(DecoderState& state)
{
    const FrameHeader& header = state.header;
    const int32_t channelCount = header.channelCount;
    const int32_t frameLength = header.frameLength;

    // Coefficient 0 meets the newest sample, which is still being decoded when the rest of the
    // prediction is worked out: the tables hold coefficients 1..127.
    for (int32_t filter = 0; filter < header.filterCount; ++filter) {
        const auto coefficients = header.filterCoefficients.row(filter).first(header.predictionOrder[filter]);
        state.filterTables[filter].setCoefficients(coefficients.subspan(1));
    }

    const auto frame = std::span<const uint8_t>(state.frameBuffer).first(header.frameByteCount);
    PackedArithmeticDecoder decoder(frame, state.codeFirstBit);
    // The leading bit only starts the arithmetic decoder; its value is not used.
    decoder.decodeBit(static_cast<uint32_t>(startProbability(header.filterCoefficients(0, 0))));

    // Sample 0's outcomes come from the start pattern without its newest sample (-1), which is
    // then pushed as if just decoded.
    std::array<Lane, 128> lanes;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        Lane& lane = lanes[channel];
        lane.history = {PackedHistory::startPattern >> 1, PackedHistory::startPattern >> 1};
        lane.rule = ruleAt(state, channel, 0);
        prepareNext(lane);
        lane.history.push(0);
    }

    // Decoding sample i prepares sample i + 1, so each stretch of rules covers the samples
    // prepared, one ahead of those decoded. The last decoded sample prepares nothing that is used.
    uint8_t* const output = state.decodedFrame.data();
    const std::span<const int32_t> runs = findRuns(state);
    for (std::size_t run = 0; run + 1 < runs.size(); ++run) {
        const int32_t firstPrepared = std::max(runs[run], 1);
        const int32_t endPrepared = run + 2 < runs.size() ? runs[run + 1] : frameLength + 1;
        for (int32_t channel = 0; channel < channelCount; ++channel)
            lanes[channel].rule = ruleAt(state, channel, runs[run]);
        for (int32_t prepared = firstPrepared; prepared < endPrepared; ++prepared) {
            for (int32_t channel = 0; channel < channelCount; ++channel)
                decodeSample(lanes[channel], decoder);
            // After every 8th sample the history's low byte is the channel's next DSD byte, the
            // earliest sample in its highest bit.
            if (prepared % 8 == 0) {
                uint8_t* bytes = output + static_cast<std::size_t>(prepared / 8 - 1) * channelCount;
                for (int32_t channel = 0; channel < channelCount; ++channel)
                    bytes[channel] = static_cast<uint8_t>(lanes[channel].history.recent);
            }
        }
    }

    if (!decoder.codeIsUsedUp())
        return 1;
    std::memcpy(state.outputBuffer.data(), output, state.decodedFrame.size());
    return 0;
}

} // namespace marlune
