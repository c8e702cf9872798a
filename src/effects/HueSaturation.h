#pragma once
// Hue, saturation and lightness in the HSL model, every pixel from its own value.
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

namespace tavrix {

// Hue -180..180 degrees around the circle; saturation -100..100, +N multiplying
// the HSL saturation by 1 + N/100 up to full, -100 leaving grey; lightness -100..100,
// the share of the way towards white (or black, below 0).
struct THueSaturation {
    int Hue = 0;
    int Saturation = 0;
    int Lightness = 0;
    friend bool operator==(const THueSaturation&, const THueSaturation&) = default;
};

// Turns the bitmap into pf24bit first. Throws std::invalid_argument for values out of
// range. The hue turns exactly, in integers: a turn by 180 twice, or by h and then
// -h, gives back every pixel whose saturation and lightness stay as they were.
void HueSaturation(TBitmap& bitmap, const THueSaturation& change);
void HueSaturation(TBitmap& bitmap, const THueSaturation& change, const TRect& area);

} // namespace tavrix
