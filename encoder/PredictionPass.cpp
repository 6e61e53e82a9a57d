#include "encoder/PredictionPass.h"

#include "dst/SamplePrediction.h"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace marlune {

void FilterLookup::build(std::span<const int32_t> coefficients)
{
    const auto order = static_cast<int32_t>(coefficients.size());
    // Phase 0 reaches furthest: its last tap meets byte m - ceil(order / 8).
    groupCount_ = (order + phases - 1) / phases + 1;
    for (int32_t group = 0; group < groupCount_; ++group) {
        // twice[bit][phase]: twice the coefficient that meets that bit of byte m - group in the
        // prediction of sample 8m + phase.
        std::array<std::array<int16_t, phases>, 8> twice{};
        for (int32_t bit = 0; bit < 8; ++bit) {
            for (int32_t phase = 0; phase < phases; ++phase) {
                const int32_t back = phase + 8 * group - (7 - bit); // k: samples back
                const int32_t c = back >= 1 && back <= order ? coefficients[back - 1] : 0;
                twice[bit][phase] = static_cast<int16_t>(2 * c);
            }
        }
        // The sums of the byte's low four bits and of its high four bits, each over the 16
        // values of its nibble: all signs -1 at nibble 0, each set bit turns one -c into +c.
        // Then every byte value is one addition of two nibble sums, none waiting for another.
        std::array<std::array<int16_t, phases>, 16> low{};
        std::array<std::array<int16_t, phases>, 16> high{};
        for (int32_t phase = 0; phase < phases; ++phase) {
            int16_t lowMinus = 0;
            int16_t highMinus = 0;
            for (int32_t bit = 0; bit < 4; ++bit) {
                lowMinus = static_cast<int16_t>(lowMinus - twice[bit][phase] / 2);
                highMinus = static_cast<int16_t>(highMinus - twice[bit + 4][phase] / 2);
            }
            low[0][phase] = lowMinus;
            high[0][phase] = highMinus;
        }
        for (uint32_t nibble = 1; nibble < 16; ++nibble) {
            const uint32_t without = nibble & (nibble - 1);
            const int32_t bit = std::countr_zero(nibble);
            for (int32_t phase = 0; phase < phases; ++phase) {
                low[nibble][phase] = static_cast<int16_t>(low[without][phase] + twice[bit][phase]);
                high[nibble][phase] = static_cast<int16_t>(high[without][phase] + twice[bit + 4][phase]);
            }
        }
        int16_t* lanes = sums_.data() + static_cast<std::size_t>(group) * 256 * phases;
        for (uint32_t highNibble = 0; highNibble < 16; ++highNibble) {
            for (uint32_t lowNibble = 0; lowNibble < 16; ++lowNibble) {
                int16_t* entry = lanes + (highNibble << 4 | lowNibble) * phases;
                for (int32_t phase = 0; phase < phases; ++phase)
                    entry[phase] = static_cast<int16_t>(low[lowNibble][phase] + high[highNibble][phase]);
            }
        }
    }
}

void gatherChannel(std::span<const uint8_t> dsd, int32_t channelCount, int32_t channel, std::span<uint8_t> bytes)
{
    // The decoder's start pattern, taken from its own reset so that the two cannot drift apart:
    // status entry k is the sample k + 1 back.
    std::array<int32_t, statusLength> status{};
    int32_t statusIndex = 0;
    resetStatus(status, statusIndex);
    for (int32_t k = 0; k < statusLength; ++k) {
        uint8_t& byte = bytes[historyBytes - 1 - k / 8];
        const auto bit = static_cast<uint8_t>(1u << (k % 8));
        byte = status[(statusIndex + k) % statusLength] > 0 ? byte | bit : byte & ~bit;
    }
    const std::size_t byteCount = dsd.size() / static_cast<std::size_t>(channelCount);
    for (std::size_t k = 0; k < byteCount; ++k)
        bytes[historyBytes + k] = dsd[k * static_cast<std::size_t>(channelCount) + static_cast<std::size_t>(channel)];
}

namespace {

#if defined(__SSE2__)

template <int32_t Groups>
void predictWith(const int16_t* sums, const uint8_t* bytes, int32_t byteCount, uint8_t* symbols)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i laneBit = _mm_set_epi16(1, 2, 4, 8, 16, 32, 64, 128); // lane p: bit 7 - p
    const __m128i lastIndex = _mm_set1_epi16(symbolIndexMask);
    const __m128i residualBit = _mm_set1_epi16(1 << symbolResidualShift);
    for (int32_t m = 0; m < byteCount; ++m) {
        // Saturating adds: a sum reaches 2^15 only when every coefficient is -256 and meets a
        // sample of the other sign; it then stays at 32767, which codes the same symbol.
        __m128i prediction = _mm_load_si128(reinterpret_cast<const __m128i*>(sums + bytes[m] * 8));
        for (int32_t group = 1; group < Groups; ++group) {
            const int16_t* lanes = sums + (group * 256 + bytes[m - group]) * 8;
            prediction = _mm_adds_epi16(prediction, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes)));
        }
        const __m128i magnitude = _mm_max_epi16(prediction, _mm_subs_epi16(zero, prediction));
        const __m128i index = _mm_min_epi16(_mm_srai_epi16(magnitude, 3), lastIndex);
        const __m128i sampleIsPlus = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(bytes[m]), laneBit), laneBit);
        const __m128i predictsMinus = _mm_cmplt_epi16(prediction, zero);
        // The residual is 1 where the sample is +1 and the prediction negative, or the other way.
        const __m128i residual = _mm_andnot_si128(_mm_xor_si128(sampleIsPlus, predictsMinus), residualBit);
        const __m128i symbol = _mm_or_si128(index, residual);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(symbols + 8 * m), _mm_packus_epi16(symbol, symbol));
    }
}

#else

// The same without vector instructions: lane by lane, in 32-bit sums.
template <int32_t Groups>
void predictWith(const int16_t* sums, const uint8_t* bytes, int32_t byteCount, uint8_t* symbols)
{
    for (int32_t m = 0; m < byteCount; ++m) {
        for (int32_t phase = 0; phase < FilterLookup::phases; ++phase) {
            int32_t prediction = 0;
            for (int32_t group = 0; group < Groups; ++group)
                prediction += sums[(group * 256 + bytes[m - group]) * 8 + phase];
            const int32_t magnitude = prediction < 0 ? -prediction : prediction;
            const int32_t index = std::min<int32_t>(magnitude >> 3, symbolIndexMask);
            const int8_t sample = (bytes[m] >> (7 - phase) & 1) ? 1 : -1;
            const int32_t residual = sample != outputSample(prediction, 0) ? 1 : 0;
            symbols[8 * m + phase] = static_cast<uint8_t>(index | residual << symbolResidualShift);
        }
    }
}

#endif

#if defined(__x86_64__) && defined(__GNUC__)

// The x86-64-v3 build: two bytes at a time, their eight lanes side by side in one 256-bit
// register, so that each byte distance costs one wide addition for both.
template <int32_t Groups>
[[gnu::target("arch=x86-64-v3")]] void predictWide(const int16_t* sums, const uint8_t* bytes, int32_t byteCount,
    uint8_t* symbols)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i laneBit = _mm256_set_epi16(1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i lastIndex = _mm256_set1_epi16(symbolIndexMask);
    const __m256i residualBit = _mm256_set1_epi16(1 << symbolResidualShift);
    const auto lanesOf = [sums](int32_t group, uint32_t value) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(sums + (static_cast<std::size_t>(group) * 256 + value) * 8));
    };
    int32_t m = 0;
    for (; m + 1 < byteCount; m += 2) {
        __m256i prediction = _mm256_set_m128i(lanesOf(0, bytes[m + 1]), lanesOf(0, bytes[m]));
#pragma GCC unroll 17
        for (int32_t group = 1; group < Groups; ++group) {
            const __m256i pair = _mm256_set_m128i(lanesOf(group, bytes[m + 1 - group]), lanesOf(group, bytes[m - group]));
            prediction = _mm256_adds_epi16(prediction, pair);
        }
        const __m256i magnitude = _mm256_max_epi16(prediction, _mm256_subs_epi16(zero, prediction));
        const __m256i index = _mm256_min_epi16(_mm256_srai_epi16(magnitude, 3), lastIndex);
        const __m256i samples = _mm256_set_m128i(_mm_set1_epi16(bytes[m + 1]), _mm_set1_epi16(bytes[m]));
        const __m256i sampleIsPlus = _mm256_cmpeq_epi16(_mm256_and_si256(samples, laneBit), laneBit);
        const __m256i predictsMinus = _mm256_cmpgt_epi16(zero, prediction);
        const __m256i residual = _mm256_andnot_si256(_mm256_xor_si256(sampleIsPlus, predictsMinus), residualBit);
        const __m256i packed = _mm256_packus_epi16(_mm256_or_si256(index, residual), zero);
        // Packing works within each half: the two bytes' symbols are quadwords 0 and 2.
        const __m256i ordered = _mm256_permute4x64_epi64(packed, 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols + 8 * m), _mm256_castsi256_si128(ordered));
    }
    if (m < byteCount)
        predictWith<Groups>(sums, bytes + m, byteCount - m, symbols + 8 * m);
}

#endif

using PredictFunction = void (*)(const int16_t*, const uint8_t*, int32_t, uint8_t*);

template <int32_t... Groups>
constexpr std::array<PredictFunction, sizeof...(Groups)> predictFunctions(std::integer_sequence<int32_t, Groups...>)
{
    return {&predictWith<Groups + 1>...};
}

// One specialised loop per group count, so that the look-ups unroll.
constexpr auto predictByGroups = predictFunctions(std::make_integer_sequence<int32_t, FilterLookup::maxGroups>());

#if defined(__x86_64__) && defined(__GNUC__)
template <int32_t... Groups>
constexpr std::array<PredictFunction, sizeof...(Groups)> predictWideFunctions(std::integer_sequence<int32_t, Groups...>)
{
    return {&predictWide<Groups + 1>...};
}

constexpr auto predictWideByGroups =
    predictWideFunctions(std::make_integer_sequence<int32_t, FilterLookup::maxGroups>());
#endif

} // namespace

void predictRange(const FilterLookup& filter, const uint8_t* bytes, int32_t byteCount, uint8_t* symbols)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (filter.wideInstructions()) {
        predictWideByGroups[filter.groupCount() - 1](filter.sums(), bytes, byteCount, symbols);
        return;
    }
#endif
    predictByGroups[filter.groupCount() - 1](filter.sums(), bytes, byteCount, symbols);
}

} // namespace marlune
