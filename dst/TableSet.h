#pragma once

#include "dst/Array2D.h"
#include "format/DsdFormat.h"

#include <array>
#include <cstdint>
#include <vector>

namespace marlune {

// The coding parameters of one table type: filters (tableType 0) or probability tables (1).
struct TableSet {
    std::array<int32_t, predictorCount> predictorOrder{};
    PredictorCoefficients predictorCoefficients{};
    std::vector<int32_t> coded;          // [table]: 1 when stored predictively
    std::vector<int32_t> codingMethod;   // [table]: predictor 0..2, or -1 when stored directly
    Array2D<int32_t> riceParameter;      // [table][predictor]
    int32_t tableType = 0;
};

// Fills the predictor sets of a TableSet whose tableType is set. Returns 0; throws FatalError
// "ERROR: Illegal table type\n" for a tableType other than 0 and 1.
int initTableSet(TableSet& tableSet);

} // namespace marlune
