#pragma once
#include <cstdint>

namespace tavrix {

// The grey of one colour by the extended-precision formula, pixel by pixel; the
// reference that TskBmp::Grayscale must match byte for byte.
std::uint8_t GrayscaleExtended(int red, int green, int blue);

} // namespace tavrix
