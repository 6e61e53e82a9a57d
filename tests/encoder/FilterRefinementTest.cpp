// The Toeplitz solver behind the refinement's Newton steps.
#include "encoder/FilterRefinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace marlune {
namespace {

TEST(FilterRefinement, ToeplitzSolveGivesBackTheRightHandSide)
{
    // r of a decaying, ringing process: positive definite.
    constexpr int32_t n = 128;
    std::vector<double> r(n + 1);
    for (int32_t lag = 0; lag <= n; ++lag)
        r[lag] = std::pow(0.9, lag) * std::cos(0.3 * lag) * 1000;
    // All four buffers are sized for the largest order and shared by the smaller ones. For order
    // 17 only the first 17 entries of x are checked.
    std::vector<double> y(n), x(n), forward(n), scratch(n);
    for (int32_t k = 0; k < n; ++k)
        y[k] = std::sin(0.7 * k) + 0.01 * k;
    for (const int32_t order : {1, 2, 17, 128}) {
        SCOPED_TRACE("order " + std::to_string(order));
        ASSERT_TRUE(solveToeplitz(r, order, y, x, forward, scratch));
        // Multiplies the solution back: row k, column j of the matrix is r[|k - j|], so the
        // product has to return y[k].
        for (int32_t k = 0; k < order; ++k) {
            double product = 0;
            for (int32_t j = 0; j < order; ++j)
                product += r[std::abs(k - j)] * x[j];
            // The fixed 1e-3 is needed beside the relative part: y[0] is exactly 0 and would
            // otherwise leave no room for rounding.
            EXPECT_NEAR(product, y[k], 1e-6 * std::abs(y[k]) + 1e-3) << "row " << k;
        }
    }
}

TEST(FilterRefinement, ToeplitzSolveRefusesARunWithoutEnergy)
{
    // With every lag zero the matrix is all zeros and has no inverse, so the solver has to return
    // false instead of dividing by zero energy.
    const std::vector<double> zeros(9, 0.0);
    std::vector<double> y(8, 1.0), x(8), forward(8), scratch(8);
    EXPECT_FALSE(solveToeplitz(zeros, 8, y, x, forward, scratch));
}

} // namespace
} // namespace marlune
