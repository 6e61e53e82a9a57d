#include "encoder/ProbabilityTableDesign.h"

#include "encoder/PredictionPass.h"

#include <algorithm>
#include <cmath>

namespace marlune {

namespace {

// -log2 of the probabilities of a 1 and of a 0 at each table entry 1..128.
struct BitCosts {
    std::array<double, maxPtableEntry + 1> one{};
    std::array<double, maxPtableEntry + 1> zero{};

    BitCosts()
    {
        for (int32_t p = minPtableEntry; p <= maxPtableEntry; ++p) {
            one[p] = -std::log2(p / 256.0);
            zero[p] = -std::log2(1 - p / 256.0);
        }
    }
};

const BitCosts& bitCosts()
{
    static const BitCosts costs; // constant after its first use
    return costs;
}

// The entry that codes these counts best: the share of ones, in 1/256, within 1..128.
int32_t bestEntry(uint32_t zeros, uint32_t ones)
{
    const double share = 256.0 * ones / (static_cast<double>(zeros) + ones);
    return std::clamp(static_cast<int32_t>(std::lround(share)), minPtableEntry, maxPtableEntry);
}

// Side information of one more entry, for choosing the length; the exact coding is chosen later.
constexpr double estimatedEntryBits = 4;

} // namespace

void ResidualHistogram::add(std::span<const uint8_t> symbols)
{
    // A count per symbol value, in four interleaved sets so that runs of one symbol do not
    // queue up on one counter.
    constexpr std::size_t symbolValues = 2 * maxPtableLength;
    std::array<std::array<uint32_t, symbolValues>, 4> counts{};
    std::size_t k = 0;
    for (; k + 4 <= symbols.size(); k += 4) {
        ++counts[0][symbols[k]];
        ++counts[1][symbols[k + 1]];
        ++counts[2][symbols[k + 2]];
        ++counts[3][symbols[k + 3]];
    }
    for (; k < symbols.size(); ++k)
        ++counts[0][symbols[k]];
    for (int32_t index = 0; index < maxPtableLength; ++index) {
        for (const auto& set : counts) {
            zeros[index] += set[index];
            ones[index] += set[index | 1 << symbolResidualShift];
        }
    }
}

void ResidualHistogram::add(const ResidualHistogram& other)
{
    for (int32_t index = 0; index < maxPtableLength; ++index) {
        zeros[index] += other.zeros[index];
        ones[index] += other.ones[index];
    }
}

double residualBits(uint32_t zeros, uint32_t ones, int32_t probability)
{
    const BitCosts& costs = bitCosts();
    return zeros * costs.zero[probability] + ones * costs.one[probability];
}

double symbolBits(std::span<const uint8_t> symbols, std::span<const int32_t> entries)
{
    const BitCosts& costs = bitCosts();
    const auto last = static_cast<uint32_t>(entries.size() - 1);
    double bits = 0;
    for (const uint8_t symbol : symbols) {
        const int32_t probability = entries[std::min<uint32_t>(symbol & symbolIndexMask, last)];
        bits += (symbol >> symbolResidualShift) ? costs.one[probability] : costs.zero[probability];
    }
    return bits;
}

TableFit fitProbabilityTable(const ResidualHistogram& histogram, int32_t minLength)
{
    // Entries of every index on its own, and the cost of coding each index with its entry.
    std::array<int32_t, maxPtableLength> own{};
    std::array<double, maxPtableLength + 1> ownBitsBefore{}; // cost of indices 0..i-1 with own entries
    int32_t previous = maxPtableEntry;
    for (int32_t index = 0; index < maxPtableLength; ++index) {
        const uint32_t zeros = histogram.zeros[index];
        const uint32_t ones = histogram.ones[index];
        // An index no sample met repeats its neighbour, which stores most cheaply.
        own[index] = zeros + ones == 0 ? previous : bestEntry(zeros, ones);
        previous = own[index];
        ownBitsBefore[index + 1] = ownBitsBefore[index] + residualBits(zeros, ones, own[index]);
    }

    // The last entry of a table of length L codes every index from L - 1 on.
    TableFit best;
    double bestTotal = -1;
    uint32_t tailZeros = 0;
    uint32_t tailOnes = 0;
    for (int32_t length = maxPtableLength; length >= 1; --length) {
        tailZeros += histogram.zeros[length - 1];
        tailOnes += histogram.ones[length - 1];
        if (length < minLength)
            break;
        int32_t tailEntry = tailZeros + tailOnes == 0 ? own[length - 1] : bestEntry(tailZeros, tailOnes);
        if (length == 1)
            tailEntry = probabilityOneHalf; // a table of one entry always means one half
        const double dataBits = ownBitsBefore[length - 1] + residualBits(tailZeros, tailOnes, tailEntry);
        const double total = dataBits + (length == 1 ? 0 : estimatedEntryBits * length);
        if (bestTotal < 0 || total < bestTotal) {
            bestTotal = total;
            best.length = length;
            std::copy(own.begin(), own.begin() + length - 1, best.entries.begin());
            best.entries[length - 1] = tailEntry;
            best.dataBits = dataBits;
        }
    }
    return best;
}

} // namespace marlune
