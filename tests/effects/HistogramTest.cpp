/*
 * Compares the histogram functions with counts made one pixel at a time, and checks luminance
 * rounding and the shares at both ends of the range on small pictures with known answers.
 * PlainCount supplies the expected bins for a clipped area, while the extremes test builds its own
 * from the raw row bytes. The thread count outlives a single test, so the tests that change it
 * hold a ThreadCountGuard, which must exist before the first SetThreadCount.
 */
#include "effects/Histogram.h"

#include "platform/Parallel.h"
#include "support/TestPictures.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The member initialiser reads the count on construction and the destructor puts it back, also
// when an ASSERT leaves the test early.
struct ThreadCountGuard {
    int saved = ThreadCount();
    ~ThreadCountGuard() { SetThreadCount(saved); }
};

// One pixel at a time, the slow way.
THistogram PlainCount(const TBitmap& b, const TRect& area) {
    THistogram h;
    // Right and Bottom are exclusive. On a 301 x 203 picture the area (-20, -20, 1000, 70) shrinks
    // to 301 x 70 pixels; an area with Left equal to Right counts nothing.
    for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, b.Height()); ++y)
        for (int x = std::max(area.Left, 0); x < std::min(area.Right, b.Width()); ++x) {
            const TColor c = b.Pixel(x, y);
            const int r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
            // Rows 0 to 3 of Counts hold blue, green, red and luminance; the assertions that index
            // Counts rely on this order.
            ++h.Counts[0][std::size_t(bl)];
            ++h.Counts[1][std::size_t(g)];
            ++h.Counts[2][std::size_t(r)];
            ++h.Counts[3][std::size_t(Luminance(r, g, bl))];
            ++h.Pixels;
        }
    return h;
}

} // namespace

TEST(Histogram, CountsEveryPixelOfThePictureOrAreaOnOneAndTwoThreads) {
    const ThreadCountGuard guard;
    // Taller than several bands, an odd width for the pixel left over from the pairs.
    const TBitmap b = Noise(301, 203, 17);
    const TRect areas[] = {Rect(0, 0, 301, 203), Rect(5, 63, 206, 130), Rect(300, 0, 301, 1),
                           Rect(-20, -20, 1000, 70), Rect(10, 10, 10, 50)};
    for (int threads : {1, 2})
        for (const TRect& area : areas) {
            SetThreadCount(threads);
            SCOPED_TRACE(::testing::Message()
                         << threads << " threads, area " << area.Left << "," << area.Top << ","
                         << area.Right << "," << area.Bottom);
            const THistogram expected = PlainCount(b, area), got = ComputeHistogram(b, area);
            EXPECT_EQ(got.Pixels, expected.Pixels);
            EXPECT_EQ(got.Counts, expected.Counts);
            THistogram channels = expected;
            // The channel histogram has to leave the luminance row at zero while the other three
            // agree.
            channels.Counts[3] = {};
            EXPECT_EQ(ComputeChannelHistogram(b, area).Counts, channels.Counts);
        }
    EXPECT_EQ(ComputeHistogram(b).Counts, PlainCount(b, Rect(0, 0, 301, 203)).Counts);
    // Rows longer than the pieces they are counted in.
    const TBitmap wide = Noise(2100, 3, 5);
    for (const TRect& area : {Rect(0, 0, 2100, 3), Rect(1000, 1, 2099, 3)}) {
        EXPECT_EQ(ComputeHistogram(wide, area).Counts, PlainCount(wide, area).Counts);
        EXPECT_EQ(ComputeChannelHistogram(wide, area).Counts[2], PlainCount(wide, area).Counts[2]);
    }
}

TEST(Histogram, ExtremesCountEachPixelsDarkestAndBrightestChannel) {
    const ThreadCountGuard guard;
    // Wider than a piece of a row, and taller than a band.
    const TBitmap b = Noise(1077, 150, 23);
    TExtremesHistogram expected;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const std::uint8_t* p = b.Row(y) + 3 * x;
            // A pixel adds one to each table, so either table sums to 1077 * 150 = 161550.
            ++expected.Darkest[std::min({p[0], p[1], p[2]})];
            ++expected.Brightest[std::max({p[0], p[1], p[2]})];
        }
    for (int threads : {1, 2}) {
        SetThreadCount(threads);
        const TExtremesHistogram got = ComputeExtremesHistogram(b);
        EXPECT_EQ(got.Pixels, 1077u * 150u);
        EXPECT_EQ(got.Darkest, expected.Darkest);
        EXPECT_EQ(got.Brightest, expected.Brightest);
    }
}

TEST(Histogram, GreysLandInTheirOwnLuminanceBinAndSharesAtTheEndsAreCounted) {
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(Luminance(v, v, v), v);
    EXPECT_EQ(Luminance(255, 0, 0), 76);  // 76.245
    EXPECT_EQ(Luminance(0, 255, 0), 150); // 149.685
    EXPECT_EQ(Luminance(0, 0, 255), 29);  // 29.07

    // A quarter black, a quarter white, the rest grey 100.
    TBitmap b = Uniform(4, 10, RGBColor(100, 100, 100));
    // One column of ten among 40 pixels is the 0.25 checked below; the two grey columns make the
    // 20.
    b.Canvas().FillRect({0, 0, 1, 10}, clBlack);
    b.Canvas().FillRect({3, 0, 4, 10}, clWhite);
    const THistogram h = ComputeHistogram(b);
    EXPECT_EQ(h.Pixels, 40u);
    EXPECT_DOUBLE_EQ(h.ClippedLow(THistogramChannel::Luminance), 0.25);
    EXPECT_DOUBLE_EQ(h.ClippedHigh(THistogramChannel::Red), 0.25);
    EXPECT_EQ(h[THistogramChannel::Green][100], 20u);
    // A palette picture is counted by its colours.
    TBitmap palette = b;
    palette.SetPixelFormat(pf8bit);
    // Going to 8 bits may change colours, so the expected count comes from the palette picture
    // converted back, not from b.
    TBitmap colours = palette;
    colours.SetPixelFormat(pf24bit);
    EXPECT_EQ(ComputeHistogram(palette).Counts, PlainCount(colours, Rect(0, 0, 4, 10)).Counts);
    EXPECT_EQ(ComputeHistogram(TBitmap()).Pixels, 0u);
}
