#pragma once

#include "dst/Array2D.h"
#include "encoder/ArithmeticEncoder.h"
#include "encoder/BitWriter.h"
#include "encoder/ChannelPlanner.h"
#include "encoder/EncoderOptions.h"
#include "encoder/FrameDescription.h"
#include "encoder/ResidualCoding.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// Encodes frames of DSD as DST frames, one or two at a time, in the order of the sound: a
// channel's filter of one segment is carried from frame to frame and refined after each
// (EncoderOptions::refinementLevel); filters of several segments are designed from the frame's
// own samples (linear prediction on the +1/-1 sequence, quantised to the 9-bit coefficients). It
// fits probability tables to the residuals the filters leave, chooses the segmentation, the
// storage of every table and the half-probability flags by the bits they cost (ChannelPlanner),
// and arithmetic-codes the residuals. A frame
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

    // encodePair in parts, for a caller that spreads them over threads. A slot holds one or two
    // consecutive frames (`second` may be empty): startPlan takes their DSD, planChannel designs
    // one channel's filters and tables for both, finishPlan describes the frames once every
    // channel is planned, and code codes and writes them. A channel's filters are carried from
    // frame to frame, so slots are planned in the order of the sound, one after the other; within
    // a slot, distinct channels may be planned at once by distinct planners. The two slots are
    // independent: one may be coded while the other is planned. The DSD must stay unchanged until
    // its slot is coded.
    static constexpr int32_t slotCount = 2;
    static constexpr int32_t plannerCount = 2;
    void startPlan(int32_t slot, std::span<const uint8_t> first, std::span<const uint8_t> second = {});
    void planChannel(int32_t slot, int32_t channel, int32_t planner);
    void finishPlan(int32_t slot);
    EncodedFrames code(int32_t slot);

    // startPlan, planChannel for every channel and finishPlan, on this thread.
    void plan(int32_t slot, std::span<const uint8_t> first, std::span<const uint8_t> second = {});

    // What the last frame coded became: its side information and whether it was stored plain.
    const FrameDescription& lastDescription() const { return frames_[lastFrame_].description; }
    bool lastFrameWasPlain() const { return frames_[lastFrame_].wasPlain; }

    int32_t channelCount() const { return setup_.channelCount; }
    int32_t bytesPerChannel() const { return setup_.bytesPerChannel; }
    int32_t frameByteCount() const { return setup_.bytesPerChannel * setup_.channelCount; }

private:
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
        std::span<const uint8_t> dsd; // the frame's DSD
    };
    void checkFrameSize(std::span<const uint8_t> dsd) const;
    void describeFrame(FrameInProgress& frame) const;
    FrameResiduals residualsOf(const FrameInProgress& frame) const;
    std::span<const uint8_t> writeFrame(FrameInProgress& frame);

    PlanningSetup setup_;
    bool wideInstructions_; // the processor runs code built for the x86-64-v3 level
    std::array<FrameInProgress, 2 * slotCount> frames_; // slot s holds frames 2s and 2s + 1
    std::array<int32_t, slotCount> plannedFrames_{};    // per slot: 1 or 2
    int32_t lastFrame_ = 0; // the one of frames_ coded last
    std::vector<ChannelPlanner> planners_; // plannerCount: one for each thread that plans
    std::array<CarriedFilter, 6> carried_; // per channel: its filter from the frame planned last
};

} // namespace marlune
