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

    // Newton steps that move each filter from least squares toward fewer coded bits (filters of
    // one segment): each costs about a prediction pass and a correlation over the frame, and the
    // first few save the most (stereo music: 0.479 of the DSD input with none, 0.465 with one,
    // 0.457 with three, 0.455 with five). 0, the default, gives the fastest encoding.
    int32_t refinementSteps = 0;
};

} // namespace marlune
