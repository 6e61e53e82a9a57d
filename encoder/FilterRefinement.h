#pragma once

#include "encoder/ProbabilityTableDesign.h"
#include "format/DsdFormat.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// Least squares is not what DST pays for: it pays -log2 of the probability the table gives each
// residual, and a large prediction that is right costs almost nothing, whatever its size. This
// moves a filter toward fewer coded bits with a Newton step on a logistic model of that cost:
// the probability of a residual of 1 is modelled as 1 / (1 + exp(beta × |prediction|)), with beta
// fitted to the samples seen. The gradient for coefficient k is a correlation of a per-sample
// weight with the samples k back; the curvature is taken as the plain autocorrelation times the
// model's mean curvature, so a step is one Toeplitz solve.
//
// A step may look at a part of a frame only: begin() with the histogram of the residuals that
// part left, add() for each run of it, then finish().
class FilterRefinement {
public:
    FilterRefinement();

    // Starts a step from the residuals the current filter left. Returns false when the model gives
    // no step (no samples, or none right).
    bool begin(const ResidualHistogram& histogram, int32_t order);

    // Adds the samples of bytes[0..byteCount - 1] (bytes[-historyBytes..-1] the samples before
    // them, as predictRange reads them) and the symbols the current filter left for them.
    void add(const uint8_t* bytes, int32_t byteCount, const uint8_t* symbols);

    // The step for the coefficients (in the stored filter's units). r is the autocorrelation of
    // the samples added, at lags 0..order. Returns false when the system cannot be solved.
    bool finish(std::span<const double> r, std::span<double> step);

private:
    // Eight floats, one per phase; GCC and Clang map them onto whatever vector registers the
    // target has.
    using Lanes = float __attribute__((vector_size(32)));

    struct Bucket;
    void addWide(const uint8_t* bytes, int32_t byteCount, const uint8_t* symbols);
    static void sumByBitWide(Bucket* buckets, std::array<Lanes, 8>& withBit, Lanes& total);

    // Per sample value (+1 at 128 on) and symbol: the weight times the sample.
    std::array<float, 4 * maxPtableLength> signedWeight_{};
    // A struct, since attributes of a template argument are dropped: std::vector<Lanes> would not
    // align its elements for the wide loads.
    struct alignas(32) Bucket {
        Lanes lanes;
    };
    std::vector<Bucket> buckets_; // [byte distance][byte value]: summed weights by phase
    int32_t order_ = 0;
    int32_t groupCount_ = 0;
    double beta_ = 0;
    double meanCurvature_ = 0;
    bool wideInstructions_;
    bool bucketsClear_ = true;
    std::array<double, maxPredictionOrder> gradient_{};
    std::array<double, maxPredictionOrder> forward_{};
    std::array<double, maxPredictionOrder> previous_{};
};

// Solves the symmetric Toeplitz system sum_j r[|k - j|] × x[j] = y[k], k = 0..n - 1, by the
// Levinson recursion. Returns false when the matrix is not positive definite.
bool solveToeplitz(std::span<const double> r, int32_t n, std::span<const double> y, std::span<double> x,
    std::span<double> forward, std::span<double> scratch);

} // namespace marlune
