/*
 * Checks hue, saturation and lightness changes first on single colours with worked results, then
 * through properties that must hold on noise: greys at the HSL lightness, turns that undo each
 * other, and pixels that do not depend on their neighbours. The remaining tests hold the bytes
 * equal across thread counts and instruction sets, limit a change to an area and refuse values out
 * of range. HueSaturation works in place, so the tests keep an unchanged copy to compare with. The
 * thread count and the instruction set limit outlast a call and have to be set again at the end.
 */
#include "effects/HueSaturation.h"

#include "platform/Parallel.h"
#include "platform/RowIsa.h"
#include "support/TestPictures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tavrix;
using namespace tavrix::test;

TEST(HueSaturation, PixelCases) {
    struct Case {
        const char* What;
        THueSaturation Change;
        TColor Before;
        TColor After;
    };
    // For (150, 100, 100) the extremes sum to 250 and differ by 50, so S is 50 / 250 = 0.2.
    // Doubling S at the same lightness gives a spread of 100 about 125, hence 175 and 75. For
    // (200, 20, 20) the doubled S would pass 1, so it stops there and gives 220 and 0.
    const Case cases[] = {
        {"nothing", {}, RGBColor(12, 200, 99), RGBColor(12, 200, 99)},
        {"red turned 120 is green", {120, 0, 0}, RGBColor(255, 0, 0), RGBColor(0, 255, 0)},
        {"red turned -120 is blue", {-120, 0, 0}, RGBColor(255, 0, 0), RGBColor(0, 0, 255)},
        {"red turned 60 is yellow", {60, 0, 0}, RGBColor(255, 0, 0), RGBColor(255, 255, 0)},
        {"turned 180: the complement with the same lightness",
         {180, 0, 0},
         RGBColor(200, 150, 100),
         RGBColor(100, 150, 200)},
        {"turned 30: the middle channel moves half a sixth",
         {30, 0, 0},
         RGBColor(200, 100, 100),
         RGBColor(200, 150, 100)},
        {"saturation -100 on red: grey at 127.5, to even",
         {0, -100, 0},
         RGBColor(255, 0, 0),
         RGBColor(128, 128, 128)},
        {"saturation +100 doubles S 0.2 to 0.4",
         {0, 100, 0},
         RGBColor(150, 100, 100),
         RGBColor(175, 75, 75)},
        {"saturation +100 stops at full", {0, 100, 0}, RGBColor(200, 20, 20), RGBColor(220, 0, 0)},
        {"saturation leaves a grey grey", {0, 100, 0}, RGBColor(77, 77, 77), RGBColor(77, 77, 77)},
        {"lightness +100 is white", {0, 0, 100}, RGBColor(12, 200, 99), RGBColor(255, 255, 255)},
        {"lightness -100 is black", {0, 0, -100}, RGBColor(12, 200, 99), RGBColor(0, 0, 0)},
        {"lightness +50 on red halfway to white",
         {0, 0, 50},
         RGBColor(255, 0, 0),
         RGBColor(255, 128, 128)},
        {"lightness -50 on grey 200",
         {0, 0, -50},
         RGBColor(200, 200, 200),
         RGBColor(100, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TBitmap b = Uniform(3, 2, c.Before);
        HueSaturation(b, c.Change);
        EXPECT_TRUE(SamePixels(b, Uniform(3, 2, c.After)));
    }
}

TEST(HueSaturation, NoSaturationLeavesEachPixelGreyAtItsHslLightness) {
    const TBitmap before = Noise(123, 77, 8);
    // With the saturation gone the hue must make no difference, so both turns expect the same
    // greys.
    for (int hue : {0, 77}) {
        TBitmap b = before;
        HueSaturation(b, {hue, -100, 0});
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const std::uint8_t* p = before.Row(y) + 3 * x;
                // The sum of the extremes is halved as a double, and a half goes to the even
                // neighbour: 255 + 0 gives 127.5 and so 128, 200 + 101 gives 150.5 and so 150.
                const int lightness = int(std::nearbyint(
                    (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2.0));
                const TColor c = b.Pixel(x, y);
                ASSERT_EQ(c, RGBColor(lightness, lightness, lightness)) << x << ", " << y;
            }
    }
}

TEST(HueSaturation, TurnsThereAndBackReturnEveryPixel) {
    const TBitmap before = Noise(131, 70, 4);
    TBitmap half = before;
    // Half a turn replaces each channel c by max + min - c, which needs no rounding; the extremes
    // stay the same, so doing it twice gives c again.
    HueSaturation(half, {180, 0, 0});
    HueSaturation(half, {180, 0, 0});
    EXPECT_TRUE(SamePixels(half, before));

    // A turn by a part of a sixth rounds the middle channel, so coming back is within 1.
    TBitmap turned = before;
    HueSaturation(turned, {37, 0, 0});
    HueSaturation(turned, {-37, 0, 0});
    for (int y = 0; y < before.Height(); ++y)
        for (int i = 0; i < 3 * before.Width(); ++i)
            ASSERT_NEAR(turned.Row(y)[i], before.Row(y)[i], 1) << "row " << y << " byte " << i;
}

TEST(HueSaturation, EveryPixelOfALongRowChangesAsItWouldAlone) {
    const TBitmap before = Noise(2100, 2, 14);
    const THueSaturation change{-140, 60, 15};
    TBitmap b = before;
    HueSaturation(b, change);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            // A picture of one pixel has no neighbours, so a result that depended on the place in
            // the row would differ from it.
            TBitmap alone = Uniform(1, 1, before.Pixel(x, y));
            HueSaturation(alone, change);
            ASSERT_EQ(b.Pixel(x, y), alone.Pixel(0, 0)) << x << ", " << y;
        }
}

TEST(HueSaturation, SameBytesOnAnyThreadCountAndInstructionSet) {
    const int savedThreads = ThreadCount();
    const TBitmap before = Noise(333, 150, 6);
    const THueSaturation change{-75, 35, -20};
    // One thread on the base instruction set gives the bytes the other combinations are held to.
    SetThreadCount(1);
    LimitRowIsa(TRowIsa::Base);
    TBitmap expected = before;
    HueSaturation(expected, change);
    for (TRowIsa isa : {TRowIsa::Base, TRowIsa::Avx2, TRowIsa::Avx512Vbmi})
        for (int threads : {1, 2}) {
            LimitRowIsa(isa);
            SetThreadCount(threads);
            TBitmap b = before;
            HueSaturation(b, change);
            // EXPECT lets the loop go on after a mismatch, so the two lines that set the limit and
            // the thread count afterwards are still reached.
            EXPECT_TRUE(SamePixels(b, expected)) << int(isa) << ", " << threads << " threads";
        }
    LimitRowIsa(TRowIsa::Avx512Vbmi);
    SetThreadCount(savedThreads);
}

TEST(HueSaturation, AnAreaOnlyAndRangesChecked) {
    const TBitmap before = Noise(40, 30, 2);
    TBitmap whole = before, part = before;
    HueSaturation(whole, {90, 20, 10});
    const TRect area = Rect(3, 5, 30, 29);
    HueSaturation(part, {90, 20, 10}, area);
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            ASSERT_EQ(part.Pixel(x, y),
                      area.Contains({x, y}) ? whole.Pixel(x, y) : before.Pixel(x, y));
    // Each value is one step past a limit in one field, with the other two at zero.
    for (const THueSaturation bad :
         {THueSaturation{181, 0, 0}, THueSaturation{0, -101, 0}, THueSaturation{0, 0, 101}})
        EXPECT_THROW(HueSaturation(part, bad), std::invalid_argument);
}
