#include "dst/FastReconstruction.h"

#include "dst/BlockFir.h"
#include "dst/OutcomeTable.h"
#include "dst/PackedArithmeticDecoder.h"
#include "dst/SamplePrediction.h"
#include "dst/WrappingArithmeticDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace marlune {

namespace {

constexpr int32_t blockLength = BlockFir::blockLength;

// What a channel's samples are predicted and coded with over a stretch of blocks.
struct BlockRule {
    const BlockFir* filter = nullptr;
    const uint16_t* outcomes = nullptr; // OutcomeTable::atZero()
};

// One channel as the sample loop sees it. Set up by prepareFrame; the loop keeps it in memory and
// the arithmetic decoders in registers.
struct Lane {
    // Ends with the sample before the one being decoded. Once block b is decoded, bytes 0..14 of
    // its memory (little-endian) are the DSD bytes of blocks b .. b - 14.
    PackedHistory history;
    // The outcomes of the sample being decoded, for either value of the one before it, which picks
    // one as it is decoded.
    uint32_t ifNewestMinus;
    uint32_t ifNewestPlus;
    // For each sample of the block being prepared: its outcome table, moved by its block sum, so
    // that indexing it with the share of the newest samples gives the outcome.
    std::array<const uint16_t*, blockLength> outcomesAt;
    const BlockFir* filter; // of the block being prepared
    BlockRule nextRule;     // of the block after it
    BlockRule farRule;      // of the block after that
    BlockLanes farSums;     // BlockFir::farSums of the block after the one being prepared
    BlockLanes nearSums;    // BlockFir::nearSums of that block, made a step before it is needed
    int32_t halfProbabilityLength; // first samples coded with probability one half
    // The older half of the history catches up once per block with the byte that left the recent
    // half since.
    uint64_t recentAtCatchUp;
};

// Block sums clamped to what the outcome tables hold (OutcomeTable::blockSumLimit).
[[gnu::always_inline]] inline BlockLanes clamped(BlockLanes sums)
{
    using SignedLanes = int16_t __attribute__((vector_size(sizeof(BlockLanes))));
    constexpr auto limit = static_cast<int16_t>(OutcomeTable::blockSumLimit);
    auto signedSums = std::bit_cast<SignedLanes>(sums);
    signedSums = signedSums > limit ? limit : signedSums;
    signedSums = signedSums < -limit ? -limit : signedSums;
    return std::bit_cast<BlockLanes>(signedSums);
}

// The outcome tables of block `block`'s samples, moved by their block sums: `outcomes`, or the
// table of probability one half for the first samples of a channel that asks for it.
void setOutcomes(Lane& lane, const uint16_t* outcomes, BlockLanes sums, int32_t block, const OutcomeTable& half)
{
    sums = clamped(sums);
    for (int32_t j = 0; j < blockLength; ++j) {
        const bool early = block * blockLength + j < lane.halfProbabilityLength;
        lane.outcomesAt[j] = (early ? half.atZero() : outcomes) + laneValue(sums, j);
    }
}

// The same where no sample of the block has probability one half: the loop's usual case.
[[gnu::always_inline]] inline void setOutcomes(Lane& lane, const uint16_t* outcomes, BlockLanes sums)
{
    sums = clamped(sums);
    for (int32_t j = 0; j < blockLength; ++j)
        lane.outcomesAt[j] = outcomes + laneValue(sums, j);
}

// Both outcomes of a sample, for either value of the sample before it.
struct Outcomes {
    uint32_t ifNewestMinus;
    uint32_t ifNewestPlus;
};

// Works out both outcomes of sample j of the block being prepared from its moved outcome table and
// the newest 8 samples of the lane's history, which ends two samples before it.
template <int32_t J>
[[gnu::always_inline]] inline Outcomes prepare(const Lane& lane)
{
    const auto newest = static_cast<uint8_t>(lane.history.recent);
    const uint16_t* outcomes = lane.outcomesAt[J];
    return {outcomes[lane.filter->newestSumIfMinus(newest)], outcomes[lane.filter->newestSumIfPlus(newest)]};
}

// Step j of a block: decodes sample 8b + j and prepares sample 8b + j + 1. The last step first sets
// up the next block: its block sums and its rule. The table lookups of those sums are made ahead,
// so that they do not hold up its first sample: the far sums a block ahead, the near sums a step
// ahead.
template <int32_t Step, bool Wide, typename Decoder>
[[gnu::always_inline]] inline void decodeSampleAndPrepareNext(Lane& lane, Decoder& decoder, int32_t block,
    const OutcomeTable& half)
{
    Outcomes next;
    if constexpr (Step + 1 < blockLength) {
        if constexpr (Step + 2 == blockLength)
            lane.nearSums = lane.nextRule.filter->nearSums(lane.history.recent);
        next = prepare<Step + 1>(lane);
    } else {
        const BlockLanes sums = lane.farSums + lane.nearSums;
        if ((block + 1) * blockLength < lane.halfProbabilityLength) [[unlikely]]
            setOutcomes(lane, lane.nextRule.outcomes, sums, block + 1, half);
        else
            setOutcomes(lane, lane.nextRule.outcomes, sums);
        lane.filter = lane.nextRule.filter;
        next = prepare<0>(lane);
    }
    const uint64_t recent = lane.history.recent;
    const uint32_t outcome = (recent & 1) ? lane.ifNewestPlus : lane.ifNewestMinus;
    lane.ifNewestMinus = next.ifNewestMinus;
    lane.ifNewestPlus = next.ifNewestPlus;
    lane.history.recent = decoder.template pushSample<Wide>(recent, outcome);
}

// Step j of a block for channels Channel.. of every frame in flight (a decoder each), unrolled: the
// frames' steps alternate, so that each fills the waits of the other's chain of bits.
template <int32_t Step, bool Wide, int32_t Channel, int32_t Channels, typename... Decoders>
[[gnu::always_inline]] inline void decodeSampleOfChannelsFrom(Lane* const* lanes, int32_t block,
    const OutcomeTable& half, Decoders&... decoders)
{
    if constexpr (Channel < Channels) {
        std::size_t frame = 0;
        (decodeSampleAndPrepareNext<Step, Wide>(lanes[frame++][Channel], decoders, block, half), ...);
        decodeSampleOfChannelsFrom<Step, Wide, Channel + 1, Channels>(lanes, block, half, decoders...);
    }
}

// Step j of a block for every channel, in channel order. Channels is the channel count when known
// at compile time, else 0.
template <int32_t Channels, bool Wide, int32_t Step, typename... Decoders>
[[gnu::always_inline]] inline void decodeSampleOfChannels(Lane* const* lanes, int32_t channelCount, int32_t block,
    const OutcomeTable& half, Decoders&... decoders)
{
    if constexpr (Channels > 0) {
        decodeSampleOfChannelsFrom<Step, Wide, 0, Channels>(lanes, block, half, decoders...);
    } else {
        // Two channels a turn, unrolled: with six channels, one a turn ran some 6 % slower, three a
        // turn 5 % slower than two.
        constexpr int32_t turn = 2;
        int32_t channel = 0;
        for (; channel + turn <= channelCount; channel += turn) {
            std::array<Lane*, sizeof...(Decoders)> from;
            for (std::size_t frame = 0; frame < from.size(); ++frame)
                from[frame] = lanes[frame] + channel;
            decodeSampleOfChannelsFrom<Step, Wide, 0, turn>(from.data(), block, half, decoders...);
        }
        for (; channel < channelCount; ++channel) {
            std::size_t frame = 0;
            (decodeSampleAndPrepareNext<Step, Wide>(lanes[frame++][channel], decoders, block, half), ...);
        }
    }
}

// Decodes block b of every channel of every frame in flight: all channels of a sample before the
// next sample, the order of the bits in the code.
template <int32_t Channels, bool Wide, typename... Decoders>
[[gnu::always_inline]] inline void decodeBlock(Lane* const* lanes, int32_t channelCount, int32_t block,
    const OutcomeTable& half, Decoders&... decoders)
{
    decodeSampleOfChannels<Channels, Wide, 0>(lanes, channelCount, block, half, decoders...);
    decodeSampleOfChannels<Channels, Wide, 1>(lanes, channelCount, block, half, decoders...);
    decodeSampleOfChannels<Channels, Wide, 2>(lanes, channelCount, block, half, decoders...);
    decodeSampleOfChannels<Channels, Wide, 3>(lanes, channelCount, block, half, decoders...);
    decodeSampleOfChannels<Channels, Wide, 4>(lanes, channelCount, block, half, decoders...);
    decodeSampleOfChannels<Channels, Wide, 5>(lanes, channelCount, block, half, decoders...);
    decodeSampleOfChannels<Channels, Wide, 6>(lanes, channelCount, block, half, decoders...);
    decodeSampleOfChannels<Channels, Wide, 7>(lanes, channelCount, block, half, decoders...);
}

// One block of the frames in flight, whose lanes follow one another from `lanes`, with copies of
// their decoders in local variables: the block is the stretch the compiler keeps them in registers
// for, with little else to hold on to (a loop over the whole frame kept them in memory).
template <int32_t Channels, bool Wide, typename Decoder, std::size_t Frames>
[[gnu::always_inline]] inline void decodeBlockInRegisters(Lane* lanes, int32_t channelCount, int32_t block,
    const OutcomeTable& half, std::array<Decoder, Frames>& decoders)
{
    // Each frame's lanes through an address of its own, which the empty asm hides from the
    // compiler: addressed from one register at fixed distances, the lanes of two frames made the
    // loop run at half the speed (the processor seems to have taken their loads and stores for
    // one another's).
    std::array<Lane*, Frames> frameLanes;
    for (std::size_t frame = 0; frame < Frames; ++frame) {
        frameLanes[frame] = lanes + frame * maxDecoderChannelCount;
        asm("" : "+r"(frameLanes[frame]));
    }
    if constexpr (Frames == 1) {
        Decoder decoder = decoders[0];
        decodeBlock<Channels, Wide>(frameLanes.data(), channelCount, block, half, decoder);
        decoders[0] = decoder;
    } else {
        static_assert(Frames == 2);
        Decoder first = decoders[0];
        Decoder second = decoders[1];
        decodeBlock<Channels, Wide>(frameLanes.data(), channelCount, block, half, first, second);
        decoders[0] = first;
        decoders[1] = second;
    }
}

template <typename Decoder, std::size_t Frames>
using BlockDecoder = void (*)(Lane*, int32_t, int32_t, const OutcomeTable&, std::array<Decoder, Frames>&);

template <int32_t Channels, typename Decoder, std::size_t Frames>
[[gnu::noinline]] void decodeBlockPlain(Lane* lanes, int32_t channelCount, int32_t block, const OutcomeTable& half,
    std::array<Decoder, Frames>& decoders)
{
    decodeBlockInRegisters<Channels, false>(lanes, channelCount, block, half, decoders);
}

#if defined(__x86_64__)
// The same for processors of the x86-64-v3 level (2015 on): counting leading zeros and shifting by
// a register without the detours of the baseline instruction set take several instructions off
// every bit. Chosen at run time; the plain build runs everywhere.
template <int32_t Channels, typename Decoder, std::size_t Frames>
[[gnu::noinline, gnu::target("arch=x86-64-v3")]] void decodeBlockWide(Lane* lanes, int32_t channelCount,
    int32_t block, const OutcomeTable& half, std::array<Decoder, Frames>& decoders)
{
    decodeBlockInRegisters<Channels, true>(lanes, channelCount, block, half, decoders);
}
#endif

// The block decoder for the channel count and the processor: the loops of one and two channels
// are unrolled by the compiler, other counts go two channels a turn. (Unrolled for 6 channels,
// the loop ran slower.)
template <typename Decoder, std::size_t Frames>
BlockDecoder<Decoder, Frames> blockDecoderFor(int32_t channelCount, bool wideInstructions)
{
#if defined(__x86_64__)
    if (wideInstructions) {
        switch (channelCount) {
        case 1:
            return &decodeBlockWide<1, Decoder, Frames>;
        case 2:
            return &decodeBlockWide<2, Decoder, Frames>;
        default:
            return &decodeBlockWide<0, Decoder, Frames>;
        }
    }
#else
    (void)wideInstructions;
#endif
    switch (channelCount) {
    case 1:
        return &decodeBlockPlain<1, Decoder, Frames>;
    case 2:
        return &decodeBlockPlain<2, Decoder, Frames>;
    default:
        return &decodeBlockPlain<0, Decoder, Frames>;
    }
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

// Tables the frame's filters and outcomes, and sets up its lanes for sample 0.
void prepareFrame(DecoderState& state, Lane* lanes)
{
    const FrameHeader& header = state.header;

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
    // pushed as if just decoded. Every byte of the pattern is the same, so the older half needs
    // no catching up before block 1.
    constexpr uint64_t pattern = PackedHistory::startPattern;
    for (int32_t channel = 0; channel < header.channelCount; ++channel) {
        Lane& lane = lanes[channel];
        const BlockRule rule = ruleAt(state, channel, 0);
        lane.history = {pattern >> 1, pattern >> 1};
        lane.halfProbabilityLength = header.halfProbability[channel] == 1 ? header.halfProbabilityLength[channel] : 0;
        setOutcomes(lane, rule.outcomes, rule.filter->blockSums(lane.history), 0, state.halfProbabilityOutcomes);
        lane.filter = rule.filter;
        lane.nextRule = ruleAt(state, channel, 1);
        lane.farRule = lane.nextRule;
        const std::array<uint8_t, BlockFir::farPositions> patternBytes = [] {
            std::array<uint8_t, BlockFir::farPositions> bytes{};
            bytes.fill(static_cast<uint8_t>(pattern));
            return bytes;
        }();
        lane.farSums = lane.nextRule.filter->farSums(patternBytes.data());
        const Outcomes first = prepare<0>(lane);
        lane.ifNewestMinus = first.ifNewestMinus;
        lane.ifNewestPlus = first.ifNewestPlus;
        lane.history = {pattern, pattern};
        lane.recentAtCatchUp = pattern;
    }
}

std::span<const uint8_t> codeOf(const DecoderState& state)
{
    return std::span<const uint8_t>(state.frameBuffer).first(state.header.frameByteCount);
}

// One frame's rules and output, as the blocks go by.
struct FrameBlocks {
    FrameBlocks(DecoderState& frame, Lane* frameLanes)
        : state(frame)
        , lanes(frameLanes)
        , runs(findRuns(frame))
        , output(frame.decodedFrame.data())
    {
        // The rules of blocks 0 and 1 are set up with the lanes.
        while (nextRun + 1 < runs.size() && runs[nextRun] <= 1)
            ++nextRun;
    }

    // The last step of a block prepares the next block, and the block's end the far sums of the
    // one after, whose rules may differ. Blocks past the last one are never decoded: they keep
    // the last rule.
    void takeRulesBefore(int32_t block, int32_t channelCount)
    {
        if (nextRun + 1 < runs.size() && block + 2 == runs[nextRun]) [[unlikely]] {
            for (int32_t channel = 0; channel < channelCount; ++channel)
                lanes[channel].farRule = ruleAt(state, channel, block + 2);
            ++nextRun;
        }
    }

    // The history's low byte is now the channel's DSD byte of this block, its first sample in the
    // highest bit; with the older half caught up, the far sums of the block after next follow.
    void finishBlock(int32_t block, int32_t channelCount)
    {
        uint8_t* bytes = output + static_cast<std::size_t>(block) * channelCount;
        for (int32_t channel = 0; channel < channelCount; ++channel) {
            Lane& lane = lanes[channel];
            bytes[channel] = static_cast<uint8_t>(lane.history.recent);
            lane.history.older = (lane.history.older << 8) | (lane.recentAtCatchUp >> 56);
            lane.recentAtCatchUp = lane.history.recent;
            lane.farSums = lane.farRule.filter->farSums(historyBytes(lane));
            lane.nextRule = lane.farRule;
        }
    }

    // The DSD bytes of the blocks before, newest first.
    static const uint8_t* historyBytes(const Lane& lane)
    {
        static_assert(std::endian::native == std::endian::little, "the history's bytes are read in memory order");
        static_assert(offsetof(PackedHistory, older) == sizeof(uint64_t));
        return reinterpret_cast<const uint8_t*>(&lane.history);
    }

    DecoderState& state;
    Lane* lanes;
    std::span<const int32_t> runs;
    std::size_t nextRun = 1;
    uint8_t* output;
};

// The frame's arithmetic decoder, past the leading bit: that bit only starts the decoder; its
// value is not used.
template <typename Decoder>
Decoder startedDecoder(const DecoderState& state)
{
    Decoder decoder(codeOf(state), state.codeFirstBit);
    decoder.decodeBit(startProbability(state.header.filterCoefficients(0, 0)));
    return decoder;
}

// Decodes every block of one frame, or of two of one geometry together (their lanes one after the
// other from `lanes`), and tells for each whether its code passed the end check.
template <typename Decoder, std::size_t Frames>
std::array<bool, Frames> decodeFrames(std::array<DecoderState*, Frames> states, Lane* lanes)
{
    const DecoderState& first = *states[0];
    const int32_t channelCount = first.header.channelCount;
    const int32_t blockCount = first.header.frameLength / blockLength;
    const BlockDecoder<Decoder, Frames> decodeBlockOf = blockDecoderFor<Decoder, Frames>(channelCount, first.wideInstructions);
    auto [frames, decoders] = [&]<std::size_t... Frame>(std::index_sequence<Frame...>) {
        return std::pair(
            std::array<FrameBlocks, Frames>{FrameBlocks(*states[Frame], lanes + Frame * maxDecoderChannelCount)...},
            std::array<Decoder, Frames>{startedDecoder<Decoder>(*states[Frame])...});
    }(std::make_index_sequence<Frames>());

    for (int32_t block = 0; block < blockCount; ++block) {
        for (FrameBlocks& frame : frames)
            frame.takeRulesBefore(block, channelCount);
        decodeBlockOf(lanes, channelCount, block, first.halfProbabilityOutcomes, decoders);
        for (FrameBlocks& frame : frames)
            frame.finishBlock(block, channelCount);
    }
    std::array<bool, Frames> codeIsUsedUp{};
    for (std::size_t frame = 0; frame < Frames; ++frame)
        codeIsUsedUp[frame] = decoders[frame].codeIsUsedUp();
    return codeIsUsedUp;
}

// A damaged code that starts outside the interval needs the wrapping decoder, one frame alone.
bool startsInsideInterval(const DecoderState& state)
{
    return PackedArithmeticDecoder::startsInsideInterval(codeOf(state), state.codeFirstBit);
}

// 0 when the code passed its end check and the decoded frame is now in outputBuffer, else 1.
int32_t resultOf(DecoderState& state, bool codeIsUsedUp)
{
    if (!codeIsUsedUp)
        return 1;
    std::memcpy(state.outputBuffer.data(), state.decodedFrame.data(), state.decodedFrame.size());
    return 0;
}

// Lanes are set up by prepareFrame, so their storage is left uninitialised.
template <std::size_t Count>
struct LaneStore {
    Lane* data() { return reinterpret_cast<Lane*>(bytes); }

    alignas(Lane) std::byte bytes[Count * sizeof(Lane)];
};

} // namespace

int32_t reconstructFrameFast(DecoderState& state)
{
    LaneStore<maxDecoderChannelCount> lanes;
    prepareFrame(state, lanes.data());
    const bool codeIsUsedUp = startsInsideInterval(state)
        ? decodeFrames<PackedArithmeticDecoder, 1>({&state}, lanes.data())[0]
        : decodeFrames<WrappingArithmeticDecoder, 1>({&state}, lanes.data())[0];
    return resultOf(state, codeIsUsedUp);
}

std::array<int32_t, 2> reconstructFramePairFast(DecoderState& first, DecoderState& second)
{
    const bool sameGeometry = first.header.channelCount == second.header.channelCount
        && first.header.frameLength == second.header.frameLength;
    if (!sameGeometry || !startsInsideInterval(first) || !startsInsideInterval(second))
        return {reconstructFrameFast(first), reconstructFrameFast(second)};
    LaneStore<2 * maxDecoderChannelCount> lanes;
    prepareFrame(first, lanes.data());
    prepareFrame(second, lanes.data() + maxDecoderChannelCount);
    const auto codeIsUsedUp = decodeFrames<PackedArithmeticDecoder, 2>({&first, &second}, lanes.data());
    return {resultOf(first, codeIsUsedUp[0]), resultOf(second, codeIsUsedUp[1])};
}

} // namespace marlune
