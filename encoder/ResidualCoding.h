#pragma once

#include "encoder/ArithmeticEncoder.h"
#include "encoder/ProbabilityTableDesign.h"
#include "format/DsdFormat.h"

#include <array>
#include <cstdint>

namespace marlune {

// What arithmetic coding needs of one channel of a frame: its symbols (as predictRange writes
// them), its probability tables over equal segments of the frame, and how many of its first
// samples are coded at one half.
struct ChannelResiduals {
    static constexpr int32_t tableCount = tablesPerChannel; // a channel's own tables

    const uint8_t* symbols = nullptr;
    int32_t segments = 1;      // segment s is coded with tables[s % tableCount]
    int32_t segmentLength = 0; // in samples, of every segment but the last, which takes the rest
    std::array<const TableFit*, tableCount> tables{};
    int32_t halfProbabilitySamples = 0;
};

// The residuals of a frame of 1..6 channels of frameLength samples each.
struct FrameResiduals {
    int32_t channelCount = 0;
    int32_t frameLength = 0;
    int32_t leadingProbability = 0; // of the frame's leading bit, whose value is not used
    std::array<ChannelResiduals, 6> channels;
};

// Makes a frame's arithmetic code in `coder`, from its start to its finish: the leading bit, then
// the samples in time order, all channels of a sample before the next. Allocates nothing beyond
// the coder's growth on its first frames.
void codeResiduals(const FrameResiduals& frame, ArithmeticEncoder& coder, bool wideInstructions);

// The same for two frames of one geometry, each into its own coder, made step by step together:
// every coded bit waits for the one before it, and the two chains fill each other's waits.
void codeResidualPair(const FrameResiduals& first, ArithmeticEncoder& firstCoder, const FrameResiduals& second,
    ArithmeticEncoder& secondCoder, bool wideInstructions);

} // namespace marlune
