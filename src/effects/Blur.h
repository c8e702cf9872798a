#pragma once
#include "platform/Bitmap.h"

namespace tavrix {

// One in-place pass: every pixel becomes the mean of four samples distance pixels
// away diagonally, in row order, so samples above and to the left already hold
// this pass's values. Converts the bitmap to pf24bit unless distance is 0.
void BlurPass(TBitmap& bitmap, int distance);

// n + 1 passes of BlurPass at distance 3 (the dialog passes its slider position);
// nothing at all for n below 0.
void Blur(TBitmap& bitmap, int n);

} // namespace tavrix
