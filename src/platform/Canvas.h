#pragma once
#include "Bitmap.h"
#include "Color.h"
#include "Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrix {

// A set of pixels made of disjoint rectangles; what the canvas may draw on.
class TRegion {
public:
    TRegion() = default;
    explicit TRegion(const TRect& rect);

    const std::vector<TRect>& Rects() const { return rects; }
    bool IsEmpty() const { return rects.empty(); }
    bool Contains(TPoint p) const;
    // The smallest rectangle holding the whole region; empty for an empty region.
    TRect Bounds() const;

    void Intersect(const TRect& rect);
    void Exclude(const TRect& rect);

private:
    std::vector<TRect> rects;
};

enum TBrushStyle { bsSolid, bsClear };

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// Set of TFontStyle, bit n for style n.
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles FontStyleBit(TFontStyle style) {
    return TFontStyles(1u << style);
}

struct TFont {
    // Empty means the desktop's default family.
    std::string Name;
    // Points at 96 pixels per inch, as the forms were laid out.
    int Size = 8;
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    friend bool operator==(const TFont&, const TFont&) = default;
};

// Drawing on a bitmap's pixels. Whatever is drawn is converted into the target's
// own pixel format; a palette target receives the nearest colour of its palette.
// Everything is clipped to the bitmap and to the clip region.
class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target(&target) {}

    struct TBrush {
        TColor Color = clWhite;
        // bsClear leaves the background of text as it is.
        TBrushStyle Style = bsSolid;
    } Brush;
    struct TPen {
        TColor Color = clBlack;
    } Pen;
    TFont Font;

    TBitmap& Bitmap() const { return *target; }

    // The bounding box of the area drawing may touch: the whole bitmap unless
    // narrowed by the clip region.
    TRect ClipRect() const;
    // The area drawing may touch, always inside the bitmap.
    TRegion ClipRegion() const;
    void SetClipRect(const TRect& rect);
    void IntersectClipRect(const TRect& rect);
    void ExcludeClipRect(const TRect& rect);

    // Saves brush, pen, font and clip region; returns the level to restore to.
    int SaveState();
    // A positive level restores that saved state and drops it and every later one;
    // a negative level counts back from the latest. An unknown level does nothing.
    void RestoreState(int level = -1);

    void FillRect(const TRect& rect);
    void FillRect(const TRect& rect, TColor color);
    // A one-pixel frame just inside rect, in the brush colour (or color).
    void FrameRect(const TRect& rect);
    void FrameRect(const TRect& rect, TColor color);
    // A rounded rectangle inside rect whose corners are quarters of an ellipse of
    // cornerWidth x cornerHeight: a one-pixel outline in the pen colour, the inside
    // filled with the brush unless its style is bsClear.
    void RoundRect(const TRect& rect, int cornerWidth, int cornerHeight);

    // Source drawn unscaled with its top-left corner at (x, y).
    void Draw(int x, int y, const TBitmap& source);
    // The sourceRect part of source's bitmap into dest, stretched when the sizes differ
    // by replicating or dropping pixels, no smoothing.
    void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
    void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect);

    // Writes count B, G, R pixels at (x, y) rightwards, clipped like any drawing.
    void WritePixels(int x, int y, int count, const std::uint8_t* bgr);

private:
    struct TState {
        TBrush brush;
        TPen pen;
        TFont font;
        TRegion clip;
        bool clipped;
    };
    void Blit(const TRect& dest, const TBitmap& from, const TRect& sourceRect);
    void FillSpan(int y, int x0, int x1, const std::uint8_t* bgrRow);
    TRegion& OwnClip();

    TBitmap* target;
    TRegion clip;
    bool clipped = false;
    std::vector<TState> saved;
};

} // namespace tavrix
