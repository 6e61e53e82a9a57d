#pragma once

#include "dst/DecoderState.h"

#include <cstdint>

namespace marlune {

// Rebuilds the DST-coded frame that unpackFrame has read, with the same result as reconstructFrame
// (the reference) but several times faster, and packs it into outputBuffer. Returns 0, or 1 when
// the arithmetic code failed its end check: outputBuffer is then left as it was, and decodedFrame
// holds the samples as decoded. Needs a state set up for Reconstruction::fast.
//
// What makes it fast:
// - the filters are tabled once per frame for blocks of 8 samples (BlockFir): one pass of 16 vector
//   look-ups per block and channel sums what the samples before the block give to its eight
//   predictions, and a small table adds the newest samples inside the block;
// - the prediction of the next sample is prepared while the current one is being decoded: all of
//   it but the term of the sample being decoded is known, and that term is +c0 or -c0, so both
//   outcomes (probability and predicted bit, OutcomeTable) are looked up in advance and the decoded
//   bit only picks one. The arithmetic decoder's chain of bits is then the only thing a bit waits
//   for;
// - the code is read straight from the frame's bytes, 52 bits at a time (PackedArithmeticDecoder),
//   without branches on the decoded bits;
// - the samples run in stretches of whole blocks over which no channel changes filter or table;
// - the loop is built for the x86-64 baseline and for x86-64-v3, chosen at run time.
int32_t reconstructFrameFast(DecoderState& state);

} // namespace marlune
