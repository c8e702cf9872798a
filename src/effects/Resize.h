#pragma once
// Resampling a picture to another size.
#include "platform/Bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrix {

enum class TResampling {
    Lanczos,  // a = 3
    Bilinear, // the triangle
    Nearest,
};

// "lanczos", "bilinear", "nearest": the names the batch tool takes.
std::string_view ResamplingName(TResampling resampling);
std::optional<TResampling> ResamplingFromName(std::string_view name);

// Whether a picture of this size may be made: at least 1 x 1, at most the limit of
// the pictures the editor opens (MaxBitmapSide a side, MaxBitmapPixels in all).
bool SizeWithinLimit(std::int64_t width, std::int64_t height);
// Throws EOutOfResources with a text that states the limit when the size is not.
void CheckResizeSize(std::int64_t width, std::int64_t height);

// The picture resampled to width x height. Lanczos and bilinear are separable, their
// kernel widened by the scale factor when shrinking so that fine detail averages out
// instead of aliasing; the edges are clamped, the results rounded to nearest. Every
// format comes out 24-bit, a palette picture's colours included: the new pixels are
// mixtures no palette holds. Made in bands as the transforms are.
TBitmap Resized(const TBitmap& picture, int width, int height, TResampling resampling);

} // namespace tavrix
