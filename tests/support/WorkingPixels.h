/*
 * Builds, reads, writes and compares TskBmp pictures pixel by pixel, with colours packed as
 * 0xRRGGBB. At and Put convert between that packing and Rgb; the builders start from Blank, colour
 * each pixel through Put and hand ownership to the caller.
 */
#pragma once
// Small helpers for pixel tables on working bitmaps.
#include "effects/TskBmp.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>

namespace tavrix::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
};

inline Rgb At(const TskBmp& bmp, int x, int y) {
    const std::uint32_t v = bmp.ReadPixel(x, y);
    return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
}

// Channels must lie within 0 to 255, since nothing masks them: a green of 256 would land in the
// red byte.
inline void Put(TskBmp& bmp, int x, int y, Rgb c) {
    bmp.WritePixel(x, y, std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | std::uint32_t(c.b));
}

inline std::unique_ptr<TskBmp> Blank(int w, int h) {
    return TskBmp::CreateFromBitmap(TBitmap(w, h));
}

inline std::unique_ptr<TskBmp> Uniform(int w, int h, Rgb c) {
    auto bmp = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(*bmp, x, y, c);
    return bmp;
}

// Every pixel a colour of its own (for pictures up to 4096 pixels wide and high).
inline std::unique_ptr<TskBmp> Distinct(int w, int h) {
    // Red and green take the low eight bits of x and y, blue the next four of each: (300, 513)
    // becomes 44, 1, 33.
    auto bmp = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(*bmp, x, y, {x & 255, y & 255, (x >> 8) | (y >> 8) << 4});
    return bmp;
}

// Random colours; about one pixel in whiteShare is pure white.
inline std::unique_ptr<TskBmp> Noisy(int w, int h, unsigned seed, int whiteShare = 0) {
    std::mt19937 gen(seed);
    auto bmp = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = gen();
            // The top byte picks the white pixels and the other three give the colour, so changing
            // whiteShare leaves the remaining pixels as they were.
            const bool white = whiteShare > 0 && int(v >> 24) % whiteShare == 0;
            Put(*bmp, x, y,
                white ? Rgb{255, 255, 255}
                      : Rgb{int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255)});
        }
    return bmp;
}

inline bool SamePixels(const TskBmp& a, const TskBmp& b) {
    // Checked first so that b is never read outside its size.
    if (a.Width != b.Width || a.Height != b.Height) return false;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x)
            if (a.ReadPixel(x, y) != b.ReadPixel(x, y)) return false;
    return true;
}

} // namespace tavrix::test
