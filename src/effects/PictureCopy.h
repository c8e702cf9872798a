#pragma once
// A copy of a 24-bit picture for an effect to read while it rewrites the picture, and
// a new picture for a routine to fill.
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

// A picture of a whole-byte format whose pixels the caller writes, every one of them,
// with its row padding cleared here, so that equal pictures are equal bytes.
inline TBitmap UnfilledPicture(int width, int height, TPixelFormat format) {
    TBitmap result = TBitmap::Unfilled(width, height, format);
    const std::size_t used = std::size_t(width) * std::size_t(BitsPerPixel(format) / 8);
    const std::size_t padding = std::size_t(result.RowStride()) - used;
    if (padding)
        for (int y = 0; y < height; ++y)
            std::memset(result.Row(y) + used, 0, padding);
    return result;
}

} // namespace tavrix
