#pragma once
// Pictures and comparisons that the test programs share, all in tavrix::test.
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ios>
#include <random>

namespace tavrix::test {

// A 24-bit picture of random bytes: every channel of every pixel its own value.
inline TBitmap Noise(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.Row(y);
        for (int i = 0; i < 3 * w; ++i)
            p[i] = std::uint8_t(random());
    }
    return b;
}

// A 24-bit picture of one colour.
inline TBitmap Uniform(int w, int h, TColor c) {
    TBitmap b(w, h, pf24bit);
    b.Canvas().FillRect({0, 0, w, h}, c);
    return b;
}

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

// Sizes that reach every edge case of the effects: single pixels, single rows and
// columns, sizes under the tile, block and neighbour limits, odd and even.
inline constexpr int OddSizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2},   {2, 3},   {3, 2},
                                      {4, 4}, {5, 9}, {9, 5}, {10, 11}, {24, 26}, {33, 17}};

// Checks every pixel of b against expected(x, y), reporting the first few that differ.
inline void ExpectPixels(const TBitmap& b, const std::function<TColor(int, int)>& expected) {
    int failures = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != expected(x, y) && ++failures <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << b.Pixel(x, y)
                              << ", expected " << expected(x, y);
}

// Every pixel byte random; a palette format gets a random palette of its own.
inline TBitmap RandomPicture(int w, int h, TPixelFormat pf, unsigned seed, bool ownPalette = true) {
    std::mt19937 random(seed);
    TBitmap b(w, h, pf);
    const int rowBytes = int((std::int64_t(w) * BitsPerPixel(pf) + 7) / 8);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes; ++i)
            b.Row(y)[i] = std::uint8_t(random());
    if (IsPaletteFormat(pf) && ownPalette) {
        TPalette palette(std::size_t(1) << BitsPerPixel(pf));
        for (TPaletteEntry& e : palette)
            e = {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())};
        b.SetPalette(palette);
    }
    return b;
}

// Same size, format and palette, and every byte of every row, padding included.
inline ::testing::AssertionResult SameBytes(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
        a.Palette() != b.Palette())
        return ::testing::AssertionFailure() << "size, pixel format or palette differ";
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.RowStride())) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

// Same size and colours, whatever the pixel formats.
inline ::testing::AssertionResult SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "size " << a.Width() << "x" << a.Height()
                                             << " against " << b.Width() << "x" << b.Height();
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") " << std::hex << a.Pixel(x, y)
                       << " against " << b.Pixel(x, y);
    return ::testing::AssertionSuccess();
}

// Same size, pixel format, palette and colours.
inline ::testing::AssertionResult SamePicture(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "size " << a.Width() << "x" << a.Height()
                                             << " against " << b.Width() << "x" << b.Height();
    if (a.PixelFormat() != b.PixelFormat() || a.Palette() != b.Palette())
        return ::testing::AssertionFailure() << "pixel format or palette differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    return ::testing::AssertionSuccess();
}

} // namespace tavrix::test
