#include "platform/Bitmap.h"

#include "platform/Canvas.h"
#include "platform/PixelMemory.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

using namespace tavrix;

namespace {

TBitmap Gradient(int w, int h, TPixelFormat pf = pf24bit) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor(x * 37 % 256, y * 51 % 256, (x + y) * 13 % 256));
    b.SetPixelFormat(pf);
    return b;
}

} // namespace

TEST(Bitmap, StridesArePaddedToFourBytes) {
    struct Case {
        TPixelFormat pf;
        int width;
        int stride;
    };
    const Case cases[] = {
        {pf1bit, 1, 4},  {pf1bit, 33, 8}, {pf4bit, 9, 8},   {pf8bit, 5, 8},
        {pf16bit, 3, 8}, {pf24bit, 1, 4}, {pf24bit, 5, 16}, {pf32bit, 3, 12},
    };
    for (const Case& c : cases) {
        TBitmap b(c.width, 2, c.pf);
        EXPECT_EQ(b.RowStride(), c.stride) << "format " << c.pf << " width " << c.width;
    }
}

TEST(Bitmap, AssignIsADeepIndependentCopy) {
    TBitmap a = Gradient(7, 5, pf8bit);
    TBitmap b;
    b.Assign(a);
    ASSERT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(b.Palette(), a.Palette());
    b.ScanLine(0)[0] ^= 0xFF;
    EXPECT_NE(a.ScanLine(0)[0], b.ScanLine(0)[0]);
}

TEST(Bitmap, ConversionToTrueColourFormatsIsExact) {
    const TBitmap source = Gradient(13, 7);
    for (TPixelFormat pf : {pf32bit, pf24bit}) {
        TBitmap b = source;
        b.SetPixelFormat(pf);
        b.SetPixelFormat(pf24bit);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(b.Pixel(x, y), source.Pixel(x, y));
    }
    // A palette picture gains 24 bits without changing one colour.
    const TBitmap indexed = Gradient(13, 7, pf8bit);
    TBitmap wide = indexed;
    wide.SetPixelFormat(pf24bit);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(wide.Pixel(x, y), indexed.Pixel(x, y));
}

TEST(Bitmap, PaletteConversionPicksTheNearestColour) {
    TBitmap b(4, 1, pf24bit);
    b.SetPixel(0, 0, RGBColor(8, 8, 8));     // nearest the darkest added grey
    b.SetPixel(1, 0, RGBColor(200, 60, 60)); // nearest red of the cube: (204, 51, 51)
    b.SetPixel(2, 0, RGBColor(130, 130, 130));
    b.SetPixel(3, 0, RGBColor(255, 255, 255));
    b.SetPixelFormat(pf8bit);
    EXPECT_EQ(b.Pixel(0, 0), RGBColor(6, 6, 6));
    EXPECT_EQ(b.Pixel(1, 0), RGBColor(204, 51, 51));
    EXPECT_EQ(b.Pixel(2, 0), RGBColor(132, 132, 132));
    EXPECT_EQ(b.Pixel(3, 0), RGBColor(255, 255, 255));
    b.SetPixelFormat(pf1bit);
    EXPECT_EQ(b.Pixel(1, 0), clBlack);
    EXPECT_EQ(b.Pixel(3, 0), clWhite);
}

TEST(Bitmap, SixteenBitFormatsKeepTheirTopBits) {
    TBitmap b(1, 1);
    b.SetPixel(0, 0, RGBColor(0xFF, 0x84, 0x08));
    b.SetPixelFormat(pf16bit);
    EXPECT_EQ(b.Pixel(0, 0), RGBColor(0xFF, 0x86, 0x08));
    b.SetPixelFormat(pf15bit);
    EXPECT_EQ(b.Pixel(0, 0), RGBColor(0xFF, 0x84, 0x08));
}

TEST(Bitmap, ResizeKeepsTheOverlapAndRefusesAbsurdSizes) {
    TBitmap b = Gradient(6, 6);
    const TColor kept = b.Pixel(2, 3);
    b.SetSize(3, 9);
    EXPECT_EQ(b.Pixel(2, 3), kept);
    EXPECT_EQ(b.Pixel(1, 8), clBlack);
    EXPECT_THROW(b.SetSize(100000, 10), std::runtime_error);
    EXPECT_THROW(b.SetSize(30000, 30000), std::runtime_error);
    EXPECT_EQ(b.Width(), 3);
}

TEST(Canvas, DrawConvertsIntoThePaletteOfTheTarget) {
    TBitmap target(4, 4, pf4bit);
    TBitmap source(2, 2);
    source.Canvas().Brush.Color = RGBColor(250, 5, 5);
    source.Canvas().FillRect({0, 0, 2, 2});
    target.Canvas().Draw(3, 3, source); // clipped to one pixel
    EXPECT_EQ(target.Pixel(3, 3), RGBColor(255, 0, 0));
    EXPECT_EQ(target.Pixel(2, 2), clBlack);
}

TEST(Canvas, StretchedCopyReplicatesAndDropsPixels) {
    TBitmap source(2, 1);
    source.SetPixel(0, 0, clRed);
    source.SetPixel(1, 0, clBlue);
    TBitmap target(5, 2);
    target.Canvas().CopyRect({0, 0, 5, 2}, source, {0, 0, 2, 1});
    const TColor expected[] = {clRed, clRed, clRed, clBlue, clBlue};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(target.Pixel(x, 1), expected[x]) << x;
    TBitmap small(1, 1);
    small.Canvas().CopyRect({0, 0, 1, 1}, source, {0, 0, 2, 1});
    EXPECT_EQ(small.Pixel(0, 0), clRed);
}

TEST(Random, SeededRunsRepeatAndStayInRange) {
    RandSeed(42);
    int first[20];
    for (int& v : first)
        v = Random(7);
    RandSeed(42);
    for (int v : first) {
        EXPECT_EQ(Random(7), v);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 7);
    }
    EXPECT_EQ(Random(0), 0);
}

TEST(Random, AJumpLandsWhereDrawingInOrderDoes) {
    RandSeed(9);
    const std::uint64_t start = detail::RandomState;
    std::uint64_t drawn = 0;
    for (std::uint64_t count : {0, 1, 2, 3, 64, 1000, 123457}) {
        while (drawn < count) {
            Random(5);
            ++drawn;
        }
        EXPECT_EQ(RandomStateAfter(start, count), detail::RandomState) << count << " draws";
    }
}

#ifdef __SANITIZE_ADDRESS__
// Sanitizer builds take pixel memory from the heap, where AddressSanitizer sees a
// row overrun even in a picture large enough for the pool.
TEST(BitmapDeathTest, AddressSanitizerSeesPastTheLastRow) {
    TBitmap picture(1000, 1000);
    volatile std::uint8_t* pastTheEnd = picture.Row(999) + picture.RowStride();
    EXPECT_DEATH(*pastTheEnd = 1, "heap-buffer-overflow");
}
#endif

// The last photo-sized block given back is handed out again for the next picture of
// about that size, beyond the small reserve the pool keeps otherwise: its pages are
// touched already. A block still holds what was written in it when it comes back;
// a fresh one is zero.
TEST(PixelMemory, KeepsTheLastPhotoSizedBlockWarm) {
#ifdef TAVRIX_HEAP_PIXELS
    GTEST_SKIP() << "this build takes pixel memory from the heap";
#endif
    constexpr std::size_t photo = std::size_t(144) << 20;
    constexpr std::size_t mark = 12345;
    const auto written = [](std::size_t size) {
        TPixelMemory block(size, false);
        block.Data()[mark] = 0xA5;
        return block.Data();
    };
    const std::uint8_t* const first = written(photo);
    {
        TPixelMemory again(photo, false);
        EXPECT_EQ(again.Data(), first);
        EXPECT_EQ(again.Data()[mark], 0xA5);
        TPixelMemory meanwhile(photo, false); // the warm block is taken: a fresh one
        EXPECT_EQ(meanwhile.Data()[mark], 0);
    } // the last one given back, again, stays warm
    {
        TPixelMemory turned(photo - photo / 16, false); // a quarter turn pads its rows otherwise
        EXPECT_EQ(turned.Data(), first);
        EXPECT_EQ(turned.Data()[mark], 0xA5);
    }
    TPixelMemory cleared(photo, true);
    EXPECT_EQ(cleared.Data(), first);
    EXPECT_EQ(cleared.Data()[mark], 0);
    cleared = TPixelMemory();
    TPixelMemory quarter(photo / 4, false); // far smaller: not worth a photo's block
    EXPECT_NE(quarter.Data(), first);
}
