#pragma once
// Push buttons, check boxes and radio buttons in the classic bevelled look, drawn
// by us so that they come out the same on every desktop.
#include "platform/Canvas.h"

namespace tavrix {

enum TFrameControlKind { DFC_BUTTON };

// Style bits: one of the button kinds, plus any of the state bits.
enum : unsigned {
    DFCS_BUTTONCHECK = 0x0000,
    DFCS_BUTTONRADIO = 0x0004,
    DFCS_BUTTONPUSH = 0x0010,
    DFCS_INACTIVE = 0x0100,
    DFCS_PUSHED = 0x0200,
    DFCS_CHECKED = 0x0400,
    // The rectangle comes back shrunk to the inside of the push button's bevel.
    DFCS_ADJUSTRECT = 0x2000,
};

void DrawFrameControl(TCanvas& canvas, TRect& rect, TFrameControlKind kind, unsigned style);

// A two-pixel bevel just inside rect; raised lights the top-left, sunken the
// bottom-right.
void DrawEdge(TCanvas& canvas, const TRect& rect, bool raised);

} // namespace tavrix
