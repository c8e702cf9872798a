/*
 * Checks the pixel helpers, Unicode strings, owning list, BMP reader and double buffer that the
 * skin code builds on. The drawing tests mostly follow one path: Pattern or Uniform makes a
 * bitmap, the code under test paints into another, and ExpectPixels compares the target with a
 * lambda that works out the expected colour from the coordinates. Pixels that must stay untouched
 * are therefore checked as strictly as painted ones. The BMP tests begin with bytes from
 * WriteBmp24 and patch header fields at fixed offsets. The tests share no state and do not depend
 * on their order.
 */
#include "skin/MySkinGraphics.h"
#include "skin/ORLAClasses.h"
#include "skin/ORLAGraphUtils.h"
#include "support/TestPictures.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrix;
using tavrix::test::ExpectPixels;
using tavrix::test::Uniform;

namespace {

// Every pixel different, so that any misplaced copy shows.
TBitmap Pattern(int w, int h) {
    // 9 and 5 have no common factor with 256, so for sizes up to 256 red alone identifies the
    // column and green the row.
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor(x * 9 % 256, y * 5 % 256, (x * 31 + y * 17) % 256));
    return b;
}

} // namespace

TEST(SkinRects, DivRoundUpCenterAndNinePieces) {
    // A zero divisor and a negative dividend both give 0, so a tile count taken from here cannot
    // be negative. 11 / 5 is the case that really rounds up, to 3.
    struct Case {
        int a, b, expected;
    };
    for (const Case& c : {Case{0, 5, 0}, Case{10, 5, 2}, Case{11, 5, 3}, Case{7, 0, 0},
                          Case{-3, 2, 0}, Case{1, 55, 1}})
        EXPECT_EQ(DivRoundUp(c.a, c.b), c.expected) << c.a << " / " << c.b;

    // The left edge is (0 + 15 - 7) / 2 = 4 and the top (0 + 25 - 3) / 2 = 11. In the next case
    // (-5 + 0 - 2) / 2 gives -3; adding half the spare width to the left edge, -5 + 3 / 2, would
    // give -4 instead.
    EXPECT_EQ(CenterRectIn({0, 0, 15, 25}, 7, 3), (TRect{4, 11, 11, 14}));
    EXPECT_EQ(CenterRectIn({-5, 0, 0, 4}, 2, 2), (TRect{-3, 1, -1, 3})); // division toward zero

    // The order of the pieces is part of the contract: left column from top to bottom, middle top,
    // middle bottom, right middle, right top, right bottom, and the centre last. Margins of 10
    // leave columns 10 to 19 and rows 10 to 14 for the centre.
    const auto p = SplitNinePieces({0, 0, 30, 25}, {10, 10, 10, 10});
    const TRect expected[9] = {{0, 0, 10, 10},  {0, 10, 10, 15},  {0, 15, 10, 25},
                               {10, 0, 20, 10}, {10, 15, 20, 25}, {20, 10, 30, 15},
                               {20, 0, 30, 10}, {20, 15, 30, 25}, {10, 10, 20, 15}};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p[std::size_t(i)], expected[i]) << "piece " << i;
}

TEST(SkinBlit, NinePartKeepsCornersAndStretchesTheRest) {
    // A 21 x 21 state with 10-pixel margins drawn into 30 x 25: only the middle
    // column and row of the source are stretched.
    TMyCustomBitmap skin;
    skin.Assign(Pattern(50, 30));
    const TRect source{21, 4, 42, 25};
    TBitmap target = Uniform(40, 35, clBlack);
    skin.DrawPartMargins(target.Canvas(), {5, 6, 35, 31}, source, {10, 10, 10, 10});
    // The source middle is a single pixel, 21 - 10 - 10, at offset 10. Target columns 10 to 19 all
    // read it, and column 20 continues with source column 11, hence x - 9. Vertically the middle
    // is 5 rows high, so row 15 maps to 11, hence y - 4.
    auto mapX = [](int x) { return x < 10 ? x : x < 20 ? 10 : x - 9; };
    auto mapY = [](int y) { return y < 10 ? y : y < 15 ? 10 : y - 4; };
    ExpectPixels(target, [&](int x, int y) {
        if (x < 5 || x >= 35 || y < 6 || y >= 31) return clBlack;
        return skin.Pixel(source.Left + mapX(x - 5), source.Top + mapY(y - 6));
    });

    // Zero margins: the whole part is stretched; tile mode repeats it instead.
    TBitmap stretched = Uniform(8, 4, clBlack);
    skin.DrawPartMargins(stretched.Canvas(), {0, 0, 8, 4}, {0, 0, 4, 2}, {});
    ExpectPixels(stretched, [&](int x, int y) { return skin.Pixel(x / 2, y / 2); });
    // Mode 1 repeats the part at its own size: a 3 x 3 part in 8 x 4 gives three columns and two
    // rows, with the last ones cut off. Mode 2, tested below, paints nothing.
    skin.DrawMode = 1;
    TBitmap tiled = Uniform(8, 4, clBlack);
    skin.DrawPart(tiled.Canvas(), {0, 0, 8, 4}, {0, 0, 3, 3});
    ExpectPixels(tiled, [&](int x, int y) { return skin.Pixel(x % 3, y % 3); });
    skin.DrawMode = 2;
    TBitmap none = Uniform(8, 4, clBlack);
    skin.DrawWhole(none.Canvas(), {0, 0, 8, 4});
    ExpectPixels(none, [](int, int) { return clBlack; });
}

TEST(SkinBlit, TiledCoversTheRectangleAndNothingElse) {
    // A 10 x 55 tile into 25 x 120 needs 3 x 3 tiles; the overhang of the last
    // column and row, also below the bottom-right corner, stays untouched.
    TBitmap tile = Pattern(10, 55);
    TBitmap target = Uniform(40, 140, clLime);
    // The clip is one pixel smaller than the bitmap on purpose. Had it been the full size, the
    // last check could not tell a restored clip from one reset to the whole bitmap.
    target.Canvas().SetClipRect({0, 0, 39, 139});
    const TRect dest{7, 3, 32, 123};
    BlitTiled(target.Canvas(), tile.Canvas(), dest, {0, 0, 10, 55});
    ExpectPixels(target, [&](int x, int y) {
        if (!dest.Contains({x, y})) return clLime;
        return tile.Pixel((x - dest.Left) % 10, (y - dest.Top) % 55);
    });
    EXPECT_EQ(target.Canvas().ClipRect(), (TRect{0, 0, 39, 139})) << "clip restored";

    // An empty destination and a tile of zero width both have to end without painting.
    TBitmap untouched = Uniform(5, 5, clLime);
    BlitTiled(untouched.Canvas(), tile.Canvas(), {0, 0, 5, 0}, {0, 0, 10, 55});
    BlitTiled(untouched.Canvas(), tile.Canvas(), {0, 0, 5, 5}, {0, 0, 0, 55});
    ExpectPixels(untouched, [](int, int) { return clLime; });
}

TEST(SkinBlit, UnscaledUsesTheDestinationSizeOnly) {
    TBitmap source = Pattern(20, 20);
    TBitmap target = Uniform(10, 10, clBlack);
    // The source rectangle is 1 x 1 but the destination is 4 x 2, so columns 7 to 10 and rows 8 to
    // 9 are read. Just the left and top of the source rectangle count.
    BlitUnscaled(target.Canvas(), source.Canvas(), {2, 3, 6, 5}, {7, 8, 8, 9});
    ExpectPixels(target, [&](int x, int y) {
        return x >= 2 && x < 6 && y >= 3 && y < 5 ? source.Pixel(x - 2 + 7, y - 3 + 8) : clBlack;
    });
}

TEST(SkinColours, VerticalGradientRowsAndEmptyRect) {
    TBitmap b = Uniform(3, 6, clRed);
    FillVerticalGradient(b.Canvas(), {0, 1, 3, 5}, clBlack, clWhite);
    // Four rows from black to white take 255 * i / 4, cut to whole numbers: 0, 63, 127, 191. The
    // end colour itself is not reached inside the rectangle. -1 marks the rows outside it, which
    // stay red.
    const int grey[6] = {-1, 0, 63, 127, 191, -1};
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(b.Pixel(1, y), grey[y] < 0 ? clRed : RGBColor(grey[y], grey[y], grey[y]))
            << "row " << y;

    // Channels move independently, and downwards as well.
    FillVerticalGradient(b.Canvas(), {0, 0, 3, 3}, RGBColor(200, 0, 10), RGBColor(50, 90, 10));
    // Over three rows red falls by 150 / 3 = 50 a row, green rises by 90 / 3 = 30, and blue stays
    // at 10.
    EXPECT_EQ(b.Pixel(0, 0), RGBColor(200, 0, 10));
    EXPECT_EQ(b.Pixel(0, 1), RGBColor(150, 30, 10));
    EXPECT_EQ(b.Pixel(0, 2), RGBColor(100, 60, 10));

    TBitmap flat = Uniform(3, 3, clRed);
    // The first rectangle has no height and the second has its bottom above its top; both must
    // leave the bitmap alone.
    FillVerticalGradient(flat.Canvas(), {0, 1, 3, 1}, clBlack, clWhite);
    FillVerticalGradient(flat.Canvas(), {0, 2, 3, 1}, clBlack, clWhite);
    ExpectPixels(flat, [](int, int) { return clRed; });
}

TEST(SkinColours, ScaleColorTruncatesAndResolvesSystemColours) {
    struct Case {
        TColor color;
        double factor;
        TColor expected;
    };
    const Case cases[] = {
        {0x00DFDFDF, 0.92, 0x00CDCDCD}, // 223 * 0.92 = 205.16
        {RGBColor(255, 100, 1), 1.0, RGBColor(255, 100, 1)},
        {RGBColor(10, 20, 30), 0.5, RGBColor(5, 10, 15)},
        {clBtnFace, 1.0, RGBColor(212, 208, 200)}, // system colour resolved first
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColor(c.color, c.factor), c.expected) << std::hex << c.color;
}

TEST(SkinColours, DropArrowRows) {
    TBitmap b = Uniform(15, 25, clWhite);
    DrawDropArrow(b.Canvas(), {0, 0, 15, 25}, clNavy);
    struct Row {
        int y, from, to;
    };
    // Both column limits are inclusive. The rows are 7, 5, 3 and 1 pixels wide around column 7,
    // the middle of 15, and start at the left 4 and top 11 that CenterRectIn gives for a 7 x 3 box
    // in the same rectangle.
    const Row rows[] = {{11, 4, 10}, {12, 5, 9}, {13, 6, 8}, {14, 7, 7}};
    ExpectPixels(b, [&](int x, int y) {
        for (const Row& r : rows)
            if (y == r.y && x >= r.from && x <= r.to) return clNavy;
        return clWhite;
    });
}

TEST(SkinColours, FillAndFrameWithColour) {
    TBitmap b = Uniform(6, 5, clBlack);
    b.Canvas().Brush.Color = clLime;
    FillRectWithColor(b.Canvas(), {1, 1, 5, 4}, clRed);
    FrameRectWithColor(b.Canvas(), {0, 0, 6, 5}, clBlue);
    EXPECT_EQ(b.Canvas().Brush.Color, clLime) << "the canvas brush is left alone";
    ExpectPixels(b, [](int x, int y) {
        if (x == 0 || y == 0 || x == 5 || y == 4) return clBlue;
        return clRed;
    });
}

TEST(SkinBlend, BlendPixelCases) {
    struct Case {
        TRGBTriple color, pixel;
        float weight;
        TRGBTriple expected;
        const char* why;
    };
    const TRGBTriple white{255, 255, 255}, black{0, 0, 0};
    // The weight is the share of the pixel, not of the colour: white over black at 100 / 255
    // leaves 255 * 155 / 255 = 155. In the rounding case the halves are 0.5, 1.5 and 2.5, which
    // become 0, 2 and 2. The key colour on either side switches the blending off and the other
    // side wins.
    const Case cases[] = {
        {white, black, 100.0f / 255, {155, 155, 155}, "worked example"},
        {white, KeyColor, 0.5f, white, "magenta pixel takes the colour"},
        {KeyColor, black, 0.5f, black, "magenta colour keeps the pixel"},
        {{0, 0, 0}, {1, 3, 5}, 0.5f, {0, 2, 2}, "halves round to even"},
        {{10, 20, 30}, {200, 100, 50}, 1.0f, {200, 100, 50}, "weight 1 keeps the pixel"},
        {{10, 20, 30}, {200, 100, 50}, 0.0f, {10, 20, 30}, "weight 0 gives the colour"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendPixel(c.color, c.pixel, c.weight), c.expected) << c.why;
}

TEST(SkinBlend, AlphaBlendPaintsTheBlendedCopy) {
    TBitmap source = Pattern(5, 3);
    source.SetPixel(2, 1, RGBColor(255, 0, 255));
    source.SetPixelFormat(pf32bit); // any format is blended through a 24-bit copy
    // Alpha works as the weight of the source: 0 gives the plain colour, 255 the source pixel. The
    // magenta pixel at (2, 1) takes the colour in both runs. The target is larger than the source
    // to show that nothing outside 5 x 3 is painted.
    for (int alpha : {0, 255}) {
        TBitmap target = Uniform(7, 4, clBlack);
        AlphaBlendWithColor(source, RGBColor(1, 2, 3), target.Canvas(), alpha);
        ExpectPixels(target, [&](int x, int y) {
            if (x >= 5 || y >= 3) return clBlack;
            if (alpha == 0 || (x == 2 && y == 1)) return RGBColor(1, 2, 3);
            return source.Pixel(x, y);
        });
    }
    EXPECT_EQ(source.PixelFormat(), pf32bit) << "the source is not changed";

    TORLAEffectBitmap copy(Pattern(5, 3));
    // Five pixels of 3 bytes make 15, padded to a multiple of 4, so 16 bytes a row and 48 for
    // three rows.
    EXPECT_EQ(copy.RowSize(), 16);
    EXPECT_EQ(copy.ImageSize(), 48);
}

TEST(SkinStrings, UnicodeStringsInStreams) {
    TMemoryStream out;
    WriteUnicodeString(out, u"Кнопка");
    WriteUnicodeString(out, u"");
    // A string is a 16-bit count followed by its UTF-16 units. The count is in units, so six
    // letters store 6 but take 12 bytes, and the empty string is just its 2-byte count.
    EXPECT_EQ(out.Size(), 2 + 12 + 2);
    EXPECT_EQ(out.Bytes()[0], 6);
    EXPECT_EQ(out.Bytes()[2], 0x1A); // 'К' U+041A, little-endian
    EXPECT_EQ(out.Bytes()[3], 0x04);

    TMemoryStream in(out.Bytes());
    std::u16string s = u"old";
    ReadUnicodeString(in, s);
    EXPECT_EQ(s, u"Кнопка");
    ReadUnicodeString(in, s);
    EXPECT_EQ(s, u"");
    s = u"old";
    ReadUnicodeString(in, s); // nothing left: empty, no error
    EXPECT_EQ(s, u"");

    // Half a count is treated like no count at all and gives an empty string. Once a count has
    // been read, as in the next case with 3 announced and 2 present, missing text is an error.
    const std::uint8_t oneByte[] = {5};
    TMemoryStream half(oneByte);
    s = u"old";
    ReadUnicodeString(half, s);
    EXPECT_EQ(s, u"");

    const std::uint8_t shortBody[] = {3, 0, 'A', 0, 'B', 0};
    TMemoryStream cut(shortBody);
    // The inner catch checks the message and throws again, because EXPECT_THROW has to see the
    // exception itself to check its type.
    EXPECT_THROW(
        try { ReadUnicodeString(cut, s); } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
            throw;
        },
        EReadError);
}

TEST(SkinStrings, SameTextIgnoresCaseOnly) {
    struct Case {
        std::u16string_view a, b;
        bool same;
    };
    const Case cases[] = {
        {u"BUTTON", u"button", true},     {u"BUTTON", u"BUTTONS", false},
        {u"HDR_TILE", u"hdr_tile", true}, {u"Кнопка", u"КНОПКА", true},
        {u"PANEL", u"PANEl ", false},     {u"", u"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameTextUnicode(c.a, c.b), c.same) << std::string(c.a.begin(), c.a.end());
}

TEST(SkinList, ObjectListFreesWhatItOwns) {
    struct Counted {
        int* freed;
        ~Counted() { ++*freed; }
    };
    int freed = 0;
    {
        TORLAObjectList<Counted> list;
        for (int i = 0; i < 4; ++i)
            list.Add(new Counted{&freed});
        list.Add(nullptr);
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        // After Delete(0) the former third object is at index 1, and Remove returns that index.
        // Two objects and the null entry remain, so index 3 is the first one out of range. The
        // null entry adds nothing to the count on destruction.
        Counted* second = list[1];
        EXPECT_EQ(list.Remove(second), 1);
        EXPECT_EQ(freed, 2);
        EXPECT_THROW(list.Items(3), EListError);
    }
    EXPECT_EQ(freed, 4) << "destruction frees the rest";

    // This object lives on the stack, so a list that freed it would destroy it twice. Its own
    // destructor runs after the last check and does not disturb the count.
    Counted kept{&freed};
    {
        TORLAObjectList<Counted> borrowed;
        borrowed.OwnsObjects = false;
        borrowed.Add(&kept);
        borrowed.Clear();
    }
    EXPECT_EQ(freed, 4);
}

namespace {
std::vector<std::uint8_t> BmpBytes(const TBitmap& picture) {
    TMemoryStream s;
    WriteBmp24(s, picture);
    return s.Bytes();
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
}
} // namespace

TEST(SkinBmp, RoundTripAndRowOrder) {
    const TBitmap picture = Pattern(5, 3);
    const std::vector<std::uint8_t> bytes = BmpBytes(picture);
    // 54 bytes of headers, then three rows of 15 bytes padded to 16.
    ASSERT_EQ(bytes.size(), 54u + 16 * 3);
    EXPECT_EQ(bytes[0], 'B');
    TMemoryStream in(bytes);
    const TBitmap back = ReadBmp24(in);
    EXPECT_EQ(in.Position(), in.Size());
    ExpectPixels(back, [&](int x, int y) { return picture.Pixel(x, y); });

    // A top-down file (negative height) with a zero image size and trailing data.
    std::vector<std::uint8_t> topDown = bytes;
    Put32(topDown, 22, std::uint32_t(-3));
    Put32(topDown, 34, 0);
    // The written file stores the bottom row first. File row 0 of the new one therefore comes from
    // row 2, and with the negative height the picture reads back unchanged.
    for (int row = 0; row < 3; ++row) // store the rows in the other order
        std::memcpy(&topDown[54 + 16 * std::size_t(row)], &bytes[54 + 16 * std::size_t(2 - row)],
                    16);
    // The extra byte has to stay unread, since a skin package continues with its colours right
    // after the picture.
    topDown.push_back(0xEE);
    TMemoryStream in2(topDown);
    const TBitmap back2 = ReadBmp24(in2);
    EXPECT_EQ(in2.Position(), in2.Size() - 1) << "reads exactly the image";
    ExpectPixels(back2, [&](int x, int y) { return picture.Pixel(x, y); });
}

TEST(SkinBmp, BrokenPicturesAreRefusedSafely) {
    const std::vector<std::uint8_t> good = BmpBytes(Pattern(5, 3));
    struct Case {
        const char* why;
        std::size_t at;
        std::uint32_t value;
        int bytes;
        bool readError;
    };
    // Fields that contradict the format give EInvalidGraphic, while believable fields with too
    // little data behind them give EReadError. A negative height is legal for top-down files, but
    // 0x80000000 has no positive counterpart in 32 bits. 200 palette entries of 4 bytes would need
    // 800 bytes where 48 follow.
    const Case cases[] = {
        {"not BM", 0, 'X', 1, false},
        {"8 bits per pixel", 28, 8, 2, false},
        {"compressed", 30, 1, 4, false},
        {"zero width", 18, 0, 4, false},
        {"negative width", 18, 0xFFFFFFF0u, 4, false},
        {"zero height", 22, 0, 4, false},
        {"huge width", 18, 0x7FFFFFFF, 4, false},
        {"huge height", 22, 0x80000000u, 4, false},
        {"tiny information header", 14, 12, 4, false},
        {"image size smaller than the rows", 34, 10, 4, false},
        {"lying image size", 34, 0x7FFFFFFF, 4, true},
        {"lying colour count", 46, 200, 4, true},
        {"large size beyond the data", 18, 60000, 4, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = good;
        for (int i = 0; i < c.bytes; ++i)
            bad[c.at + std::size_t(i)] = std::uint8_t(c.value >> (8 * i));
        // With the old size of 48 the wide picture would fail as an image size smaller than its
        // rows. Zero means no size is given, so the reader gets as far as the missing data.
        if (c.at == 18 && c.value == 60000) Put32(bad, 34, 0);
        TMemoryStream in(bad);
        try {
            ReadBmp24(in);
            ADD_FAILURE() << c.why << ": accepted";
        } catch (const EReadError&) {
            EXPECT_TRUE(c.readError) << c.why;
        } catch (const EInvalidGraphic& e) {
            EXPECT_FALSE(c.readError) << c.why;
            EXPECT_STREQ(e.what(), "Bitmap image is not valid") << c.why;
        }
    }
    // The cuts fall before the first byte, inside the marker, inside the headers, right after
    // them, and one byte before the end.
    for (std::size_t cut :
         {std::size_t(0), std::size_t(1), std::size_t(20), std::size_t(54), good.size() - 1}) {
        TMemoryStream in(std::span(good.data(), cut));
        EXPECT_THROW(ReadBmp24(in), EReadError) << "cut at " << cut;
    }
}

TEST(SkinBuffer, DoubleBufferIsACanvasOfItsSize) {
    TMyDoubleBuffer buffer(6, 4);
    EXPECT_EQ(buffer.Width(), 6);
    EXPECT_EQ(buffer.Height(), 4);
    EXPECT_EQ(buffer.ClipRect(), (TRect{0, 0, 6, 4}));
    buffer.FillRect({0, 0, 6, 4}, clRed);
    TBitmap target = Uniform(8, 8, clBlack);
    // The buffer is passed as the source directly because it is itself a canvas.
    target.Canvas().CopyRect({1, 1, 7, 5}, buffer, {0, 0, 6, 4});
    ExpectPixels(target,
                 [](int x, int y) { return x >= 1 && x < 7 && y >= 1 && y < 5 ? clRed : clBlack; });
}
