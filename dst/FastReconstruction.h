#pragma once

#include "dst/DecoderState.h"

#include <cstdint>

namespace marlune {

// Rebuilds the DST-coded frame that unpackFrame has read, with the same result as reconstructFrame
// (the reference) but several times faster, and packs it into outputBuffer. Returns 0, or 1 when
// the arithmetic code failed its end check: outputBuffer is then left as it was. Needs a state set
// up for Reconstruction::fast.
//
// What makes it fast:
// - the filters are tabled once per frame (TabledFir) over a history packed one bit per sample;
// - the prediction of the next sample is prepared while the current one is being decoded: all of
//   it but the newest sample's term is known one sample ahead, and that term is +c0 or -c0, so both
//   outcomes (probability and predicted sign) are worked out in advance and the decoded bit only
//   picks one. The arithmetic decoder's chain of bits is then the only thing a bit waits for;
// - the code is read straight from the frame's bytes, 32 bits at a time (PackedArithmeticDecoder);
// - the samples run in stretches over which no channel changes filter, table or half probability,
//   so nothing is looked up per sample.
int32_t reconstructFrameFast(DecoderState& state);

} // namespace marlune
