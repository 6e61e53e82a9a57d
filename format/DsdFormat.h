#pragma once

// The DSD and DST formats in numbers: sample rates and the geometry of a frame, channel limits,
// and the DST frame's limits, field widths and fixed predictors. Every part shares them: the
// containers, the decoder, the encoder and the test signals speak of the same format.

#include <array>
#include <cstddef>
#include <cstdint>

namespace marlune {

// Sample rates. DSD runs at a multiple of 44100 Hz, its fsMultiple; DST frames exist at 64, 128
// and 256 times 44100 Hz.
inline constexpr int32_t baseSampleRate = 44100;
inline constexpr std::array<int32_t, 3> supportedFsMultiples = {64, 128, 256};

constexpr bool isSupportedFsMultiple(int32_t fsMultiple)
{
    return fsMultiple == 64 || fsMultiple == 128 || fsMultiple == 256;
}

// The sample rate in Hz of a supported fsMultiple; 0 for any other.
constexpr int32_t sampleRateOf(int32_t fsMultiple)
{
    return isSupportedFsMultiple(fsMultiple) ? fsMultiple * baseSampleRate : 0;
}

// Geometry. A frame is 1/75 s: 588 one-bit samples per channel for every 44100 Hz of sample rate.
inline constexpr int32_t framesPerSecond = 75;
inline constexpr int32_t samplesPerFsMultiple = 588;

constexpr int32_t bytesPerChannelAt(int32_t fsMultiple)
{
    return fsMultiple * samplesPerFsMultiple / 8;
}

// Bytes of one frame of DSD sound data, all channels.
constexpr std::size_t frameBytesOf(int32_t fsMultiple, int32_t channelCount)
{
    return static_cast<std::size_t>(bytesPerChannelAt(fsMultiple)) * static_cast<std::size_t>(channelCount);
}

// Channels. Files in use hold 1 to 6 (stereo and 5.1 at most); the encoder, the test signals and
// the drop window keep to that. The decoder holds the count in a signed 8-bit field, so the
// converter takes up to 127.
inline constexpr int32_t maxChannelCount = 6;
inline constexpr int32_t maxDecoderChannelCount = 127;

// DST frames. Limits of one frame.
inline constexpr int32_t maxPredictionOrder = 128; // coefficients of one filter
inline constexpr int32_t statusLength = 128;       // past samples a filter can see
inline constexpr int32_t maxPtableLength = 64;     // entries of one probability table
inline constexpr int32_t maxFilterSegments = 4;    // per channel
inline constexpr int32_t maxPtableSegments = 8;    // per channel
inline constexpr int32_t minFilterSegmentBits = 1024; // samples in the shortest filter segment
inline constexpr int32_t minPtableSegmentBits = 32;   // samples in the shortest table segment
inline constexpr int32_t tablesPerChannel = 2;     // filters (and probability tables) per channel at most

// Field widths, in bits.
inline constexpr int32_t dstCodedBits = 1;
inline constexpr int32_t reservedBits = 1;         // plain frames: ignored
inline constexpr int32_t stuffingBits = 6;         // plain frames: all 0
inline constexpr int32_t sameFlagBits = 1;         // sameSegmentation, sameMapping, all-channels flags
inline constexpr int32_t endOfChannelBits = 1;
inline constexpr int32_t halfProbabilityBits = 1;
inline constexpr int32_t predictionOrderBits = 7;  // holds predictionOrder - 1
inline constexpr int32_t codedFlagBits = 1;
inline constexpr int32_t codingMethodBits = 2;
inline constexpr int32_t coefficientBits = 9;      // two's complement, -256..255
inline constexpr int32_t riceParameterBits = 3;
inline constexpr int32_t ptableLengthBits = 6;     // holds ptableLength - 1
inline constexpr int32_t ptableEntryBits = 7;      // holds the entry - 1

// Value ranges.
inline constexpr int32_t minCoefficient = -256;
inline constexpr int32_t maxCoefficient = 255;
inline constexpr int32_t minPtableEntry = 1;
inline constexpr int32_t maxPtableEntry = 128;
inline constexpr int32_t probabilityOneHalf = 128; // probability one half, in units of 1/256

// The width of a field whose range depends on earlier values: how many of the powers of two
// 1, 2, 4, ... are at most x, i.e. the position of the highest set bit plus one; 0 for x <= 0.
constexpr int32_t bitsNeeded(int32_t x)
{
    int32_t bits = 0;
    for (; x > 0; x >>= 1)
        ++bits;
    return bits;
}

// The three fixed predictors with which tables may be coded. The coefficients multiply the
// values 1, 2 and 3 places back; slots beyond a predictor's order hold 0.
inline constexpr int32_t predictorCount = 3;
inline constexpr int32_t maxPredictorOrder = 3;
using PredictorCoefficients = std::array<std::array<int32_t, maxPredictorOrder>, predictorCount>;

inline constexpr std::array<int32_t, predictorCount> predictorOrders = {1, 2, 3};

// Filters: the last value; a straight line; a smoothed second order (9, 5, -6 eighths).
inline constexpr PredictorCoefficients filterPredictors = {{{-8, 0, 0}, {-16, 8, 0}, {-9, -5, 6}}};

// Probability tables: the last value; a straight line; a parabola.
inline constexpr PredictorCoefficients ptablePredictors = {{{-8, 0, 0}, {-16, 8, 0}, {-24, 24, -8}}};

} // namespace marlune
