#include "dst/TableReader.h"

#include "common/FatalError.h"
#include "format/DsdFormat.h"

namespace marlune {

namespace {

constexpr int32_t directlyStored = -1;
constexpr int32_t noPredictor = predictorCount; // a 2-bit coding method of 3

int32_t readField(BitReader& reader, int32_t width)
{
    uint32_t value = 0;
    reader.readBits(width, value);
    return static_cast<int32_t>(value);
}

int32_t readCoefficient(BitReader& reader)
{
    const int32_t field = readField(reader, coefficientBits);
    return field >= 1 << (coefficientBits - 1) ? field - (1 << coefficientBits) : field;
}

int32_t readPtableEntry(BitReader& reader)
{
    return readField(reader, ptableEntryBits) + 1;
}

// Reads one table of `length` values into x, directly or predictively. Returns false when a
// predictive coding method does not fit the table: no predictor 3, and the predictor must leave
// at least one value to predict. Predicted values outside first..last fail with outOfRange.
template <typename ReadDirect>
bool readTable(BitReader& reader, TableSet& tableSet, int32_t table, int32_t length, int32_t* x,
    ReadDirect readDirect, int32_t first, int32_t last, Stream stream, const char* outOfRange)
{
    tableSet.coded[table] = readField(reader, codedFlagBits);
    if (tableSet.coded[table] == 0) {
        tableSet.codingMethod[table] = directlyStored;
        for (int32_t j = 0; j < length; ++j)
            x[j] = readDirect(reader);
        return true;
    }
    const int32_t method = readField(reader, codingMethodBits);
    tableSet.codingMethod[table] = method;
    if (method == noPredictor || tableSet.predictorOrder[method] >= length)
        return false;
    const int32_t order = tableSet.predictorOrder[method];
    for (int32_t j = 0; j < order; ++j)
        x[j] = readDirect(reader);
    const int32_t riceParameter = readField(reader, riceParameterBits);
    tableSet.riceParameter(table, method) = riceParameter;
    for (int32_t j = order; j < length; ++j) {
        const int32_t value = reader.readRiceValue(riceParameter) + predictTableValue(tableSet, method, x, j);
        if (value < first || value > last)
            throw FatalError(outOfRange, stream);
        x[j] = value;
    }
    return true;
}

} // namespace

int32_t predictTableValue(const TableSet& tableSet, int32_t method, const int32_t* x, int32_t j)
{
    const auto& coefficients = tableSet.predictorCoefficients[method];
    int32_t sum = 0;
    for (int32_t k = 0; k < tableSet.predictorOrder[method]; ++k)
        sum += coefficients[k] * x[j - 1 - k];
    return sum >= 0 ? -((sum + 4) / 8) : (3 - sum) / 8;
}

void readFilterCoefficients(BitReader& reader, int32_t channelCount, FrameHeader& header, TableSet& tableSet)
{
    for (int32_t filter = 0; filter < header.filterCount; ++filter) {
        const int32_t order = readField(reader, predictionOrderBits) + 1;
        header.predictionOrder[filter] = order;
        const bool fits = readTable(reader, tableSet, filter, order, header.filterCoefficients.row(filter).data(),
            readCoefficient, minCoefficient, maxCoefficient, Stream::standardOutput,
            "ERROR: filter coefficient out of range!\n");
        if (!fits)
            throw FatalError("ERROR: Invalid coefficient coding method!\n", Stream::standardOutput);
    }
    // The first samples of a channel, coded with probability one half when the channel asks for
    // it, are the ones its first filter cannot yet predict from the frame itself.
    for (int32_t channel = 0; channel < channelCount; ++channel)
        header.halfProbabilityLength[channel] =
            header.predictionOrder[header.filterSegmentation.tableNumber(channel, 0)];
}

void readProbabilityTables(BitReader& reader, FrameHeader& header, TableSet& tableSet,
    Array2D<int32_t>& ptableEntries)
{
    for (int32_t table = 0; table < header.ptableCount; ++table) {
        const int32_t length = readField(reader, ptableLengthBits) + 1;
        header.ptableLength[table] = length;
        int32_t* entries = ptableEntries.row(table).data();
        if (length == 1) {
            // A table of one entry is not stored: it is one half.
            entries[0] = maxPtableEntry;
            tableSet.codingMethod[table] = directlyStored;
            continue;
        }
        const bool fits = readTable(reader, tableSet, table, length, entries, readPtableEntry, minPtableEntry,
            maxPtableEntry, Stream::standardError, "ERROR: Ptable entry out of range!\n");
        if (!fits)
            throw FatalError("ERROR: Invalid Ptable coding method!\n");
    }
}

} // namespace marlune
