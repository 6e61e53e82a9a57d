#pragma once

#include "dst/TableSet.h"
#include "encoder/EncoderOptions.h"
#include "encoder/FilterRefinement.h"
#include "encoder/PredictionPass.h"
#include "encoder/ProbabilityTableDesign.h"
#include "encoder/ResidualCoding.h"
#include "encoder/TableCoding.h"
#include "format/DsdFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// What every planner of one encoder reads: the frame's geometry, the options, and the tables that
// store filters and probability tables.
struct PlanningSetup {
    PlanningSetup(int32_t fsMultiple, int32_t channelCount, const EncoderOptions& options);

    int32_t fsMultiple;
    int32_t channelCount;
    int32_t bytesPerChannel;
    int32_t frameLength; // samples per channel
    EncoderOptions options;
    TableSet filterTableSet;
    TableSet ptableTableSet;

    // Segments are equal parts of a channel's frame; the last one takes the rest.
    int32_t segmentStartByte(int32_t segments, int32_t segment) const { return segment * (bytesPerChannel / segments); }
    int32_t segmentEndByte(int32_t segments, int32_t segment) const
    {
        return segment == segments - 1 ? bytesPerChannel : segmentStartByte(segments, segment + 1);
    }
    int32_t minPtableLength() const { return options.fullFeatureSet ? 1 : 2; }
    int32_t predictionOrder() const
    {
        return options.predictionOrder != 0 ? options.predictionOrder : maxPredictionOrder;
    }
};

// The filters (and tables) of its own that a channel of `segments` segments uses.
inline int32_t localTablesOf(int32_t segments) { return std::min(segments, tablesPerChannel); }

// A filter of a channel's plan, with the way its coefficients are stored.
struct PlannedFilter {
    std::array<int32_t, maxPredictionOrder> coefficients{};
    int32_t order = 1;
    TableCoding coding;

    std::span<const int32_t> taps() const { return {coefficients.data(), static_cast<std::size_t>(order)}; }
};

// The plan of one channel of a frame: its segments are equal parts of the frame, and segment s
// uses the channel's own filter (and table) s mod 2.
struct ChannelPlan {
    int32_t filterSegments = 1;
    int32_t ptableSegments = 1;
    std::array<PlannedFilter, tablesPerChannel> filters;
    std::array<TableFit, tablesPerChannel> ptables;
    bool halfProbability = false;
};

// The filter a channel's last frame ended with, before rounding, in the stored filter's units,
// and the bits that frame cost; the next frame's refinement starts from it.
struct CarriedFilter {
    std::array<double, maxPredictionOrder> filter{};
    double bits = 0;
    bool valid = false;
};

// Plans one channel of a frame at a time: designs its filters (linear prediction on the +1/-1
// sequence, quantised to the 9-bit coefficients, or the carried filter refined), fits probability
// tables to the residuals they leave, and chooses the segmentation and the half-probability flag
// by the bits they cost. It holds the scratch memory of that work, so that two planners can plan
// two channels at once. Planning allocates nothing.
class ChannelPlanner {
public:
    explicit ChannelPlanner(const PlanningSetup& setup);

    // Plans `channel` of the frame `dsd` (interleaved by channel) into `plan`, and writes the
    // symbols its filters leave to symbols[0..frameLength - 1]. `carried` is the channel's filter
    // from its last frame, and becomes the one for its next.
    void planChannel(std::span<const uint8_t> dsd, int32_t channel, CarriedFilter& carried, ChannelPlan& plan,
        uint8_t* symbols);

private:
    double designFilters(std::span<const uint8_t> dsd, int32_t channel, CarriedFilter& carried, ChannelPlan& plan,
        uint8_t* symbols);
    double designCarriedFilter(std::span<const uint8_t> dsd, int32_t channel, CarriedFilter& carried,
        ChannelPlan& plan, uint8_t* symbols);
    double codeWithFilter(std::span<const double> filter, ChannelPlan& plan, uint8_t* symbols,
        ResidualHistogram& histogram);
    bool refineFilter(const uint8_t* symbols, const ResidualHistogram& histogram);
    void quantise(std::span<const double> filter, PlannedFilter& quantised) const;
    void autocorrelateSegments(std::span<const uint8_t> dsd, int32_t channel, int32_t segments, int32_t localFilter);
    void autocorrelateStart(std::span<const uint8_t> dsd, int32_t channel);
    void designFilter(std::span<const uint8_t> dsd, int32_t channel, int32_t segments, int32_t localFilter,
        PlannedFilter& filter);
    double fitTables(ChannelPlan& plan, const uint8_t* symbols) const;
    void chooseHalfProbability(ChannelPlan& plan, const uint8_t* symbols) const;
    void predictChannel(const ChannelPlan& plan, uint8_t* symbols);

    PlanningSetup setup_;
    std::vector<uint8_t> trialSymbols_;     // symbols of a plan under trial
    std::vector<uint8_t> candidateSymbols_; // of a filter tried within one design (trialSymbols_ may be its output)
    std::vector<uint8_t> channelBytes_;     // the channel being planned, as gatherChannel lays it out
    std::vector<uint64_t> packedBits_;      // one segment of one channel, 64 samples a word
    std::vector<double> autocorrelation_;
    int32_t autocorrelatedBytes_ = 0; // of the channel, that autocorrelation_ sums over
    std::vector<double> lpc_;
    std::vector<double> segmentAutocorrelation_;
    std::array<FilterLookup, tablesPerChannel> lookups_;
    FilterRefinement refinement_;
    std::array<double, maxPredictionOrder> scaledLpc_{}; // least squares, scaled, before rounding
    std::array<double, maxPredictionOrder> step_{};

    // A frame that costs this much more than the last one tries least squares again.
    static constexpr double restartMargin = 0.05;
    // The refinement's Newton step looks at every stepDecimation-th run of stepRunBytes bytes (at
    // level 1; each level above halves the decimation) and goes stepSize of the way. Small steps
    // pay: a step is taken on one frame and used on the next, and steps add up over the frames
    // (stereo music, level 1: 0.466 of the DSD input at 0.15, 0.468 at 0.3). Checked on the frame
    // itself (levels 2 and 3), a step of checkedStepSize pays (level 3: 0.4625 against 0.4647).
    static constexpr int32_t stepRunBytes = 64;
    static constexpr int32_t stepDecimation = 4;
    static constexpr double stepSize = 0.15;
    static constexpr double checkedStepSize = 0.35;
    // The step's curvature takes the autocorrelation of this part of the frame (1/8: no loss).
    static constexpr int32_t stepAutocorrelationPart = 8;
    // The coefficient scale: half the largest the coefficients allow. The steps need room to grow
    // the filter, and a prediction twice as fine grades the tables no better on music.
    static constexpr double defaultCoefficientScale = 128;
};

} // namespace marlune
