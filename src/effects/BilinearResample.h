#pragma once
#include "platform/Bitmap.h"

namespace tavrix {

// Resamples source into destination (which keeps its size) with 15-bit fixed-point
// bilinear weights; both are converted to 24 bits first. Source and destination may
// be one bitmap: rows are produced from the top and pixels from the left, and for
// each pixel the left samples are read before any channel is written, the right
// samples of a channel just before that channel is written. Each read therefore
// sees what earlier pixels already wrote, which is what gives the glow its smear.
void BilinearResample(TBitmap& source, TBitmap& destination);

} // namespace tavrix
