#pragma once

#include "platform/DialogTemplate.h"

namespace marlune {

// Dialog units scale a dialog with its font. The base units are the font's average character
// width (measured over "A".."Z" and "a".."z", rounded to the nearest pixel) and its height;
// one horizontal dialog unit is a quarter of the first, one vertical unit an eighth of the second.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// A rectangle in pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// `alphabetWidth` is the pixel width of the 52 letters "A".."Z" "a".."z" in the dialog font,
// `fontHeight` the font's height in pixels.
DialogBaseUnits dialogBaseUnits(int alphabetWidth, int fontHeight);

// a × b / c, rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c);

// The rectangle in pixels: position and size each scaled and rounded on their own.
PixelRect mapDialogRect(const DialogUnitRect& rect, DialogBaseUnits units);

} // namespace marlune
