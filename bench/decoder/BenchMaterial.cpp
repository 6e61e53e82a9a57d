#include "BenchMaterial.h"

#include "dst/FrameFormat.h"
#include "dst/SamplePrediction.h"
#include "encoder/FrameEncoder.h"
#include "signal/DsdSignalGenerator.h"

#include <algorithm>
#include <cmath>

namespace marlune::bench {

namespace {

constexpr int32_t order = maxPredictionOrder;
constexpr int32_t tableLength = maxPtableLength;

// Sample `sample` of `channel` as +1 or -1.
double signOf(const std::vector<uint8_t>& dsd, int32_t channelCount, int32_t channel, int32_t sample)
{
    const uint8_t byte = dsd[static_cast<std::size_t>(sample / 8) * channelCount + channel];
    return (byte >> (7 - sample % 8)) & 1 ? 1.0 : -1.0;
}

// The order-128 predictor of least squared error (Levinson-Durbin over the autocorrelation),
// scaled by 256 as DST coefficients are, so that |prediction| / 8 spreads over the table.
std::vector<int32_t> fitFilter(const std::vector<uint8_t>& dsd, int32_t channelCount, int32_t channel,
    int32_t frameLength)
{
    std::vector<double> x(frameLength);
    for (int32_t n = 0; n < frameLength; ++n)
        x[n] = signOf(dsd, channelCount, channel, n);
    std::vector<double> r(order + 1);
    for (int32_t lag = 0; lag <= order; ++lag)
        for (int32_t n = lag; n < frameLength; ++n)
            r[lag] += x[n] * x[n - lag];
    r[0] *= 1.001; // a little white noise keeps the fit well-conditioned

    std::vector<double> a(order + 1, 0.0);
    std::vector<double> previous(order + 1);
    double error = r[0];
    for (int32_t m = 1; m <= order; ++m) {
        double acc = r[m];
        for (int32_t k = 1; k < m; ++k)
            acc -= a[k] * r[m - k];
        const double reflection = acc / error;
        previous = a;
        a[m] = reflection;
        for (int32_t k = 1; k < m; ++k)
            a[k] = previous[k] - reflection * previous[m - k];
        error *= 1 - reflection * reflection;
    }
    std::vector<int32_t> coefficients(order);
    for (int32_t k = 0; k < order; ++k)
        coefficients[k] = std::clamp(static_cast<int32_t>(std::lround(a[k + 1] * 256)), minCoefficient, maxCoefficient);
    return coefficients;
}

// Per |prediction| / 8, how often the prediction's sign is wrong, in 1/256.
std::vector<int32_t> measureTable(const std::vector<uint8_t>& dsd, int32_t channelCount, int32_t channel,
    int32_t frameLength, const std::vector<int32_t>& coefficients)
{
    std::vector<double> wrong(tableLength, 0.5);
    std::vector<double> total(tableLength, 1.0);
    std::vector<int32_t> status(statusLength);
    int32_t statusIndex = 0;
    resetStatus(status, statusIndex);
    for (int32_t n = 0; n < frameLength; ++n) {
        const int32_t prediction = predictSample(coefficients.data(), order, status.data(), statusIndex);
        const int32_t index = std::min(std::abs(prediction) >> 3, tableLength - 1);
        const int8_t sample = signOf(dsd, channelCount, channel, n) > 0 ? 1 : -1;
        total[index] += 1;
        wrong[index] += sample != outputSample(prediction, 0) ? 1 : 0;
        pushStatus(status.data(), statusIndex, sample);
    }
    std::vector<int32_t> entries(tableLength);
    for (int32_t e = 0; e < tableLength; ++e)
        entries[e] = std::clamp(static_cast<int32_t>(std::lround(256 * wrong[e] / total[e])), minPtableEntry,
            maxPtableEntry);
    return entries;
}

} // namespace

BenchMaterial makeMaterial(const SignalSettings& settings)
{
    DsdSignalGenerator generator(settings);
    BenchMaterial material;
    material.fsMultiple = settings.fsMultiple;
    material.channelCount = settings.channelCount;
    const int32_t channelCount = settings.channelCount;
    const int32_t frameLength = bytesPerChannelAt(settings.fsMultiple) * 8;
    for (int64_t frame = 0; frame < generator.frameCount(); ++frame) {
        std::vector<uint8_t> dsd(generator.frameByteCount());
        generator.renderFrame(dsd);
        material.dsd.push_back(std::move(dsd));
    }

    // Per frame and channel one filter and one table, fitted to that frame as an encoder would.
    double codedBits = 0;
    for (const auto& dsd : material.dsd) {
        FrameDescription description;
        description.channelCount = channelCount;
        description.fsMultiple = settings.fsMultiple;
        description.filterSegmentation = {true, 1, {{}}};
        description.filterMapping = {false, {}};
        for (int32_t channel = 0; channel < channelCount; ++channel) {
            description.filterMapping.tableNumbers.push_back({channel});
            const auto coefficients = fitFilter(dsd, channelCount, channel, frameLength);
            description.filters.push_back({coefficients, {}});
            description.ptables.push_back({measureTable(dsd, channelCount, channel, frameLength, coefficients), {}});
        }
        material.frames.push_back(encodeFrame(description, dsd));
        codedBits += 8.0 * static_cast<double>(material.frames.back().size());
    }
    material.codedBitsPerSample = codedBits / (static_cast<double>(material.dsd.size()) * frameLength * channelCount);
    return material;
}

} // namespace marlune::bench
