#pragma once
// Small pictures the geometric and light effect tests are made of.
#include "platform/Bitmap.h"
#include "support/TestPictures.h"

#include <cstdint>

namespace tavrix::testing {

// Every pixel a colour of its own (for sides up to 256), none of them white:
// red = x, green = y, blue = 77.
inline TBitmap Unique(int w, int h) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.Row(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = 77;
            row[3 * x + 1] = std::uint8_t(y);
            row[3 * x + 2] = std::uint8_t(x);
        }
    }
    return b;
}

// A busy picture with all channels varying, for sizes beyond 256.
inline TBitmap Busy(int w, int h) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.Row(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = std::uint8_t((x * 7 + y * 3) & 0xFF);
            row[3 * x + 1] = std::uint8_t((x * y + 11) & 0xFF);
            row[3 * x + 2] = std::uint8_t((x ^ (y * 5)) & 0xFF);
        }
    }
    return b;
}

inline TBitmap Uniform(int w, int h, TColor colour) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, colour);
    return b;
}

using tavrix::test::SamePixels;

// Sizes that reach every edge case of the effects: single pixels, single rows and
// columns, sizes under the tile, block and neighbour limits, odd and even.
inline constexpr int OddSizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2},   {2, 3},   {3, 2},
                                      {4, 4}, {5, 9}, {9, 5}, {10, 11}, {24, 26}, {33, 17}};

} // namespace tavrix::testing
