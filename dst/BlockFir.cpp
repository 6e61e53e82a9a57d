#include "dst/BlockFir.h"

#include <bit>

namespace marlune {

void BlockFir::setCoefficients(std::span<const int32_t> coefficients)
{
    const auto coefficient = [&](int32_t k) {
        return k < static_cast<int32_t>(coefficients.size()) ? coefficients[static_cast<std::size_t>(k)] : 0;
    };
    const int32_t firstCoefficient = coefficient(0);

    for (int32_t position = 0; position < bytesBack; ++position) {
        // The coefficients that bit w of this byte meets, lane j for sample 8b + j. Bit 0 of
        // position 0 is the placeholder for sample 8b - 1: it meets nothing.
        BlockLanes twice[8];
        BlockLanes allMinus{};
        for (int32_t w = 0; w < 8; ++w) {
            BlockLanes c{};
            const int32_t v = 8 * position + w;
            for (int32_t j = 0; j < blockLength; ++j)
                c[j] = static_cast<uint16_t>(v == 0 ? 0 : coefficient(j + v));
            twice[w] = c + c;
            allMinus -= c;
        }
        BlockLanes* table = blockTable_[position];
        table[0] = allMinus;
        for (uint32_t x = 1; x < 256; ++x)
            table[x] = table[x & (x - 1)] + twice[std::countr_zero(x)];
    }

    // Bit u of the j newest samples is the sample u + 1 places before 8b + j - 1: coefficient u + 1.
    newestTable_[1] = 0;
    for (int32_t j = 1; j < blockLength; ++j) {
        for (uint32_t bits = 0; bits < (1u << j); ++bits) {
            int32_t sum = 0;
            for (int32_t u = 0; u < j; ++u)
                sum += (bits >> u & 1 ? 1 : -1) * coefficient(u + 1);
            newestTable_[(1u << j) | bits] = static_cast<int16_t>(sum);
        }
    }
    for (std::size_t newest = 0; newest < newestTable_.size(); ++newest) {
        newestIfMinus_[newest] = static_cast<int16_t>(newestTable_[newest] - firstCoefficient);
        newestIfPlus_[newest] = static_cast<int16_t>(newestTable_[newest] + firstCoefficient);
    }
}

} // namespace marlune
