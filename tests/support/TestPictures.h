#pragma once
// Pictures and comparisons that several test suites share.
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tavrix::test {

// A 24-bit picture of random bytes: every channel of every pixel its own value.
inline TBitmap Noise(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.Row(y);
        for (int i = 0; i < 3 * w; ++i) p[i] = std::uint8_t(random());
    }
    return b;
}

// Same size, pixel format, palette and colours.
inline ::testing::AssertionResult SamePicture(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "size " << a.Width() << "x" << a.Height() << " against "
                                             << b.Width() << "x" << b.Height();
    if (a.PixelFormat() != b.PixelFormat() || a.Palette() != b.Palette())
        return ::testing::AssertionFailure() << "pixel format or palette differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    return ::testing::AssertionSuccess();
}

} // namespace tavrix::test
