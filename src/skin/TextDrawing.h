#pragma once
// Text onto a canvas through Qt's text rendering, so that captions look like the
// rest of the desktop. Needs a QGuiApplication. The canvas itself only carries the
// font, so that the platform below the skin never links Qt.
#include "platform/Canvas.h"

#include <string_view>

namespace tavrix {

// Format bits; left and top alignment are the zero values.
enum : unsigned {
    DT_LEFT = 0x0000,
    DT_TOP = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    // Without it "&x" underlines x and "&&" draws one ampersand.
    DT_NOPREFIX = 0x0800,
    DT_END_ELLIPSIS = 0x8000,
};

// Draws text inside rect with the canvas's font and font colour, clipped to rect
// and the clip region. With Brush.Style bsSolid the text's own box is first filled
// with the brush colour; bsClear leaves the background. Vertical centring and
// bottom alignment apply to single-line text only. Returns the text's height.
int DrawText(TCanvas& canvas, std::u16string_view text, const TRect& rect, unsigned flags);

// The box the text takes when drawn with font and flags: left and top of rect,
// width and height of the text; with DT_WORDBREAK lines break at rect's width.
TRect MeasureText(const TFont& font, std::u16string_view text, const TRect& rect, unsigned flags);

} // namespace tavrix
