/*
 * Checks the 24-bit pixel buffer TskBmp makes from a bitmap: its row layout, its pixel values, its
 * copies, and inverting it and drawing it back. Most tests start from Pattern, whose pixel (0, 0)
 * is black and whose colours vary with x and y, so misplaced pixels show up. Changes stay in the
 * buffer until DrawTo puts them on a canvas, which is how the inversion tests get their results
 * back.
 */
#include "effects/TskBmp.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tavrix;

namespace {

TBitmap Pattern(int w, int h) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor(x * 40 % 256, y * 70 % 256, (x * y * 9) % 256));
    return b;
}

} // namespace

TEST(TskBmp, RowStridesAndPixelsOfSmallWidths) {
    // Three bytes a pixel, rounded up to a multiple of 4: widths 1 to 5 need 3, 6, 9, 12 and 15
    // bytes.
    const int strides[] = {4, 8, 12, 12, 16};
    for (int w = 1; w <= 5; ++w) {
        const TBitmap source = Pattern(w, 3);
        auto bmp = TskBmp::CreateFromBitmap(source);
        EXPECT_EQ(bmp->RowStride(), strides[w - 1]);
        EXPECT_EQ(bmp->ImageSize, strides[w - 1] * 3);
        // A negative height marks a bitmap stored top row first, so row 1 lies one stride after
        // Bits.
        EXPECT_EQ(bmp->Header.biHeight, -3);
        EXPECT_EQ(bmp->RowPointer(1), bmp->Bits + strides[w - 1]);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
                // The factor is at most 54, so no byte carries into the next: x = 1, y = 0 gives
                // 0x070E15, with three different channels.
                const std::uint32_t v = (x * 7 + y * 13) * 0x010203u;
                // The top byte is set on purpose: reading has to give it back as zero.
                bmp->WritePixel(x, y, v | 0xAB000000u);
                ASSERT_EQ(bmp->ReadPixel(x, y), v & 0xFFFFFFu);
            }
    }
}

TEST(TskBmp, PixelValueHoldsBlueInTheLowestByte) {
    TBitmap source(1, 1);
    source.SetPixel(0, 0, RGBColor(3, 2, 1));
    auto bmp = TskBmp::CreateFromBitmap(source);
    EXPECT_EQ(bmp->ReadPixel(0, 0), 0x00030201u);
    bmp->WritePixel(0, 0, 0xFF030201u);
    EXPECT_EQ(bmp->RowPointer(0)[0], 1);
    EXPECT_EQ(bmp->RowPointer(0)[2], 3);
}

TEST(TskBmp, CopyIsIndependent) {
    auto a = TskBmp::CreateFromBitmap(Pattern(5, 4));
    auto b = TskBmp::CreateCopy(*a);
    b->WritePixel(2, 2, 0x123456);
    // Pattern gives 0x508C24 here, so the values differ unless the write reached a.
    EXPECT_NE(a->ReadPixel(2, 2), 0x123456u);
    EXPECT_EQ(a->ReadPixel(4, 3), b->ReadPixel(4, 3));
}

TEST(TskBmp, InvertTwiceIsTheIdentityAndBlackBecomesWhite) {
    const TBitmap source = Pattern(7, 5);
    TBitmap picture = source;
    for (int pass = 0; pass < 2; ++pass) {
        // Made anew from picture, so the second pass inverts what the first one drew.
        auto bmp = TskBmp::CreateFromBitmap(picture);
        bmp->Invert();
        bmp->DrawTo(picture.Canvas(), 0, 0);
        if (pass == 0) {
            EXPECT_EQ(picture.Pixel(0, 0), clWhite); // pixel (0, 0) is black
        }
    }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(picture.Pixel(x, y), source.Pixel(x, y));
}

TEST(TskBmp, PalettePictureKeepsItsFormatAndPalette) {
    TBitmap picture = Pattern(9, 6);
    picture.SetPixelFormat(pf8bit);
    // Taken after the conversion, which is what gives the picture its palette.
    const TPalette palette = picture.Palette();
    auto bmp = TskBmp::CreateFromBitmap(picture);
    bmp->Invert();
    bmp->DrawTo(picture.Canvas(), 0, 0);
    ASSERT_EQ(picture.PixelFormat(), pf8bit);
    EXPECT_EQ(picture.Palette(), palette);
    // Every pixel holds a colour of the palette, and colours of the cube (closed
    // under inversion) come back exactly.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const TColor c = picture.Pixel(x, y);
            const TPaletteEntry e{std::uint8_t(GetRValue(c)), std::uint8_t(GetGValue(c)),
                                  std::uint8_t(GetBValue(c))};
            EXPECT_NE(std::find(palette.begin(), palette.end(), e), palette.end());
            // The inverted colour before it was fitted to the palette; c is what the picture kept
            // of it.
            const std::uint32_t v = bmp->ReadPixel(x, y);
            // The cube's levels are 0, 51, 102, 153, 204 and 255; inverting 51 gives 204, again a
            // level.
            if ((v & 255) % 51 == 0 && (v >> 8 & 255) % 51 == 0 && (v >> 16 & 255) % 51 == 0) {
                EXPECT_EQ(c, RGBColor(v >> 16 & 255, v >> 8 & 255, v & 255));
            }
        }
}
