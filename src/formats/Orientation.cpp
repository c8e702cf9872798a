#include "Orientation.h"

#include <atomic>
#include <cstring>

namespace tavrix {

namespace {

std::atomic<TOrientationRule> Rule{TOrientationRule::Upright};

} // namespace

void SetOrientationRule(TOrientationRule rule) {
    Rule = rule;
}
TOrientationRule OrientationRule() {
    return Rule;
}

namespace {

// Where the viewer's pixel (x, y) lies in a stored picture of w x h.
void StoredPosition(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
    sx = x, sy = y;
    switch (orientation) {
    case 2:
        sx = w - 1 - x;
        break;
    case 3:
        sx = w - 1 - x, sy = h - 1 - y;
        break;
    case 4:
        sy = h - 1 - y;
        break;
    case 5:
        sx = y, sy = x;
        break;
    case 6:
        sx = y, sy = h - 1 - x;
        break;
    case 7:
        sx = w - 1 - y, sy = h - 1 - x;
        break;
    case 8:
        sx = w - 1 - y, sy = x;
        break;
    }
}

} // namespace

TBitmap Oriented(const TBitmap& stored, int orientation) {
    if (orientation <= 1 || orientation > 8 || stored.Empty()) return stored;
    const int w = stored.Width(), h = stored.Height();
    const bool swapped = orientation >= 5;
    TBitmap upright(swapped ? h : w, swapped ? w : h, stored.PixelFormat());
    if (stored.PixelFormat() == pf8bit) upright.SetPalette(stored.Palette());
    const std::ptrdiff_t bytes = BitsPerPixel(stored.PixelFormat()) / 8;
    // Each row of the upright picture is a straight line through the stored one:
    // walk it with a fixed step in bytes.
    const std::ptrdiff_t stride = h > 1 ? stored.Row(1) - stored.Row(0) : 0;
    for (int y = 0; y < upright.Height(); ++y) {
        int sx0, sy0, sx1, sy1;
        StoredPosition(orientation, w, h, 0, y, sx0, sy0);
        StoredPosition(orientation, w, h, 1, y, sx1, sy1);
        const std::ptrdiff_t step = (sx1 - sx0) * bytes + (sy1 - sy0) * stride;
        const std::uint8_t* in = stored.Row(sy0) + sx0 * bytes;
        std::uint8_t* out = upright.Row(y);
        std::ptrdiff_t offset = 0;
        for (int x = 0; x < upright.Width(); ++x, offset += step, out += bytes)
            std::memcpy(out, in + offset, std::size_t(bytes));
    }
    return upright;
}

} // namespace tavrix
