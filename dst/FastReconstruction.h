#pragma once

#include "dst/DecoderState.h"

#include <array>
#include <cstdint>

namespace marlune {

// Rebuilds the DST-coded frame that unpackFrame has read, with the same result as reconstructFrame
// (the reference) but several times faster, and packs it into outputBuffer. Returns 0, or 1 when
// the arithmetic code failed its end check: outputBuffer is then left as it was, and decodedFrame
// holds the samples as decoded. Needs a state set up for Reconstruction::fast.
//
// What makes it fast:
// - the filters are tabled once per frame for blocks of 8 samples (BlockFir): 15 vector look-ups
//   per block and channel, a block ahead, sum what the older samples give to its eight
//   predictions, one more a step ahead adds the byte before the block, and a table indexed by the
//   8 newest samples adds those, sample by sample;
// - the prediction of the next sample is prepared while the current one is being decoded: all of
//   it but the term of the sample being decoded is known, and that term is +c0 or -c0, so both
//   outcomes (OutcomeTable) are looked up in advance and the decoded sample only picks one. Each
//   sample's outcome table is moved by its block sum once per block, so that the newest samples'
//   share indexes it directly;
// - the arithmetic decoder reads the code straight from the frame's bytes, 51 bits at a time,
//   looks the sub-interval up (IntervalSplit) and selects without branches
//   (PackedArithmeticDecoder);
// - the loop works a block at a time, with the decoders in registers, built for the x86-64
//   baseline and for x86-64-v3 (chosen at run time).
int32_t reconstructFrameFast(DecoderState& state);

// Rebuilds two DST-coded frames of one geometry, each in its own state, with the results and bytes
// of reconstructFrameFast on each, but with their sample loops interleaved step by step: within a
// frame every bit waits for the one before, and the other frame's steps fill those waits. A frame
// whose code needs the wrapping arithmetic decoder is rebuilt alone, before the other.
std::array<int32_t, 2> reconstructFramePairFast(DecoderState& first, DecoderState& second);

} // namespace marlune
