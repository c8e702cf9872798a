/*
 * Checks the light effects on small pictures whose results can be worked out by hand, and the fast
 * Shards against ShardsExtended byte for byte. The effects take bitmaps by reference and may be
 * given the same one as source and destination; pixels are then written while later ones still
 * read from the picture, so several tests run in place as well as into a copy. A test that needs
 * the input afterwards builds it again or copies it before the call. Expected values follow from
 * the formulas: a sine curve for Flash, an offset chosen by blue for Plasma, and a difference with
 * the pixel three right and one down for Relief.
 */
#include "effects/LightEffects.h"

#include "support/TestPictures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>

using namespace tavrix;
using namespace tavrix::test;

// ----------------------------------------------------------------- PolarAngle

TEST(PolarAngle, Quadrants) {
    const float pi = std::numbers::pi_v<float>;
    // On the vertical axis the sign of y decides, and y = 0 counts with the negative half. For
    // negative x, pi is added to the arctangent, so (-1, -1) gives pi / 4 + pi = 1.25 pi where
    // atan2 would give -0.75 pi.
    struct Case {
        float x, y, angle;
    } cases[] = {
        {0, 1, 1.5707964f}, {0, -1, -1.5707964f}, {0, 0, -1.5707964f}, // the vertical axis
        {1, 0, 0},          {1, 1, pi / 4},       {1, -1, -pi / 4},
        {-1, 0, pi},        {-1, 1, 3 * pi / 4},  {-1, -1, 1.25f * pi}, // arctan + pi, not wrapped
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(PolarAngle(c.x, c.y), c.angle) << c.x << "," << c.y;
    // EXPECT_FLOAT_EQ above accepts a few units in the last place; this one asks for the exact
    // float.
    EXPECT_EQ(PolarAngle(0, 5), float(std::numbers::pi / 2));
}

// --------------------------------------------------------------------- Shards

TEST(Shards, OnePixelAndTheCentreOfAnOddPictureKeepTheirValue) {
    // With odd sides the centre is a whole pixel: 5 x 7 has it at (2, 3), the radius there is 0
    // and the pixel samples itself with full weight. In place, nothing written before it has
    // touched it.
    for (const auto& [w, h] : {std::pair{1, 1}, {5, 7}, {33, 17}, {1, 9}}) {
        TBitmap picture = Busy(w, h);
        const TColor centre = picture.Pixel(w / 2, h / 2);
        Shards(picture, picture, 850);
        EXPECT_EQ(picture.Pixel(w / 2, h / 2), centre) << w << "x" << h;
    }
}

TEST(Shards, AUniformPictureStaysUniformAtEverySize) {
    for (const auto& size : OddSizes) {
        // The four sample weights add up to 1, so mixing equal colours must give the same colour;
        // the 255 also shows a sum that rounds past the top.
        TBitmap picture = Uniform(size[0], size[1], RGBColor(255, 128, 3));
        Shards(picture, picture, 850);
        EXPECT_TRUE(SamePixels(picture, Uniform(size[0], size[1], RGBColor(255, 128, 3))))
            << size[0] << "x" << size[1];
    }
}

TEST(Shards, FarKIsAQuarterTurnAboutTheCentre) {
    // Without the fall-off every position turns by pi/2: the pixel at (x, y) of a
    // 9 x 9 picture samples (8 - y, x). Border samples are left out: a position a
    // hair below 0 takes its weights the other way round.
    TBitmap source = Unique(9, 9);
    TBitmap destination;
    // The largest radius here is about 5.7, and divided by k it is roughly 3e-9 radians, too small
    // to change a float angle. The quarter turn takes (dx, dy) to (-dy, dx), which about the
    // centre (4, 4) is (8 - y, x).
    Shards(source, destination, 2000000000);
    ASSERT_EQ(destination.Width(), 9);
    ASSERT_EQ(destination.Height(), 9);
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(destination.Pixel(x, y), source.Pixel(8 - y, x)) << x << "," << y;
    // With a separate destination the source must come through unchanged.
    EXPECT_TRUE(SamePixels(source, Unique(9, 9)));
}

TEST(Shards, InPlaceDiffersFromACopyAndZeroDistanceIsRefused) {
    TBitmap source = Busy(40, 30);
    TBitmap separate;
    Shards(source, separate, 850);
    TBitmap inPlace = Busy(40, 30);
    Shards(inPlace, inPlace, 850);
    EXPECT_FALSE(SamePixels(separate, inPlace)) << "later pixels read earlier results";
    // The radius is divided by k, so zero has no meaning as a distance.
    EXPECT_THROW(Shards(inPlace, inPlace, 0), std::invalid_argument);
}

TEST(Shards, GivesTheBytesOfTheExtendedEvaluation) {
    // In place and into a copy, odd and even sizes, a gentle and a steep turn: every
    // byte equal to the one the extended-precision trigonometry gives.
    for (const int k : {850, 3}) {
        for (const auto& [w, h] : {std::pair{211, 97}, std::pair{64, 120}}) {
            TBitmap fast = Busy(w, h), exact = Busy(w, h);
            // In place a single wrong byte can be sampled again by later pixels, which makes this
            // the stricter of the two comparisons.
            Shards(fast, fast, k);
            ShardsExtended(exact, exact, k);
            EXPECT_TRUE(SamePixels(fast, exact)) << w << "x" << h << " k " << k;
            TBitmap source = Busy(w, h), fastCopy, exactCopy;
            Shards(source, fastCopy, k);
            ShardsExtended(source, exactCopy, k);
            EXPECT_TRUE(SamePixels(fastCopy, exactCopy)) << w << "x" << h << " k " << k;
        }
    }
}

// ---------------------------------------------------------------------- Flash

TEST(FlashCurve, WorkedValues) {
    struct Case {
        int v, once;
    } cases[] = {
        {0, 0},     {1, 2},     {10, 16}, {85, 128 /* exactly 127.5 as a double, ties to even */},
        {128, 181}, {255, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlashCurve(c.v), c.once) << c.v;
    // The curve must not fall anywhere, or a brighter input could come out darker than its
    // neighbour.
    for (int v = 1; v < 256; ++v)
        ASSERT_GE(FlashCurve(v), FlashCurve(v - 1)) << v;
}

TEST(Flash, ThreePasses) {
    struct Case {
        int v, thrice;
    } cases[] = {
        {0, 0},    {1, 5},     {10, 39},   {32, 116},  {64, 199},
        {85, 229}, {128, 252}, {155, 254}, {156, 255}, {255, 255},
    };
    for (const Case& c : cases) {
        // Each pass rounds to a whole byte before the next: 1 goes to 2, 3 and 5, while rounding
        // once at the end would give 4.
        EXPECT_EQ(FlashCurve(FlashCurve(FlashCurve(c.v))), c.thrice) << c.v;
        // Each channel on its own, the other two held at values of their own.
        TBitmap picture(2, 1);
        // 0 and 255 are fixed points of the curve and 10 becomes 39, so a channel that leaked into
        // another would show.
        picture.SetPixel(0, 0, RGBColor(c.v, 0, 255));
        picture.SetPixel(1, 0, RGBColor(10, 255, c.v));
        Flash(picture, 3);
        EXPECT_EQ(picture.Pixel(0, 0), RGBColor(c.thrice, 0, 255)) << c.v;
        EXPECT_EQ(picture.Pixel(1, 0), RGBColor(39, 255, c.thrice)) << c.v;
    }
    for (int v = 156; v < 256; ++v)
        ASSERT_EQ(FlashCurve(FlashCurve(FlashCurve(v))), 255) << v;
    TBitmap same = Busy(5, 5);
    Flash(same, 0);
    EXPECT_TRUE(SamePixels(same, Busy(5, 5)));
}

// --------------------------------------------------------------------- Plasma

TEST(Plasma, OffsetsChosenByBlue) {
    // A = 10, D = 1 raised to 10: angle = blue / 10 radians.
    struct Case {
        int blue, dx, dy;
        const char* why;
    } cases[] = {
        {0, 0, 10, "cos 0 = 1: ten rows below"},
        {16, -10, 0, "sin 1.6 = 0.9996, cos 1.6 = -0.03: ten columns left"},
        {31, 0, -10, "cos 3.1 = -0.9991: ten rows above"},
        {128, -2, 10, "12.8 rad: sin = 0.23, cos = 0.97"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TBitmap source = Unique(40, 40);
        TBitmap map = Uniform(40, 40, RGBColor(7, 7, c.blue));
        TBitmap destination = Uniform(40, 40, clWhite);
        Plasma(source, map, destination, 10, 1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const int sx = x + c.dx, sy = y + c.dy;
                const bool inside = sx >= 0 && sx < 40 && sy >= 0 && sy < 40;
                // A sample outside the source writes nothing, which leaves the white the
                // destination started with.
                ASSERT_EQ(destination.Pixel(x, y), inside ? source.Pixel(sx, sy) : clWhite)
                    << x << "," << y;
            }
    }
}

TEST(Plasma, SmallAmplitudeAndPeriodAreRaised) {
    TBitmap source = Busy(30, 30);
    TBitmap raised = Busy(30, 30);
    Plasma(raised, raised, raised, 5, 10);
    TBitmap low = Busy(30, 30);
    // -3 is raised to 5 and 0.5 to 10, the values of the run above.
    Plasma(low, low, low, -3, 0.5L);
    EXPECT_TRUE(SamePixels(low, raised));
    EXPECT_FALSE(SamePixels(low, source));
    // NaN compares false with any bound, so raising small values cannot remove it and it has to be
    // refused.
    EXPECT_THROW(Plasma(low, low, low, NAN, 10), std::invalid_argument);
}

TEST(Plasma, BitmapsOfDifferentSizesStayInsideEachOther) {
    // Only pixels that the destination and the map both have are visited; samples
    // come from inside the source or not at all.
    TBitmap source = Busy(5, 5);
    // The shared part is 6 x 3, so the map's pixel (7, 2), set below to another offset, lies
    // outside it.
    TBitmap map = Uniform(8, 3, RGBColor(0, 0, 16)); // ten columns left: outside a 5-wide source
    map.SetPixel(7, 2, RGBColor(0, 0, 31));
    TBitmap destination = Uniform(6, 7, clWhite);
    Plasma(source, map, destination, 10, 1);
    EXPECT_TRUE(SamePixels(destination, Uniform(6, 7, clWhite)));
    // Of the twelve rows just 10 and 11 find a sample, in rows 0 and 1. Those two rows were left
    // alone earlier in the run, so row 11 still reads the input; row 9 would need row -1 and
    // stays.
    TBitmap near = Uniform(3, 12, RGBColor(0, 0, 31)); // ten rows above
    TBitmap tall = Busy(3, 12);
    Plasma(tall, near, tall, 10, 1);
    EXPECT_EQ(tall.Pixel(1, 11), Busy(3, 12).Pixel(1, 1));
    EXPECT_EQ(tall.Pixel(1, 9), Busy(3, 12).Pixel(1, 9));
}

TEST(Plasma, InPlaceBlueZeroOnALowPictureStays) {
    // Blue 0 samples ten rows below, outside a picture ten rows high.
    TBitmap picture = Busy(50, 10);
    // The picture is its own map here, so a blue of 0 makes these pixels ask for row 14.
    for (int x = 0; x < 50; x += 2)
        picture.SetPixel(x, 4, RGBColor(x, 9, 0));
    const TBitmap before = picture;
    Plasma(picture, picture, picture, 10, 1);
    for (int x = 0; x < 50; x += 2)
        EXPECT_EQ(picture.Pixel(x, 4), before.Pixel(x, 4)) << x;
}

// --------------------------------------------------------------------- Relief

TEST(Relief, UniformBecomesGreyBesideTheUntouchedEdges) {
    for (const TColor colour : {clBlack, clWhite, RGBColor(10, 200, 255), RGBColor(128, 127, 1)}) {
        TBitmap picture = Uniform(7, 5, colour);
        Relief(picture);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // The partner lies three columns right and one row down, so the last row and the
                // last three columns have none. Elsewhere (v + 255 - v) >> 1 is 127 whatever the
                // colour.
                const bool kept = y == 4 || x >= 4;
                ASSERT_EQ(picture.Pixel(x, y), kept ? colour : RGBColor(127, 127, 127))
                    << x << "," << y;
            }
    }
}

TEST(Relief, PixelCasesReadTheUnchangedRowBelow) {
    // (value + 255 - below-right) >> 1, per channel.
    TBitmap picture = Uniform(4, 3, clBlack);
    picture.SetPixel(0, 0, RGBColor(200, 0, 255));
    picture.SetPixel(3, 1, RGBColor(100, 255, 0)); // partner of (0, 0)
    // Its own partner (3, 2) is black, so red becomes (50 + 255) >> 1 = 152.
    picture.SetPixel(0, 1, RGBColor(50, 60, 70));  // changed after (0, 0) is done
    Relief(picture);
    EXPECT_EQ(picture.Pixel(0, 0), RGBColor((200 + 155) >> 1, (0 + 0) >> 1, (255 + 255) >> 1));
    EXPECT_EQ(picture.Pixel(0, 1), RGBColor((50 + 255) >> 1, (60 + 255) >> 1, (70 + 255) >> 1));
    EXPECT_EQ(picture.Pixel(3, 1), RGBColor(100, 255, 0));
}

TEST(Relief, OneRowOrUnderFourColumnsIsLeftAlone) {
    for (const auto& [w, h] : {std::pair{10, 1}, {1, 10}, {2, 10}, {3, 10}, {1, 1}}) {
        TBitmap picture = Busy(w, h);
        picture.SetPixelFormat(pf8bit);
        // Copied after the change to 8 bits, so colours lost there do not count as a change by
        // Relief, which must still convert to 24 bits when no pixel has a partner.
        const TBitmap before = picture;
        Relief(picture);
        EXPECT_EQ(picture.PixelFormat(), pf24bit);
        EXPECT_TRUE(SamePixels(picture, before)) << w << "x" << h;
    }
}
