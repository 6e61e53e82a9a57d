#include "dst/BlockFir.h"

#include <bit>

namespace marlune {

namespace {

// The 16 sums of four terms ±a[0] ± a[1] ± a[2] ± a[3], term w taken + where bit w of the index is
// set: from `allMinus` (every term -), each set bit adds twice its term. Half the 256 patterns of a
// byte: the sum for a byte is that of its low half plus that of its high half from allMinus 0.
template <typename Value>
std::array<Value, 16> halfSums(Value allMinus, const Value* twice)
{
    std::array<Value, 16> sums{};
    sums[0] = allMinus;
    for (uint32_t x = 1; x < 16; ++x)
        sums[x] = sums[x & (x - 1)] + twice[std::countr_zero(x)];
    return sums;
}

} // namespace

BlockLanes BlockFir::blockSums(const PackedHistory& history) const
{
    // Bit i of the 128 is sample 8b - 2 - i: block b - 2 ends at bit 7.
    const auto samples = static_cast<unsigned __int128>(history.older) << 64 | history.recent;
    std::array<uint8_t, farPositions> bytes{};
    for (int32_t i = 0; i < farPositions; ++i)
        bytes[i] = static_cast<uint8_t>(samples >> (7 + 8 * i));
    return nearSums(history.recent >> 1) + farSums(bytes.data());
}

void BlockFir::setCoefficients(std::span<const int32_t> coefficients)
{
    // Zero beyond the filter's order, and far enough for the last lane of the last position.
    std::array<int32_t, maxPredictionOrder + blockLength> coefficient{};
    for (std::size_t k = 0; k < coefficients.size() && k < static_cast<std::size_t>(maxPredictionOrder); ++k)
        coefficient[k] = coefficients[k];

    for (int32_t position = 0; position < bytesBack; ++position) {
        // The coefficient that bit w of this byte meets in lane j, for sample 8b + j: j + v, where
        // v = 8 × position + w; those below 9 are the newest samples' or coefficient 0.
        BlockLanes twice[8];
        BlockLanes allMinus{};
        for (int32_t w = 0; w < 8; ++w) {
            BlockLanes c{};
            for (int32_t j = 0; j < blockLength; ++j) {
                const int32_t k = j + 8 * position + w;
                c[j] = static_cast<uint16_t>(k > newestCount ? coefficient[k] : 0);
            }
            twice[w] = c + c;
            allMinus -= c;
        }
        const auto low = halfSums(allMinus, twice);
        const auto high = halfSums(BlockLanes{}, twice + 4);
        BlockLanes* table = blockTable_[position];
        for (uint32_t h = 0; h < 16; ++h)
            for (uint32_t l = 0; l < 16; ++l)
                table[16 * h + l] = low[l] + high[h];
    }

    // Bit u of the newest byte is the sample u + 2 places back: coefficient u + 1.
    int32_t twice[8];
    int32_t allMinus = 0;
    for (int32_t u = 0; u < newestCount; ++u) {
        twice[u] = 2 * coefficient[u + 1];
        allMinus -= coefficient[u + 1];
    }
    const auto low = halfSums(allMinus, twice);
    const auto high = halfSums(0, twice + 4);
    for (uint32_t h = 0; h < 16; ++h) {
        for (uint32_t l = 0; l < 16; ++l) {
            const int32_t newest = low[l] + high[h];
            newestIfMinus_[16 * h + l] = static_cast<int16_t>(newest - coefficient[0]);
            newestIfPlus_[16 * h + l] = static_cast<int16_t>(newest + coefficient[0]);
        }
    }
}

} // namespace marlune
