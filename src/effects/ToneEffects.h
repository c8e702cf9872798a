#pragma once
// Tone and colour effects that rewrite the picture's 24-bit rows. Each of them
// turns its bitmap into pf24bit first and keeps its size.
#include "platform/Bitmap.h"
#include "platform/Color.h"

#include <cstdint>

namespace tavrix {

// Maps each channel linearly from its own value: 0 becomes the channel of from,
// 255 the channel of to.
void TwoColorMap(TBitmap& bitmap, TColor from, TColor to);

// Adds percent per cent of every channel (negative takes away).
void AdjustBrightness(TBitmap& bitmap, double percent);

// Darkens by percent per cent every other band of bandHeight rows, starting with
// the top band. Throws std::invalid_argument for a band height of 0.
void TvLines(TBitmap& bitmap, int bandHeight, int percent);

// Takes the given share away from each channel (a negative share adds).
void AdjustRgb(TBitmap& bitmap, int redPercent, int greenPercent, int bluePercent);

// Moves every channel amount/255 of the way towards 255 (Lighten) or 0 (Darken).
void Lighten(TBitmap& bitmap, int amount);
void Darken(TBitmap& bitmap, int amount);

// Blends every pixel with color: weight/200 of the pixel plus (255 - weight)/200
// of the colour.
void TintOneColor(TBitmap& bitmap, std::uint8_t weight, TColor color);

// Pushes every pixel away from its four diagonal neighbours by strength/128 each.
// The menu hands it a 24-bit copy; any other format is converted first.
void DiagonalSharpen(TBitmap& bitmap, int strength);

} // namespace tavrix
