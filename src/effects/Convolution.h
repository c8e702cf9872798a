#pragma once
#include "platform/Bitmap.h"

#include <array>
#include <cstdint>

namespace tavrix {

// The target becomes the graphic drawn into a 24-bit bitmap of the same size.
void CopyGraphicTo24Bit(TBitmap& target, const TBitmap& graphic);

// Nine weights, row by row from the upper-left neighbour to the lower-right one.
using TKernel3x3 = std::array<int, 9>;

// Replaces every channel of every pixel by the weighted sum of its 3x3 neighbourhood
// divided by divisor (truncated) and limited to 0..255. Neighbours beyond an edge
// come from the opposite edge; beyond a corner, from that corner pixel. Sums wrap
// around as 32-bit integers. A bitmap of another format is made 24-bit first; a
// divisor of 0 throws.
void Convolve3x3(const TKernel3x3& kernel, TBitmap& bitmap, std::uint16_t divisor);

} // namespace tavrix
