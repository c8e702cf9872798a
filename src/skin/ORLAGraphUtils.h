#pragma once
// Colour drawing for the skin engine: fills, frames, gradients, the drop arrow and
// per-pixel blending with a colour.
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

#include <cstdint>

namespace tavrix {

enum TMyBorder : std::uint8_t { mLeft, mTop, mRight, mBottom };
// Set of TMyBorder, bit n for border n.
using TMyBorders = std::uint8_t;
inline constexpr TMyBorders BorderBit(TMyBorder border) {
    return TMyBorders(1u << border);
}

// One pixel of a 24-bit row, in the row's byte order.
struct TRGBTriple {
    std::uint8_t Blue = 0;
    std::uint8_t Green = 0;
    std::uint8_t Red = 0;
    friend bool operator==(const TRGBTriple&, const TRGBTriple&) = default;
};
// Magenta marks the pixels of a skin picture that always take the blend colour.
inline constexpr TRGBTriple KeyColor{255, 0, 255};

TRGBTriple ToTriple(TColor color);

void FillRectWithColor(TCanvas& canvas, const TRect& r, TColor color);
void FrameRectWithColor(TCanvas& canvas, const TRect& r, TColor color);
// Row i gets color1 + i * (color2 - color1) / height, kept in single precision and
// truncated; the last row stops one step short of color2.
void FillVerticalGradient(TCanvas& canvas, const TRect& r, TColor color1, TColor color2);
TColor ScaleColor(TColor color, double factor);
// A downward triangle 7, 5, 3 and 1 pixels wide, centred in r.
void DrawDropArrow(TCanvas& canvas, const TRect& r, TColor color);

// Weight is the share of the pixel; the key colour on either side gives the other.
TRGBTriple BlendPixel(TRGBTriple color, TRGBTriple pixel, float weight);
// Paints bitmap at (0, 0) of dest, blended with color; alpha 255 keeps the
// bitmap's pixels, 0 replaces them with color.
void AlphaBlendWithColor(const TBitmap& bitmap, TColor color, TCanvas& dest, int alpha);

// A 24-bit top-down copy of a bitmap whose rows are directly addressable.
class TORLAEffectBitmap {
public:
    explicit TORLAEffectBitmap(const TBitmap& bitmap);

    int Width() const { return pixels.Width(); }
    int Height() const { return pixels.Height(); }
    // Width * 3 rounded up to a multiple of four.
    int RowSize() const { return pixels.RowStride(); }
    std::int64_t ImageSize() const { return std::int64_t(RowSize()) * Height(); }
    std::uint8_t* Row(int y) { return pixels.Row(y); }

    void LoadRow(int y, std::uint8_t* buffer) const;
    void StoreRow(int y, const std::uint8_t* buffer);
    void PaintTo(TCanvas& canvas, int x, int y) const;

private:
    TBitmap pixels;
};

} // namespace tavrix
