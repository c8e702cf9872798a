#pragma once
// A copy of a 24-bit picture for an effect to read while it rewrites the picture.
#include "platform/Bitmap.h"
#include "platform/Parallel.h"

#include <cstddef>
#include <cstring>

namespace tavrix {

// Made in bands on the effects' threads. It takes a few milliseconds of an effect
// that reports its own rows, so it reports none: counted as rows, it would fill the
// progress bar before the effect has begun.
inline TBitmap PictureCopy(const TBitmap& picture) {
    TBitmap copy = TBitmap::Unfilled(picture.Width(), picture.Height(), pf24bit);
    const std::size_t stride = std::size_t(picture.RowStride());
    const TWorkScope quiet(nullptr);
    ForEachBand(picture.Height(), DefaultBandRows, [&](int y0, int y1) {
        std::memcpy(copy.Row(y0), picture.Row(y0), std::size_t(y1 - y0) * stride);
    });
    return copy;
}

} // namespace tavrix
