#pragma once
// Conversion of bitmap rows to and from plain 24-bit blue-green-red pixels. Every
// change of pixel format and every draw between bitmaps goes through these.
#include "Bitmap.h"

#include <cstdint>
#include <vector>

namespace tavrix {

// Finds the nearest palette colour (squared RGB distance, first index on a tie),
// remembering recent answers so that a photo's repeated colours cost one lookup.
class TPaletteMatcher {
public:
    explicit TPaletteMatcher(const TPalette& palette);
    std::uint8_t Match(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

private:
    std::uint8_t Search(int red, int green, int blue) const;
    TPalette palette;
    std::vector<std::uint32_t> cache; // key (colour + 1) in the high bits, index low
};

// Pixels [x0, x0 + count) of row y of source as B, G, R bytes.
void ReadRow24(const TBitmap& source, int y, int x0, int count, std::uint8_t* bgr);
// Stores count B, G, R pixels at [x0, x0 + count) of row y of target, converted into
// the target's format; matcher is needed for palette formats (built from its palette).
void WriteRow24(TBitmap& target, int y, int x0, int count, const std::uint8_t* bgr,
                TPaletteMatcher* matcher);

} // namespace tavrix
