/*
 * Checks the arithmetic that rebuilds one-bit samples, calling the functions on hand-made input
 * instead of a coded frame. Status entries of +1 and -1 form a ring of 128, with statusIndex
 * marking the newest; a prediction is the sum of coefficients times entries from there on. Its
 * sign and a residual bit give the output sample, its magnitude picks a probability, and the
 * segmentation tells which table serves which sample.
 */
#include "dst/FrameReconstruction.h"
#include "dst/SamplePrediction.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace marlune {
namespace {

TEST(SamplePrediction, StartProbabilityReversesTheLowSevenBitsOfTheFirstCoefficient)
{
    // Negative values count by their two's complement bits: -3 ends in 1111101, reversed 1011111 =
    // 95, and adding 1 gives 96. Bits above the seventh drop out, so 255 acts as 127 and -256 as
    // 0.
    const struct {
        int32_t coefficient;
        int32_t probability;
    } cases[] = {{0, 1}, {1, 65}, {-1, 128}, {64, 2}, {5, 81}, {-3, 96}, {255, 128}, {-256, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(startProbability(c.coefficient), c.probability) << "coefficient " << c.coefficient;
}

TEST(SamplePrediction, FirstSamplesSeeTheStartPatternThenTheirOwnOutput)
{
    std::array<int32_t, 128> status{};
    // Starts off zero so that the reset is seen to set it.
    int32_t statusIndex = 77;
    resetStatus(status, statusIndex);
    EXPECT_EQ(statusIndex, 0);
    EXPECT_EQ(status[0], -1);
    EXPECT_EQ(status[1], 1);
    EXPECT_EQ(status[126], -1);
    EXPECT_EQ(status[127], 1);

    // Sample 0: coefficient k meets -1 for even k, +1 for odd k: -1 + 2 - 3 + 4.
    const int32_t coefficients[] = {1, 2, 3, 4};
    EXPECT_EQ(predictSample(coefficients, 4, status.data(), statusIndex), 2);

    // Sample 1: the output of sample 0 overwrote position 127, and coefficient 0 meets it.
    pushStatus(status.data(), statusIndex, -1);
    // The index steps down from 0 and wraps to 127, where the new sample goes; coefficient 1 then
    // meets status[0], still -1.
    EXPECT_EQ(statusIndex, 127);
    EXPECT_EQ(status[127], -1);
    const int32_t pair[] = {5, 7};
    EXPECT_EQ(predictSample(pair, 2, status.data(), statusIndex), -5 - 7);
}

TEST(SamplePrediction, FilterOfOrder128SumsAcrossTheEndOfTheBuffer)
{
    // Status +1 at positions 5..127 and -1 at 0..4; from statusIndex 5 the first run takes
    // coefficients 0..122 over positions 5..127, the second 123..127 over positions 0..4.
    std::array<int32_t, 128> status{};
    for (int32_t position = 0; position < 128; ++position)
        status[position] = position < 5 ? -1 : 1;
    std::array<int32_t, 128> coefficients{};
    for (int32_t k = 0; k < 128; ++k)
        coefficients[k] = k < 123 ? 1 : 2;
    EXPECT_EQ(predictSample(coefficients.data(), 128, status.data(), 5), 123 - 5 * 2);
}

TEST(SamplePrediction, ProbabilityComesFromTheEntryAtTheMagnitudeOverEight)
{
    const int32_t entries[] = {10, 20, 30};
    // The index is the magnitude divided by 8, rounded down and held to the last entry: -23 gives
    // 2, while 24 gives 3 and falls back to 2.
    const struct {
        int32_t prediction;
        int32_t probability;
    } cases[] = {{0, 10}, {7, 10}, {-7, 10}, {8, 20}, {-8, 20}, {-23, 30}, {24, 30}, {32767, 30}, {-32768, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(tableProbability(c.prediction, entries, 3), c.probability) << "prediction " << c.prediction;
    const int32_t single[] = {128};
    for (const int32_t prediction : {0, 9, -300})
        EXPECT_EQ(tableProbability(prediction, single, 1), 128);
}

TEST(SamplePrediction, ResidualInvertsThePredictedSign)
{
    EXPECT_EQ(outputSample(0, 0), 1) << "a prediction of 0 counts as positive";
    EXPECT_EQ(outputSample(-1, 0), -1);
    EXPECT_EQ(outputSample(0, 1), -1);
    EXPECT_EQ(outputSample(-1, 1), 1);
    EXPECT_EQ(outputSample(900, 1), -1);
}

TEST(ExpandSegmentation, LastSegmentTakesTheRestOfTheFrame)
{
    Segmentation segmentation;
    segmentation.resolution = 2; // 16 samples a unit
    segmentation.segmentCount = {3, 1};
    segmentation.segmentLength.resize(2, 4);
    segmentation.tableNumber.resize(2, 4);
    segmentation.segmentLength(0, 0) = 3;
    segmentation.segmentLength(0, 1) = 5;
    segmentation.segmentLength(0, 2) = 1000; // not used: the last segment runs to the end
    segmentation.tableNumber(0, 0) = 1;
    segmentation.tableNumber(0, 1) = 0;
    segmentation.tableNumber(0, 2) = 2;
    segmentation.segmentLength(1, 0) = 7; // one segment: its length is not used either
    segmentation.tableNumber(1, 0) = 1;
    Array2D<int32_t> tableOfSample;
    tableOfSample.resize(2, 256);
    expandSegmentation(2, segmentation, 256, tableOfSample);

    // Units of 2 * 8 samples: 3 units end at 48, 5 more at 128, and the third segment covers 128
    // to 255.
    for (int32_t sample = 0; sample < 256; ++sample) {
        const int32_t expected = sample < 48 ? 1 : sample < 128 ? 0 : 2;
        ASSERT_EQ(tableOfSample(0, sample), expected) << "sample " << sample;
        ASSERT_EQ(tableOfSample(1, sample), 1) << "sample " << sample;
    }
}

} // namespace
} // namespace marlune
