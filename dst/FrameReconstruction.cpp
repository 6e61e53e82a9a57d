/*
 * Decodes a frame one sample at a time, each channel in turn, in a closed loop: past output
 * samples give a prediction, the prediction picks a probability, the arithmetic decoder turns that
 * into a residual bit, and the two together give the next output sample. That sample goes back
 * into the channel's status buffer, so no step can be reordered or skipped. Segment tables are
 * expanded first, so that the loop finds its filter and probability table by plain indexing.
 * Packing to bytes waits until the code has passed or failed its end check.
 */
#include "dst/FrameReconstruction.h"

#include "dst/SamplePrediction.h"

#include <algorithm>

namespace marlune {

namespace {

// Byte b of channel c goes to b × channelCount + c; the earliest sample is the highest bit.
void packOutput(const Array2D<int8_t>& outputBits, int32_t channelCount, int32_t frameLength,
    std::span<uint8_t> outputBuffer)
{
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        const int8_t* samples = outputBits.row(channel).data();
        for (int32_t byte = 0; byte < frameLength / 8; ++byte) {
            uint8_t value = 0;
            for (int32_t bit = 0; bit < 8; ++bit)
                value = static_cast<uint8_t>((value << 1) | (samples[8 * byte + bit] > 0 ? 1 : 0));
            outputBuffer[static_cast<std::size_t>(byte) * channelCount + channel] = value;
        }
    }
}

} // namespace

void expandSegmentation(int32_t channelCount, const Segmentation& segmentation, int32_t frameLength,
    Array2D<int32_t>& tableOfSample)
{
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        const auto lengths = segmentation.segmentLength.row(channel);
        const auto tables = segmentation.tableNumber.row(channel);
        const auto samples = tableOfSample.row(channel);
        // A channel needs at least one segment; with exactly one, the loop is skipped and the fill
        // after it covers the whole row.
        const int32_t lastSegment = segmentation.segmentCount[channel] - 1;
        auto position = samples.begin();
        for (int32_t segment = 0; segment < lastSegment; ++segment) {
            // Stored lengths count units of resolution × 8 samples: length 3 at resolution 4
            // covers 96 samples. The lengths before the last must not add up to more than
            // frameLength, as fill_n does not check the row's end.
            const int32_t length = lengths[segment] * segmentation.resolution * 8;
            position = std::fill_n(position, length, tables[segment]);
        }
        std::fill(position, samples.begin() + frameLength, tables[lastSegment]);
    }
}

int32_t reconstructFrame(DecoderState& state)
{
    FrameHeader& header = state.header;
    const int32_t channelCount = header.channelCount;
    const int32_t frameLength = header.frameLength;
    Segmentation& filters = header.filterSegmentation;
    Segmentation& ptables = header.ptableSegmentation;
    expandSegmentation(channelCount, filters, frameLength, filters.tableOfSample);
    expandSegmentation(channelCount, ptables, frameLength, ptables.tableOfSample);

    ArithmeticDecoder& decoder = state.arithmeticDecoder;
    const std::span<const uint8_t> code(state.codeBits);
    const int32_t codeBitCount = state.codeBitCount;

    // The leading bit only starts the arithmetic decoder; its value is not used.
    uint8_t leadingBit = 0;
    // Must come before any residual is decoded, since it advances the same decoder state.
    decoder.decodeBit(leadingBit, startProbability(header.filterCoefficients(0, 0)), code, codeBitCount, false);

    // Each frame starts from a reset history, so its predictions do not depend on the frame
    // before.
    for (int32_t channel = 0; channel < channelCount; ++channel)
        resetStatus(state.statusBuffer.row(channel), state.statusIndex[channel]);

    // Sample by sample, and within a sample channel by channel: the order of the bits in the code.
    for (int32_t sample = 0; sample < frameLength; ++sample) {
        for (int32_t channel = 0; channel < channelCount; ++channel) {
            const int32_t filter = filters.tableOfSample(channel, sample);
            int32_t& statusIndex = state.statusIndex[channel];
            int32_t* status = state.statusBuffer.row(channel).data();
            const int32_t prediction = predictSample(header.filterCoefficients.row(filter).data(),
                header.predictionOrder[filter], status, statusIndex);
            state.predictionValue(channel, sample) = prediction;

            int32_t probability = probabilityOneHalf;
            // A channel whose flag is 1 decodes its first halfProbabilityLength samples at one
            // half, whatever the prediction. With a length of 100, samples 0 to 99 do so and
            // sample 100 is the first to use the table.
            if (header.halfProbability[channel] != 1 || sample >= header.halfProbabilityLength[channel]) {
                const int32_t table = ptables.tableOfSample(channel, sample);
                probability = tableProbability(prediction, state.ptableEntries.row(table).data(),
                    header.ptableLength[table]);
            }

            uint8_t residual = 0;
            decoder.decodeBit(residual, probability, code, codeBitCount, false);
            state.residualBits(channel, sample) = residual;
            // The prediction still matters at one half: its sign gives the predicted sample, and a
            // residual of 1 flips it.
            const int8_t output = outputSample(prediction, residual);
            state.outputBits(channel, sample) = output;
            // Only now may the history move on, as the prediction above had to see earlier samples
            // alone.
            pushStatus(status, statusIndex, output);
        }
    }

    // The last argument turns this call into the end check: it decodes no sample, and a nonzero
    // result means failure.
    uint8_t codeFailed = 0;
    decoder.decodeBit(codeFailed, 0, code, codeBitCount, true);
    if (codeFailed) {
        packOutput(state.outputBits, channelCount, frameLength, state.decodedFrame);
        return 1;
    }
    packOutput(state.outputBits, channelCount, frameLength, state.outputBuffer);
    return 0;
}

} // namespace marlune
