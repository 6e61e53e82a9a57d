#pragma once

#include "dst/Array2D.h"
#include "dst/DecoderState.h"

#include <cstdint>

namespace marlune {

// Rebuilds every sample of the DST-coded frame that unpackFrame has read, then packs them into
// outputBuffer. Returns 0, or 1 when the arithmetic code failed its end check: outputBuffer is then
// left as it was, and the samples as decoded are packed into decodedFrame.
//
// This is the plain reference form: per sample, the FIR over the circular status buffer, the table
// lookup, one arithmetic-decoded residual; every intermediate kept in the per-sample arrays.
int32_t reconstructFrame(DecoderState& state);

// Fills tableOfSample with the table number of every sample of every channel. The last segment of a
// channel takes whatever the others leave.
void expandSegmentation(int32_t channelCount, const Segmentation& segmentation, int32_t frameLength,
    Array2D<int32_t>& tableOfSample);

} // namespace marlune
