#pragma once

// The per-sample rules of DST: how a channel's past samples predict the next one, which probability
// the prediction selects, and how the residual bit turns the prediction into the sample. Shared by
// the decoder and the encoder, which must agree on them bit for bit.

#include "format/DsdFormat.h"

#include <cstdint>
#include <span>

namespace marlune {

// The probability of the frame's leading bit: the low seven bits of coefficient 0 of filter 0 in
// reverse order, plus 1 (1..128).
constexpr int32_t startProbability(int32_t coefficient)
{
    const uint32_t bits = static_cast<uint32_t>(coefficient) & 127u;
    int32_t reversed = 0;
    for (int32_t k = 0; k < 7; ++k)
        reversed |= static_cast<int32_t>((bits >> k) & 1u) << (6 - k);
    return reversed + 1;
}

// Every frame starts each channel's status buffer from the same pattern: -1 at even positions and
// +1 at odd ones, the newest entry at index 0.
inline void resetStatus(std::span<int32_t> statusBuffer, int32_t& statusIndex)
{
    for (int32_t position = 0; position < statusLength; ++position)
        statusBuffer[position] = position % 2 == 0 ? -1 : 1;
    statusIndex = 0;
}

// The FIR prediction of the next sample: coefficient k meets the sample k + 1 places back, which is
// at (statusIndex + k) mod 128. Summed in two runs split at the end of the buffer, so that no index
// wraps inside a run. 32-bit signed; at most 128 × 256 in magnitude.
inline int32_t predictSample(const int32_t* coefficients, int32_t order, const int32_t* statusBuffer,
    int32_t statusIndex)
{
    const int32_t firstRun = order < statusLength - statusIndex ? order : statusLength - statusIndex;
    int32_t sum = 0;
    int32_t k = 0;
    for (; k < firstRun; ++k)
        sum += coefficients[k] * statusBuffer[statusIndex + k];
    for (int32_t position = 0; k < order; ++k, ++position)
        sum += coefficients[k] * statusBuffer[position];
    return sum;
}

// The probability that the residual is 1: the table entry at the prediction's magnitude / 8, or
// the last entry for larger magnitudes.
inline int32_t tableProbability(int32_t prediction, const int32_t* entries, int32_t length)
{
    int32_t index = (prediction < 0 ? -prediction : prediction) >> 3;
    if (index >= length)
        index = length - 1;
    return entries[index];
}

// The sign the prediction stands for (+1 for 0 and above), inverted by a residual of 1.
constexpr int8_t outputSample(int32_t prediction, uint8_t residual)
{
    const int8_t predicted = prediction >= 0 ? 1 : -1;
    return residual ? static_cast<int8_t>(-predicted) : predicted;
}

// Makes `sample` the newest entry of the circular status buffer.
inline void pushStatus(int32_t* statusBuffer, int32_t& statusIndex, int32_t sample)
{
    statusIndex = statusIndex == 0 ? statusLength - 1 : statusIndex - 1;
    statusBuffer[statusIndex] = sample;
}

} // namespace marlune
