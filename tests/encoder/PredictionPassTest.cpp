// The encoder's table-driven prediction must give exactly the decoder's prediction.
#include "dst/SamplePrediction.h"
#include "encoder/PredictionPass.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace marlune {
namespace {

TEST(PredictionPass, SymbolsFollowTheDecodersPredictionForEveryOrder)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coefficient(minCoefficient, maxCoefficient);
    constexpr int32_t byteCount = 64;
    std::vector<uint8_t> bytes(byteCount);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    // The samples are channel 1 of a frame of three, between bytes of the other channels.
    std::vector<uint8_t> frame(3 * byteCount);
    // Interleaves byte by byte: k = 4 is byte 1 of channel 1 and takes bytes[1], while k = 3 and k
    // = 5 belong to the neighbours and get noise that must not leak into the result.
    for (int32_t k = 0; k < 3 * byteCount; ++k)
        frame[k] = k % 3 == 1 ? bytes[k / 3] : static_cast<uint8_t>(random());
    // Orders on both sides of the byte boundaries at 8 and 64, as well as the shortest and the
    // longest. At 128 coefficients of -256 the sum can reach 32768, one more than a signed 16-bit
    // value holds.
    for (const int32_t order : {1, 7, 8, 9, 63, 64, 65, 127, 128}) {
        SCOPED_TRACE("order " + std::to_string(order));
        std::vector<int32_t> coefficients(order);
        for (int32_t& c : coefficients)
            c = order == 128 ? minCoefficient : coefficient(random); // all -256: the largest sum
        FilterLookup lookup;
        lookup.build(coefficients);
        std::vector<uint8_t> symbols(byteCount * 8);
        // The channel's own bytes start at historyBytes. The room in front lets a prediction at
        // the first sample look back without leaving the buffer.
        std::vector<uint8_t> channel(historyBytes + byteCount);
        gatherChannel(frame, 3, 1, channel);
        // Two ranges, so that the second one's history is real samples.
        predictRange(lookup, channel.data() + historyBytes, 20, symbols.data());
        // 20 bytes hold 160 samples, one symbol each, so the second range writes from symbol 160
        // on.
        predictRange(lookup, channel.data() + historyBytes + 20, byteCount - 20, symbols.data() + 160);

        // The reference side: the decoder's status is reset once and then carried through all
        // samples, across the point where the ranges above were split.
        std::vector<int32_t> status(statusLength);
        int32_t statusIndex = 0;
        resetStatus(status, statusIndex);
        for (int32_t sample = 0; sample < byteCount * 8; ++sample) {
            const int32_t prediction = predictSample(coefficients.data(), order, status.data(), statusIndex);
            // Samples run from the top bit down, so sample 0 is bit 7 of byte 0. A set bit counts
            // as 1, a clear one as -1.
            const int8_t output = (bytes[sample / 8] >> (7 - sample % 8) & 1) ? 1 : -1;
            // The table index is the prediction's magnitude divided by 8, capped at the last
            // entry: -45 gives 45 >> 3 = 5.
            const int32_t index = std::min((prediction < 0 ? -prediction : prediction) >> 3, maxPtableLength - 1);
            const int32_t residual = output != outputSample(prediction, 0) ? 1 : 0;
            // The shift binds tighter than the or, so a symbol is the index with the residual bit
            // placed above it.
            ASSERT_EQ(symbols[sample], index | residual << symbolResidualShift) << "sample " << sample;
            // Pushed only after the prediction was made, and with the real sample rather than the
            // predicted one, as the next prediction builds on what was actually played.
            pushStatus(status.data(), statusIndex, output);
        }
    }
}

} // namespace
} // namespace marlune
