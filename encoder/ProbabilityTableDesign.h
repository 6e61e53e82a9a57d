#pragma once

#include "format/DsdFormat.h"

#include <array>
#include <cstdint>
#include <span>

namespace marlune {

// How often each probability-table index met a residual of 0 and of 1, over the samples that one
// table codes. Filled from the symbols of predictRange.
struct ResidualHistogram {
    std::array<uint32_t, maxPtableLength> zeros{};
    std::array<uint32_t, maxPtableLength> ones{};

    void add(std::span<const uint8_t> symbols);
    void add(const ResidualHistogram& other);
};

// The estimated bits of coding `zeros` residuals of 0 and `ones` of 1 at a probability of 1 of
// `probability` / 256 (1..128): -log2 of the probability of each, which the arithmetic code meets
// to within a fraction of a percent.
double residualBits(uint32_t zeros, uint32_t ones, int32_t probability);

// The estimated bits of a run of symbols coded with a table.
double symbolBits(std::span<const uint8_t> symbols, std::span<const int32_t> entries);

// A probability table fitted to a histogram.
struct TableFit {
    int32_t length = 1;
    std::array<int32_t, maxPtableLength> entries{};
    double dataBits = 0; // estimated bits of the residuals it codes
};

// Fits a table to the histogram: each entry is 256 × the share of residuals of 1 at its index,
// clamped to 1..128, and the last entry takes every index from it on. The length (minLength..64)
// is the one with the fewest estimated bits of residuals plus table. A table of length 1 stands
// for one half and costs nothing but its length field.
TableFit fitProbabilityTable(const ResidualHistogram& histogram, int32_t minLength);

} // namespace marlune
