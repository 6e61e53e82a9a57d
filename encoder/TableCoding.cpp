#include "encoder/TableCoding.h"

#include "dst/TableReader.h"
#include "format/DsdFormat.h"

#include <array>

namespace marlune {

namespace {

constexpr int32_t maxRiceParameter = (1 << riceParameterBits) - 1;

// Bits of a Rice code with parameter m: the unary high part and its end bit, m low bits, and a
// sign unless the value is 0.
int32_t riceBits(int32_t value, int32_t m)
{
    const int32_t magnitude = value < 0 ? -value : value;
    return (magnitude >> m) + 1 + m + (magnitude != 0 ? 1 : 0);
}

int32_t directCodingBits(std::span<const int32_t> values, int32_t directBits)
{
    return codedFlagBits + static_cast<int32_t>(values.size()) * directBits;
}

// Bits of a predictive coding before its residuals: flag, predictor, first values, Rice parameter.
int32_t predictiveHeaderBits(int32_t order, int32_t directBits)
{
    return codedFlagBits + codingMethodBits + order * directBits + riceParameterBits;
}

} // namespace

int32_t tableCodingBits(std::span<const int32_t> values, const TableSet& tableSet, int32_t directBits,
    const TableCoding& coding)
{
    if (coding.codingMethod == TableCoding::direct)
        return directCodingBits(values, directBits);
    const int32_t order = tableSet.predictorOrder[coding.codingMethod];
    int32_t bits = predictiveHeaderBits(order, directBits);
    for (int32_t j = order; j < static_cast<int32_t>(values.size()); ++j)
        bits += riceBits(values[j] - predictTableValue(tableSet, coding.codingMethod, values.data(), j),
            coding.riceParameter);
    return bits;
}

int32_t chooseTableCoding(std::span<const int32_t> values, const TableSet& tableSet, int32_t directBits,
    TableCoding& coding)
{
    coding = TableCoding{};
    int32_t best = directCodingBits(values, directBits);
    const auto length = static_cast<int32_t>(values.size());
    for (int32_t method = 0; method < predictorCount; ++method) {
        const int32_t order = tableSet.predictorOrder[method];
        if (order >= length)
            continue; // the decoder refuses a predictor that leaves nothing to predict
        std::array<int32_t, maxRiceParameter + 1> bits{};
        bits.fill(predictiveHeaderBits(order, directBits));
        for (int32_t j = order; j < length; ++j) {
            const int32_t residual = values[j] - predictTableValue(tableSet, method, values.data(), j);
            for (int32_t m = 0; m <= maxRiceParameter; ++m)
                bits[m] += riceBits(residual, m);
        }
        for (int32_t m = 0; m <= maxRiceParameter; ++m) {
            if (bits[m] < best) {
                best = bits[m];
                coding = TableCoding{method, m};
            }
        }
    }
    return best;
}

} // namespace marlune
