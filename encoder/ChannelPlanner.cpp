#include "encoder/ChannelPlanner.h"

#include "encoder/Autocorrelation.h"
#include "encoder/ChannelBits.h"
#include "encoder/FilterDesign.h"
#include "encoder/SideInformationWriter.h"

#include <algorithm>
#include <cmath>

namespace marlune {

PlanningSetup::PlanningSetup(int32_t fsMultiple, int32_t channelCount, const EncoderOptions& options)
    : fsMultiple(fsMultiple)
    , channelCount(channelCount)
    , bytesPerChannel(bytesPerChannelAt(fsMultiple))
    , frameLength(bytesPerChannelAt(fsMultiple) * 8)
    , options(options)
    , filterTableSet(marlune::filterTableSet())
    , ptableTableSet(marlune::ptableTableSet())
{
}

namespace {

// Chooses how a filter is stored and returns the bits of its side information: its order field
// and its coefficients as best stored.
int32_t storeFilter(PlannedFilter& filter, const TableSet& tableSet)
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

ChannelPlanner::ChannelPlanner(const PlanningSetup& setup)
    : setup_(setup)
    , trialSymbols_(setup.frameLength)
    , candidateSymbols_(setup.frameLength)
    , channelBytes_(static_cast<std::size_t>(historyBytes + setup.bytesPerChannel))
    , packedBits_(packedWordCount(setup.bytesPerChannel))
    , autocorrelation_(maxPredictionOrder + 1)
    , lpc_(maxPredictionOrder)
    , segmentAutocorrelation_(maxPredictionOrder + 1)
{
}

void ChannelPlanner::planChannel(std::span<const uint8_t> dsd, int32_t channel, CarriedFilter& carried,
    ChannelPlan& plan, uint8_t* symbols)
{
    const EncoderOptions& options = setup_.options;
    gatherChannel(dsd, setup_.channelCount, channel, channelBytes_);

    // The filters' segmentation: the one whose filters and tables cost the fewest bits.
    double best = -1;
    for (const int32_t segments : {1, 2}) {
        if (options.filterSegments != 0 ? segments != options.filterSegments
                                        : segments > 1 && !options.fullFeatureSet)
            continue;
        ChannelPlan trial;
        trial.filterSegments = segments;
        trial.ptableSegments = segments;
        const double bits = designFilters(dsd, channel, carried, trial, trialSymbols_.data());
        if (best < 0 || bits < best) {
            best = bits;
            plan = trial;
            std::copy(trialSymbols_.begin(), trialSymbols_.end(), symbols);
        }
    }
    if (options.filterSegments == 4) { // forced: not among the choices above
        plan.filterSegments = plan.ptableSegments = 4;
        designFilters(dsd, channel, carried, plan, symbols);
    }

    // The tables' segmentation, given the filters' residuals (designFilters fitted them on the
    // filters' segmentation).
    const int32_t filterSegments = plan.filterSegments;
    if (options.fullFeatureSet || options.ptableSegments != 0)
        best = fitTables(plan, symbols);
    for (const int32_t segments : {1, 2, 4, 8}) {
        const bool allowed = options.ptableSegments != 0 ? segments == options.ptableSegments
                                                         : options.fullFeatureSet;
        if (!allowed || segments == filterSegments)
            continue;
        ChannelPlan trial = plan;
        trial.ptableSegments = segments;
        const double bits = fitTables(trial, symbols);
        if (options.ptableSegments != 0 || bits < best) {
            best = bits;
            plan = trial;
        }
    }
    chooseHalfProbability(plan, symbols);
}

double ChannelPlanner::designFilters(std::span<const uint8_t> dsd, int32_t channel, CarriedFilter& carried,
    ChannelPlan& plan, uint8_t* symbols)
{
    if (plan.filterSegments == 1 && setup_.options.refinementLevel > 0)
        return designCarriedFilter(dsd, channel, carried, plan, symbols);
    double bits = 0;
    for (int32_t local = 0; local < localTablesOf(plan.filterSegments); ++local) {
        designFilter(dsd, channel, plan.filterSegments, local, plan.filters[local]);
        bits += storeFilter(plan.filters[local], setup_.filterTableSet);
    }
    predictChannel(plan, symbols);
    return bits + fitTables(plan, symbols);
}

double ChannelPlanner::designCarriedFilter(std::span<const uint8_t> dsd, int32_t channel,
    CarriedFilter& carried, ChannelPlan& plan, uint8_t* symbols)
{
    // Music changes little from one frame to the next, so each frame codes with the filter the
    // last one left: its own filter moved by a Newton step on its samples. A step per frame adds
    // up over the frames to what many steps on one frame would reach, and costs no prediction
    // pass of its own. Least squares starts the first frame, and is tried again when a frame
    // costs clearly more than the last one (a new sound the carried filter misses).
    std::array<double, maxPredictionOrder>& filter = carried.filter;
    bool haveAutocorrelation = false;
    PlannedFilter leastSquares; // designFilter leaves the autocorrelation and, unrounded, scaledLpc_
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
    if (setup_.options.refinementLevel >= 2 && keepIfSmaller(moved(checkedStepSize))) {
        carried.bits = bits;
        return bits;
    }
    filter = moved(stepSize);
    return bits;
}

double ChannelPlanner::codeWithFilter(std::span<const double> filter, ChannelPlan& plan, uint8_t* symbols,
    ResidualHistogram& histogram)
{
    quantise(filter, plan.filters[0]);
    predictChannel(plan, symbols);
    // One segment: the channel's one table codes all of it.
    histogram = ResidualHistogram{};
    histogram.add(std::span(symbols, static_cast<std::size_t>(setup_.frameLength)));
    plan.ptables[0] = fitProbabilityTable(histogram, setup_.minPtableLength());
    return storeFilter(plan.filters[0], setup_.filterTableSet) + plan.ptables[0].dataBits
        + ptableBits(plan.ptables[0], setup_.ptableTableSet);
}

void ChannelPlanner::quantise(std::span<const double> filter, PlannedFilter& quantised) const
{
    const int32_t order = setup_.predictionOrder();
    quantiseFilter(filter.first(order), 1, std::span(quantised.coefficients.data(), order));
    // Trailing zero coefficients cost side information and prediction time, and change nothing.
    quantised.order = order;
    while (quantised.order > 1 && quantised.coefficients[quantised.order - 1] == 0)
        --quantised.order;
}

bool ChannelPlanner::refineFilter(const uint8_t* symbols, const ResidualHistogram& histogram)
{
    // One Newton step from the symbols the filter left (their histogram fits the model), its
    // gradient taken on every stepDecimation-th run of stepRunBytes bytes: the step need not be
    // exact, the next frame's step corrects it. The higher refinement levels look at more of the
    // frame.
    const uint8_t* bytes = channelBytes_.data() + historyBytes;
    const int32_t decimation = stepDecimation >> (setup_.options.refinementLevel - 1);
    const int32_t runStride = stepRunBytes * decimation;
    int32_t seenBytes = 0;
    for (int32_t first = 0; first < setup_.bytesPerChannel; first += runStride)
        seenBytes += std::min(stepRunBytes, setup_.bytesPerChannel - first);
    const int32_t order = setup_.predictionOrder();
    if (!refinement_.begin(histogram, order))
        return false;
    for (int32_t first = 0; first < setup_.bytesPerChannel; first += runStride)
        refinement_.add(bytes + first, std::min(stepRunBytes, setup_.bytesPerChannel - first), symbols + first * 8);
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

void ChannelPlanner::autocorrelateSegments(std::span<const uint8_t> dsd, int32_t channel, int32_t segments,
    int32_t localFilter)
{
    // The autocorrelation of the samples this filter predicts, summed over its segments.
    const int32_t localFilters = localTablesOf(segments);
    std::fill(autocorrelation_.begin(), autocorrelation_.end(), 0.0);
    autocorrelatedBytes_ = 0;
    for (int32_t segment = localFilter; segment < segments; segment += localFilters) {
        const int32_t first = setup_.segmentStartByte(segments, segment);
        const int32_t byteCount = setup_.segmentEndByte(segments, segment) - first;
        packChannelBits(dsd, setup_.channelCount, channel, first, byteCount, packedBits_);
        autocorrelate(std::span(packedBits_.data(), packedWordCount(byteCount)), byteCount * 8, maxPredictionOrder,
            segmentAutocorrelation_);
        for (int32_t lag = 0; lag <= maxPredictionOrder; ++lag)
            autocorrelation_[lag] += segmentAutocorrelation_[lag];
        autocorrelatedBytes_ += byteCount;
    }
}

void ChannelPlanner::autocorrelateStart(std::span<const uint8_t> dsd, int32_t channel)
{
    const int32_t byteCount = std::max(1, setup_.bytesPerChannel / stepAutocorrelationPart);
    packChannelBits(dsd, setup_.channelCount, channel, 0, byteCount, packedBits_);
    autocorrelate(std::span(packedBits_.data(), packedWordCount(byteCount)), byteCount * 8, maxPredictionOrder,
        autocorrelation_);
    autocorrelatedBytes_ = byteCount;
}

void ChannelPlanner::designFilter(std::span<const uint8_t> dsd, int32_t channel, int32_t segments,
    int32_t localFilter, PlannedFilter& filter)
{
    autocorrelateSegments(dsd, channel, segments, localFilter);
    const int32_t order = setup_.predictionOrder();
    designPredictor(autocorrelation_, order, lpc_);
    const double chosenScale = setup_.options.coefficientScale;
    const double scale = chosenScale != 0 ? chosenScale : defaultCoefficientScale;
    const double largest = largestScale(std::span(lpc_.data(), order), scale);
    std::fill(scaledLpc_.begin(), scaledLpc_.end(), 0.0);
    for (int32_t k = 0; k < order; ++k)
        scaledLpc_[k] = lpc_[k] * largest;
    quantise(scaledLpc_, filter);
}

double ChannelPlanner::fitTables(ChannelPlan& plan, const uint8_t* symbols) const
{
    const int32_t localTables = localTablesOf(plan.ptableSegments);
    double bits = 0;
    for (int32_t local = 0; local < localTables; ++local) {
        ResidualHistogram histogram;
        for (int32_t segment = local; segment < plan.ptableSegments; segment += localTables) {
            const int32_t first = setup_.segmentStartByte(plan.ptableSegments, segment) * 8;
            const int32_t end = setup_.segmentEndByte(plan.ptableSegments, segment) * 8;
            histogram.add(std::span(symbols + first, symbols + end));
        }
        plan.ptables[local] = fitProbabilityTable(histogram, setup_.minPtableLength());
        bits += plan.ptables[local].dataBits + ptableBits(plan.ptables[local], setup_.ptableTableSet);
    }
    return bits;
}

void ChannelPlanner::chooseHalfProbability(ChannelPlan& plan, const uint8_t* symbols) const
{
    switch (setup_.options.halfProbability) {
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

void ChannelPlanner::predictChannel(const ChannelPlan& plan, uint8_t* symbols)
{
    const int32_t localFilters = localTablesOf(plan.filterSegments);
    for (int32_t local = 0; local < localFilters; ++local)
        lookups_[local].build(plan.filters[local].taps());
    for (int32_t segment = 0; segment < plan.filterSegments; ++segment) {
        const int32_t first = setup_.segmentStartByte(plan.filterSegments, segment);
        predictRange(lookups_[segment % localFilters], channelBytes_.data() + historyBytes + first,
            setup_.segmentEndByte(plan.filterSegments, segment) - first, symbols + first * 8);
    }
}

} // namespace marlune
