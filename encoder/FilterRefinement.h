#pragma once

#include "dst/FrameFormat.h"
#include "encoder/ProbabilityTableDesign.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// Least squares is not what DST pays for: it pays -log2 of the probability the table gives each
// residual, and a large prediction that is right costs almost nothing, whatever its size. This
// moves a filter toward fewer coded bits with Newton steps on a logistic model of that cost:
// the probability of a residual of 1 is modelled as 1 / (1 + exp(beta × |prediction|)), with beta
// fitted to the frame. The gradient for coefficient k is a correlation of a per-sample weight with
// the samples k back; the curvature is taken as the plain autocorrelation times the model's mean
// curvature, so a step is one Toeplitz solve.
class FilterRefinement {
public:
    FilterRefinement();

    // The step for coefficients[0..order - 1] (in the stored filter's units) after their
    // prediction left `symbols` for bytes[0..byteCount - 1] (bytes[-historyBytes..-1] the samples
    // before them, as predictRange reads them), whose residuals are summed in `histogram`. r is
    // the autocorrelation of those samples at lags 0..order. Returns false when the model gives
    // no step (a run with no errors, or none right).
    bool newtonStep(const uint8_t* bytes, int32_t byteCount, const uint8_t* symbols, const ResidualHistogram& histogram,
        std::span<const double> r, int32_t order, std::span<double> step);

private:
    void correlate(const uint8_t* bytes, int32_t byteCount, const uint8_t* symbols, int32_t order);

    // Eight floats, one per phase; GCC and Clang map them onto whatever vector registers the
    // target has.
    using Lanes = float __attribute__((vector_size(32)));

    // Per sample value (+1 at 128 on) and symbol: the weight times the sample.
    std::array<float, 4 * maxPtableLength> signedWeight_{};
    std::vector<Lanes> buckets_;    // [byte distance][byte value]: summed weights by phase
    std::array<double, maxPredictionOrder> gradient_{};
    std::array<double, maxPredictionOrder> forward_{};
    std::array<double, maxPredictionOrder> previous_{};
};

// Solves the symmetric Toeplitz system sum_j r[|k - j|] × x[j] = y[k], k = 0..n - 1, by the
// Levinson recursion. Returns false when the matrix is not positive definite.
bool solveToeplitz(std::span<const double> r, int32_t n, std::span<const double> y, std::span<double> x,
    std::span<double> forward, std::span<double> scratch);

} // namespace marlune
