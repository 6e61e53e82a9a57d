#include "encoder/PredictionPass.h"

#include "dst/SamplePrediction.h"

namespace marlune {

void FilterLookup::build(std::span<const int32_t> coefficients)
{
    const auto order = static_cast<int32_t>(coefficients.size());
    groupCount_ = (order + tapsPerGroup - 1) / tapsPerGroup;
    for (int32_t group = 0; group < groupCount_; ++group) {
        int16_t* sums = sums_.data() + group * 256;
        for (int32_t pattern = 0; pattern < 256; ++pattern) {
            int32_t sum = 0;
            for (int32_t j = 0; j < tapsPerGroup; ++j) {
                const int32_t tap = group * tapsPerGroup + j;
                if (tap < order)
                    sum += (pattern >> j & 1) ? coefficients[tap] : -coefficients[tap];
            }
            sums[pattern] = static_cast<int16_t>(sum);
        }
    }
}

SampleHistory SampleHistory::frameStart()
{
    // Taken from the decoder's own start pattern, so that the two cannot drift apart.
    std::array<int32_t, statusLength> status{};
    int32_t statusIndex = 0;
    resetStatus(status, statusIndex);
    SampleHistory history;
    for (int32_t k = 0; k < statusLength; ++k) {
        const uint64_t bit = status[(statusIndex + k) % statusLength] > 0 ? 1 : 0;
        (k < 64 ? history.recent : history.older) |= bit << (k % 64);
    }
    return history;
}

SampleHistory SampleHistory::before(const uint8_t* channelBytes, int32_t stride, int32_t byte)
{
    constexpr int32_t historyBytes = statusLength / 8;
    SampleHistory history = frameStart();
    for (int32_t k = byte > historyBytes ? byte - historyBytes : 0; k < byte; ++k)
        history.push(channelBytes[static_cast<std::size_t>(k) * stride]);
    return history;
}

namespace {

template <int32_t Groups>
void predictWith(const int16_t* sums, const uint8_t* channelBytes, int32_t stride, int32_t firstByte,
    int32_t endByte, SampleHistory& history, uint8_t* symbols)
{
    uint64_t recent = history.recent;
    uint64_t older = history.older;
    for (int32_t byte = firstByte; byte < endByte; ++byte) {
        const uint32_t bits = channelBytes[static_cast<std::size_t>(byte) * stride];
        for (int32_t j = 7; j >= 0; --j) {
            int32_t prediction = 0;
            for (int32_t group = 0; group < Groups; ++group) {
                const uint64_t word = group < 8 ? recent : older;
                prediction += sums[group * 256 + ((word >> (8 * (group % 8))) & 255)];
            }
            const uint32_t bit = bits >> j & 1;
            const int8_t sample = bit ? 1 : -1;
            const uint32_t residual = sample != outputSample(prediction, 0) ? 1 : 0;
            const int32_t magnitude = prediction < 0 ? -prediction : prediction;
            const int32_t index = magnitude >> 3 < symbolIndexMask ? magnitude >> 3 : symbolIndexMask;
            *symbols++ = static_cast<uint8_t>(index | residual << symbolResidualShift);
            older = older << 1 | recent >> 63;
            recent = recent << 1 | bit;
        }
    }
    history.recent = recent;
    history.older = older;
}

using PredictFunction = void (*)(const int16_t*, const uint8_t*, int32_t, int32_t, int32_t, SampleHistory&, uint8_t*);

template <int32_t... Groups>
constexpr std::array<PredictFunction, sizeof...(Groups)> predictFunctions(std::integer_sequence<int32_t, Groups...>)
{
    return {&predictWith<Groups + 1>...};
}

// One specialised loop per group count, so that the look-ups unroll.
constexpr auto predictByGroups = predictFunctions(std::make_integer_sequence<int32_t, FilterLookup::maxGroups>());

} // namespace

void predictRange(const FilterLookup& filter, const uint8_t* channelBytes, int32_t stride, int32_t firstByte,
    int32_t endByte, SampleHistory& history, uint8_t* symbols)
{
    predictByGroups[filter.groupCount() - 1](filter.sums(), channelBytes, stride, firstByte, endByte, history,
        symbols);
}

} // namespace marlune
