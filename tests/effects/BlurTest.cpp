#include "effects/Blur.h"

#include "support/TestPictures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

bool SameRows(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (!std::equal(a.Row(y), a.Row(y) + 3 * a.Width(), b.Row(y))) return false;
    return true;
}

// The pass written out pixel by pixel in place, with our rule for an index that
// would leave the picture: the nearest row or column inside.
void SlowBlurPass(TBitmap& b, int a) {
    const int w = b.Width(), h = b.Height();
    const auto inside = [](long long i, int n) { return int(std::clamp<long long>(i, 0, n - 1)); };
    for (int y = 0; y < h; ++y) {
        const int up = inside(y - (long long)a >= 0 ? y - (long long)a : y, h);
        const int down = inside(y + (long long)a < h ? y + (long long)a : h - y, h);
        for (int x = 0; x < w; ++x) {
            const int left = inside(x - (long long)a >= 0 ? x - (long long)a : x, w);
            const int right = inside(x + (long long)a < w ? x + (long long)a : w - x, w);
            int sum[3] = {};
            for (const auto& [sx, sy] :
                 {std::pair{left, up}, {left, down}, {right, up}, {right, down}})
                for (int k = 0; k < 3; ++k)
                    sum[k] += b.Row(sy)[3 * sx + k];
            for (int k = 0; k < 3; ++k)
                b.Row(y)[3 * x + k] = std::uint8_t(sum[k] >> 2);
        }
    }
}

} // namespace

TEST(Blur, SingleSpotOnEightByEight) {
    TBitmap b(8, 8);
    b.Row(4)[3 * 4 + 1] = 255; // green at column 4, row 4
    BlurPass(b, 3);
    const auto green = [&](int x, int y) { return int(b.Row(y)[3 * x + 1]); };
    EXPECT_EQ(green(1, 1), 63); // (0 + 0 + 0 + 255) shr 2
    EXPECT_EQ(green(7, 1), 83); // reads (1, 1) and (4, 1) as already written
    EXPECT_EQ(green(4, 4), 36);
    EXPECT_EQ(green(7, 7), 33);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(b.Row(y)[3 * x], 0);
            EXPECT_EQ(b.Row(y)[3 * x + 2], 0);
        }
}

// With three pixels or fewer across, the far-edge rule would name row H (or column
// W) for the first row (column); the last one is used instead.
TEST(Blur, ThreePixelsAcrossUseTheLastRowOrColumn) {
    TBitmap tall(1, 3), wide(3, 1);
    const std::uint8_t values[] = {10, 20, 40};
    for (int i = 0; i < 3; ++i) {
        tall.Row(i)[0] = values[i];
        wide.Row(0)[3 * i] = values[i];
    }
    BlurPass(tall, 3);
    BlurPass(wide, 3);
    // Row 0 samples rows 0 and 2; row 1 rows 1 and 2; row 2 rows 2 and 1 (already 30).
    const int expected[] = {25, 30, 35};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tall.Row(i)[0], expected[i]) << i;
        EXPECT_EQ(wide.Row(0)[3 * i], expected[i]) << i;
    }
    TBitmap one(1, 1);
    one.Row(0)[0] = 77;
    Blur(one, 40);
    EXPECT_EQ(one.Row(0)[0], 77);
}

TEST(Blur, MatchesThePixelByPixelPassOnEverySizeAndDistance) {
    for (int w = 1; w <= 9; ++w)
        for (int h = 1; h <= 9; ++h)
            for (const int a : {1, 2, 3, 4, 8, -1, -3, 1000000, -2147483647 - 1, 2147483647}) {
                TBitmap fast = Noise(w, h, unsigned(w * 37 + h)), slow = fast;
                BlurPass(fast, a);
                SlowBlurPass(slow, a);
                ASSERT_TRUE(SameRows(fast, slow)) << w << "x" << h << " a=" << a;
            }
    // The passes of Blur overlap one another down the picture: heights about the
    // first and last rows' classes, one chunk and many, and the slider's far end.
    for (const auto& [w, h, n] :
         {std::tuple{83, 41, 2}, {5, 7, 3}, {4, 8, 1}, {9, 17, 40}, {2, 100, 5}, {31, 150, 40}}) {
        TBitmap fast = Noise(w, h, 5), slow = fast;
        for (int pass = 0; pass <= n; ++pass)
            SlowBlurPass(slow, 3);
        Blur(fast, n);
        EXPECT_TRUE(SameRows(fast, slow)) << w << "x" << h << " n=" << n;
    }
}

TEST(Blur, UniformStaysUniformAndPassCountFollowsTheSlider) {
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 5}, {3, 3}, {17, 4}}) {
        TBitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixel(x, y, RGBColor(3, 130, 251));
        const TBitmap before = b;
        Blur(b, 40);
        EXPECT_TRUE(SameRows(b, before)) << w << "x" << h;
    }
    const TBitmap source = Noise(12, 9, 8);
    TBitmap once = source, slider0 = source;
    BlurPass(once, 3);
    Blur(slider0, 0); // slider at 0 still blurs once
    EXPECT_TRUE(SameRows(slider0, once));
    EXPECT_FALSE(SameRows(slider0, source));

    TBitmap palette = source;
    palette.SetPixelFormat(pf8bit);
    Blur(palette, -1); // below 0 runs nothing, not even the conversion
    EXPECT_EQ(palette.PixelFormat(), pf8bit);
}
