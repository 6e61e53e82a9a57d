#include "platform/DialogUnits.h"

#include <cstdint>
#include <cstdlib>

namespace marlune {

DialogBaseUnits dialogBaseUnits(int alphabetWidth, int fontHeight)
{
    // The average over 26 letter pairs, halved with rounding: (width / 26 + 1) / 2.
    return { (alphabetWidth / 26 + 1) / 2, fontHeight };
}

int mulDiv(int a, int b, int c)
{
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t rounded = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -rounded : rounded);
}

PixelRect mapDialogRect(const DialogUnitRect& rect, DialogBaseUnits units)
{
    // Position and size are scaled on their own, as dialogs are laid out when they are created.
    return { mulDiv(rect.x, units.x, 4), mulDiv(rect.y, units.y, 8), mulDiv(rect.width, units.x, 4),
        mulDiv(rect.height, units.y, 8) };
}

} // namespace marlune
