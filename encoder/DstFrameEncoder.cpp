/*
 * Turns frames of interleaved DSD bytes into DST frames, one or two at a time. A slot holds up to
 * two frames: startPlan notes the input, planChannel has a planner choose a channel's filters and
 * tables, finishPlan gathers the plans into a frame description, and code runs the arithmetic
 * coder and writes the payloads. A slot needs these steps in that order. Filters carry over from
 * frame to frame per channel, so a channel's frames must be planned in playing order, across slots
 * too. A frame whose code is too long, or does not pay with the full feature set, is stored plain.
 */
#include "encoder/DstFrameEncoder.h"

#include "common/WideInstructions.h"
#include "dst/SamplePrediction.h"
#include "encoder/ResidualCoding.h"
#include "encoder/SideInformationWriter.h"
#include "encoder/TableCoding.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace marlune {

namespace {

bool isOneOf(int32_t value, std::initializer_list<int32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

void checkSettings(int32_t fsMultiple, int32_t channelCount, const EncoderOptions& options)
{
    if (!isOneOf(fsMultiple, {64, 128, 256}))
        throw std::invalid_argument("DST encoder: sample rate multiple " + std::to_string(fsMultiple));
    if (channelCount < 1 || channelCount > 6)
        throw std::invalid_argument("DST encoder: " + std::to_string(channelCount) + " channels");
    // 0 leaves the count to the planner. Only probability tables may use 8 segments; filters stop
    // at 4.
    if (!isOneOf(options.filterSegments, {0, 1, 2, 4}) || !isOneOf(options.ptableSegments, {0, 1, 2, 4, 8}))
        throw std::invalid_argument("DST encoder: segment counts");
    // A count of 0 passes here, because without the full feature set the planner tries nothing but
    // one segment.
    if (!options.fullFeatureSet && (options.filterSegments > 1 || options.ptableSegments > 1))
        throw std::invalid_argument("DST encoder: several segments need the full feature set");
    if (options.refinementLevel < 0 || options.refinementLevel > EncoderOptions::maxRefinementLevel)
        throw std::invalid_argument("DST encoder: refinement level " + std::to_string(options.refinementLevel));
    // 0 stands for maxPredictionOrder, as PlanningSetup::predictionOrder resolves it.
    if (options.predictionOrder < 0 || options.predictionOrder > maxPredictionOrder)
        throw std::invalid_argument("DST encoder: prediction order " + std::to_string(options.predictionOrder));
}

} // namespace

DstFrameEncoder::DstFrameEncoder(int32_t fsMultiple, int32_t channelCount, const EncoderOptions& options)
    : setup_(fsMultiple, channelCount, options)
    , wideInstructions_(haveWideInstructions())
{
    checkSettings(fsMultiple, channelCount, options);
    for (FrameInProgress& frame : frames_) {
        frame.plans.resize(channelCount);
        frame.symbols.resize(channelCount, setup_.frameLength);
        // A plain frame is one header byte and the input, so writeFrame can fill this buffer
        // without allocating.
        frame.plainFrame.reserve(static_cast<std::size_t>(frameByteCount()) + 1);
    }
    // Each planner has its own scratch memory and its own copy of the setup, so channels can be
    // spread over the planners.
    planners_.reserve(plannerCount);
    for (int32_t planner = 0; planner < plannerCount; ++planner)
        planners_.emplace_back(setup_);
}

void DstFrameEncoder::checkFrameSize(std::span<const uint8_t> dsd) const
{
    if (dsd.size() != static_cast<std::size_t>(frameByteCount()))
        throw std::invalid_argument("DST encoder: a frame of " + std::to_string(dsd.size()) + " bytes");
}

// The result is a view into slot 0's buffers, so the next frame coded in that slot overwrites it.
std::span<const uint8_t> DstFrameEncoder::encode(std::span<const uint8_t> dsd)
{
    plan(0, dsd);
    return code(0).payloads[0];
}

DstFrameEncoder::EncodedFrames DstFrameEncoder::encodePair(std::span<const uint8_t> first,
    std::span<const uint8_t> second)
{
    // startPlan takes an empty second frame to mean a single one. Checking the size here turns an
    // empty span into an error instead of a silently missing second payload.
    checkFrameSize(second);
    plan(0, first, second);
    return code(0);
}

// The sequential path: every channel goes through planner 0. A caller that spreads the channels
// over planners makes the same three steps itself, and must have all planChannel calls done before
// finishPlan.
void DstFrameEncoder::plan(int32_t slot, std::span<const uint8_t> first, std::span<const uint8_t> second)
{
    startPlan(slot, first, second);
    for (int32_t channel = 0; channel < setup_.channelCount; ++channel)
        planChannel(slot, channel, 0);
    finishPlan(slot);
}

void DstFrameEncoder::startPlan(int32_t slot, std::span<const uint8_t> first, std::span<const uint8_t> second)
{
    checkFrameSize(first);
    if (!second.empty())
        checkFrameSize(second);
    // Only the spans are kept. The caller's bytes must stay in place and unchanged until code has
    // run, because writeFrame copies them when the frame is stored plain.
    frames_[2 * slot].dsd = first;
    frames_[2 * slot + 1].dsd = second;
    plannedFrames_[slot] = second.empty() ? 1 : 2;
}

// Plans one channel in each frame of the slot. Calls for different channels write to different
// plans, symbol rows and carried filters, so they may overlap in time as long as each uses a
// different planner. The loop must go first frame, then second: planning the first leaves in
// carried_ the filter from which the second starts.
void DstFrameEncoder::planChannel(int32_t slot, int32_t channel, int32_t planner)
{
    // The second frame's plan needs only the first one's symbols (its carried filters), not its
    // code, so both are planned before either is coded.
    for (int32_t k = 0; k < plannedFrames_[slot]; ++k) {
        FrameInProgress& frame = frames_[2 * slot + k];
        planners_[planner].planChannel(frame.dsd, channel, carried_[channel], frame.plans[channel],
            frame.symbols.row(channel).data());
    }
}

// Needs the plans of all channels, since the description compares their segment counts and numbers
// their tables across the whole frame.
void DstFrameEncoder::finishPlan(int32_t slot)
{
    for (int32_t k = 0; k < plannedFrames_[slot]; ++k)
        describeFrame(frames_[2 * slot + k]);
}

// Codes the residuals of the slot's frames, two together when there are two, then writes each
// payload. The arithmetic code has to be complete before writeFrame, which needs its length to
// choose between the coded and the plain form. The payload views last until the slot is coded
// again.
DstFrameEncoder::EncodedFrames DstFrameEncoder::code(int32_t slot)
{
    FrameInProgress& first = frames_[2 * slot];
    if (plannedFrames_[slot] == 2) {
        FrameInProgress& second = frames_[2 * slot + 1];
        codeResidualPair(residualsOf(first), first.coder, residualsOf(second), second.coder, wideInstructions_);
    } else {
        codeResiduals(residualsOf(first), first.coder, wideInstructions_);
    }
    EncodedFrames encoded;
    encoded.count = plannedFrames_[slot];
    for (int32_t k = 0; k < encoded.count; ++k) {
        encoded.payloads[k] = writeFrame(frames_[2 * slot + k]);
        encoded.plain[k] = frames_[2 * slot + k].wasPlain;
    }
    lastFrame_ = 2 * slot + encoded.count - 1;
    return encoded;
}

namespace {

// A segmentation of equal parts: channel c has segments(c) of them. The resolution is the part of
// the channel with the most segments, so every channel's parts are whole multiples of it.
template <typename SegmentsOf>
void describeSegmentation(SegmentationDescription& description, int32_t channelCount, int32_t bytesPerChannel,
    SegmentsOf segmentsOf)
{
    int32_t most = 1;
    bool allSame = true;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        most = std::max(most, segmentsOf(channel));
        allSame = allSame && segmentsOf(channel) == segmentsOf(0);
    }
    description.allChannelsSame = allSame;
    // Lengths count in units of the resolution. For 4704 bytes per channel and channels of 2 and 8
    // segments, the unit is 588 bytes: the first channel lists one length of 4 (2352 bytes), the
    // second seven lengths of 1. If no channel is divided, the lists are empty and the resolution
    // is simply 1.
    description.resolution = most > 1 ? bytesPerChannel / most : 1;
    description.segmentLengths.resize(allSame ? 1 : static_cast<std::size_t>(channelCount));
    for (std::size_t list = 0; list < description.segmentLengths.size(); ++list) {
        const int32_t segments = segmentsOf(static_cast<int32_t>(list));
        // The last segment is not coded: it takes the rest of the frame.
        description.segmentLengths[list].assign(static_cast<std::size_t>(segments - 1), most / segments);
    }
}

// Segment s of a channel uses the channel's own table s mod 2; channels number their tables in
// turn, which is the order of first use the mapping requires.
template <typename SegmentsOf>
void describeMapping(MappingDescription& description, int32_t channelCount, SegmentsOf segmentsOf)
{
    description.allChannelsSame = false;
    description.tableNumbers.resize(static_cast<std::size_t>(channelCount));
    // Runs on across channels so that no two share a table. Channels of 1, 4 and 1 segments get
    // the numbers 0, then 1 2 1 2, then 3.
    int32_t firstTable = 0;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        const int32_t segments = segmentsOf(channel);
        const int32_t localTables = localTablesOf(segments);
        auto& numbers = description.tableNumbers[channel];
        numbers.resize(static_cast<std::size_t>(segments));
        for (int32_t segment = 0; segment < segments; ++segment)
            numbers[segment] = firstTable + segment % localTables;
        firstTable += localTables;
    }
}

} // namespace

// Translates the channels' plans into the form writeSideInformation takes. The description is
// reused from frame to frame, so each list is resized or assigned anew here.
void DstFrameEncoder::describeFrame(FrameInProgress& inProgress) const
{
    const std::vector<ChannelPlan>& plans = inProgress.plans;
    FrameDescription& frame = inProgress.description;
    frame.channelCount = setup_.channelCount;
    frame.fsMultiple = setup_.fsMultiple;
    const auto filterSegmentsOf = [&plans](int32_t channel) { return plans[channel].filterSegments; };
    const auto ptableSegmentsOf = [&plans](int32_t channel) { return plans[channel].ptableSegments; };

    describeSegmentation(frame.filterSegmentation, setup_.channelCount, setup_.bytesPerChannel, filterSegmentsOf);
    describeMapping(frame.filterMapping, setup_.channelCount, filterSegmentsOf);
    frame.sameSegmentation = std::all_of(plans.begin(), plans.end(),
        [](const ChannelPlan& plan) { return plan.ptableSegments == plan.filterSegments; });
    // The mapping follows from the segment counts alone, so equal segmentations give equal table
    // numbers. Filters and probability tables then share one description, and the separate ones
    // for the tables are not updated.
    frame.sameMapping = frame.sameSegmentation;
    if (!frame.sameSegmentation) {
        describeSegmentation(frame.ptableSegmentation, setup_.channelCount, setup_.bytesPerChannel, ptableSegmentsOf);
        describeMapping(frame.ptableMapping, setup_.channelCount, ptableSegmentsOf);
    }

    std::size_t filterCount = 0;
    std::size_t ptableCount = 0;
    for (const ChannelPlan& plan : plans) {
        filterCount += static_cast<std::size_t>(localTablesOf(plan.filterSegments));
        ptableCount += static_cast<std::size_t>(localTablesOf(plan.ptableSegments));
    }
    frame.filters.resize(filterCount);
    frame.ptables.resize(ptableCount);
    frame.halfProbability.resize(static_cast<std::size_t>(setup_.channelCount));
    // These indices run through the channels and their local tables in the order in which
    // describeMapping hands out numbers. The two loops must stay in step, or segments would refer
    // to another channel's filter or table.
    std::size_t filter = 0;
    std::size_t ptable = 0;
    for (int32_t channel = 0; channel < setup_.channelCount; ++channel) {
        const ChannelPlan& plan = plans[channel];
        for (int32_t local = 0; local < localTablesOf(plan.filterSegments); ++local, ++filter) {
            const auto taps = plan.filters[local].taps();
            frame.filters[filter].coefficients.assign(taps.begin(), taps.end());
            frame.filters[filter].coding = plan.filters[local].coding; // chosen with the filter
        }
        for (int32_t local = 0; local < localTablesOf(plan.ptableSegments); ++local, ++ptable) {
            const TableFit& fit = plan.ptables[local];
            const auto entries = std::span(fit.entries.data(), static_cast<std::size_t>(fit.length));
            frame.ptables[ptable].entries.assign(entries.begin(), entries.end());
            frame.ptables[ptable].coding = TableCoding{};
            // The planner keeps only the bit count of a table's coding, so the coding itself is
            // chosen again here. A table of one entry has no coding to choose and keeps the
            // default.
            if (fit.length > 1)
                chooseTableCoding(entries, setup_.ptableTableSet, ptableEntryBits, frame.ptables[ptable].coding);
        }
        frame.halfProbability[channel] = plan.halfProbability ? 1 : 0;
    }
}

// Builds a view for the residual coder: symbols and tables are pointers into the frame, which must
// not be replanned while the view is in use. describeFrame has to run first, as the leading
// probability comes from the first coefficient of the first described filter.
FrameResiduals DstFrameEncoder::residualsOf(const FrameInProgress& frame) const
{
    FrameResiduals residuals;
    residuals.channelCount = setup_.channelCount;
    residuals.frameLength = setup_.frameLength;
    residuals.leadingProbability = startProbability(frame.description.filters[0].coefficients[0]);
    for (int32_t channel = 0; channel < setup_.channelCount; ++channel) {
        const ChannelPlan& plan = frame.plans[channel];
        ChannelResiduals& coded = residuals.channels[channel];
        coded.symbols = frame.symbols.row(channel).data();
        coded.segments = plan.ptableSegments;
        // The start of segment 1 is the length of every segment but the last, which takes any
        // remainder. With one segment it is the whole frame.
        coded.segmentLength = setup_.segmentStartByte(plan.ptableSegments, 1) * 8;
        coded.tables = {&plan.ptables[0], &plan.ptables[1]};
        // The half probability covers as many samples as the first filter has coefficients; 0
        // switches it off.
        coded.halfProbabilitySamples = plan.halfProbability ? plan.filters[0].order : 0;
    }
    return residuals;
}

std::span<const uint8_t> DstFrameEncoder::writeFrame(FrameInProgress& frame)
{
    BitWriter& writer = frame.writer;
    writer.clear();
    writer.writeBits(1, dstCodedBits);
    writeSideInformation(writer, frame.description);
    const int64_t codeBits = frame.coder.codeBitCount();
    const int64_t sideBits = writer.bitCount();
    // Rounds up to whole bytes: 100 side bits and 1001 code bits make 1101 bits, or 138 bytes. The
    // limit below then counts 1004 bits, the code with its 3 bits of padding.
    const int64_t dstBytes = (sideBits + codeBits + 7) / 8;
    const int64_t plainBytes = frameByteCount() + 1;
    // A decoder keeps the arithmetic code in a store of one bit per sample; a longer code cannot
    // be DST-coded at all. With the full feature set, a plain frame is taken whenever it is smaller.
    const bool codeFits = dstBytes * 8 - sideBits <= static_cast<int64_t>(setup_.channelCount) * setup_.frameLength;
    // On equal sizes the plain frame wins. Without the full feature set, size does not matter: a
    // frame is plain only if its code does not fit.
    frame.wasPlain = !codeFits || (setup_.options.fullFeatureSet && plainBytes <= dstBytes);
    if (frame.wasPlain) {
        frame.plainFrame.assign(1, 0x00); // not DST-coded, reserved bit and stuffing 0
        frame.plainFrame.insert(frame.plainFrame.end(), frame.dsd.begin(), frame.dsd.end());
        return frame.plainFrame;
    }
    // The code follows the side information directly, with no alignment between them; only the end
    // of the frame is padded.
    writer.writePackedBits(frame.coder.codeBytes(), codeBits);
    writer.padToByte();
    return writer.bytes();
}

} // namespace marlune
