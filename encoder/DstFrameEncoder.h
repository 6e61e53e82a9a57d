#pragma once

#include "dst/Array2D.h"
#include "dst/DecoderState.h"
#include "encoder/ArithmeticEncoder.h"
#include "encoder/BitWriter.h"
#include "encoder/EncoderOptions.h"
#include "encoder/FilterRefinement.h"
#include "encoder/FrameDescription.h"
#include "encoder/PredictionPass.h"
#include "encoder/ProbabilityTableDesign.h"
#include "encoder/ResidualCoding.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// Encodes frames of DSD as DST frames, one or two at a time, in the order of the sound: a
// channel's filter of one segment is carried from frame to frame and refined after each
// (EncoderOptions::refinementLevel); filters of several segments are designed from the frame's own samples (linear
// prediction on the +1/-1 sequence, quantised to the 9-bit coefficients). It fits probability
// tables to the residuals the filters leave, chooses the segmentation, the storage of every table
// and the half-probability flags by the bits they cost, and arithmetic-codes the residuals. A frame
// that DST cannot code well enough is stored plain (EncoderOptions::fullFeatureSet says when).
// Every frame decodes on its own; only the encoder's choices depend on the frames before. Memory
// is sized once, for one geometry; encoding a frame allocates nothing beyond the growth of its
// output on the first frames.
class DstFrameEncoder {
public:
    // fsMultiple 64, 128 or 256; 1..6 channels. Throws std::invalid_argument otherwise, or when the
    // options ask for segments the options' feature set does not allow.
    DstFrameEncoder(int32_t fsMultiple, int32_t channelCount, const EncoderOptions& options = {});

    // Encodes one frame: channelCount × bytesPerChannel bytes of DSD, interleaved by channel
    // (byte k of channel c at k × channelCount + c, the earliest sample in the most significant
    // bit). Returns the frame's payload for a "DSTF" chunk, valid until the next call.
    std::span<const uint8_t> encode(std::span<const uint8_t> dsd);

    // The payloads of frames coded together (a "DSTF" chunk each, valid until their slot is
    // planned again) and whether each holds plain DSD.
    struct EncodedFrames {
        int32_t count = 0;
        std::array<std::span<const uint8_t>, 2> payloads;
        std::array<bool, 2> plain{};
    };

    // Encodes two consecutive frames into exactly what two calls of encode would give, in less
    // time: their arithmetic codes are made together, each filling the other's waits (a coded bit
    // waits for the one before it, and most of a frame's time goes there).
    EncodedFrames encodePair(std::span<const uint8_t> first, std::span<const uint8_t> second);

    // encodePair in two halves, for a caller that runs them on two threads. plan designs the
    // filters and tables of one or two consecutive frames (`second` may be empty) into a slot;
    // that carries the filters from frame to frame, so frames are planned in the order of the
    // sound. code then codes and writes the slot's frames. The two slots are independent: one
    // may be coded while the other is planned. The DSD must stay unchanged until its slot is coded.
    static constexpr int32_t slotCount = 2;
    void plan(int32_t slot, std::span<const uint8_t> first, std::span<const uint8_t> second = {});
    EncodedFrames code(int32_t slot);

    // What the last frame coded became: its side information and whether it was stored plain.
    const FrameDescription& lastDescription() const { return frames_[lastFrame_].description; }
    bool lastFrameWasPlain() const { return frames_[lastFrame_].wasPlain; }

    int32_t bytesPerChannel() const { return bytesPerChannel_; }
    int32_t frameByteCount() const { return bytesPerChannel_ * channelCount_; }

    // Most filters (and probability tables) a channel uses: a frame holds at most two per channel.
    static constexpr int32_t tablesPerChannel = ChannelResiduals::tableCount;

    // A filter of a channel's plan, with the way its coefficients are stored.
    struct Filter {
        std::array<int32_t, maxPredictionOrder> coefficients{};
        int32_t order = 1;
        TableCoding coding;

        std::span<const int32_t> taps() const { return {coefficients.data(), static_cast<std::size_t>(order)}; }
    };
private:
    // The plan of one channel: its segments are equal parts of the frame, and segment s uses the
    // channel's own filter (and table) s mod 2.
    struct ChannelPlan {
        int32_t filterSegments = 1;
        int32_t ptableSegments = 1;
        std::array<Filter, tablesPerChannel> filters;
        std::array<TableFit, tablesPerChannel> ptables;
        bool halfProbability = false;
    };

    // One frame on its way: planned, described, coded and written. Two let a pair be coded
    // together.
    struct FrameInProgress {
        std::vector<ChannelPlan> plans;
        Array2D<uint8_t> symbols; // [channel][frameLength]: the chosen filters' symbols
        FrameDescription description;
        ArithmeticEncoder coder;
        BitWriter writer;
        std::vector<uint8_t> plainFrame;
        bool wasPlain = false;
        std::span<const uint8_t> dsd; // the frame's DSD, for a plain frame
    };
    void checkFrameSize(std::span<const uint8_t> dsd) const;
    void planFrame(std::span<const uint8_t> dsd, FrameInProgress& frame);
    void planChannel(std::span<const uint8_t> dsd, int32_t channel, ChannelPlan& plan, uint8_t* symbols);
    double designFilters(std::span<const uint8_t> dsd, int32_t channel, ChannelPlan& plan, uint8_t* symbols);
    double designCarriedFilter(std::span<const uint8_t> dsd, int32_t channel, ChannelPlan& plan, uint8_t* symbols);
    double codeWithFilter(std::span<const double> filter, ChannelPlan& plan, uint8_t* symbols,
        ResidualHistogram& histogram);
    bool refineFilter(const uint8_t* symbols, const ResidualHistogram& histogram);
    void quantise(std::span<const double> filter, Filter& quantised) const;
    void autocorrelateSegments(std::span<const uint8_t> dsd, int32_t channel, int32_t segments, int32_t localFilter);
    void autocorrelateStart(std::span<const uint8_t> dsd, int32_t channel);
    void designFilter(std::span<const uint8_t> dsd, int32_t channel, int32_t segments, int32_t localFilter,
        Filter& filter);
    double fitTables(ChannelPlan& plan, const uint8_t* symbols) const;
    void chooseHalfProbability(ChannelPlan& plan, const uint8_t* symbols) const;
    void predictChannel(const ChannelPlan& plan, uint8_t* symbols);

    void describeFrame(FrameInProgress& frame) const;
    FrameResiduals residualsOf(const FrameInProgress& frame) const;
    std::span<const uint8_t> writeFrame(FrameInProgress& frame);

    int32_t segmentStartByte(int32_t segments, int32_t segment) const { return segment * (bytesPerChannel_ / segments); }
    int32_t segmentEndByte(int32_t segments, int32_t segment) const;
    int32_t minPtableLength() const { return options_.fullFeatureSet ? 1 : 2; }

    int32_t fsMultiple_;
    int32_t channelCount_;
    int32_t bytesPerChannel_;
    int32_t frameLength_;
    EncoderOptions options_;
    TableSet filterTableSet_;
    TableSet ptableTableSet_;
    bool wideInstructions_; // the processor runs code built for the x86-64-v3 level

    std::array<FrameInProgress, 2 * slotCount> frames_; // slot s holds frames 2s and 2s + 1
    std::array<int32_t, slotCount> plannedFrames_{};    // per slot: 1 or 2
    int32_t lastFrame_ = 0; // the one of frames_ coded last
    std::vector<uint8_t> trialSymbols_;     // symbols of a plan under trial
    std::vector<uint8_t> candidateSymbols_; // of a filter tried within one design (trialSymbols_ may be its output)
    std::vector<uint8_t> channelBytes_;  // the channel being planned, as gatherChannel lays it out
    std::vector<uint64_t> packedBits_;   // one segment of one channel, 64 samples a word
    std::vector<double> autocorrelation_;
    int32_t autocorrelatedBytes_ = 0; // of the channel, that autocorrelation_ sums over
    std::vector<double> lpc_;
    std::vector<double> segmentAutocorrelation_;
    std::array<FilterLookup, tablesPerChannel> lookups_;

    // The filter each channel's last frame ended with, before rounding, in the stored filter's
    // units, and the bits that frame cost; the next frame's refinement starts from it.
    struct CarriedFilter {
        std::array<double, maxPredictionOrder> filter{};
        double bits = 0;
        bool valid = false;
    };
    std::array<CarriedFilter, 6> carried_;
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
    FilterRefinement refinement_;
    std::array<double, maxPredictionOrder> scaledLpc_{};  // least squares, scaled, before rounding
    std::array<double, maxPredictionOrder> step_{};

};

} // namespace marlune
