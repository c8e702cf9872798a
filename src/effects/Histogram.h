#pragma once
// Counts of the values in a picture, for the histogram panel and for the corrections
// that decide their tables from the picture (the autos, white balance). Counts are
// exact: every pixel of the picture or area, the same on any number of threads.
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

#include <array>
#include <cstdint>

namespace tavrix {

using TValueCounts = std::array<std::uint64_t, 256>;

// The channels in the byte order of a row, then the luminance.
enum class THistogramChannel { Blue, Green, Red, Luminance };

// The luminance of a pixel with the Rec. 601 weights that the JPEG files most photos
// come from use for their Y: (299 R + 587 G + 114 B) / 1000, rounded half up. The
// weights add up to 1000, so a grey pixel lands in its own value's bin.
inline int Luminance(int r, int g, int b) {
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

struct THistogram {
    std::array<TValueCounts, 4> Counts{};
    std::uint64_t Pixels = 0;

    const TValueCounts& operator[](THistogramChannel c) const { return Counts[std::size_t(c)]; }
    // The share of the pixels at 0 and at 255 (0 for no pixels at all).
    double ClippedLow(THistogramChannel c) const { return Share((*this)[c][0]); }
    double ClippedHigh(THistogramChannel c) const { return Share((*this)[c][255]); }

private:
    double Share(std::uint64_t count) const {
        return Pixels == 0 ? 0.0 : double(count) / double(Pixels);
    }
};

// Blue, green, red and luminance of every pixel of the picture, or of the part of
// area inside it. A picture of another pixel format is counted as its 24-bit copy.
THistogram ComputeHistogram(const TBitmap& bitmap);
THistogram ComputeHistogram(const TBitmap& bitmap, const TRect& area);
// The same without the luminance, whose counts stay 0: a quarter less work for the
// corrections that look at each channel alone.
THistogram ComputeChannelHistogram(const TBitmap& bitmap);
THistogram ComputeChannelHistogram(const TBitmap& bitmap, const TRect& area);

// The darkest and the brightest of each pixel's three channel values: what a stretch
// that keeps hues looks at, since one table for all channels must not push any
// channel past either end.
struct TExtremesHistogram {
    TValueCounts Darkest{};
    TValueCounts Brightest{};
    std::uint64_t Pixels = 0;
};

TExtremesHistogram ComputeExtremesHistogram(const TBitmap& bitmap);
TExtremesHistogram ComputeExtremesHistogram(const TBitmap& bitmap, const TRect& area);

} // namespace tavrix
