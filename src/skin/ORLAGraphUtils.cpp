/*
 * Draws solid and graded colours and blends bitmaps with a colour. Blending works on a 24-bit
 * copy: each row is loaded into a buffer, mixed pixel by pixel, stored back, and the finished copy
 * is painted, so the caller's bitmap is not modified.
 */
#include "ORLAGraphUtils.h"

#include <cmath>
#include <cstring>

namespace tavrix {

TRGBTriple ToTriple(TColor color) {
    // ColorToRGB comes first so that the channel getters work on a plain RGB value.
    const TColor c = ColorToRGB(color);
    return {std::uint8_t(GetBValue(c)), std::uint8_t(GetGValue(c)), std::uint8_t(GetRValue(c))};
}

void FillRectWithColor(TCanvas& canvas, const TRect& r, TColor color) {
    canvas.FillRect(r, color);
}

void FrameRectWithColor(TCanvas& canvas, const TRect& r, TColor color) {
    canvas.FrameRect(r, color);
}

// Adds a fixed step per row and channel. From 0 to 100 over 4 rows the step is 25, giving 0, 25,
// 50 and 75. An empty or inverted height returns early, which also keeps n from being a zero
// divisor.
void FillVerticalGradient(TCanvas& canvas, const TRect& r, TColor color1, TColor color2) {
    const int n = r.Bottom - r.Top;
    if (n <= 0) return;
    const TColor c1 = ColorToRGB(color1), c2 = ColorToRGB(color2);
    const int from[3] = {GetRValue(c1), GetGValue(c1), GetBValue(c1)};
    const int to[3] = {GetRValue(c2), GetGValue(c2), GetBValue(c2)};
    float value[3], step[3];
    for (int k = 0; k < 3; ++k) {
        value[k] = float(from[k]);
        step[k] = float((long double)(to[k] - from[k]) / n);
    }
    for (int i = 0; i < n; ++i) {
        // The running values keep their fractions; truncation applies to the painted colour alone,
        // so small steps still add up over several rows.
        canvas.FillRect({r.Left, r.Top + i, r.Right, r.Top + i + 1},
                        RGBColor(int(std::trunc(value[0])), int(std::trunc(value[1])),
                                 int(std::trunc(value[2]))));
        for (int k = 0; k < 3; ++k)
            value[k] += step[k];
    }
}

TColor ScaleColor(TColor color, double factor) {
    const TColor c = ColorToRGB(color);
    // Fractions are dropped, not rounded: 255 * 0.5 = 127.5 becomes 127.
    auto scale = [factor](int channel) { return int(std::trunc((long double)channel * factor)); };
    return RGBColor(scale(GetRValue(c)), scale(GetGValue(c)), scale(GetBValue(c)));
}

void DrawDropArrow(TCanvas& canvas, const TRect& r, TColor color) {
    const int x0 = (r.Left + r.Right - 7) / 2;
    const int y0 = (r.Top + r.Bottom - 3) / 2;
    // Each row loses one pixel on both sides. In a span of 0 to 15, x0 is 4: the first row covers
    // 4 to 10 and the last one just 7.
    for (int i = 0; i < 4; ++i)
        canvas.FillRect({x0 + i, y0 + i, x0 + 7 - i, y0 + i + 1}, color);
}

TRGBTriple BlendPixel(TRGBTriple color, TRGBTriple pixel, float weight) {
    // Key colour tests precede the mixing, otherwise magenta would bleed into the result.
    if (pixel == KeyColor) return color;
    if (color == KeyColor) return pixel;
    const long double w = weight;
    auto mix = [w](std::uint8_t c, std::uint8_t p) {
        // Rounds to nearest: colour 100 and pixel 200 at weight 0.25 give 125.
        return std::uint8_t(std::nearbyint((1 - w) * c + w * p));
    };
    return {mix(color.Blue, pixel.Blue), mix(color.Green, pixel.Green), mix(color.Red, pixel.Red)};
}

void AlphaBlendWithColor(const TBitmap& bitmap, TColor color, TCanvas& dest, int alpha) {
    const TRGBTriple c = ToTriple(color);
    TORLAEffectBitmap copy(bitmap);
    std::vector<std::uint8_t> row(std::size_t(copy.Width()) * 3);
    // Maps alpha 0..255 to a weight of 0..1, the range in which mixed channels stay within a byte.
    const float weight = float((long double)alpha / 255);
    for (int y = 0; y < copy.Height(); ++y) {
        copy.LoadRow(y, row.data());
        for (std::size_t i = 0; i < row.size(); i += 3) {
            const TRGBTriple p = BlendPixel(c, {row[i], row[i + 1], row[i + 2]}, weight);
            row[i] = p.Blue;
            row[i + 1] = p.Green;
            row[i + 2] = p.Red;
        }
        copy.StoreRow(y, row.data());
    }
    copy.PaintTo(dest, 0, 0);
}

TORLAEffectBitmap::TORLAEffectBitmap(const TBitmap& bitmap) {
    pixels.Assign(bitmap);
    // Conversion to 24 bits is what makes the Width * 3 row copies below valid.
    pixels.SetPixelFormat(pf24bit);
}

// Buffers hold Width * 3 bytes without row padding; the caller provides that space.
void TORLAEffectBitmap::LoadRow(int y, std::uint8_t* buffer) const {
    std::memcpy(buffer, pixels.ScanLine(y), std::size_t(Width()) * 3);
}

void TORLAEffectBitmap::StoreRow(int y, const std::uint8_t* buffer) {
    std::memcpy(pixels.ScanLine(y), buffer, std::size_t(Width()) * 3);
}

void TORLAEffectBitmap::PaintTo(TCanvas& canvas, int x, int y) const {
    canvas.Draw(x, y, pixels);
}

} // namespace tavrix
