/*
 * Checks the colour effects, the diagonal sharpening and the blur on TBitmap. A table of
 * single-colour cases gives exact results per pixel; noise pictures then check neutral arguments,
 * conversion from other pixel formats and agreement with a slow reference kernel. The effects
 * change the bitmap they are given, so a test keeps a copy or builds the expected picture
 * separately. They are expected to leave a 24-bit picture behind, whatever format came in.
 */
#include "effects/ToneEffects.h"

#include "effects/Blur.h"
#include "support/TestPictures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>

using namespace tavrix;
using namespace tavrix::test;

namespace {

using Effect = std::function<void(TBitmap&)>;

struct PixelCase {
    const char* What;
    Effect Run;
    TColor Before;
    TColor After;
};

// Every case runs on a 1 x 1 picture and on a uniform 5 x 3 one.
const PixelCase PixelCases[] = {
    {"night vision: red and blue 0, green 255 - G",
     [](TBitmap& b) { TwoColorMap(b, clLime, clBlack); }, RGBColor(200, 55, 9),
     RGBColor(0, 200, 0)},
    {"two colours: black becomes from",
     [](TBitmap& b) { TwoColorMap(b, RGBColor(10, 20, 30), RGBColor(200, 100, 0)); }, clBlack,
     RGBColor(10, 20, 30)},
    {"two colours: white becomes to",
     [](TBitmap& b) { TwoColorMap(b, RGBColor(10, 20, 30), RGBColor(200, 100, 0)); }, clWhite,
     RGBColor(200, 100, 0)},
    {"brightness 169 on 100 clamps at 255", [](TBitmap& b) { AdjustBrightness(b, 169); },
     RGBColor(100, 100, 100), RGBColor(255, 255, 255)},
    {"brightness -30 on 255 keeps 178", [](TBitmap& b) { AdjustBrightness(b, -30); },
     RGBColor(255, 255, 255), RGBColor(178, 178, 178)},
    {"brightness 0 changes nothing", [](TBitmap& b) { AdjustBrightness(b, 0); },
     RGBColor(1, 128, 254), RGBColor(1, 128, 254)},
    {"brightness 100 doubles", [](TBitmap& b) { AdjustBrightness(b, 100); }, RGBColor(1, 100, 200),
     RGBColor(2, 200, 255)},
    {"rgb: R 30 at 50 gives 14 (extended precision), -100 doubles",
     [](TBitmap& b) { AdjustRgb(b, 50, 0, -100); }, RGBColor(30, 30, 200), RGBColor(14, 30, 255)},
    {"rgb: 100 takes the channel away", [](TBitmap& b) { AdjustRgb(b, 0, 100, 0); },
     RGBColor(7, 250, 9), RGBColor(7, 0, 9)},
    {"lighten 30 at 0 and 255", [](TBitmap& b) { Lighten(b, 30); }, RGBColor(0, 255, 100),
     RGBColor(30, 255, 118)},
    {"darken 70 at 255 and 0", [](TBitmap& b) { Darken(b, 70); }, RGBColor(255, 0, 100),
     RGBColor(185, 0, 73)},
    {"tint 190 pure red on grey 128", [](TBitmap& b) { TintOneColor(b, 190, clRed); },
     RGBColor(128, 128, 128), RGBColor(204, 122, 122)},
    {"tint 190 pure red on white", [](TBitmap& b) { TintOneColor(b, 190, clRed); }, clWhite,
     RGBColor(255, 242, 242)},
    {"tint takes red from bits 0-7, blue from 16-23",
     [](TBitmap& b) { TintOneColor(b, 0, RGBColor(0, 100, 200)); }, clBlack, RGBColor(0, 128, 255)},
    {"sharpen leaves a uniform colour", [](TBitmap& b) { DiagonalSharpen(b, 100); },
     RGBColor(3, 130, 250), RGBColor(3, 130, 250)},
    {"blur leaves a uniform colour", [](TBitmap& b) { Blur(b, 40); }, RGBColor(3, 130, 250),
     RGBColor(3, 130, 250)},
};

} // namespace

TEST(ToneEffects, PixelCasesOnOnePixelAndOnAUniformPicture) {
    for (const PixelCase& c : PixelCases) {
        SCOPED_TRACE(c.What);
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{5, 3}}) {
            // A new picture for each size, because Run changes it in place.
            TBitmap b = Uniform(w, h, c.Before);
            c.Run(b);
            ASSERT_EQ(b.PixelFormat(), pf24bit);
            EXPECT_TRUE(SamePixels(b, Uniform(w, h, c.After))) << w << "x" << h;
        }
    }
}

// Only green decides the result. Red and blue are set to other values that vary with g, so a
// mapping that mixed them in would fail.
TEST(ToneEffects, NightVisionMapsGreenTo255MinusGreenExactly) {
    TBitmap b(256, 1);
    for (int g = 0; g < 256; ++g)
        b.SetPixel(g, 0, RGBColor(255 - g, g, g / 2));
    TwoColorMap(b, clLime, clBlack);
    for (int g = 0; g < 256; ++g)
        ASSERT_EQ(b.Pixel(g, 0), RGBColor(0, 255 - g, 0)) << g;
    TwoColorMap(b, clLime, clBlack); // twice gives green back
    for (int g = 0; g < 256; ++g)
        ASSERT_EQ(b.Pixel(g, 0), RGBColor(0, g, 0)) << g;
}

// With a band height of 1, rows 0, 2 and 4 turn black at 100 % and the rows between keep their
// colours.
TEST(ToneEffects, TvDarkensEveryOtherBandFromTheTop) {
    const TBitmap before = Noise(4, 5, 1);
    TBitmap b = before;
    TvLines(b, 1, 100);
    // Odd height: the top and the bottom row are both black.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(b.Pixel(x, y), y % 2 == 0 ? clBlack : before.Pixel(x, y)) << x << ", " << y;
    // A single pixel lies in the first band, which is a dark one.
    TBitmap one = Uniform(1, 1, RGBColor(90, 160, 250));
    TvLines(one, 1, 100);
    EXPECT_EQ(one.Pixel(0, 0), clBlack);
    // Bands of two rows at 50 %: rows 0, 1 and 4 are darkened, 2 and 3 are not.
    TBitmap banded = Uniform(1, 5, RGBColor(200, 101, 1));
    // The row divided by the band height tells the band, and even bands are darkened. Row 4 falls
    // into band 2, which the lower edge cuts to one row.
    TvLines(banded, 2, 50);
    const TColor half = RGBColor(100, 50, 0); // 101 - 50.5 truncates to 50; 1 - 0.5 to 0
    const TColor expected[] = {half, half, RGBColor(200, 101, 1), RGBColor(200, 101, 1), half};
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(banded.Pixel(0, y), expected[y]) << y;
}

// The height has to be checked before any pixel is written, so that the picture is still whole
// after the exception.
TEST(ToneEffects, TvRefusesABandHeightOfZero) {
    TBitmap b = Noise(3, 3, 2);
    const TBitmap before = b;
    EXPECT_THROW(TvLines(b, 0, 100), std::invalid_argument);
    EXPECT_TRUE(SamePixels(b, before));
}

TEST(ToneEffects, NeutralArgumentsLeaveAnyPictureAlone) {
    const TBitmap before = Noise(13, 7, 3);
    const Effect neutral[] = {
        [](TBitmap& b) { AdjustBrightness(b, 0); }, [](TBitmap& b) { AdjustRgb(b, 0, 0, 0); },
        [](TBitmap& b) { Lighten(b, 0); },          [](TBitmap& b) { Darken(b, 0); },
        [](TBitmap& b) { TvLines(b, 1, 0); },       [](TBitmap& b) { DiagonalSharpen(b, 0); },
        [](TBitmap& b) { BlurPass(b, 0); },
    };
    for (std::size_t i = 0; i < std::size(neutral); ++i) {
        // Starts from the original for each effect, so a fault in one does not show up under the
        // number of the next.
        TBitmap b = before;
        neutral[i](b);
        EXPECT_TRUE(SamePixels(b, before)) << "case " << i;
    }
}

// Every routine first turns an 8-bit or 32-bit picture into a 24-bit one of the
// same size and colours, then works on that.
TEST(ToneEffects, PaletteAndThirtyTwoBitPicturesBecomeTwentyFourBit) {
    // The entries with strength 0 matter here: an early return for a neutral argument must not
    // skip the conversion to 24 bits.
    const std::pair<const char*, Effect> effects[] = {
        {"night vision", [](TBitmap& b) { TwoColorMap(b, clLime, clBlack); }},
        {"brightness", [](TBitmap& b) { AdjustBrightness(b, 40); }},
        {"brightness 0", [](TBitmap& b) { AdjustBrightness(b, 0); }},
        {"tv", [](TBitmap& b) { TvLines(b, 1, 100); }},
        {"rgb", [](TBitmap& b) { AdjustRgb(b, 50, 0, -100); }},
        {"rgb 0", [](TBitmap& b) { AdjustRgb(b, 0, 0, 0); }},
        {"lighten", [](TBitmap& b) { Lighten(b, 30); }},
        {"darken", [](TBitmap& b) { Darken(b, 70); }},
        {"tint", [](TBitmap& b) { TintOneColor(b, 190, RGBColor(20, 200, 90)); }},
        {"sharpen", [](TBitmap& b) { DiagonalSharpen(b, 60); }},
        {"sharpen 0", [](TBitmap& b) { DiagonalSharpen(b, 0); }},
        {"blur pass", [](TBitmap& b) { BlurPass(b, 3); }},
        {"blur", [](TBitmap& b) { Blur(b, 2); }},
    };
    for (const TPixelFormat format : {pf8bit, pf32bit}) {
        TBitmap source = Noise(9, 6, 4);
        source.SetPixelFormat(format);
        // The expected picture starts from the converted source and not from the noise, so colours
        // lost on the way to 8 bits do not count as errors.
        TBitmap as24 = source;
        as24.SetPixelFormat(pf24bit);
        EXPECT_TRUE(SamePixels(as24, source)); // the conversion itself keeps the colours
        for (const auto& [what, run] : effects) {
            SCOPED_TRACE(what);
            // The same effect runs on both pictures, which differ only in format, so the results
            // have to match pixel by pixel.
            TBitmap b = source, expected = as24;
            run(b);
            run(expected);
            EXPECT_EQ(b.PixelFormat(), pf24bit);
            EXPECT_TRUE(SamePixels(b, expected)) << "format " << format;
        }
    }
    for (const auto& [what, run] : effects) { // and an empty picture stays empty
        // Width 0 with height 4 gives rows without pixels; both measures have to survive the
        // effect.
        TBitmap empty(0, 4, pf8bit);
        run(empty);
        EXPECT_EQ(empty.Width(), 0) << what;
        EXPECT_EQ(empty.Height(), 4) << what;
    }
}

// The neighbourhood as the effect defines it, one kernel position at a time.
TBitmap SlowSharpen(const TBitmap& source, int a) {
    const int w = source.Width(), h = source.Height();
    // The weights add up to 128, the divisor below, so a uniform colour stays as it is. The caller
    // has to limit a: at 1000000 the middle term reaches 4000128 * 255, about 1.02 thousand
    // million, which still fits an int, while 4 * a would overflow for the largest values.
    const int weight[3][3] = {{-a, 0, -a}, {0, 4 * a + 128, 0}, {-a, 0, -a}};
    TBitmap out = source;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Coordinates count as inside from 1 on, not from 0. A picture one pixel
                        // wide or high therefore has no inside position at all and stays
                        // unchanged.
                        const bool inside =
                            y + dy >= 1 && y + dy <= h - 1 && x + dx >= 1 && x + dx <= w - 1;
                        // The centre pixel stands in for a position outside, in both coordinates
                        // at once, even if only one of them is out of range.
                        const int sx = inside ? x + dx : x, sy = inside ? y + dy : y;
                        sum += weight[dy + 1][dx + 1] * source.Row(sy)[3 * sx + k];
                    }
                // Written to out while source is only read, so no sharpened neighbour enters a
                // later sum. The division cuts towards zero before the clamp.
                out.Row(y)[3 * x + k] = std::uint8_t(std::clamp(sum / 128, 0, 255));
            }
    return out;
}

TEST(DiagonalSharpen, RowZeroAndColumnZeroStandOutsideTheLastOnesInside) {
    TBitmap b = Uniform(3, 3, RGBColor(100, 100, 100));
    b.SetPixel(2, 2, RGBColor(200, 200, 200));
    DiagonalSharpen(b, 10);
    // (1, 1): only its corner (2, 2) is inside: (168 * 100 - 10 * 500) div 128.
    EXPECT_EQ(GetRValue(b.Pixel(1, 1)), 92);
    // (2, 2): only (1, 1) is inside: (168 * 200 - 10 * 700) div 128.
    EXPECT_EQ(GetRValue(b.Pixel(2, 2)), 207);
    EXPECT_EQ(GetRValue(b.Pixel(0, 0)), 100); // every corner stands in with itself
}

// A negative strength softens instead of sharpening, and 2000000 lies beyond the limit.
TEST(DiagonalSharpen, MatchesTheNeighbourhoodRuleOnEverySmallSize) {
    for (int w = 1; w <= 7; ++w)
        for (int h = 1; h <= 6; ++h)
            for (const int a : {1, 7, 100, -5, 2000000}) {
                const TBitmap source = Noise(w, h, unsigned(w * 100 + h));
                TBitmap b = source;
                DiagonalSharpen(b, a);
                // The reference gets the strength already limited to a million either way, the
                // same bound the effect is expected to apply itself.
                ASSERT_TRUE(SamePixels(b, SlowSharpen(source, std::clamp(a, -1000000, 1000000))))
                    << w << "x" << h << " a=" << a;
            }
    const TBitmap big = Noise(61, 37, 9);
    TBitmap b = big;
    DiagonalSharpen(b, 33);
    EXPECT_TRUE(SamePixels(b, SlowSharpen(big, 33)));
}

TEST(DiagonalSharpen, AStrengthBeyondAMillionChangesNoMoreBytes) {
    const TBitmap source = Noise(20, 10, 11);
    TBitmap huge = source, million = source;
    // Without a limit, four times this strength would not fit an int.
    DiagonalSharpen(huge, 2147483647);
    DiagonalSharpen(million, 1000000);
    EXPECT_TRUE(SamePixels(huge, million));
    TBitmap slow = source;
    // If a pixel differs at all from the mean of its corners, the sum changes by at least 999999,
    // or 7812 after the division by 128. That already ends at 0 or 255, so one step more in
    // strength changes nothing.
    DiagonalSharpen(slow, 999999);
    EXPECT_TRUE(SamePixels(slow, million)); // already saturated: the limit is not a cut
}
