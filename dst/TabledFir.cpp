/*
 * Fills the 16 tables that predict adds up, working out each entry from a smaller one in a single
 * addition.
 */
#include "dst/TabledFir.h"

#include <bit>

namespace marlune {

void TabledFir::setCoefficients(std::span<const int32_t> coefficients)
{
    for (int32_t group = 0; group < groupCount; ++group) {
        std::array<int32_t, groupSize> c{};
        int32_t allMinus = 0;
        for (int32_t bit = 0; bit < groupSize; ++bit) {
            const std::size_t k = static_cast<std::size_t>(group * groupSize + bit);
            c[bit] = k < coefficients.size() ? coefficients[k] : 0;
            allMinus -= c[bit];
        }
        // Entry 0 has every sample at -1; each set bit turns one -c into +c.
        auto& table = sums_[group];
        table[0] = static_cast<int16_t>(allMinus);
        // Clearing the lowest set bit gives a smaller index, already filled: table[6] is table[4]
        // + 2 * c[1], as bit 1 goes from -c to +c.
        for (uint32_t x = 1; x < 256; ++x) {
            const uint32_t lowest = static_cast<uint32_t>(std::countr_zero(x));
            table[x] = static_cast<int16_t>(table[x & (x - 1)] + 2 * c[lowest]);
        }
    }
}

} // namespace marlune
