#pragma once

#include "dst/DecoderState.h"

#include <array>
#include <cstdint>
#include <span>

namespace marlune {

// Sets up the frame geometry and every buffer for one conversion, for the fast reconstruction or
// the reference one (they give the same bytes). Returns 1. The caller has checked the geometry
// (1..127 channels, fsMultiple 64, 128 or 256); anything else throws FatalError, as does a failed
// allocation ("ERROR: not enough memory available!\n\n").
int initDecoder(DecoderState& state, int32_t fsMultiple, int32_t channelCount,
    Reconstruction reconstruction = Reconstruction::fast);

// Decodes the frame whose frameByteCount bytes stand at the start of state.frameBuffer into
// state.outputBuffer. Returns 0 when the frame was decoded, 1 when its arithmetic code failed the
// end check or its side information ran past its end (outputBuffer then keeps the previous frame).
// Throws FatalError on a malformed frame.
int32_t decodeFrame(DecoderState& state, int32_t frameNumber, int32_t frameByteCount);

// decodeFrame in two halves, so that a caller can decode two frames together. startFrame reads the
// frame's side information (or copies a plain frame) and returns the frame's result when that
// needs no samples decoded (0 for a plain frame, 1 for side information that runs past the frame's
// end), else samplesPending. It throws what decodeFrame throws.
inline constexpr int32_t samplesPending = -1;
int32_t startFrame(DecoderState& state, int32_t frameNumber, int32_t frameByteCount);

// Decodes the samples of a frame that startFrame left pending and returns decodeFrame's result.
// Never throws.
int32_t finishFrame(DecoderState& state);

// finishFrame on two frames of two states set up for one conversion, with the same results and
// bytes; with the fast reconstruction, their sample loops run interleaved, each filling the other's
// waits (reconstructFramePairFast).
std::array<int32_t, 2> finishFramePair(DecoderState& first, DecoderState& second);

// After decodeFrame returned 1: the DSD bytes the frame decoded to although its arithmetic code
// failed the end check, in outputBuffer's layout, for a caller that conceals damage its own way
// (the C library). Empty when the frame's side information ran past its end: nothing was decoded.
// Both reconstructions give the same bytes; keeping them costs the converter nothing, as the fast
// reconstruction decodes into them anyway.
std::span<const uint8_t> damagedFrame(const DecoderState& state);

// Releases the buffers of initDecoder.
void freeDecoder(DecoderState& state);

} // namespace marlune
