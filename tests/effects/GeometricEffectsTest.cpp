/*
 * Checks the effects that move pixels about or resample them, largely by giving source pixels
 * colours that tell where they came from. Random effects are seeded first; the expected picture is
 * then rebuilt from the same draws in the same order, or the result is checked against the largest
 * allowed distance. Split-screen results are compared with tiles made by the bilinear resampler,
 * which has worked cases of its own at the end. Several tests also fix what happens to the pixel
 * format, to tiny pictures and to refused arguments.
 */
#include "effects/GeometricEffects.h"

#include "effects/BilinearResample.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "support/TestPictures.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tavrix;
using namespace tavrix::test;

// ---------------------------------------------------------------- RandomJitter

TEST(RandomJitter, DirectionIsDrawnBeforeDistance) {
    // The second seeding replays the two draws made by hand. Any other order inside RandomJitter
    // would read them with the wrong ranges, and one of the 20 seeds would show it.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        RandSeed(seed);
        const int direction = Random(2);
        const int distance = Random(9);
        RandSeed(seed);
        EXPECT_EQ(RandomJitter(100, 9), direction != 0 ? 100 - distance : 100 + distance) << seed;
    }
}

TEST(RandomJitter, StaysWithinTheSpreadAndASpreadOfOneNeverMoves) {
    RandSeed(3);
    bool below = false, above = false;
    for (int i = 0; i < 2000; ++i) {
        // A spread of 5 allows distances 0 to 4, hence 46 to 54. The result is 64 bits wide
        // because 65535 plus a distance near 0x7FFFFFFF does not fit in 32.
        const std::int64_t v = RandomJitter(50, 5);
        ASSERT_GE(v, 46);
        ASSERT_LE(v, 54);
        below |= v < 50;
        above |= v > 50;
        ASSERT_EQ(RandomJitter(50, 1), 50);
    }
    EXPECT_TRUE(below && above);
    // The widest spread cannot overflow.
    EXPECT_GE(RandomJitter(65535, 0x7FFFFFFF), 65535 - std::int64_t(0x7FFFFFFF));
}

// ------------------------------------------------------------------- SineWave

namespace {

// Row y of the result against row y of the source shifted by s (background white).
void ExpectRowShifted(const TBitmap& result, const TBitmap& source, int y, int s) {
    // The rule is that of pixels written from left to right, with targets outside the row held at
    // its end and later pixels covering earlier ones. At width 40 a shift of -5 puts source column
    // 5 in column 0 and column 39 in column 34, and leaves columns 35 to 39 as background.
    const int w = source.Width();
    for (int x = 0; x < w; ++x) {
        TColor expected = clWhite;
        if (s >= 0) {
            if (x == w - 1)
                expected = source.Pixel(w - 1, y); // everything pushed right piles up here
            else if (x >= s)
                expected = source.Pixel(x - s, y);
        } else {
            // If the shift exceeds the width, the last source pixel is the one that stays in
            // column 0, hence the limit of w - 1 below.
            const int m = -s;
            if (x == 0)
                expected = source.Pixel(std::min(m, w - 1), y);
            else if (x < w - m)
                expected = source.Pixel(x + m, y);
        }
        ASSERT_EQ(result.Pixel(x, y), expected) << "row " << y << " column " << x << " shift " << s;
    }
}

} // namespace

TEST(SineWave, RowShiftsOfTheCommandsWave) {
    // A = 5, F = 5: shift Round(5 sin(5y degrees)).
    struct Case {
        int row, shift;
        const char* why;
    } cases[] = {
        {0, 0, "sin 0"},
        {12, 4, "5 sin 60 = 4.33"},
        {13, 5, "5 sin 65 = 4.53, first row of the crest"},
        {18, 5, "5 sin 90"},
        {23, 5, "5 sin 115 = 4.53, last row of the crest"},
        {24, 4, "5 sin 120 = 4.33"},
        {36, 0, "sin 180, a hair off zero"},
        {54, -5, "5 sin 270"},
        {72, 0, "one period on"},
        {90, 5, "crest again"},
    };
    // Width 3 is less than the largest shift of 5, so a crest row keeps one source pixel at its
    // end and the rest is background. The 91 rows are needed to reach row 90.
    for (const int w : {40, 3, 1}) {
        const TBitmap source = Unique(w, 91);
        TBitmap picture = source;
        SineWave(picture, 5, 5, clWhite);
        ASSERT_EQ(picture.Width(), w);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            ExpectRowShifted(picture, source, c.row, c.shift);
        }
        if (w == 1) {
            EXPECT_TRUE(SamePixels(picture, source)) << "one pixel wide stays as it was";
        }
    }
}

// Column 5 is the first to show the source again, so both a shift of 4 and one of 6 would fail.
TEST(SineWave, RowsThirteenToTwentyThreeShowFiveWhiteColumns) {
    const TBitmap source = Unique(60, 30);
    TBitmap picture = source;
    SineWave(picture, 5, 5, clWhite);
    for (int y = 13; y <= 23; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(picture.Pixel(x, y) == clWhite, x < 5) << y << "," << x;
}

TEST(SineWave, ConvertsToTwentyFourBitsAndUsesTheGivenBackground) {
    TBitmap picture = Unique(20, 20);
    picture.SetPixelFormat(pf8bit);
    // At 90 degrees a row, row 1 is at the peak: 3 sin 90 = 3, so columns 0 to 2 are background
    // and column 3 holds the first source pixel.
    SineWave(picture, 3, 90, clRed); // row 1: shift 3
    EXPECT_EQ(picture.PixelFormat(), pf24bit);
    EXPECT_EQ(picture.Pixel(0, 1), clRed);
    EXPECT_EQ(picture.Pixel(2, 1), clRed);
    EXPECT_NE(picture.Pixel(3, 1), clRed);
}

// ----------------------------------------------------------------------- Skew

TEST(Skew, TheCommandsAnglesGrowThePicture) {
    // The horizontal shear comes first, and the vertical one works on the width it has grown to.
    // For 100 x 100 the second step therefore starts from 113 columns; starting from 100 would add
    // 10 rows instead of 11.
    struct Case {
        int w, h, grownW, grownH;
    } cases[] = {
        {100, 100, 113, 111}, // 100 tan 7.151 = 12.5 -> 13; 113 tan 5.8 = 11.5 -> 11
        {640, 480, 700, 551}, // 480 tan 7.151 = 60.2; 700 tan 5.8 = 71.1
        {1, 1, 1, 1},
        {1, 8, 2, 8},   // 8 tan 7.151 = 1.004: one column more, then too narrow to grow down
        {40, 1, 40, 5}, // one row shears by nothing; 40 tan 5.8 = 4.06
    };
    for (const Case& c : cases) {
        TBitmap picture = Busy(c.w, c.h);
        Skew(picture, clWhite, 7.151, -5.8);
        EXPECT_EQ(picture.Width(), c.grownW) << c.w << "x" << c.h;
        EXPECT_EQ(picture.Height(), c.grownH) << c.w << "x" << c.h;
        EXPECT_EQ(picture.PixelFormat(), pf24bit);
    }
}

TEST(Skew, PixelsLandWhereTheShearsPutThem) {
    const TBitmap source = Unique(100, 100);
    TBitmap picture = source;
    Skew(picture, clWhite, 7.151, -5.8);
    // Top row moves right by Round(100 t) = 13; column 13 then moves down by 1.
    EXPECT_EQ(picture.Pixel(13, 1), source.Pixel(0, 0));
    // The bottom row moves by Round(t) = 0; column 99 moves down by Round(99 * 0.1016) = 10.
    EXPECT_EQ(picture.Pixel(99, 109), source.Pixel(99, 99));
    // Rightmost column: top row's last pixel, moved down by Round(112 * 0.1016) = 11.
    EXPECT_EQ(picture.Pixel(112, 11), source.Pixel(99, 0));
    // The uncovered corners are background.
    for (const auto& [x, y] : {std::pair{0, 0}, {12, 0}, {0, 110}, {112, 0}, {112, 10}})
        EXPECT_EQ(picture.Pixel(x, y), clWhite) << x << "," << y;
    // Every source pixel shows exactly once.
    int shown = 0;
    // The source holds no white, so the non-white pixels are the moved ones. Finding 10000 of them
    // means that none was lost or covered.
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            shown += picture.Pixel(x, y) != clWhite;
    EXPECT_EQ(shown, 100 * 100);
}

TEST(Skew, ZeroAnglesKeepThePicture) {
    const TBitmap source = Busy(17, 9);
    TBitmap picture = source;
    Skew(picture, clWhite, 0, 0);
    EXPECT_TRUE(SamePixels(picture, source));
    // The first call changed nothing, so this one starts from 17 x 9 again.
    Skew(picture, clWhite, 0, -5.8); // vertical only: width stays
    EXPECT_EQ(picture.Width(), 17);
    EXPECT_EQ(picture.Height(), 9 + 2); // 17 tan 5.8 = 1.73
}

TEST(Skew, RefusesAPictureTooLargeBeforeChangingAnything) {
    struct Case {
        int w, h;
        double hAngle, vAngle;
        const char* why;
    } cases[] = {
        {MaxBitmapSide, 8, 7.151, -5.8, "one column more than a side may have"},
        {8, MaxBitmapSide, 0, -5.8, "one row more than a side may have"},
        {8, 60000, 7.151, -5.8, "grown to 7536 x 60765: too many pixels"},
        {4, 4, 89.9999999, 0, "a shear of nearly a right angle"},
    };
    // The limits have to be checked for the final size before the first shear, since a refusal
    // halfway would leave a sheared or converted picture. The 8 x 60000 case passes the side limit
    // after both steps and fails on its pixel count alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TBitmap picture(c.w, c.h, pf8bit);
        picture.SetPixel(3, 3, clRed);
        // Read back instead of assuming clRed, so that the check does not depend on how the 8-bit
        // format stores the colour.
        const TColor before = picture.Pixel(3, 3);
        EXPECT_THROW(Skew(picture, clWhite, c.hAngle, c.vAngle), EOutOfResources);
        EXPECT_EQ(picture.Width(), c.w);
        EXPECT_EQ(picture.Height(), c.h);
        EXPECT_EQ(picture.PixelFormat(), pf8bit);
        EXPECT_EQ(picture.Pixel(3, 3), before);
    }
    TBitmap picture = Busy(4, 4);
    // A NaN compares false with any limit, so a size check alone may let it through; it is refused
    // as a bad argument, not as a lack of room.
    EXPECT_THROW(Skew(picture, clWhite, std::nan(""), 0), std::invalid_argument);
    EXPECT_EQ(picture.Width(), 4);
}

// --------------------------------------------------------------------- Blocks

TEST(Blocks, TwentyFiveSquareMovesEveryPixelByAtMostFour) {
    // The command's blocks on 25 x 25 are single pixels.
    const TBitmap source = Unique(25, 25);
    TBitmap picture = source;
    RandSeed(2024);
    Blocks(picture, 1, 1, 5, clWhite);

    // The same draws in the same order (block column outer, row inner, y before x)
    // name where every pixel went; a later block covers an earlier one.
    TBitmap expected = Uniform(25, 25, clWhite);
    RandSeed(2024);
    int moved = 0;
    for (int i = 0; i < 25; ++i)
        for (int k = 0; k < 25; ++k) {
            // Both calls draw a direction and then a distance, so a block uses four numbers.
            // Swapping these two lines would give every block another place. Near the edges the
            // target can lie outside the picture, from -4 up to 28.
            const std::int64_t y = RandomJitter(k, 5);
            const std::int64_t x = RandomJitter(i, 5);
            ASSERT_LE(std::abs(int(x) - i), 4);
            ASSERT_LE(std::abs(int(y) - k), 4);
            moved += x != i || y != k;
            expected.SetPixel(int(x), int(y), source.Pixel(i, k));
        }
    // A pixel stays put when both distances are 0, one chance in 25, so about 600 of the 625
    // should move.
    EXPECT_GT(moved, 500);
    EXPECT_TRUE(SamePixels(picture, expected));

    // The same seed gives the same picture.
    TBitmap again = source;
    RandSeed(2024);
    Blocks(again, 1, 1, 5, clWhite);
    EXPECT_TRUE(SamePixels(again, picture));
}

TEST(Blocks, LargerBlocksMoveWhole) {
    const TBitmap source = Unique(50, 50);
    TBitmap picture = source;
    RandSeed(11);
    // Spread 5 moves a block by at most 4 pixels either way, so neighbouring blocks overlap and
    // leave gaps, and only part of the source remains visible.
    Blocks(picture, 10, 10, 5, clWhite);
    // Whatever shows of a block shows shifted by one and the same offset.
    int shift[5][5][2];
    bool seen[5][5] = {};
    int shown = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const TColor c = picture.Pixel(x, y);
            if (c == clWhite) continue;
            ++shown;
            // Red holds the source column and green the source row, so the colour names the block:
            // sx = 37 and sy = 12 belong to block (3, 1).
            const int sx = GetRValue(c), sy = GetGValue(c);
            int* s = shift[sx / 10][sy / 10];
            // The first visible pixel of a block fixes its offset and the later ones are held to
            // it. A block that is covered completely stays unseen and is not checked.
            if (!seen[sx / 10][sy / 10]) {
                seen[sx / 10][sy / 10] = true;
                s[0] = x - sx;
                s[1] = y - sy;
                EXPECT_LE(std::abs(s[0]), 4);
                EXPECT_LE(std::abs(s[1]), 4);
            } else {
                ASSERT_EQ(x - sx, s[0]) << x << "," << y;
                ASSERT_EQ(y - sy, s[1]) << x << "," << y;
            }
        }
    EXPECT_GT(shown, 50 * 50 / 2);
}

TEST(Blocks, KeepsAPaletteFormatAndRefusesAnEmptyBlock) {
    // Unlike SineWave and Skew, which leave 24 bits, Blocks has to hand back the format it was
    // given.
    TBitmap picture = Busy(30, 30);
    picture.SetPixelFormat(pf8bit);
    RandSeed(1);
    Blocks(picture, 3, 3, 5, clWhite);
    EXPECT_EQ(picture.PixelFormat(), pf8bit);
    EXPECT_THROW(Blocks(picture, 0, 3, 5, clWhite), std::invalid_argument);
    EXPECT_THROW(Blocks(picture, 3, 0, 5, clWhite), std::invalid_argument);
}

// ---------------------------------------------------------------------- Spray

TEST(Spray, OnePixelWideOrHighTurnsWhite) {
    // The last row and column are not sprayed from, so a picture with a single row or column has
    // no pixel to spray and shows the background alone.
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 30}, {30, 1}}) {
        TBitmap picture = Unique(w, h);
        RandSeed(9);
        Spray(picture, 5, 5, clWhite);
        EXPECT_TRUE(SamePixels(picture, Uniform(w, h, clWhite))) << w << "x" << h;
    }
}

TEST(Spray, PixelsComeFromNearbyAndNeverFromTheLastRowOrColumn) {
    const TBitmap source = Unique(40, 30);
    TBitmap picture = source;
    RandSeed(5);
    Spray(picture, 5, 5, clWhite);
    // White marks places no pixel was put on, as the source has none of its own. The limit of a
    // quarter catches a spray that loses too many.
    int white = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const TColor c = picture.Pixel(x, y);
            if (c == clWhite) {
                ++white;
                continue;
            }
            const int sx = GetRValue(c), sy = GetGValue(c);
            ASSERT_LE(std::abs(sx - x), 4) << x << "," << y;
            ASSERT_LE(std::abs(sy - y), 4) << x << "," << y;
            // A pixel of the last row or column moves only as a partner's partner.
            if (sx == 39 || sy == 29) {
                // Such a pixel may turn up inside the picture, but not in the last row or column
                // itself: those show pixels from further in, or the background.
                EXPECT_TRUE(x < 39 && y < 29) << x << "," << y;
            }
        }
    EXPECT_LT(white, 40 * 30 / 4);
    TBitmap again = source;
    RandSeed(5);
    Spray(again, 5, 5, clWhite);
    EXPECT_TRUE(SamePixels(again, picture));
}

// ---------------------------------------------------------------- SplitScreen

TEST(SplitScreen, TilesUnderFivePixelsLeaveThePicture) {
    // Tile sides are whole quotients: 9 / 2 = 4 and 100 / 21 = 4, both under five. Counts of 0 and
    // below must be turned away before any division.
    for (const auto& [w, h, n] :
         {std::tuple{9, 100, 2}, {100, 9, 2}, {100, 100, 0}, {100, 100, -3}, {100, 100, 21}}) {
        const TBitmap source = Busy(w, h);
        TBitmap picture = source;
        SplitScreen(picture, picture, n);
        EXPECT_TRUE(SamePixels(picture, source)) << w << "x" << h << " n " << n;
    }
}

TEST(SplitScreen, FourReducedCopies) {
    // The second size does not divide evenly: its tiles are 50 x 28 and cover 100 x 56, so column
    // 100 and row 56 keep the source pixels.
    for (const auto& [w, h] : {std::pair{100, 100}, {101, 57}}) {
        const TBitmap source = Busy(w, h);
        TBitmap tile(w / 2, h / 2);
        // A copy, because the resampler may convert the bitmap it reads from, while source is
        // const and is still needed for the uncovered edge.
        TBitmap original = source;
        BilinearResample(original, tile);
        TBitmap picture = source;
        SplitScreen(picture, picture, 2);
        ASSERT_EQ(picture.Width(), w);
        ASSERT_EQ(picture.Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool tiled = x < 2 * (w / 2) && y < 2 * (h / 2);
                const TColor expected =
                    tiled ? tile.Pixel(x % (w / 2), y % (h / 2)) : source.Pixel(x, y);
                ASSERT_EQ(picture.Pixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST(SplitScreen, AnotherDestinationTakesTheSourcesSize) {
    TBitmap source = Busy(30, 20);
    TBitmap destination(3, 3, pf24bit);
    SplitScreen(source, destination, 3);
    ASSERT_EQ(destination.Width(), 30);
    ASSERT_EQ(destination.Height(), 20);
    // 30 / 3 = 10 and 20 / 3 = 6, so three rows of tiles end at row 17 and rows 18 and 19 come
    // straight from the source.
    TBitmap tile(10, 6);
    TBitmap original = Busy(30, 20);
    BilinearResample(original, tile);
    // 21 = 2 x 10 + 1 and 13 = 2 x 6 + 1, which is pixel (1, 1) of the last tile.
    EXPECT_EQ(destination.Pixel(21, 13), tile.Pixel(1, 1));
    EXPECT_EQ(destination.Pixel(5, 19), original.Pixel(5, 19)); // the row under the tiles
    EXPECT_TRUE(SamePixels(source, original));
}

// ----------------------------------------------------------- BilinearResample

namespace {

// Values fill the picture row by row. There must be at least w x h of them, because the loop reads
// on without checking the end of the list.
TBitmap Grey(int w, int h, std::initializer_list<int> values) {
    TBitmap b(w, h);
    auto v = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++v)
            b.SetPixel(x, y, RGBColor(*v, *v, *v));
    return b;
}

void ExpectGrey(const TBitmap& b, std::initializer_list<int> values) {
    auto v = values.begin();
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x, ++v)
            EXPECT_EQ(b.Pixel(x, y), RGBColor(*v, *v, *v)) << x << "," << y;
}

} // namespace

TEST(BilinearResample, WorkedCases) {
    // The step between samples is ((source side - 1) x 32768) / destination side, in units of
    // 1/32768 pixel. Since it divides by the full destination side, the last sample falls short of
    // the last source pixel: four pixels to two are read at 0 and 1.5, not at 3.
    struct Case {
        const char* why;
        TBitmap source;
        int dw, dh;
        // The list does not own its numbers. They live as long as the array because its braces
        // initialise it directly; cases copied into a vector would be left pointing at dead
        // storage.
        std::initializer_list<int> expected;
    };
    const Case cases[] = {
        {"2x2 to 1x1: position 0 has no fraction", Grey(2, 2, {10, 20, 30, 40}), 1, 1, {10}},
        // Step 16384 (half a pixel): (10 + 20) / 2, (10 + 30) / 2, (10 + 20 + 30 + 40) / 4.
        {"2x2 to itself as another bitmap", Grey(2, 2, {10, 20, 30, 40}), 2, 2, {10, 15, 20, 25}},
        {"one pixel to many", Grey(1, 1, {99}), 3, 2, {99, 99, 99, 99, 99, 99}},
        // Step (3 * 32768) / 2 = 49152, 1.5 pixels: 0, then halfway between 100 and 200.
        {"4x1 to 2x1", Grey(4, 1, {0, 100, 200, 40}), 2, 1, {0, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TBitmap source = c.source;
        TBitmap destination(c.dw, c.dh);
        BilinearResample(source, destination);
        ExpectGrey(destination, c.expected);
    }
}

// With one bitmap as source and destination, the blend reads pixels already replaced. The last
// glow pixel takes 50 instead of 100 and gives 190 / 4 = 47; from an untouched source it would be
// 340 / 4 = 85. Reading from a copy or changing the pixel order would break these values.
TEST(BilinearResample, InPlaceReadsWhatEarlierPixelsWrote) {
    struct Case {
        const char* why;
        int w, h;
        std::initializer_list<int> before, after;
    } cases[] = {
        // The glow: 0 | (0 + 100) / 2 = 50 | (0 + 200) / 2 = 100 | (0 + 50 + 100 + 40) / 4 = 47.
        {"2x2 glow", 2, 2, {0, 100, 200, 40}, {0, 50, 100, 47}},
        // Step 21845: row 1 = (0 * 10923 + 100 * 21845) >> 15 = 66,
        // row 2 = (66 * 21846 + 200 * 10922) >> 15 = 110.
        {"one pixel wide blends only down", 1, 3, {0, 100, 200}, {0, 66, 110}},
        {"one pixel high blends only across", 3, 1, {0, 100, 200}, {0, 66, 110}},
        {"1x1", 1, 1, {123}, {123}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TBitmap picture = Grey(c.w, c.h, c.before);
        BilinearResample(picture, picture);
        ExpectGrey(picture, c.after);
    }
}

TEST(BilinearResample, UniformStaysUniformAndTheTopLeftIsKept) {
    for (const auto& size : OddSizes) {
        TBitmap picture = Uniform(size[0], size[1], RGBColor(200, 13, 77));
        picture.SetPixelFormat(pf8bit);
        // A third of the width but two rows more, so one call shrinks across and enlarges down.
        // The lower limit of 1 serves sources one or two pixels wide.
        TBitmap small(std::max(1, size[0] / 3), size[1] + 2);
        BilinearResample(picture, small);
        EXPECT_EQ(picture.PixelFormat(), pf24bit);
        // Taken after the conversion to 24 bits, since the trip through 8 bits may have altered
        // the colour.
        const TColor c = picture.Pixel(0, 0);
        BilinearResample(picture, picture);
        EXPECT_TRUE(SamePixels(picture, Uniform(size[0], size[1], c)));
        EXPECT_TRUE(SamePixels(small, Uniform(small.Width(), small.Height(), c)));
    }
    // The first sample lies exactly on pixel (0, 0) with no fraction, so nothing is blended into
    // it, even in place.
    TBitmap busy = Busy(31, 17);
    const TColor topLeft = busy.Pixel(0, 0);
    BilinearResample(busy, busy);
    EXPECT_EQ(busy.Pixel(0, 0), topLeft);
}
