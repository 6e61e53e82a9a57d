#pragma once

#include "dst/TableSet.h"
#include "encoder/FrameDescription.h"

#include <cstdint>
#include <span>

namespace marlune {

// Picks how a filter's coefficients or a probability table's entries are stored: directly, every
// value in a field of directBits, or predictively with whichever of the three fixed predictors and
// Rice parameter 0..7 gives the fewest bits. Sets `coding` and returns the bits of the choice,
// from the coded flag to the last value (the length field not included).
int32_t chooseTableCoding(std::span<const int32_t> values, const TableSet& tableSet, int32_t directBits,
    TableCoding& coding);

// The bits of the values under one given coding, counted the same way.
int32_t tableCodingBits(std::span<const int32_t> values, const TableSet& tableSet, int32_t directBits,
    const TableCoding& coding);

} // namespace marlune
