#pragma once
// Effects that move pixels rather than change their colours. They work on the
// picture's own 24-bit rows (Blocks through the canvas, in any format) and read the
// pixels they move from an untouched copy.
#include "platform/Bitmap.h"
#include "platform/Color.h"

#include <cstdint>

namespace tavrix {

// v moved by 0..n-1 either way: one draw picks the direction, a second the distance.
// Wide enough that no spread can overflow it.
std::int64_t RandomJitter(std::int64_t v, int n);

// Every row y is shifted sideways by Round(a * sin(y * pi/180 * f)) pixels; pixels
// pushed past an edge pile up in the edge column, vacated columns show colour.
void SineWave(TBitmap& picture, int amplitude, int frequency, TColor colour);

// Shears the picture horizontally by hAngle and then vertically by vAngle degrees,
// growing it to hold the result on a colour background. A result larger than a
// bitmap may be throws EOutOfResources before anything is changed.
void Skew(TBitmap& picture, TColor colour, double hAngle, double vAngle);

// Cuts the picture into blockWidth x blockHeight blocks and puts each back moved by
// RandomJitter(.., jitter) in each direction, on a colour background. Draws from
// the program's generator without seeding it. A block size below 1 throws.
void Blocks(TBitmap& picture, int blockWidth, int blockHeight, int jitter, TColor colour);

// Swaps every pixel with a random partner up to a-1 columns and b-1 rows away, on a
// colour background. Draws from the program's generator without seeding it.
void Spray(TBitmap& picture, int a, int b, TColor colour);

// The destination becomes n x n copies of the source reduced by BilinearResample
// (source and destination may be one bitmap). Tiles under 5 pixels a side, or n < 1,
// leave the destination a plain copy of the source.
void SplitScreen(TBitmap& source, TBitmap& destination, int n);

} // namespace tavrix
