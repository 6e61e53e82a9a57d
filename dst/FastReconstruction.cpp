#include "dst/FastReconstruction.h"

#include "dst/BlockFir.h"
#include "dst/OutcomeTable.h"
#include "dst/PackedArithmeticDecoder.h"
#include "dst/SamplePrediction.h"
#include "dst/WrappingArithmeticDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace marlune {

namespace {

constexpr int32_t blockLength = BlockFir::blockLength;
constexpr uint32_t noNewestSamples = 1;  // BlockFir::newestSum's index for a block's first sample

// What a channel's samples are predicted and coded with over a stretch of blocks.
struct BlockRule {
    const BlockFir* filter = nullptr;
    const uint16_t* outcomes = nullptr; // OutcomeTable::atZero()
};

// One channel as the sample loop sees it.
struct Lane {
    PackedHistory history;
    // The outcomes of the sample being prepared, for either value of the sample before it.
    uint32_t ifNewestMinus = 0;
    uint32_t ifNewestPlus = 0;
    BlockLanes blockSums{}; // of the block being prepared
    BlockLanes farSums{};   // BlockFir::farSums of the block after it
    BlockRule rule;      // of the block being decoded
    BlockRule nextRule;  // of the block after it
    BlockRule farRule;   // of the block after that
    int32_t halfProbabilityLength = 0; // first samples coded with probability one half
    // The older half of the history is needed once per block only: it catches up then with the
    // 8 samples that left the recent half since.
    uint64_t recentAtCatchUp = 0;

    void pushNewest(uint32_t bit) { history.recent = (history.recent << 1) | bit; }

    // Exactly 8 samples must have been pushed since the last catch-up.
    void catchUpOlder()
    {
        history.older = (history.older << 8) | (recentAtCatchUp >> 56);
        recentAtCatchUp = history.recent;
    }
};

// Works out both outcomes of `sample` from the block sum of its lane and its newest samples
// (`newest`, as BlockFir::newestSum takes them). The first samples of a channel with half
// probability take the probability one half.
template <bool EarlySamples>
[[gnu::always_inline]] inline void prepare(Lane& lane, const BlockRule& rule, int32_t blockSum, uint32_t newest,
    int32_t sample, const OutcomeTable& half)
{
    const uint16_t* outcomes = rule.outcomes;
    if constexpr (EarlySamples)
        outcomes = sample < lane.halfProbabilityLength ? half.atZero() : outcomes;
    // Pointer-wide, so that indexing needs no sign extension.
    const std::ptrdiff_t sum = blockSum;
    lane.ifNewestMinus = outcomes[sum + rule.filter->newestSumIfMinus(newest)];
    lane.ifNewestPlus = outcomes[sum + rule.filter->newestSumIfPlus(newest)];
}

// Step j of a block: decodes sample 8b + j and prepares sample 8b + j + 1. The last step prepares
// the first sample of the next block, under its rule, and the block sums of that block.
template <int32_t Step, bool EarlySamples, typename Decoder>
[[gnu::always_inline]] inline void decodeStep(Lane& lane, Decoder& decoder, int32_t block, const OutcomeTable& half)
{
    const uint32_t chosen = (lane.history.recent & 1) ? lane.ifNewestPlus : lane.ifNewestMinus;
    const int32_t prepared = block * blockLength + Step + 1;
    if constexpr (Step + 1 < blockLength) {
        constexpr uint32_t newestBits = Step + 1;
        const auto newest = static_cast<uint32_t>(lane.history.recent & ((1u << newestBits) - 1)) | 1u << newestBits;
        prepare<EarlySamples>(lane, lane.rule, laneValue(lane.blockSums, newestBits), newest, prepared, half);
    } else {
        lane.catchUpOlder();
        const BlockFir::Aligned samples = BlockFir::aligned(lane.history);
        lane.blockSums = lane.farSums + lane.nextRule.filter->nearSums(samples);
        lane.farSums = lane.farRule.filter->farSums(BlockFir::forNextBlock(samples));
        prepare<EarlySamples>(lane, lane.nextRule, laneValue(lane.blockSums, 0), noNewestSamples, prepared, half);
    }
    const uint32_t residual = decoder.decodeBit(chosen & probabilityMask);
    lane.pushNewest((chosen >> predictedBitShift) ^ residual);
}

// Step j of a block for every channel, in channel order.
template <int32_t Channels, bool EarlySamples, int32_t Step, typename Decoder>
[[gnu::always_inline]] inline void decodeStepOfChannels(Lane* lanes, int32_t channelCount, Decoder& decoder,
    int32_t block, const OutcomeTable& half)
{
    const int32_t count = Channels > 0 ? Channels : channelCount;
    for (int32_t channel = 0; channel < count; ++channel)
        decodeStep<Step, EarlySamples>(lanes[channel], decoder, block, half);
}

// Decodes block b of every channel: all channels of a sample before the next sample, the order of
// the bits in the code. Channels is the channel count when known at compile time, else 0.
template <int32_t Channels, bool EarlySamples, typename Decoder>
[[gnu::always_inline]] inline void decodeBlock(Lane* lanes, int32_t channelCount, Decoder& decoder,
    int32_t block, const OutcomeTable& half)
{
    decodeStepOfChannels<Channels, EarlySamples, 0>(lanes, channelCount, decoder, block, half);
    decodeStepOfChannels<Channels, EarlySamples, 1>(lanes, channelCount, decoder, block, half);
    decodeStepOfChannels<Channels, EarlySamples, 2>(lanes, channelCount, decoder, block, half);
    decodeStepOfChannels<Channels, EarlySamples, 3>(lanes, channelCount, decoder, block, half);
    decodeStepOfChannels<Channels, EarlySamples, 4>(lanes, channelCount, decoder, block, half);
    decodeStepOfChannels<Channels, EarlySamples, 5>(lanes, channelCount, decoder, block, half);
    decodeStepOfChannels<Channels, EarlySamples, 6>(lanes, channelCount, decoder, block, half);
    decodeStepOfChannels<Channels, EarlySamples, 7>(lanes, channelCount, decoder, block, half);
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

// Adds the blocks at which `segmentation` changes a channel's table. Segments are whole bytes of
// a channel, so they start at whole blocks.
int32_t* addSegmentEnds(const Segmentation& segmentation, int32_t channel, int32_t* runStart)
{
    int32_t end = 0;
    for (int32_t segment = 0; segment < segmentation.segmentCount[channel] - 1; ++segment) {
        end += segmentation.segmentLength(channel, segment) * segmentation.resolution;
        *runStart++ = end;
    }
    return runStart;
}

// The blocks at which any channel changes its filter or table, sorted, starting with 0 and
// ending with the frame's block count.
std::span<const int32_t> findRuns(DecoderState& state)
{
    const FrameHeader& header = state.header;
    const int32_t blockCount = header.frameLength / blockLength;
    int32_t* first = state.runStarts.data();
    int32_t* last = first;
    *last++ = 0;
    for (int32_t channel = 0; channel < header.channelCount; ++channel) {
        last = addSegmentEnds(header.filterSegmentation, channel, last);
        last = addSegmentEnds(header.ptableSegmentation, channel, last);
    }
    std::sort(first, last);
    // Changes at or past the frame's end concern no sample.
    last = std::unique(first, std::lower_bound(first, last, blockCount));
    *last++ = blockCount;
    return {first, last};
}

BlockRule ruleAt(const DecoderState& state, int32_t channel, int32_t block)
{
    const FrameHeader& header = state.header;
    const int32_t sample = block * blockLength;
    const int32_t filter = tableAt(header.filterSegmentation, channel, sample);
    const int32_t ptable = tableAt(header.ptableSegmentation, channel, sample);
    return {&state.filterTables[filter], state.outcomeTables[ptable].atZero()};
}

// The frame's arithmetic decoder, past the leading bit: that bit only starts the decoder; its
// value is not used.
template <typename Decoder>
[[gnu::always_inline]] inline Decoder startedDecoder(const DecoderState& state)
{
    const auto frame = std::span<const uint8_t>(state.frameBuffer).first(state.header.frameByteCount);
    Decoder decoder(frame, state.codeFirstBit);
    decoder.decodeBit(static_cast<uint32_t>(startProbability(state.header.filterCoefficients(0, 0))));
    return decoder;
}

// Decodes every block of the frame and tells whether the code passed its end check. The decoder
// is local to the sample loop, so that its fields stay in registers.
template <int32_t Channels, typename Decoder>
[[gnu::always_inline]] inline bool decodeBlocks(DecoderState& state, Lane* lanes)
{
    Decoder decoder = startedDecoder<Decoder>(state);
    const FrameHeader& header = state.header;
    const int32_t channelCount = header.channelCount;
    const int32_t blockCount = header.frameLength / blockLength;
    int32_t earlyBlocks = 0; // blocks that prepare a sample with probability one half
    for (int32_t channel = 0; channel < channelCount; ++channel)
        earlyBlocks = std::max(earlyBlocks, (lanes[channel].halfProbabilityLength + blockLength - 1) / blockLength);

    uint8_t* const output = state.decodedFrame.data();
    // The rules of blocks 0 and 1 are set up with the lanes.
    const std::span<const int32_t> runs = findRuns(state);
    std::size_t nextRun = 1;
    while (nextRun + 1 < runs.size() && runs[nextRun] <= 1)
        ++nextRun;
    for (int32_t block = 0; block < blockCount; ++block) {
        // The last step of a block prepares the next block and the far sums of the one after,
        // whose rules may differ. Blocks past the last one are never decoded: they keep the last
        // rule.
        if (nextRun + 1 < runs.size() && block + 2 == runs[nextRun]) {
            for (int32_t channel = 0; channel < channelCount; ++channel)
                lanes[channel].farRule = ruleAt(state, channel, block + 2);
            ++nextRun;
        }
        if (block < earlyBlocks)
            decodeBlock<Channels, true>(lanes, channelCount, decoder, block, state.halfProbabilityOutcomes);
        else
            decodeBlock<Channels, false>(lanes, channelCount, decoder, block, state.halfProbabilityOutcomes);
        // The history's low byte is now the channel's DSD byte of this block, its first sample in
        // the highest bit.
        uint8_t* bytes = output + static_cast<std::size_t>(block) * channelCount;
        for (int32_t channel = 0; channel < channelCount; ++channel) {
            bytes[channel] = static_cast<uint8_t>(lanes[channel].history.recent);
            lanes[channel].rule = lanes[channel].nextRule;
            lanes[channel].nextRule = lanes[channel].farRule;
        }
    }
    return decoder.codeIsUsedUp();
}

// The sample loop, with the loops of one and two channels unrolled by the compiler.
#define MARLUNE_DECODE_ALL                                           \
    switch (state.header.channelCount) {                             \
    case 1:                                                          \
        return decodeBlocks<1, PackedArithmeticDecoder>(state, lanes); \
    case 2:                                                          \
        return decodeBlocks<2, PackedArithmeticDecoder>(state, lanes); \
    default:                                                         \
        return decodeBlocks<0, PackedArithmeticDecoder>(state, lanes); \
    }

bool decodeAll(DecoderState& state, Lane* lanes)
{
    MARLUNE_DECODE_ALL
}

#if defined(__x86_64__)
// The same loop for processors of the x86-64-v3 level (2015 on): counting leading zeros and
// shifting by a register without the detours of the baseline instruction set takes several
// instructions off every bit. Chosen at run time; the baseline build runs everywhere.
[[gnu::target("arch=x86-64-v3")]] bool decodeAllWide(DecoderState& state, Lane* lanes)
{
    MARLUNE_DECODE_ALL
}
#else
bool decodeAllWide(DecoderState& state, Lane* lanes)
{
    return decodeAll(state, lanes);
}
#endif
#undef MARLUNE_DECODE_ALL

} // namespace

int32_t reconstructFrameFast(DecoderState& state)
{
    const FrameHeader& header = state.header;
    const int32_t channelCount = header.channelCount;

    // No prediction of the frame reaches beyond the largest sum of coefficient magnitudes.
    int32_t reach = 0;
    for (int32_t filter = 0; filter < header.filterCount; ++filter) {
        const auto coefficients = header.filterCoefficients.row(filter).first(header.predictionOrder[filter]);
        state.filterTables[filter].setCoefficients(coefficients);
        int32_t magnitudes = 0;
        for (const int32_t coefficient : coefficients)
            magnitudes += coefficient < 0 ? -coefficient : coefficient;
        reach = std::max(reach, magnitudes);
    }
    for (int32_t ptable = 0; ptable < header.ptableCount; ++ptable)
        state.outcomeTables[ptable].build(state.ptableEntries.row(ptable).data(), header.ptableLength[ptable], reach);

    // Sample 0 is prepared from the start pattern without its newest sample (-1), which is then
    // pushed as if just decoded.
    std::array<Lane, maxDecoderChannelCount> laneStore;
    Lane* const lanes = laneStore.data();
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        Lane& lane = lanes[channel];
        lane.history = {PackedHistory::startPattern >> 1, PackedHistory::startPattern >> 1};
        lane.rule = ruleAt(state, channel, 0);
        lane.nextRule = ruleAt(state, channel, 1);
        lane.farRule = lane.nextRule;
        lane.halfProbabilityLength = header.halfProbability[channel] == 1 ? header.halfProbabilityLength[channel] : 0;
        lane.blockSums = lane.rule.filter->blockSums(lane.history);
        lane.farSums = lane.nextRule.filter->farSums(BlockFir::forNextBlock(BlockFir::aligned(lane.history)));
        lane.recentAtCatchUp = lane.history.recent;
        prepare<true>(lane, lane.rule, laneValue(lane.blockSums, 0), noNewestSamples, 0, state.halfProbabilityOutcomes);
        lane.pushNewest(0);
    }

    const auto frame = std::span<const uint8_t>(state.frameBuffer).first(header.frameByteCount);
    bool codeIsUsedUp = false;
    if (!PackedArithmeticDecoder::startsInsideInterval(frame, state.codeFirstBit))
        codeIsUsedUp = decodeBlocks<0, WrappingArithmeticDecoder>(state, lanes); // a damaged code
    else if (state.wideInstructions)
        codeIsUsedUp = decodeAllWide(state, lanes);
    else
        codeIsUsedUp = decodeAll(state, lanes);
    if (!codeIsUsedUp)
        return 1;
    std::memcpy(state.outputBuffer.data(), state.decodedFrame.data(), state.decodedFrame.size());
    return 0;
}

} // namespace marlune
