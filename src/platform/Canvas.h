#pragma once
#include "Bitmap.h"
#include "Color.h"
#include "Geometry.h"

namespace tavrix {

// Drawing on a bitmap's pixels. Whatever is drawn is converted into the target's
// own pixel format; a palette target receives the nearest colour of its palette.
// Everything is clipped to the bitmap and to ClipRect.
class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target(&target) {}

    struct TBrush {
        TColor Color = clWhite;
    } Brush;
    struct TPen {
        TColor Color = clBlack;
    } Pen;

    TBitmap& Bitmap() const { return *target; }
    // The area drawing may touch: the whole bitmap unless narrowed by SetClipRect.
    TRect ClipRect() const;
    void SetClipRect(const TRect& rect);
    void ResetClip();

    void FillRect(const TRect& rect);
    // Source drawn unscaled with its top-left corner at (x, y).
    void Draw(int x, int y, const TBitmap& source);
    // Source stretched into dest by replicating or dropping pixels, no smoothing.
    void StretchDraw(const TRect& dest, const TBitmap& source);
    // The sourceRect part of source's bitmap into dest, stretched when the sizes differ.
    void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);

private:
    void Blit(const TRect& dest, const TBitmap& from, const TRect& sourceRect);
    TBitmap* target;
    TRect clip{};
    bool clipped = false;
};

} // namespace tavrix
