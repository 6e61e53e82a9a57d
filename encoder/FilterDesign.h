#pragma once

#include <cstdint>
#include <span>

namespace marlune {

// Linear prediction of a channel from its past samples, designed from the autocorrelation r[0..order]:
// the Levinson-Durbin recursion gives the coefficients a[1..order] that minimise the mean square
// of x[n] - sum a[k] × x[n - k]. Writes a[1..order] to lpc[0..order - 1]. A run without variation
// (r[0] = 0) gives all zeros.
void designPredictor(std::span<const double> r, int32_t order, std::span<double> lpc);

// The integer filter a frame stores: each coefficient scale × a[k], rounded and clamped to the 9-bit
// range. The decoder's prediction is sum(coefficient × sample), and |prediction| / 8 picks the
// probability, so the scale sets how finely the prediction's confidence is graded.
void quantiseFilter(std::span<const double> lpc, double scale, std::span<int32_t> coefficients);

// The largest scale at which no coefficient of lpc needs clamping, at most maxScale.
double largestScale(std::span<const double> lpc, double maxScale);

} // namespace marlune
