#pragma once
// Effects that give the picture a light or texture look. Shards and Plasma may be
// given one bitmap as source and destination (the commands do): they visit rows from
// the top and pixels from the left, and later pixels read what earlier ones wrote.
#include "platform/Bitmap.h"

namespace tavrix {

// The angle of (x, y) in single precision: arctan(y / x), plus pi for x < 0, and
// +-pi/2 on the vertical axis (-pi/2 at the origin).
float PolarAngle(float x, float y);

// Turns every position about the centre by a quarter turn less one radian per k
// pixels of distance, and samples the source there bilinearly, wrapping around the
// edges. Single-precision values throughout. A destination other than the source
// takes the source's size. k = 0 throws.
void Shards(TBitmap& source, TBitmap& destination, int k);
// The same with every sine, cosine and arctangent evaluated in extended precision:
// the definition that Shards matches byte for byte, several times slower.
void ShardsExtended(TBitmap& source, TBitmap& destination, int k);

// Round(255 * sin(v / 255 * pi/2)): brightens the dark and middle tones.
int FlashCurve(int v);
// Every channel passes through FlashCurve the given number of times.
void Flash(TBitmap& picture, int passes);

// Each destination pixel takes the source pixel at an offset of amplitude pixels in
// the direction that the blue byte of the map's pixel, read as an angle of
// blue / period radians, points to; samples outside the source leave the pixel as
// it is. The amplitude is at least 5 and the period at least 10. Pixels outside the
// map are left as they are.
void Plasma(TBitmap& source, TBitmap& map, TBitmap& destination, long double amplitude,
            long double period);

// Embossed grey: each channel becomes the mean of itself and the inverse of the
// pixel three columns right and one row down. The last row and the last three
// columns keep their values.
void Relief(TBitmap& picture);

} // namespace tavrix
