#pragma once
// Turns, flips and crops: the pixels move, none of them changes. Each routine makes
// a new picture in bands on the effects' threads (with progress and a stop between
// bands) and leaves its source alone, so a stop or a failure never costs the user
// the picture they had. The rows they report are the result's, and they add them to
// the rows the current work control expects themselves, as the file readers do: the
// result's height is not the picture's.
//
// The whole-byte formats keep their format: pf8bit keeps its palette and indexes,
// pf15bit/pf16bit/pf24bit/pf32bit their pixel bytes. pf1bit and pf4bit come out as
// pf8bit with the same palette, which holds every colour they had, so no colour
// changes there either.
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

namespace tavrix {

enum class TTurn {
    Right, // a quarter clockwise
    Left,  // a quarter anticlockwise
    Half,
};

enum class TFlip {
    Horizontal, // left to right
    Vertical,   // upside down
};

TBitmap Turned(const TBitmap& picture, TTurn turn);
TBitmap Flipped(const TBitmap& picture, TFlip flip);

// A turn or a flip as a value, for whoever keeps one to undo it by another: every
// move has an inverse that puts each pixel back where it was.
enum class TPixelMove {
    TurnRight,
    TurnLeft,
    TurnHalf,
    FlipHorizontal,
    FlipVertical,
};

TPixelMove Inverse(TPixelMove move);
TBitmap Moved(const TBitmap& picture, TPixelMove move);
// Whether the inverse gives picture back byte for byte: not for pf1bit and pf4bit,
// which a move widens to pf8bit, nor for rows whose padding is not zero.
bool MovesBackExactly(const TBitmap& picture);
// The rectangle must lie inside the picture and hold at least one pixel; anything
// else throws std::out_of_range with the picture's size in its text.
TBitmap Cropped(const TBitmap& picture, const TRect& rect);

} // namespace tavrix
