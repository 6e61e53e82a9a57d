#include "encoder/FilterRefinement.h"

#include "common/WideInstructions.h"
#include "encoder/PredictionPass.h"

#include <algorithm>
#include <cmath>

namespace marlune {

namespace {

constexpr int32_t groups = FilterLookup::maxGroups;
constexpr int32_t phases = FilterLookup::phases;

// The prediction magnitude a table index stands for: the middle of its range.
double magnitudeOf(int32_t index)
{
    return 8.0 * index + 4;
}

double logistic(double t)
{
    return 1 / (1 + std::exp(-t));
}

// The beta at which the logistic model best explains the histogram: a few Newton steps on its
// log-likelihood, from a start that suits typical filters.
double fitBeta(const ResidualHistogram& histogram)
{
    double beta = 0.01;
    for (int32_t iteration = 0; iteration < 8; ++iteration) {
        double slope = 0;
        double curvature = 0;
        for (int32_t index = 0; index < maxPtableLength; ++index) {
            const double m = magnitudeOf(index);
            const double error = logistic(-beta * m); // modelled probability of a residual of 1
            const double count = static_cast<double>(histogram.zeros[index]) + histogram.ones[index];
            slope += m * (histogram.ones[index] - count * error);
            curvature += m * m * count * error * (1 - error);
        }
        if (curvature <= 0)
            break;
        beta = std::clamp(beta - slope / curvature, 1e-5, 1.0);
    }
    return beta;
}

} // namespace

FilterRefinement::FilterRefinement()
    : buckets_(static_cast<std::size_t>(groups) * 256)
    , wideInstructions_(haveWideInstructions())
{
}

bool FilterRefinement::begin(const ResidualHistogram& histogram, int32_t order)
{
    beta_ = fitBeta(histogram);
    // Weight of each symbol: the model's probability of the other residual, i.e. how far the
    // sample pulls the prediction toward its own sign. Mean curvature of the model alongside.
    double curvature = 0;
    double count = 0;
    for (int32_t index = 0; index < maxPtableLength; ++index) {
        const double wrong = logistic(-beta_ * magnitudeOf(index));
        const int32_t residualOne = index | 1 << symbolResidualShift;
        // Times the sample: entries 128 on are for samples of +1.
        signedWeight_[index] = static_cast<float>(-wrong);
        signedWeight_[residualOne] = static_cast<float>(wrong - 1);
        signedWeight_[128 | index] = static_cast<float>(wrong);
        signedWeight_[128 | residualOne] = static_cast<float>(1 - wrong);
        const double n = static_cast<double>(histogram.zeros[index]) + histogram.ones[index];
        curvature += n * wrong * (1 - wrong);
        count += n;
    }
    if (count == 0 || curvature <= 0)
        return false;
    meanCurvature_ = curvature / count;
    order_ = order;
    // finish() leaves the buckets cleared; a step begun and never finished leaves them not.
    if (!bucketsClear_)
        std::fill(buckets_.begin(), buckets_.end(), Bucket{});
    bucketsClear_ = false;
    groupCount_ = (order + phases - 1) / phases + 1;
    return true;
}

namespace {

// Weights summed by the value of the byte g back and the phase: the eight samples of byte m
// meet the same byte m - g, each in its own lane.
template <typename Bucket>
[[gnu::always_inline]] inline void addToBuckets(Bucket* buckets, int32_t groupCount, const float* signedWeight,
    const uint8_t* bytes, int32_t byteCount, const uint8_t* symbols)
{
    for (int32_t m = 0; m < byteCount; ++m) {
        decltype(Bucket::lanes) weights;
        for (int32_t phase = 0; phase < phases; ++phase)
            weights[phase] = signedWeight[(bytes[m] >> (7 - phase) & 1) << 7 | symbols[8 * m + phase]];
        for (int32_t group = 0; group < groupCount; ++group)
            buckets[group * 256 + bytes[m - group]].lanes += weights;
    }
}

} // namespace

#if defined(__x86_64__) && defined(__GNUC__)
// Eight float lanes are one register at the x86-64-v3 level, two at the baseline.
[[gnu::target("arch=x86-64-v3")]] void FilterRefinement::addWide(const uint8_t* bytes, int32_t byteCount,
    const uint8_t* symbols)
{
    addToBuckets(buckets_.data(), groupCount_, signedWeight_.data(), bytes, byteCount, symbols);
}
#else
void FilterRefinement::addWide(const uint8_t* bytes, int32_t byteCount, const uint8_t* symbols)
{
    addToBuckets(buckets_.data(), groupCount_, signedWeight_.data(), bytes, byteCount, symbols);
}
#endif

void FilterRefinement::add(const uint8_t* bytes, int32_t byteCount, const uint8_t* symbols)
{
    if (wideInstructions_)
        addWide(bytes, byteCount, symbols);
    else
        addToBuckets(buckets_.data(), groupCount_, signedWeight_.data(), bytes, byteCount, symbols);
}

namespace {

// Per bit of the byte value: the sum of the buckets whose value has that bit set, and the sum of
// all. Folds the buckets in place, halving them per bit: the top half holds the values with the
// highest bit set, and adding it onto the bottom half leaves the same question one bit smaller.
// Leaves the buckets cleared for the next step, while they are at hand.
template <typename Bucket, typename Lanes>
[[gnu::always_inline]] inline void sumByBit(Bucket* buckets, std::array<Lanes, 8>& withBit, Lanes& total)
{
    for (int32_t bit = 7; bit >= 0; --bit) {
        const int32_t half = 1 << bit;
        Lanes set{};
        for (int32_t value = 0; value < half; ++value) {
            set += buckets[value + half].lanes;
            buckets[value].lanes += buckets[value + half].lanes;
            buckets[value + half].lanes = Lanes{};
        }
        withBit[bit] = set;
    }
    total = buckets[0].lanes;
    buckets[0].lanes = Lanes{};
}

} // namespace

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("arch=x86-64-v3")]] void FilterRefinement::sumByBitWide(Bucket* buckets, std::array<Lanes, 8>& withBit,
    Lanes& total)
{
    sumByBit(buckets, withBit, total);
}
#else
void FilterRefinement::sumByBitWide(Bucket* buckets, std::array<Lanes, 8>& withBit, Lanes& total)
{
    sumByBit(buckets, withBit, total);
}
#endif

bool FilterRefinement::finish(std::span<const double> r, std::span<double> step)
{
    // Coefficient k - 1 meets bit 7 - (p + 8g - k) of byte m - g in phase p: its correlation
    // is the buckets with that bit set minus those without.
    const int32_t order = order_;
    std::fill(gradient_.begin(), gradient_.begin() + order, 0.0);
    for (int32_t group = 0; group < groupCount_; ++group) {
        std::array<Lanes, 8> withBit;
        Lanes total;
        Bucket* buckets = buckets_.data() + group * 256;
        if (wideInstructions_)
            sumByBitWide(buckets, withBit, total);
        else
            sumByBit(buckets, withBit, total);
        for (int32_t bit = 0; bit < 8; ++bit) {
            for (int32_t phase = 0; phase < phases; ++phase) {
                const int32_t back = phase + 8 * group - (7 - bit);
                if (back >= 1 && back <= order)
                    gradient_[back - 1] += 2.0 * withBit[bit][phase] - total[phase];
            }
        }
    }
    bucketsClear_ = true;
    if (!solveToeplitz(r, order, gradient_, step, forward_, previous_))
        return false;
    const double scale = 1 / (beta_ * meanCurvature_);
    for (int32_t k = 0; k < order; ++k)
        step[k] *= scale;
    return true;
}

// Built for the x86-64-v3 level as well: four products per instruction.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
bool solveToeplitz(std::span<const double> r, int32_t n, std::span<const double> y, std::span<double> x,
    std::span<double> forward, std::span<double> scratch)
{
    // A slight lift of the diagonal keeps nearly singular runs solvable.
    const double diagonal = r[0] * (1 + 1e-6);
    if (!(diagonal > 0))
        return false;
    // forward[0..m] solves the order-m system for the first unit vector; reversed it solves it
    // for the last one. x grows one equation at a time. Plain pointers and no branches inside
    // the loops, so that they vectorise.
    const double* lags = r.data();
    double* f = forward.data();
    double* previous = scratch.data();
    double* solution = x.data();
    f[0] = 1 / diagonal;
    solution[0] = y[0] / diagonal;
    for (int32_t m = 1; m < n; ++m) {
        double forwardError = 0;
        double solutionError = 0;
        for (int32_t i = 0; i < m; ++i) {
            forwardError += lags[m - i] * f[i];
            solutionError += lags[m - i] * solution[i];
        }
        const double denominator = 1 - forwardError * forwardError;
        if (!(denominator > 1e-12))
            return false;
        const double inverse = 1 / denominator;
        std::copy(f, f + m, previous);
        // forward[i] = (previous[i] - e × previous[m - i]) / d, previous[m] taken as 0.
        f[0] = previous[0] * inverse;
        for (int32_t i = 1; i < m; ++i)
            f[i] = (previous[i] - forwardError * previous[m - i]) * inverse;
        f[m] = -forwardError * previous[0] * inverse;
        const double correction = y[m] - solutionError;
        for (int32_t i = 0; i < m; ++i)
            solution[i] += correction * f[m - i];
        solution[m] = correction * f[0];
    }
    return true;
}

} // namespace marlune
