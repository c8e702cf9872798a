/*
 * Checks the 3 x 3 convolution, which works in place on a picture whose borders are padded from
 * its opposite sides. Half-white pictures give results that can be worked out by hand for the two
 * kernels the tests name. For other kernels, divisors and sizes a slow reference computes each
 * output pixel from an untouched copy of the source, and the two pictures must agree exactly. The
 * last test covers format conversion, a zero divisor and an empty picture.
 */
#include "effects/Convolution.h"

#include "support/TestPictures.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The weights run row by row from the top left and add up to 0, so flat areas turn black. White
// above black gives 3 x 255, which is limited to 255.
const TKernel3x3 Edges = {1, 1, 1, 1, -2, 1, -1, -1, -1};
// The weights add up to 16, the divisor used with them, so flat areas keep their value. The pixel
// itself has no weight.
const TKernel3x3 Smooth = {2, 2, 2, 2, 0, 2, 2, 2, 2};

// The top half white, the bottom half black.
TBitmap HalfWhite(int w, int h) {
    TBitmap b = Uniform(w, h, clBlack);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, clWhite);
    return b;
}

int Grey(const TBitmap& b, int x, int y) {
    const TColor c = b.Pixel(x, y);
    EXPECT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c));
    return GetRValue(c);
}

// The padded copy cell by cell from its table, the sums in 64 bits wrapped to 32.
TBitmap Reference(const TKernel3x3& k, const TBitmap& src, std::uint16_t divisor) {
    const int w = src.Width(), h = src.Height();
    // Coordinates count from the frame, so source pixel (x, y) sits at (x + 1, y + 1). Frame cells
    // wrap around: column 0 repeats the last source column and column w + 1 the first, and rows do
    // the same.
    auto padded = [&](int i, int j) -> TColor {
        const bool leftOrRight = i == 0 || i == w + 1, frameRow = j == 0 || j == h + 1;
        // The four corners do not wrap: each repeats the corner pixel it touches. This is why
        // corner pixels get results of their own in the smoothing test.
        if (leftOrRight && frameRow) return src.Pixel(i == 0 ? 0 : w - 1, j == 0 ? 0 : h - 1);
        const int sx = i == 0 ? w - 1 : (i == w + 1 ? 0 : i - 1);
        const int sy = j == 0 ? h - 1 : (j == h + 1 ? 0 : j - 1);
        return src.Pixel(sx, sy);
    };
    TBitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int channels[3];
            for (int c = 0; c < 3; ++c) {
                // Nine products of a 32-bit weight and a byte fit easily in 64 bits, so the sum is
                // exact before it is cut down.
                std::int64_t s = 0;
                for (int n = 0; n < 9; ++n)
                    s += std::int64_t(k[n]) * ((padded(x + n % 3, y + n / 3) >> (8 * c)) & 255);
                // Cutting to 32 bits comes before the division; the other order would give
                // different values for sums that wrap. The divisor widens from unsigned 16 bits,
                // so 65535 stays positive.
                const std::int32_t wrapped = std::int32_t(std::uint32_t(std::uint64_t(s)));
                const std::int32_t v = wrapped / std::int32_t(divisor);
                channels[c] = v < 0 ? 0 : (v > 255 ? 255 : v);
            }
            out.SetPixel(x, y, RGBColor(channels[0], channels[1], channels[2]));
        }
    return out;
}

} // namespace

TEST(Convolve3x3, EdgesOfTheHalfWhitePicture) {
    for (auto [w, h] : {std::pair{3, 4}, std::pair{5, 6}, std::pair{8, 10}}) {
        TBitmap b = HalfWhite(w, h);
        Convolve3x3(Edges, b, 1);
        // Rows m - 1 and m both have white above and none below, giving 765. Row 0 has the black
        // bottom row above it and white below, so its sum is negative and ends at 0.
        const int m = h / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(Grey(b, x, y), y == m - 1 || y == m ? 255 : 0)
                    << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(Convolve3x3, SmoothingOfTheHalfWhitePicture) {
    for (auto [w, h] : {std::pair{3, 4}, std::pair{5, 6}, std::pair{8, 10}}) {
        TBitmap b = HalfWhite(w, h);
        Convolve3x3(Smooth, b, 16);
        const int m = h / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // An end pixel of the top row touches a frame corner that repeats its own white:
                // six white neighbours give 3060 / 16 = 191, against five and 159 further in. In
                // the bottom row the corner is black, leaving two: 1020 / 16 = 63.
                const bool end = x == 0 || x == w - 1;
                int expected = y < m ? 255 : 0;           // inner rows stay
                if (y == m - 1) expected = 159;           // 2550 / 16
                if (y == m) expected = 95;                // 1530 / 16
                if (y == 0) expected = end ? 191 : 159;   // the black bottom row is above it
                if (y == h - 1) expected = end ? 63 : 95; // the white top row is below it
                ASSERT_EQ(Grey(b, x, y), expected) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// On a flat picture the border rule cannot matter, so the weights alone decide: 16 c / 16 = c for
// smoothing and 0 for edges, even where one pixel is its own neighbour on all sides.
TEST(Convolve3x3, UniformAndOnePixelPictures) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{4, 1}, std::pair{7, 5}}) {
        const TColor colour = RGBColor(200, 31, 7);
        TBitmap smooth = Uniform(w, h, colour);
        Convolve3x3(Smooth, smooth, 16);
        EXPECT_TRUE(SamePixels(smooth, Uniform(w, h, colour))) << w << "x" << h;
        TBitmap edges = Uniform(w, h, colour);
        Convolve3x3(Edges, edges, 1);
        EXPECT_TRUE(SamePixels(edges, Uniform(w, h, clBlack))) << w << "x" << h;
    }
}

TEST(Convolve3x3, EqualsTheCellByCellSumForAnyKernelAndDivisor) {
    // Small weights (16-bit sums), large ones (32-bit), ones that wrap around, and
    // divisors of 1, powers of two and others, on pictures down to one pixel.
    std::mt19937 gen(5);
    const TKernel3x3 kernels[] = {
        Edges,
        Smooth,
        {-1, -2, -3, 4, 5, 6, -7, 8, -9},
        {100, -200, 300, -400, 500, -600, 700, -800, 900},
        {INT_MAX, INT_MIN, 1 << 30, -(1 << 29), 12345678, 3, -3, 99999999, INT_MIN + 1}};
    const std::uint16_t divisors[] = {1, 2, 16, 7, 3, 1024, 65535, 32768};
    for (const TKernel3x3& k : kernels)
        for (std::uint16_t d : divisors)
            for (auto [w, h] : {std::pair{13, 11}, std::pair{1, 1}, std::pair{2, 1},
                                std::pair{1, 2}, std::pair{2, 3}}) {
                // Kept apart from b, because the call overwrites its picture and the reference
                // needs the original pixels.
                const TBitmap src = Noise(w, h, gen());
                TBitmap b = src;
                Convolve3x3(k, b, d);
                ASSERT_TRUE(SamePixels(b, Reference(k, src, d)))
                    << "divisor " << d << " kernel " << k[0] << " " << w << "x" << h;
            }
}

TEST(Convolve3x3, OtherFormatsBecome24BitAndADivisorOfZeroThrows) {
    TBitmap b = Noise(6, 5, 1);
    b.SetPixelFormat(pf8bit);
    Convolve3x3(Smooth, b, 16);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_THROW(Convolve3x3(Smooth, b, 0), std::domain_error);
    // An empty picture has no border to copy from, so the call has to return before it reads a
    // pixel.
    TBitmap empty;
    Convolve3x3(Edges, empty, 1);
    EXPECT_TRUE(empty.Empty());
}
