#pragma once

#include "dst/Array2D.h"
#include "dst/BitReader.h"
#include "dst/DecoderState.h"

#include <cstdint>

namespace marlune {

// After the mappings a DST-coded frame carries its filters and probability tables. Each table is
// stored directly (every value a fixed-width field) or predictively: its first one to three values
// directly, every further one as a Rice-coded residual to one of the three fixed predictors.

// Reads filterCount filters into predictionOrder and filterCoefficients, then sets every channel's
// halfProbabilityLength to the order of the filter of its first segment. Failures throw FatalError
// with the message on standard output.
void readFilterCoefficients(BitReader& reader, int32_t channelCount, FrameHeader& header, TableSet& tableSet);

// Reads ptableCount probability tables into ptableLength and ptableEntries. Failures throw
// FatalError with the message on standard error.
void readProbabilityTables(BitReader& reader, FrameHeader& header, TableSet& tableSet,
    Array2D<int32_t>& ptableEntries);

// What predictor `method` of tableSet foresees for value j of table x (j at least the predictor's
// order): minus the weighted sum of the values before, divided by 8 and rounded to the nearest
// integer (halves towards minus infinity). The stored residual is the value minus this.
int32_t predictTableValue(const TableSet& tableSet, int32_t method, const int32_t* x, int32_t j);

} // namespace marlune
