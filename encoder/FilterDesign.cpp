/*
 * Grows a real-valued predictor from autocorrelation one lag at a time, then scales and rounds it
 * to integers, with a helper that bounds the scale.
 */
#include "encoder/FilterDesign.h"

#include "format/DsdFormat.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace marlune {

void designPredictor(std::span<const double> r, int32_t order, std::span<double> lpc)
{
    std::fill(lpc.begin(), lpc.begin() + order, 0.0);
    // A slight lift of r[0] keeps the recursion stable on nearly periodic runs (the idle pattern
    // of a modulator is one).
    double error = r[0] * (1 + 1e-9);
    if (error <= 0)
        return;
    std::array<double, maxPredictionOrder> previous{};
    for (int32_t m = 0; m < order; ++m) {
        // What the order-m predictor leaves unexplained at lag m + 1: r = {1, 0.5, 0.25} gives
        // 0.5, then 0.25 - 0.5 × 0.5 = 0.
        double accumulated = r[m + 1];
        for (int32_t k = 0; k < m; ++k)
            accumulated -= lpc[k] * r[m - k];
        const double reflection = accumulated / error;
        // The update below reads old coefficients from both ends, so overwriting in place would
        // corrupt it.
        std::copy(lpc.begin(), lpc.begin() + m, previous.begin());
        for (int32_t k = 0; k < m; ++k)
            lpc[k] = previous[k] - reflection * previous[m - 1 - k];
        lpc[m] = reflection;
        error *= 1 - reflection * reflection;
        // No error is left to reduce; the higher coefficients keep their initial zeros.
        if (error <= 0)
            return;
    }
}

void quantiseFilter(std::span<const double> lpc, double scale, std::span<int32_t> coefficients)
{
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        const double value = std::round(lpc[k] * scale);
        coefficients[k] = static_cast<int32_t>(std::clamp(value, double{minCoefficient}, double{maxCoefficient}));
    }
}

double largestScale(std::span<const double> lpc, double maxScale)
{
    double largest = 0;
    for (const double a : lpc)
        largest = std::max(largest, std::abs(a));
    // All-zero coefficients fit any scale, and would otherwise divide by zero here.
    return largest > 0 ? std::min(maxScale, maxCoefficient / largest) : maxScale;
}

} // namespace marlune
