#include "encoder/DstFrameEncoder.h"

#include "common/WideInstructions.h"
#include "dst/SamplePrediction.h"
#include "encoder/Autocorrelation.h"
#include "encoder/ChannelBits.h"
#include "encoder/FilterDesign.h"
#include "encoder/ResidualCoding.h"
#include "encoder/SideInformationWriter.h"
#include "encoder/TableCoding.h"

#include <algorithm>
#include <cmath>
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
    if (!isOneOf(options.filterSegments, {0, 1, 2, 4}) || !isOneOf(options.ptableSegments, {0, 1, 2, 4, 8}))
        throw std::invalid_argument("DST encoder: segment counts");
    if (!options.fullFeatureSet && (options.filterSegments > 1 || options.ptableSegments > 1))
        throw std::invalid_argument("DST encoder: several segments need the full feature set");
    if (options.refinementLevel < 0 || options.refinementLevel > EncoderOptions::maxRefinementLevel)
        throw std::invalid_argument("DST encoder: refinement level " + std::to_string(options.refinementLevel));
    if (options.predictionOrder < 0 || options.predictionOrder > maxPredictionOrder)
        throw std::invalid_argument("DST encoder: prediction order " + std::to_string(options.predictionOrder));
}

int32_t localTablesOf(int32_t segments)
{
    return std::min(segments, DstFrameEncoder::tablesPerChannel);
}

// Chooses how a filter is stored and returns the bits of its side information: its order field
// and its coefficients as best stored.
int32_t storeFilter(DstFrameEncoder::Filter& filter, const TableSet& tableSet)
{
    return predictionOrderBits + chooseTableCoding(filter.taps(), tableSet, coefficientBits, filter.coding);
}

// Bits of a probability table's side information.
int32_t ptableBits(const TableFit& fit, const TableSet& tableSet)
{
    if (fit.length == 1)
        return ptableLengthBits;
    TableCoding coding;
    return ptableLengthBits
        + chooseTableCoding(std::span(fit.entries.data(), fit.length), tableSet, ptableEntryBits, coding);
}

} // namespace

DstFrameEncoder::DstFrameEncoder(int32_t fsMultiple, int32_t channelCount, const EncoderOptions& options)
    : fsMultiple_(fsMultiple)
    , channelCount_(channelCount)
    , bytesPerChannel_(bytesPerChannelAt(fsMultiple))
    , frameLength_(bytesPerChannelAt(fsMultiple) * 8)
    , options_(options)
    , filterTableSet_(filterTableSet())
    , ptableTableSet_(ptableTableSet())
    , wideInstructions_(haveWideInstructions())
{
    checkSettings(fsMultiple, channelCount, options);
    for (FrameInProgress& frame : frames_) {
        frame.plans.resize(channelCount);
        frame.symbols.resize(channelCount, frameLength_);
        frame.plainFrame.reserve(static_cast<std::size_t>(frameByteCount()) + 1);
    }
    trialSymbols_.resize(frameLength_);
    candidateSymbols_.resize(frameLength_);
    channelBytes_.resize(static_cast<std::size_t>(historyBytes + bytesPerChannel_));
    packedBits_.resize(packedWordCount(bytesPerChannel_));
    autocorrelation_.resize(maxPredictionOrder + 1);
    lpc_.resize(maxPredictionOrder);
    segmentAutocorrelation_.resize(maxPredictionOrder + 1);
}

int32_t DstFrameEncoder::segmentEndByte(int32_t segments, int32_t segment) const
{
    return segment == segments - 1 ? bytesPerChannel_ : segmentStartByte(segments, segment + 1);
}

void DstFrameEncoder::checkFrameSize(std::span<const uint8_t> dsd) const
{
    if (dsd.size() != static_cast<std::size_t>(frameByteCount()))
        throw std::invalid_argument("DST encoder: a frame of " + std::to_string(dsd.size()) + " bytes");
}

std::span<const uint8_t> DstFrameEncoder::encode(std::span<const uint8_t> dsd)
{
    plan(0, dsd);
    return code(0).payloads[0];
}

DstFrameEncoder::EncodedFrames DstFrameEncoder::encodePair(std::span<const uint8_t> first,
    std::span<const uint8_t> second)
{
    checkFrameSize(second);
    plan(0, first, second);
    return code(0);
}

void DstFrameEncoder::plan(int32_t slot, std::span<const uint8_t> first, std::span<const uint8_t> second)
{
    checkFrameSize(first);
    if (!second.empty())
        checkFrameSize(second);
    // The second frame's plan needs only the first one's symbols (its carried filters), not its
    // code, so both are planned before either is coded.
    planFrame(first, frames_[2 * slot]);
    plannedFrames_[slot] = 1;
    if (!second.empty()) {
        planFrame(second, frames_[2 * slot + 1]);
        plannedFrames_[slot] = 2;
    }
}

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

void DstFrameEncoder::planFrame(std::span<const uint8_t> dsd, FrameInProgress& frame)
{
    frame.dsd = dsd;
    for (int32_t channel = 0; channel < channelCount_; ++channel)
        planChannel(dsd, channel, frame.plans[channel], frame.symbols.row(channel).data());
    describeFrame(frame);
}

void DstFrameEncoder::planChannel(std::span<const uint8_t> dsd, int32_t channel, ChannelPlan& plan, uint8_t* symbols)
{
    gatherChannel(dsd, channelCount_, channel, channelBytes_);

    // The filters' segmentation: the one whose filters and tables cost the fewest bits.
    double best = -1;
    for (const int32_t segments : {1, 2}) {
        if (options_.filterSegments != 0 ? segments != options_.filterSegments
                                         : segments > 1 && !options_.fullFeatureSet)
            continue;
        ChannelPlan trial;
        trial.filterSegments = segments;
        trial.ptableSegments = segments;
        const double bits = designFilters(dsd, channel, trial, trialSymbols_.data());
        if (best < 0 || bits < best) {
            best = bits;
            plan = trial;
            std::copy(trialSymbols_.begin(), trialSymbols_.end(), symbols);
        }
    }
    if (options_.filterSegments == 4) { // forced: not among the choices above
        plan.filterSegments = plan.ptableSegments = 4;
        designFilters(dsd, channel, plan, symbols);
    }

    // The tables' segmentation, given the filters' residuals (designFilters fitted them on the
    // filters' segmentation).
    const int32_t filterSegments = plan.filterSegments;
    if (options_.fullFeatureSet || options_.ptableSegments != 0)
        best = fitTables(plan, symbols);
    for (const int32_t segments : {1, 2, 4, 8}) {
        const bool allowed = options_.ptableSegments != 0 ? segments == options_.ptableSegments
                                                          : options_.fullFeatureSet;
        if (!allowed || segments == filterSegments)
            continue;
        ChannelPlan trial = plan;
        trial.ptableSegments = segments;
        const double bits = fitTables(trial, symbols);
        if (options_.ptableSegments != 0 || bits < best) {
            best = bits;
            plan = trial;
        }
    }
    chooseHalfProbability(plan, symbols);
}

double DstFrameEncoder::designFilters(std::span<const uint8_t> dsd, int32_t channel, ChannelPlan& plan,
    uint8_t* symbols)
{
    if (plan.filterSegments == 1 && options_.refinementLevel > 0)
        return designCarriedFilter(dsd, channel, plan, symbols);
    double bits = 0;
    for (int32_t local = 0; local < localTablesOf(plan.filterSegments); ++local) {
        designFilter(dsd, channel, plan.filterSegments, local, plan.filters[local]);
        bits += storeFilter(plan.filters[local], filterTableSet_);
    }
    predictChannel(plan, symbols);
    return bits + fitTables(plan, symbols);
}

double DstFrameEncoder::designCarriedFilter(std::span<const uint8_t> dsd, int32_t channel, ChannelPlan& plan,
    uint8_t* symbols)
{
    // Music changes little from one frame to the next, so each frame codes with the filter the
    // last one left: its own filter moved by a Newton step on its samples. A step per frame adds
    // up over the frames to what many steps on one frame would reach, and costs no prediction
    // pass of its own. Least squares starts the first frame, and is tried again when a frame
    // costs clearly more than the last one (a new sound the carried filter misses).
    CarriedFilter& carried = carried_[channel];
    std::array<double, maxPredictionOrder>& filter = carried.filter;
    bool haveAutocorrelation = false;
    Filter leastSquares; // designFilter leaves the autocorrelation and, unrounded, scaledLpc_
    if (!carried.valid) {
        designFilter(dsd, channel, 1, 0, leastSquares);
        std::copy(scaledLpc_.begin(), scaledLpc_.end(), filter.begin());
        haveAutocorrelation = true;
    }
    ResidualHistogram histogram;
    double bits = codeWithFilter(filter, plan, symbols, histogram);
    // Codes the frame with `candidate` and, when that takes fewer bits, makes it the frame's
    // filter, with its plan, symbols and residuals.
    const auto keepIfSmaller = [&](const std::array<double, maxPredictionOrder>& candidate) {
        ChannelPlan trial = plan;
        ResidualHistogram trialHistogram;
        const double trialBits = codeWithFilter(candidate, trial, candidateSymbols_.data(), trialHistogram);
        if (trialBits >= bits)
            return false;
        bits = trialBits;
        plan = trial;
        histogram = trialHistogram;
        std::copy(candidateSymbols_.begin(), candidateSymbols_.end(), symbols);
        filter = candidate;
        return true;
    };
    if (carried.valid && bits > carried.bits * (1 + restartMargin)) {
        designFilter(dsd, channel, 1, 0, leastSquares);
        haveAutocorrelation = true;
        keepIfSmaller(scaledLpc_);
    }
    carried.valid = true;
    carried.bits = bits;

    // The next frame's filter. The step's curvature only needs the autocorrelation roughly: a
    // part of the frame gives it.
    if (!haveAutocorrelation)
        autocorrelateStart(dsd, channel);
    if (!refineFilter(symbols, histogram))
        return bits;
    const auto moved = [&](double size) {
        std::array<double, maxPredictionOrder> result = filter;
        for (int32_t k = 0; k < maxPredictionOrder; ++k)
            result[k] = std::clamp(filter[k] + size * step_[k], double{minCoefficient}, double{maxCoefficient});
        return result;
    };
    // From level 2 on the step is also tried on this frame, larger, and kept when the frame codes
    // in fewer bits: a prediction pass more, for a step the frame's own samples vouch for.
    if (options_.refinementLevel >= 2 && keepIfSmaller(moved(checkedStepSize))) {
        carried.bits = bits;
        return bits;
    }
    filter = moved(stepSize);
    return bits;
}

double DstFrameEncoder::codeWithFilter(std::span<const double> filter, ChannelPlan& plan, uint8_t* symbols,
    ResidualHistogram& histogram)
{
    quantise(filter, plan.filters[0]);
    predictChannel(plan, symbols);
    // One segment: the channel's one table codes all of it.
    histogram = ResidualHistogram{};
    histogram.add(std::span(symbols, static_cast<std::size_t>(frameLength_)));
    plan.ptables[0] = fitProbabilityTable(histogram, minPtableLength());
    return storeFilter(plan.filters[0], filterTableSet_) + plan.ptables[0].dataBits
        + ptableBits(plan.ptables[0], ptableTableSet_);
}

void DstFrameEncoder::quantise(std::span<const double> filter, Filter& quantised) const
{
    const int32_t order = options_.predictionOrder != 0 ? options_.predictionOrder : maxPredictionOrder;
    quantiseFilter(filter.first(order), 1, std::span(quantised.coefficients.data(), order));
    // Trailing zero coefficients cost side information and prediction time, and change nothing.
    quantised.order = order;
    while (quantised.order > 1 && quantised.coefficients[quantised.order - 1] == 0)
        --quantised.order;
}

bool DstFrameEncoder::refineFilter(const uint8_t* symbols, const ResidualHistogram& histogram)
{
    // One Newton step from the symbols the filter left (their histogram fits the model), its
    // gradient taken on every stepDecimation-th run of stepRunBytes bytes: the step need not be
    // exact, the next frame's step corrects it. The higher refinement levels look at more of the
    // frame.
    const uint8_t* bytes = channelBytes_.data() + historyBytes;
    const int32_t decimation = stepDecimation >> (options_.refinementLevel - 1);
    const int32_t runStride = stepRunBytes * decimation;
    int32_t seenBytes = 0;
    for (int32_t first = 0; first < bytesPerChannel_; first += runStride)
        seenBytes += std::min(stepRunBytes, bytesPerChannel_ - first);
    const int32_t order = options_.predictionOrder != 0 ? options_.predictionOrder : maxPredictionOrder;
    if (!refinement_.begin(histogram, order))
        return false;
    for (int32_t first = 0; first < bytesPerChannel_; first += runStride)
        refinement_.add(bytes + first, std::min(stepRunBytes, bytesPerChannel_ - first), symbols + first * 8);
    // The curvature wants the autocorrelation of the samples seen, estimated from autocorrelation_.
    const double share = static_cast<double>(seenBytes) / autocorrelatedBytes_;
    std::array<double, maxPredictionOrder + 1> r;
    for (int32_t lag = 0; lag <= order; ++lag)
        r[lag] = autocorrelation_[lag] * share;
    if (!refinement_.finish(std::span(r.data(), static_cast<std::size_t>(order) + 1), step_))
        return false;
    std::fill(step_.begin() + order, step_.end(), 0.0);
    // A nearly singular run (a repeated pattern) can ask for an absurd step.
    return std::all_of(step_.begin(), step_.begin() + order, [](double x) { return std::isfinite(x); });
}

void DstFrameEncoder::autocorrelateSegments(std::span<const uint8_t> dsd, int32_t channel, int32_t segments,
    int32_t localFilter)
{
    // The autocorrelation of the samples this filter predicts, summed over its segments.
    const int32_t localFilters = localTablesOf(segments);
    std::fill(autocorrelation_.begin(), autocorrelation_.end(), 0.0);
    autocorrelatedBytes_ = 0;
    for (int32_t segment = localFilter; segment < segments; segment += localFilters) {
        const int32_t first = segmentStartByte(segments, segment);
        const int32_t byteCount = segmentEndByte(segments, segment) - first;
        packChannelBits(dsd, channelCount_, channel, first, byteCount, packedBits_);
        autocorrelate(std::span(packedBits_.data(), packedWordCount(byteCount)), byteCount * 8, maxPredictionOrder,
            segmentAutocorrelation_);
        for (int32_t lag = 0; lag <= maxPredictionOrder; ++lag)
            autocorrelation_[lag] += segmentAutocorrelation_[lag];
        autocorrelatedBytes_ += byteCount;
    }
}

void DstFrameEncoder::autocorrelateStart(std::span<const uint8_t> dsd, int32_t channel)
{
    const int32_t byteCount = std::max(1, bytesPerChannel_ / stepAutocorrelationPart);
    packChannelBits(dsd, channelCount_, channel, 0, byteCount, packedBits_);
    autocorrelate(std::span(packedBits_.data(), packedWordCount(byteCount)), byteCount * 8, maxPredictionOrder,
        autocorrelation_);
    autocorrelatedBytes_ = byteCount;
}

void DstFrameEncoder::designFilter(std::span<const uint8_t> dsd, int32_t channel, int32_t segments,
    int32_t localFilter, Filter& filter)
{
    autocorrelateSegments(dsd, channel, segments, localFilter);
    const int32_t order = options_.predictionOrder != 0 ? options_.predictionOrder : maxPredictionOrder;
    designPredictor(autocorrelation_, order, lpc_);
    const double scale = options_.coefficientScale != 0 ? options_.coefficientScale : defaultCoefficientScale;
    const double largest = largestScale(std::span(lpc_.data(), order), scale);
    std::fill(scaledLpc_.begin(), scaledLpc_.end(), 0.0);
    for (int32_t k = 0; k < order; ++k)
        scaledLpc_[k] = lpc_[k] * largest;
    quantise(scaledLpc_, filter);
}

double DstFrameEncoder::fitTables(ChannelPlan& plan, const uint8_t* symbols) const
{
    const int32_t localTables = localTablesOf(plan.ptableSegments);
    double bits = 0;
    for (int32_t local = 0; local < localTables; ++local) {
        ResidualHistogram histogram;
        for (int32_t segment = local; segment < plan.ptableSegments; segment += localTables) {
            const int32_t first = segmentStartByte(plan.ptableSegments, segment) * 8;
            const int32_t end = segmentEndByte(plan.ptableSegments, segment) * 8;
            histogram.add(std::span(symbols + first, symbols + end));
        }
        plan.ptables[local] = fitProbabilityTable(histogram, minPtableLength());
        bits += plan.ptables[local].dataBits + ptableBits(plan.ptables[local], ptableTableSet_);
    }
    return bits;
}

void DstFrameEncoder::chooseHalfProbability(ChannelPlan& plan, const uint8_t* symbols) const
{
    switch (options_.halfProbability) {
    case EncoderOptions::HalfProbability::never:
        plan.halfProbability = false;
        return;
    case EncoderOptions::HalfProbability::always:
        plan.halfProbability = true;
        return;
    case EncoderOptions::HalfProbability::whereItPays:
        break;
    }
    // The first samples of a frame are predicted from the start pattern rather than from real
    // samples, so their residuals are close to a coin toss; one half codes each in exactly one
    // bit. They all lie in the first table segment, which is at least 1/8 frame long.
    const int32_t order = plan.filters[0].order;
    const TableFit& table = plan.ptables[0];
    const double tableBits = symbolBits(std::span(symbols, static_cast<std::size_t>(order)),
        std::span(table.entries.data(), static_cast<std::size_t>(table.length)));
    plan.halfProbability = order < tableBits;
}

void DstFrameEncoder::predictChannel(const ChannelPlan& plan, uint8_t* symbols)
{
    const int32_t localFilters = localTablesOf(plan.filterSegments);
    for (int32_t local = 0; local < localFilters; ++local)
        lookups_[local].build(plan.filters[local].taps());
    for (int32_t segment = 0; segment < plan.filterSegments; ++segment) {
        const int32_t first = segmentStartByte(plan.filterSegments, segment);
        predictRange(lookups_[segment % localFilters], channelBytes_.data() + historyBytes + first,
            segmentEndByte(plan.filterSegments, segment) - first, symbols + first * 8);
    }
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

void DstFrameEncoder::describeFrame(FrameInProgress& inProgress) const
{
    const std::vector<ChannelPlan>& plans = inProgress.plans;
    FrameDescription& frame = inProgress.description;
    frame.channelCount = channelCount_;
    frame.fsMultiple = fsMultiple_;
    const auto filterSegmentsOf = [&plans](int32_t channel) { return plans[channel].filterSegments; };
    const auto ptableSegmentsOf = [&plans](int32_t channel) { return plans[channel].ptableSegments; };

    describeSegmentation(frame.filterSegmentation, channelCount_, bytesPerChannel_, filterSegmentsOf);
    describeMapping(frame.filterMapping, channelCount_, filterSegmentsOf);
    frame.sameSegmentation = std::all_of(plans.begin(), plans.end(),
        [](const ChannelPlan& plan) { return plan.ptableSegments == plan.filterSegments; });
    frame.sameMapping = frame.sameSegmentation;
    if (!frame.sameSegmentation) {
        describeSegmentation(frame.ptableSegmentation, channelCount_, bytesPerChannel_, ptableSegmentsOf);
        describeMapping(frame.ptableMapping, channelCount_, ptableSegmentsOf);
    }

    std::size_t filterCount = 0;
    std::size_t ptableCount = 0;
    for (const ChannelPlan& plan : plans) {
        filterCount += static_cast<std::size_t>(localTablesOf(plan.filterSegments));
        ptableCount += static_cast<std::size_t>(localTablesOf(plan.ptableSegments));
    }
    frame.filters.resize(filterCount);
    frame.ptables.resize(ptableCount);
    frame.halfProbability.resize(static_cast<std::size_t>(channelCount_));
    std::size_t filter = 0;
    std::size_t ptable = 0;
    for (int32_t channel = 0; channel < channelCount_; ++channel) {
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
            if (fit.length > 1)
                chooseTableCoding(entries, ptableTableSet_, ptableEntryBits, frame.ptables[ptable].coding);
        }
        frame.halfProbability[channel] = plan.halfProbability ? 1 : 0;
    }
}

FrameResiduals DstFrameEncoder::residualsOf(const FrameInProgress& frame) const
{
    FrameResiduals residuals;
    residuals.channelCount = channelCount_;
    residuals.frameLength = frameLength_;
    residuals.leadingProbability = startProbability(frame.description.filters[0].coefficients[0]);
    for (int32_t channel = 0; channel < channelCount_; ++channel) {
        const ChannelPlan& plan = frame.plans[channel];
        ChannelResiduals& coded = residuals.channels[channel];
        coded.symbols = frame.symbols.row(channel).data();
        coded.segments = plan.ptableSegments;
        coded.segmentLength = segmentStartByte(plan.ptableSegments, 1) * 8;
        coded.tables = {&plan.ptables[0], &plan.ptables[1]};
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
    const int64_t dstBytes = (sideBits + codeBits + 7) / 8;
    const int64_t plainBytes = frameByteCount() + 1;
    // A decoder keeps the arithmetic code in a store of one bit per sample; a longer code cannot
    // be DST-coded at all. With the full feature set, a plain frame is taken whenever it is smaller.
    const bool codeFits = dstBytes * 8 - sideBits <= static_cast<int64_t>(channelCount_) * frameLength_;
    frame.wasPlain = !codeFits || (options_.fullFeatureSet && plainBytes <= dstBytes);
    if (frame.wasPlain) {
        frame.plainFrame.assign(1, 0x00); // not DST-coded, reserved bit and stuffing 0
        frame.plainFrame.insert(frame.plainFrame.end(), frame.dsd.begin(), frame.dsd.end());
        return frame.plainFrame;
    }
    writer.writePackedBits(frame.coder.codeBytes(), codeBits);
    writer.padToByte();
    return writer.bytes();
}

} // namespace marlune
