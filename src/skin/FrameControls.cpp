/*
 * Draws push buttons, check boxes and radio buttons from filled rectangles and rows of pixels. The
 * style bits pick the shape: a push button covers the whole rectangle, while the other two are
 * centred in its largest square. Straight bevels are two nested one-pixel rings; the round one is
 * computed pixel by pixel.
 */
#include "FrameControls.h"

#include <cmath>
#include <vector>

namespace tavrix {

namespace {

// The four strips share no pixel in a rectangle at least two pixels each way. The top-right and
// bottom-left corners belong to the right and bottom strips, so they take bottomRight.
void Ring(TCanvas& canvas, const TRect& r, TColor topLeft, TColor bottomRight) {
    if (r.IsEmpty()) return;
    canvas.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1}, topLeft);
    canvas.FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, topLeft);
    canvas.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
    canvas.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom - 1}, bottomRight);
}

TRect Inflate(const TRect& r, int d) {
    return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d};
}

// The glyph square of a check box or radio button, centred in rect.
TRect GlyphSquare(const TRect& rect) {
    const int side = std::min(rect.Width(), rect.Height());
    // Halving rounds the left gap down: a 20 by 13 rect gives side 13, with 3 pixels on the left
    // and 4 on the right.
    const int left = rect.Left + (rect.Width() - side) / 2;
    const int top = rect.Top + (rect.Height() - side) / 2;
    return Bounds(left, top, side, side);
}

void DrawCheck(TCanvas& canvas, const TRect& box, unsigned style) {
    DrawEdge(canvas, box, false);
    const TRect inner = Inflate(box, -2);
    const bool dim = style & (DFCS_PUSHED | DFCS_INACTIVE);
    canvas.FillRect(inner, dim ? clBtnFace : clWindow);
    if (!(style & DFCS_CHECKED) || inner.IsEmpty()) return;
    // The classic tick: seven columns, three pixels tall, dipping in the third.
    static constexpr int TickTop[7] = {2, 3, 4, 3, 2, 1, 0};
    const TColor ink = style & DFCS_INACTIVE ? clBtnShadow : clWindowText;
    // The tick fills a 7 by 7 block, as its lowest column starts at 4 and is 3 tall. A 13-pixel
    // box has a 9-pixel inside, so the block starts 1 pixel in; in smaller boxes the clip keeps it
    // off the bevel.
    const int x0 = inner.Left + (inner.Width() - 7) / 2;
    const int y0 = inner.Top + (inner.Height() - 7) / 2;
    canvas.SaveState();
    canvas.IntersectClipRect(inner);
    for (int i = 0; i < 7; ++i)
        canvas.FillRect(Bounds(x0 + i, y0 + TickTop[i], 1, 3), ink);
    canvas.RestoreState();
}

void DrawRadio(TCanvas& canvas, const TRect& box, unsigned style) {
    const int side = box.Width();
    if (side <= 0) return;
    const double centre = side / 2.0, r = side / 2.0;
    const bool dim = style & (DFCS_PUSHED | DFCS_INACTIVE);
    const TColor face = ColorToRGB(dim ? clBtnFace : clWindow);
    const TColor ink = ColorToRGB(style & DFCS_INACTIVE ? clBtnShadow : clWindowText);
    const bool checked = style & DFCS_CHECKED;
    std::vector<std::uint8_t> row(std::size_t(side) * 3);
    // row keeps the previous line's bytes where painted is false, so only painted runs may be
    // written.
    std::vector<bool> painted(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distances run from pixel centres. With side 13, r is 6.5: above 5.5 lies the outer
            // ring, above 4.5 the inner ring, and the dot reaches to about 2.17. The sign of dx +
            // dy splits the rings along a diagonal, with the bottom-right half lit.
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const double d = std::sqrt(dx * dx + dy * dy);
            const bool lit = dx + dy > 0;
            TColor c = face;
            bool inside = true;
            if (d > r)
                inside = false;
            else if (d > r - 1)
                c = ColorToRGB(lit ? clBtnHighlight : clBtnShadow);
            else if (d > r - 2)
                c = ColorToRGB(lit ? cl3DLight : cl3DDkShadow);
            else if (checked && d <= r / 3)
                c = ink;
            else
                c = face;
            painted[std::size_t(x)] = inside;
            if (!inside) continue;
            std::uint8_t* p = &row[3 * std::size_t(x)];
            p[0] = std::uint8_t(GetBValue(c));
            p[1] = std::uint8_t(GetGValue(c));
            p[2] = std::uint8_t(GetRValue(c));
        }
        // The corners outside the circle keep what was there.
        for (int x = 0; x < side;) {
            if (!painted[std::size_t(x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < side && painted[std::size_t(end)])
                ++end;
            canvas.WritePixels(box.Left + x, box.Top + y, end - x, &row[3 * std::size_t(x)]);
            x = end;
        }
    }
}

} // namespace

void DrawEdge(TCanvas& canvas, const TRect& rect, bool raised) {
    if (raised) {
        Ring(canvas, rect, clBtnHighlight, cl3DDkShadow);
        Ring(canvas, Inflate(rect, -1), cl3DLight, clBtnShadow);
    } else {
        Ring(canvas, rect, clBtnShadow, clBtnHighlight);
        Ring(canvas, Inflate(rect, -1), cl3DDkShadow, cl3DLight);
    }
}

void DrawFrameControl(TCanvas& canvas, TRect& rect, TFrameControlKind kind, unsigned style) {
    if (kind != DFC_BUTTON || rect.IsEmpty()) return;
    // DFCS_BUTTONCHECK is zero and cannot be tested, so the check box is what remains once the
    // other two bits are ruled out.
    if (style & DFCS_BUTTONPUSH) {
        DrawEdge(canvas, rect, !(style & DFCS_PUSHED));
        canvas.FillRect(Inflate(rect, -2), clBtnFace);
    } else if (style & DFCS_BUTTONRADIO) {
        DrawRadio(canvas, GlyphSquare(rect), style);
    } else {
        DrawCheck(canvas, GlyphSquare(rect), style);
    }
    if (style & DFCS_ADJUSTRECT) rect = Inflate(rect, -2);
}

} // namespace tavrix
