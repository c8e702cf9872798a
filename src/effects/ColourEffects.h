#pragma once
// The colour effects: each pixel from its own old value. They are methods of the
// working bitmap (TskBmp::Sepia, Grayscale, AddNoise and MixWithColor, declared with
// the class) and are defined in ColourEffects.cpp, Grayscale in Grayscale.cpp.
#include "TskBmp.h"

#include <cstdint>

namespace tavrix {

// The grey of one colour by the extended-precision formula, pixel by pixel; the
// reference that TskBmp::Grayscale must match byte for byte.
std::uint8_t GrayscaleExtended(int red, int green, int blue);

} // namespace tavrix
