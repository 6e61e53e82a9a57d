#pragma once

#include <cstdint>

namespace marlune {

// What the encoder may use of the DST format, and choices that tests and experiments can fix.
struct EncoderOptions {
    // Off (the default): only what every DST decoder in use reads: one segment per channel,
    // probability tables on the filters' segmentation and mapping, tables of at least 2 entries,
    // and DST-coded frames, unless a frame's arithmetic code would not fit a decoder's code store
    // (one bit per sample). On: up to 4 filter segments and 8 table segments per channel with
    // their own segmentation, tables of one entry, and a plain frame whenever it is smaller.
    bool fullFeatureSet = false;

    // Fixed choices; 0 lets the encoder choose. Segment counts divide each channel's frame into
    // equal parts: filters 1, 2 or 4, probability tables 1, 2, 4 or 8 (these need the full
    // feature set beyond 1). predictionOrder 1..128.
    int32_t filterSegments = 0;
    int32_t ptableSegments = 0;
    int32_t predictionOrder = 0;

    enum class HalfProbability { whereItPays, never, always };
    HalfProbability halfProbability = HalfProbability::whereItPays;

    // The coefficient scale: the filter's integer coefficients are this times the ideal
    // predictor's, as far as the 9-bit range allows. 0 lets the encoder choose.
    double coefficientScale = 0;

    // How each filter moves from least squares toward fewer coded bits (filters of one segment).
    // 0: least squares designed anew for every frame. 1 and up: each channel's filter is carried
    // from frame to frame, and after coding a frame it takes one Newton step on a logistic model
    // of the coded cost, its gradient taken on a quarter of the frame at level 1, a half at 2 and
    // all of it at 3; levels 2 and 3 also try a larger step on the frame itself and keep it when
    // it codes smaller. Least squares starts the first frame and any frame that costs clearly
    // more than the one before. Stereo music, 10 s at 64 × 44100 Hz: 0.483 of the DSD input at
    // level 0, 0.467 at 1 (the default, as fast as 0), 0.464 at 2 and 0.463 at 3 (about 1.35 and
    // 1.55 times the time of level 1).
    static constexpr int32_t maxRefinementLevel = 3;
    int32_t refinementLevel = 1;
};

} // namespace marlune
