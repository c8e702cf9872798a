/*
 * Checks the TskBmp effects that move or mix whole pixels: Mosaic, MirrorInto, Wave and
 * DiagonalBlend. The usual path is to build a picture, copy it with CreateCopy before the effect
 * overwrites it, run the effect, and compare the result with the copy. Wave and DiagonalBlend are
 * also held against slow reference walks, which have to start from an identical copy of the same
 * picture. Small hand-traced cases and tiny sizes cover the edges, where a source position falls
 * outside the picture.
 */
#include "support/WorkingPixels.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <tuple>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Wave exactly as written: columns outer, rows inner, every sum in extended
// precision and rounded pixel by pixel.
void WaveReference(TskBmp& bmp, int p, int q, int a) {
    // Both periods are divisors below, so a zero in either one has to leave before the loops; the
    // picture then stays as it was.
    if (q == 0 || p == 0) return;
    // Sources are read from this copy, so the order of the walk does not affect the result.
    // Reading from bmp would pick up pixels that were already moved.
    const auto copy = TskBmp::CreateCopy(bmp);
    for (int x = 0; x < bmp.Width; ++x)
        for (int y = 0; y < bmp.Height; ++y) {
            // The row decides the shift in x, the column the shift in y. With p, q and a all 3,
            // pixel (0, 3) gets sx = sin(1) * 3 = 2.52, rounded to 3. The sum is held in 64 bits
            // because an amplitude near INT_MAX plus x no longer fits an int.
            long long sx = (long long)std::nearbyint(std::sin((long double)y / q) * (long double)a +
                                                     (long double)x);
            long long sy = (long long)std::nearbyint(std::sin((long double)x / p) * (long double)a +
                                                     (long double)y);
            // The clamp has to come before the cast to int. A position outside the picture takes
            // the nearest edge pixel, so -7 becomes column 0.
            sx = std::clamp<long long>(sx, 0, bmp.Width - 1);
            sy = std::clamp<long long>(sy, 0, bmp.Height - 1);
            bmp.WritePixel(x, y, copy->ReadPixel(int(sx), int(sy)));
        }
}

// DiagonalBlend with the bitmap as its own mask, pixel by pixel in place. Where the
// fall-back row H - y or column W - x would leave the picture (row or column 0 when
// d reaches the size), the pixel's own row or column stands in.
void BlendReference(TskBmp& bmp, int d) {
    const int w = bmp.Width, h = bmp.Height;
    for (int y = 0; y < h; ++y) {
        // The walk runs downwards in place, so a row above y already holds blended colours while
        // row y + d still holds old ones. That mixture is part of the expected result.
        const int u = y - d >= 0 ? y - d : y;
        // With h = 5 and d = 2, row 4 would need row 6, so it falls back to 5 - 4 = 1.
        int l = y + d < h ? y + d : h - y;
        // Only y = 0 can get here, since h - 0 is h itself, and only when d is at least h.
        if (l >= h) l = y;
        for (int x = 0; x < w; ++x) {
            // A pixel is written only at its own turn, so this test still sees its original colour
            // although the bitmap serves as its own mask.
            if (At(bmp, x, y) == Rgb{255, 255, 255}) continue;
            const int a = x - d >= 0 ? x - d : x;
            int b = x + d < w ? x + d : w - x;
            if (b >= w) b = x;
            const Rgb p1 = At(bmp, a, u), p2 = At(bmp, a, l), p3 = At(bmp, b, u),
                      p4 = At(bmp, b, l);
            // Four channel values add up to at most 1020, and the integer division drops the
            // fraction: a sum of 303 gives 75.
            Put(bmp, x, y,
                {(p1.r + p2.r + p3.r + p4.r) / 4, (p1.g + p2.g + p3.g + p4.g) / 4,
                 (p1.b + p2.b + p3.b + p4.b) / 4});
        }
    }
}

// Single pixels, rows and columns, then small rectangles. Their sides are at most 7, so a distance
// of 25 reaches outside on all of them.
const std::pair<int, int> TinySizes[] = {{1, 1}, {1, 2}, {2, 1}, {1, 7},
                                         {7, 1}, {2, 2}, {3, 3}, {5, 4}};

} // namespace

// Ten is 7 + 3, so the blocks at the right and bottom are cut to three pixels and still take the
// colour found at position 7.
TEST(Mosaic, TenByTenInBlocksOfSeven) {
    auto bmp = Distinct(10, 10);
    const auto old = TskBmp::CreateCopy(*bmp);
    bmp->Mosaic(7);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(At(*bmp, x, y), At(*old, x < 7 ? 0 : 7, y < 7 ? 0 : 7)) << x << "," << y;
}

TEST(Mosaic, EveryPixelTakesItsBlocksTopLeftColour) {
    // Block sizes around and beyond the picture's size, and ones that must not wrap.
    for (int n : {2, 3, 4, 5, 9, 11, 12, 100, INT_MAX})
        for (auto [w, h] : {std::pair{11, 9}, std::pair{1, 1}, std::pair{1, 5}, std::pair{6, 1}}) {
            auto bmp = Distinct(w, h);
            const auto old = TskBmp::CreateCopy(*bmp);
            bmp->Mosaic(n);
            // Integer division finds the start of the block: with n = 4, x = 10 gives 10 / 4 * 4 =
            // 8. For n = INT_MAX the quotient is 0 here, so the product cannot overflow.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(At(*bmp, x, y), At(*old, x / n * n, y / n * n))
                        << n << " " << w << "x" << h;
        }
}

// A block of one pixel is its own top-left corner. Zero and negative sizes describe no block, so
// they are expected to leave the picture alone as well.
TEST(Mosaic, BlocksOfOnePixelOrLessChangeNothing) {
    for (int n : {1, 0, -3, INT_MIN}) {
        auto bmp = Distinct(6, 5);
        const auto old = TskBmp::CreateCopy(*bmp);
        bmp->Mosaic(n);
        EXPECT_TRUE(SamePixels(*bmp, *old)) << n;
    }
}

// The middle row of an odd height belongs to the half that stays. For height 5, (5 + 1) / 2 = 3,
// so rows 0 to 2 stay, row 3 becomes row 1 and row 4 becomes row 0.
TEST(Mirror, OntoItselfReflectsTheTopHalf) {
    for (int h : {1, 2, 4, 5}) {
        auto bmp = Distinct(3, h);
        const auto old = TskBmp::CreateCopy(*bmp);
        bmp->MirrorInto(*bmp);
        // Height 4: rows 0 and 1 stay, row 2 becomes row 1, row 3 row 0.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3; ++x)
                ASSERT_EQ(At(*bmp, x, y), At(*old, x, y < (h + 1) / 2 ? y : h - 1 - y))
                    << h << ": " << y;
        // After one call the lower half already reflects the upper one, so a second call has to
        // reproduce the same picture.
        const auto once = TskBmp::CreateCopy(*bmp);
        bmp->MirrorInto(*bmp);
        EXPECT_TRUE(SamePixels(*bmp, *once)) << "twice is once, height " << h;
    }
}

// Rows are reversed within the height of the picture, not of the target: row 0 lands in row 3
// although the target has five rows. The source itself must not change.
TEST(Mirror, IntoAnotherBitmapTurnsThePictureUpsideDown) {
    auto bmp = Distinct(5, 4);
    const auto old = TskBmp::CreateCopy(*bmp);
    auto target = Uniform(6, 5, {1, 2, 3}); // larger than the picture: fits
    bmp->MirrorInto(*target);
    EXPECT_TRUE(SamePixels(*bmp, *old));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(At(*target, x, 3 - y), At(*old, x, y));
    // Column 5 and row 4 of the target lie beyond the 5 x 4 picture and keep their fill colour.
    EXPECT_EQ(At(*target, 5, 0), (Rgb{1, 2, 3}));
    EXPECT_EQ(At(*target, 0, 4), (Rgb{1, 2, 3}));
}

// The target is too narrow, too low, or both. It has to be refused as a whole, without a partial
// copy of the rows that would fit.
TEST(Mirror, ADestinationTooSmallIsLeftAlone) {
    auto bmp = Distinct(5, 4);
    for (auto [w, h] : {std::pair{4, 4}, std::pair{5, 3}, std::pair{1, 1}}) {
        auto target = Uniform(w, h, {9, 9, 9});
        const auto before = TskBmp::CreateCopy(*target);
        bmp->MirrorInto(*target);
        EXPECT_TRUE(SamePixels(*target, *before)) << w << "x" << h;
    }
}

// The arguments include negative periods and amplitudes, an amplitude of 0 that moves nothing, and
// both ends of int, where the shifted position leaves the int range.
TEST(Wave, EqualsTheTextbookColumnByColumnWalk) {
    const std::tuple<int, int, int> arguments[] = {{3, 3, 3},      {1, 1, 10}, {-2, 5, -7},
                                                   {7, 2, 1000},   {1, 1, 0},  {2, 9, INT_MIN},
                                                   {5, 1, INT_MAX}};
    for (auto [p, q, a] : arguments) {
        for (auto [w, h] : {std::pair{41, 37}, std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1},
                            std::pair{2, 2}}) {
            auto bmp = Noisy(w, h, unsigned(w * 31 + h));
            // The copy has to be taken before Wave runs, as the reference needs the same starting
            // pixels.
            auto expected = TskBmp::CreateCopy(*bmp);
            bmp->Wave(p, q, a);
            WaveReference(*expected, p, q, a);
            ASSERT_TRUE(SamePixels(*bmp, *expected))
                << p << " " << q << " " << a << " on " << w << "x" << h;
        }
    }
}

// Moving pixels about cannot change a uniform picture, and a zero period is expected to do
// nothing. Pixel (0, 0) keeps its colour because sin(0) is 0 in both directions, so it reads
// itself.
TEST(Wave, UniformPicturesAndZeroPeriodsStayAndTheCornerKeepsItsColour) {
    auto uniform = Uniform(30, 20, {12, 200, 7});
    const auto before = TskBmp::CreateCopy(*uniform);
    uniform->Wave(3, 3, 3);
    EXPECT_TRUE(SamePixels(*uniform, *before));

    for (auto [p, q] : {std::pair{0, 3}, std::pair{3, 0}}) {
        auto bmp = Noisy(8, 8, 1);
        const auto old = TskBmp::CreateCopy(*bmp);
        bmp->Wave(p, q, 3);
        EXPECT_TRUE(SamePixels(*bmp, *old));
    }

    auto bmp = Noisy(20, 20, 2);
    const Rgb corner = At(*bmp, 0, 0);
    bmp->Wave(3, 3, 3);
    EXPECT_EQ(At(*bmp, 0, 0), corner);
}

TEST(DiagonalBlend, ThreeByThreeWithDistanceOne) {
    auto bmp = Noisy(3, 3, 4);
    const auto old = TskBmp::CreateCopy(*bmp);
    auto expected = TskBmp::CreateCopy(*bmp);
    bmp->DiagonalBlend(*bmp, 1);
    // (0, 0): the mean of the old (0, 0), (0, 1), (1, 0) and (1, 1).
    const Rgb a = At(*old, 0, 0), b = At(*old, 0, 1), c = At(*old, 1, 0), d = At(*old, 1, 1);
    EXPECT_EQ(At(*bmp, 0, 0), (Rgb{(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                                   (a.b + b.b + c.b + d.b) / 4}));
    // (2, 2): all four positions fall on (1, 1), which was changed four steps earlier.
    EXPECT_EQ(At(*bmp, 2, 2), At(*bmp, 1, 1));
    // Shows that the comparison before it tells something: (2, 2) took the new colour of (1, 1),
    // which differs from the old one.
    EXPECT_NE(At(*bmp, 1, 1), At(*old, 1, 1));
    BlendReference(*expected, 1);
    EXPECT_TRUE(SamePixels(*bmp, *expected));
}

// The 25 x 25 and 26 x 26 pictures put the distance just below and exactly at the size; the
// smaller ones go well beyond it.
TEST(DiagonalBlend, EqualsThePixelByPixelWalkForEveryDistance) {
    // Up to the dialog's 25 on pictures large and small; where d reaches the size the
    // fall-backs stay inside the picture.
    for (auto [w, h] : {std::pair{40, 33}, std::pair{30, 2}, std::pair{2, 30}, std::pair{5, 3},
                        std::pair{1, 1}, std::pair{25, 25}, std::pair{26, 26}})
        for (int d = 1; d <= 26; ++d) {
            auto bmp = Noisy(w, h, unsigned(d), 5);
            auto expected = TskBmp::CreateCopy(*bmp);
            bmp->DiagonalBlend(*bmp, d);
            BlendReference(*expected, d);
            ASSERT_TRUE(SamePixels(*bmp, *expected)) << "d " << d << " on " << w << "x" << h;
        }
}

TEST(DiagonalBlend, DistanceBeyondTheSizeUsesThePixelsOwnRowAndColumn) {
    // 3 x 3 with d = 25: row 0 and column 0 have no partner inside and take their own;
    // rows and columns 1 and 2 swap as H - y and W - x.
    auto bmp = Noisy(3, 3, 8);
    const auto old = TskBmp::CreateCopy(*bmp);
    // For (0, 0) nothing lies 25 away, and 3 - 0 = 3 is outside too, so all four positions are the
    // pixel itself.
    bmp->DiagonalBlend(*bmp, 25);
    EXPECT_EQ(At(*bmp, 0, 0), At(*old, 0, 0));
    // (0, 1): upper row 1 (own), lower row 3 - 1 = 2; column 0 own.
    const Rgb self = At(*old, 0, 1), below = At(*old, 0, 2);
    // Both columns are column 0, so each row counts twice. The row below is still old at this
    // moment, since it is visited later. Values 101 and 50 give 302 / 4 = 75.
    EXPECT_EQ(At(*bmp, 0, 1), (Rgb{(2 * self.r + 2 * below.r) / 4, (2 * self.g + 2 * below.g) / 4,
                                   (2 * self.b + 2 * below.b) / 4}));
    // (0, 2): upper row 2 (own), lower row 3 - 2 = 1 (already changed); column 0 own.
    const Rgb own = At(*old, 0, 2), changed = At(*bmp, 0, 1);
    // Here the lower position is row 1, which the walk has passed, so its new colour enters the
    // mean.
    EXPECT_EQ(At(*bmp, 0, 2), (Rgb{(2 * own.r + 2 * changed.r) / 4, (2 * own.g + 2 * changed.g) / 4,
                                   (2 * own.b + 2 * changed.b) / 4}));
}

// Four equal values average to themselves exactly, so a uniform grey stays, and a white picture
// masks itself entirely.
TEST(DiagonalBlend, PicturesThatStayAndArgumentsThatChangeNothing) {
    for (auto [w, h] : TinySizes)
        for (int d : {1, 2, 25}) {
            auto grey = Uniform(w, h, {90, 100, 110});
            grey->DiagonalBlend(*grey, d);
            EXPECT_TRUE(SamePixels(*grey, *Uniform(w, h, {90, 100, 110})))
                << w << "x" << h << " d " << d;
            auto white = Uniform(w, h, {255, 255, 255});
            white->DiagonalBlend(*white, d);
            EXPECT_TRUE(SamePixels(*white, *Uniform(w, h, {255, 255, 255})));
        }
    for (int d : {0, -1, -25, INT_MIN}) {
        auto bmp = Noisy(6, 6, 3);
        const auto old = TskBmp::CreateCopy(*bmp);
        bmp->DiagonalBlend(*bmp, d);
        EXPECT_TRUE(SamePixels(*bmp, *old)) << d;
    }
    // The mask is black and would let every pixel be blended, so an unchanged picture can only
    // come from the refusal of its size.
    for (auto [w, h] : {std::pair{5, 6}, std::pair{7, 6}, std::pair{6, 5}}) {
        auto bmp = Noisy(6, 6, 3);
        const auto old = TskBmp::CreateCopy(*bmp);
        bmp->DiagonalBlend(*Uniform(w, h, {0, 0, 0}), 2);
        EXPECT_TRUE(SamePixels(*bmp, *old)) << "mask " << w << "x" << h;
    }
}

TEST(DiagonalBlend, WhitePixelsOfASeparateMaskAreKept) {
    auto bmp = Noisy(8, 6, 12);
    const auto old = TskBmp::CreateCopy(*bmp);
    // The mask has one row more than the picture and is still used, while a mask one column wider
    // is refused in the test above.
    auto mask = Uniform(8, 7, {255, 255, 255});
    // One step below white in a single channel is enough to let the pixel be blended; only exact
    // white keeps it.
    Put(*mask, 3, 2, {255, 255, 254});
    bmp->DiagonalBlend(*mask, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            if (x != 3 || y != 2) {
                ASSERT_EQ(At(*bmp, x, y), At(*old, x, y));
            }
    // The diagonal neighbours of (3, 2) at distance 1. They are all masked, so their old colours
    // are the ones that count.
    const Rgb a = At(*old, 2, 1), b = At(*old, 2, 3), c = At(*old, 4, 1), d = At(*old, 4, 3);
    EXPECT_EQ(At(*bmp, 3, 2), (Rgb{(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                                   (a.b + b.b + c.b + d.b) / 4}));
}

TEST(SpatialEffects, TinyPicturesStayInsideAndKeepTheirSize) {
    // Run under the sanitizer build: any read or write beyond the rows shows there.
    for (auto [w, h] : TinySizes) {
        auto bmp = Noisy(w, h, 9);
        bmp->Mosaic(7);
        bmp->MirrorInto(*bmp);
        bmp->Wave(3, 3, 3);
        // The large amplitude throws positions far outside: in row 1, sin(1) * -1000 is about
        // -841, which has to end at column 0.
        bmp->Wave(1, 1, -1000);
        bmp->DiagonalBlend(*bmp, 25);
        bmp->DiagonalBlend(*bmp, 1);
        EXPECT_EQ(bmp->Width, w);
        EXPECT_EQ(bmp->Height, h);
    }
    // On a single pixel every source position comes back to that pixel, so the whole chain of
    // effects has to return the same colour.
    auto one = Uniform(1, 1, {10, 20, 30});
    one->Mosaic(7);
    one->Wave(3, 3, 3);
    one->DiagonalBlend(*one, 25);
    one->MirrorInto(*one);
    EXPECT_EQ(At(*one, 0, 0), (Rgb{10, 20, 30}));
}
