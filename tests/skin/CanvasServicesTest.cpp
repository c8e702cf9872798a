// The canvas services the skin engine draws with: clip regions, saved states,
// outlines, frame controls and text.
#include "platform/Canvas.h"
#include "skin/FrameControls.h"
#include "skin/TextDrawing.h"
#include "support/TestPictures.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace tavrix;
using tavrix::test::ExpectPixels;
using tavrix::test::Uniform;

namespace {

// One character per pixel: '#' for the colour, '.' for anything else.
std::string Mask(const TBitmap& b, TColor c) {
    // Rows run from top to bottom and each one, the last included, ends in a newline, so an
    // expected mask has to end in one too. A 6 by 4 bitmap gives 4 * 7 = 28 characters.
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x)
            s += b.Pixel(x, y) == c ? '#' : '.';
        s += '\n';
    }
    return s;
}

// The box around every pixel that is not the background.
TRect InkBox(const TBitmap& b, TColor background) {
    // The box starts inside out, {120, 40, 0, 0} for a 120 by 40 bitmap, so the first ink pixel
    // found sets all four sides through min and max. Without ink it stays that way, with Left
    // beyond Right, and its sides then say nothing about a drawing.
    TRect r{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != background) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                // Right and Bottom are exclusive, hence the + 1: a single ink pixel at (3, 4)
                // gives {3, 4, 4, 5}, one wide and one high.
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

} // namespace

// Each case's clip is set on two fresh black bitmaps, one painted by a fill and one by a block
// copy, and both must give the same mask. Drawing that ignored the region would put red where the
// mask has a dot.
TEST(CanvasClip, RegionsNarrowEveryKindOfDrawing) {
    struct Case {
        const char* why;
        std::function<void(TCanvas&)> clip;
        const char* mask;
    };
    const Case cases[] = {
        {"rectangle",
         [](TCanvas& c) {
             c.SetClipRect({1, 1, 5, 3});
         },
         "......\n.####.\n.####.\n......\n"},
        {"hole",
         [](TCanvas& c) {
             c.ExcludeClipRect({2, 1, 4, 3});
         },
         "######\n##..##\n##..##\n######\n"},
        {"hole, then narrowed",
         [](TCanvas& c) {
             // The hole has to survive the narrowing. Column 2 is cut from the full canvas, then
             // the rest is intersected with columns 1 to 5 of rows 1 and 2, which leaves ".#.###"
             // in those rows, a shape no single rectangle can hold.
             c.ExcludeClipRect({2, 0, 3, 4});
             c.IntersectClipRect({1, 1, 6, 3});
         },
         "......\n.#.###\n.#.###\n......\n"},
        {"beyond the bitmap",
         [](TCanvas& c) {
             // The rectangle sticks out on the left, top and right, and its exclusive bottom is 1,
             // so row 0 is the one row it shares with the bitmap.
             c.SetClipRect({-5, -5, 50, 1});
         },
         "######\n......\n......\n......\n"},
    };
    for (const Case& c : cases) {
        TBitmap fill = Uniform(6, 4, clBlack), blit = Uniform(6, 4, clBlack);
        c.clip(fill.Canvas());
        // The fill is larger than the bitmap on all four sides, so the clip region and the
        // bitmap's edges alone decide where red lands.
        fill.Canvas().FillRect({-1, -1, 9, 9}, clRed);
        EXPECT_EQ(Mask(fill, clRed), c.mask) << c.why;
        c.clip(blit.Canvas());
        // The source is stretched from 2 by 2 to 6 by 4. Being one colour, it gives red whatever
        // way the pixels are scaled, and the mask tests the clip alone.
        blit.Canvas().CopyRect({0, 0, 6, 4}, Uniform(2, 2, clRed), {0, 0, 2, 2});
        EXPECT_EQ(Mask(blit, clRed), c.mask) << c.why << " (block copy)";
    }
}

// Saved states form a stack that holds the clip region, the brush and the font together. The test
// goes down two levels, comes back one, then jumps straight to the first save by the number
// SaveState returned for it.
TEST(CanvasClip, SavedStatesComeBackInOrder) {
    TBitmap b = Uniform(8, 8, clBlack);
    TCanvas& c = b.Canvas();
    const int outer = c.SaveState();
    c.SetClipRect({1, 1, 4, 4});
    c.Brush.Color = clRed;
    c.Font.Size = 12;
    c.SaveState();
    c.ExcludeClipRect({1, 1, 2, 2});
    c.Brush.Color = clLime;
    c.RestoreState(); // back to the inner save
    EXPECT_EQ(c.Brush.Color, clRed);
    // Point (1, 1) is the one pixel the exclusion took out, so finding it in the region again
    // proves that the clip came back along with the brush colour.
    EXPECT_TRUE(c.ClipRegion().Contains({1, 1}));
    c.SaveState();
    c.SaveState();
    // Three saves are on the stack here: outer and the two just made. Going back to outer uses up
    // all three, so the colour, font size and clip below are those from before the first
    // SetClipRect.
    c.RestoreState(outer); // drops everything saved after it
    EXPECT_EQ(c.Brush.Color, clWhite);
    EXPECT_EQ(c.Font.Size, 8);
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 8, 8}));
    c.RestoreState(); // nothing left: ignored
    c.RestoreState(5);
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 8, 8}));
    // This works because the restored state has no clip region of its own. A canvas still holding
    // a fixed 8 by 8 region would not grow to 10 by 9.
    b.SetSize(10, 9); // an unclipped canvas follows its bitmap
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 10, 9}));
}

// FrameRect draws its one-pixel line with the brush, while RoundRect takes the pen for the outline
// and the brush for the inside. The colours are chosen apart so that a mask for one of them shows
// one part of the shape.
TEST(CanvasShapes, FramesAndRoundedRectangles) {
    TBitmap frame = Uniform(5, 4, clBlack);
    frame.Canvas().Brush.Color = clRed;
    frame.Canvas().FrameRect({0, 0, 5, 4});
    EXPECT_EQ(Mask(frame, clRed), "#####\n#...#\n#...#\n#####\n");

    TBitmap round = Uniform(8, 6, clBlack);
    TCanvas& c = round.Canvas();
    c.Pen.Color = clRed;
    c.Brush.Color = clLime;
    c.RoundRect({0, 0, 8, 6}, 4, 4);
    EXPECT_EQ(Mask(round, clRed), ".######.\n#......#\n#......#\n#......#\n#......#\n.######.\n");
    EXPECT_EQ(Mask(round, clLime), "........\n.######.\n.######.\n.######.\n.######.\n........\n");
    EXPECT_EQ(round.Pixel(0, 0), clBlack) << "corners outside the outline are left alone";

    TBitmap clear = Uniform(8, 6, clBlack);
    clear.Canvas().Brush.Style = bsClear;
    clear.Canvas().Pen.Color = clRed;
    clear.Canvas().RoundRect({0, 0, 8, 6}, 4, 4);
    // This mask marks what is still black: with a clear brush that is the whole inside as well as
    // the four corner pixels, and the dots are the red outline.
    EXPECT_EQ(Mask(clear, clBlack), "#......#\n.######.\n.######.\n.######.\n.######.\n#......#\n");

    // A full ellipse in a 12-pixel square stays symmetric.
    TBitmap circle = Uniform(12, 12, clBlack);
    circle.Canvas().Brush.Style = bsClear;
    circle.Canvas().Pen.Color = clRed;
    circle.Canvas().RoundRect({0, 0, 12, 12}, 12, 12);
    // Two comparisons are enough for full symmetry. Mirroring x and swapping x with y together
    // also give the top to bottom mirror: (x, y) equals (y, x), which equals (11 - y, x), which
    // equals (x, 11 - y).
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(circle.Pixel(x, y), circle.Pixel(11 - x, y));
            EXPECT_EQ(circle.Pixel(x, y), circle.Pixel(y, x));
        }
    EXPECT_EQ(circle.Pixel(6, 6), clBlack);
    EXPECT_EQ(circle.Pixel(0, 0), clBlack);
    EXPECT_EQ(circle.Pixel(6, 0), clRed);
}

TEST(CanvasFrameControls, ClassicButtonsBoxesAndRadios) {
    // System colours are resolved to plain RGB first, because the bitmap's pixels are compared as
    // RGB values.
    const TColor highlight = ColorToRGB(clBtnHighlight), shadow = ColorToRGB(clBtnShadow);
    const TColor face = ColorToRGB(clBtnFace), window = ColorToRGB(clWindow),
                 ink = ColorToRGB(clWindowText);
    struct Case {
        const char* why;
        unsigned style;
        // The probe point lies in a 20 by 13 rectangle. A centred square as high as the rectangle
        // starts at column (20 - 13) / 2 = 3, so column 2 must keep the black background for the
        // check box.
        TPoint at;
        TColor expected;
    };
    const Case cases[] = {
        {"raised button lit at the top left", DFCS_BUTTONPUSH, {0, 0}, highlight},
        {"raised button dark at the bottom right",
         DFCS_BUTTONPUSH,
         {19, 12},
         ColorToRGB(cl3DDkShadow)},
        {"button face", DFCS_BUTTONPUSH, {10, 7}, face},
        {"pushed button shaded at the top left", DFCS_BUTTONPUSH | DFCS_PUSHED, {0, 0}, shadow},
        {"pushed button lit at the bottom right",
         DFCS_BUTTONPUSH | DFCS_PUSHED,
         {19, 12},
         highlight},
        {"check box white inside", DFCS_BUTTONCHECK, {9, 6}, window},
        {"pushed check box grey inside", DFCS_BUTTONCHECK | DFCS_PUSHED, {9, 6}, face},
        {"check box square centred", DFCS_BUTTONCHECK, {2, 6}, clBlack},
        {"check box tick", DFCS_BUTTONCHECK | DFCS_CHECKED, {8, 8}, ink},
        {"radio corner untouched", DFCS_BUTTONRADIO, {4, 0}, clBlack},
        {"radio inside", DFCS_BUTTONRADIO, {10, 4}, window},
        {"radio dot", DFCS_BUTTONRADIO | DFCS_CHECKED, {10, 7}, ink},
    };
    for (const Case& c : cases) {
        TBitmap b = Uniform(20, 13, clBlack);
        // The rectangle is made anew for each case because DrawFrameControl can write to it, as
        // the DFCS_ADJUSTRECT call below shows.
        TRect r{0, 0, 20, 13};
        DrawFrameControl(b.Canvas(), r, DFC_BUTTON, c.style);
        EXPECT_EQ(b.Pixel(c.at.X, c.at.Y), c.expected) << c.why;
    }
    TBitmap b = Uniform(20, 13, clBlack);
    TRect r{0, 0, 20, 13};
    DrawFrameControl(b.Canvas(), r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    // With DFCS_ADJUSTRECT the rectangle comes back as the area inside the button's edges, 2
    // pixels in on each side: 20 by 13 becomes 16 by 9.
    EXPECT_EQ(r, (TRect{2, 2, 18, 11}));
}

TEST(CanvasText, DrawsInsideItsRectangleCentredAndClipped) {
    TBitmap b = Uniform(120, 40, clWhite);
    TCanvas& c = b.Canvas();
    c.Font.Color = clBlack;
    c.Brush.Style = bsClear;
    const TRect rect{10, 5, 110, 35};
    const int height =
        DrawText(c, u"Сепия", rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(height, 5);
    const TRect ink = InkBox(b, clWhite);
    // The check has to stop the test here, since the box of an empty drawing is inside out and its
    // middle would mean nothing.
    ASSERT_FALSE(ink.IsEmpty()) << "something was drawn";
    EXPECT_GE(ink.Left, rect.Left);
    EXPECT_LE(ink.Right, rect.Right);
    // The rectangle's middle is (10 + 110) / 2 = 60 across and (5 + 35) / 2 = 20 down. The
    // tolerances are there because centring works on the text's box, while the ink inside that box
    // need not be even on both sides.
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 60, 3);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 20, 4);

    // Clipped to the canvas's region as well as to its own rectangle.
    TBitmap clipped = Uniform(120, 40, clWhite);
    clipped.Canvas().Font.Color = clBlack;
    clipped.Canvas().Brush.Style = bsClear;
    // The clip ends at column 60, the middle of the centred text, so it has to cut the word in
    // half. Right is exclusive, which makes 59 the last column that may hold ink.
    clipped.Canvas().SetClipRect({0, 0, 60, 40});
    DrawText(clipped.Canvas(), u"Сепия", rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_LE(InkBox(clipped, clWhite).Right, 60);

    // A solid brush fills behind the text; a clear one leaves the background.
    TBitmap solid = Uniform(120, 40, clWhite);
    solid.Canvas().Brush.Color = clLime;
    solid.Canvas().Font.Color = clBlack;
    DrawText(solid.Canvas(), u"Сепия", rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_EQ(Mask(solid, clLime).find('#') != std::string::npos, true);
    // The rectangle's own corner stays white: the solid brush fills behind the text, not the whole
    // rectangle passed in.
    EXPECT_EQ(solid.Pixel(rect.Left, rect.Top), clWhite);
}

TEST(CanvasText, EllipsisAndPrefixes) {
    // Draws one line on a fresh white bitmap and returns the width of the visible ink, so two
    // calls can be compared without knowing the font's measurements.
    auto inkWidth = [](std::u16string_view text, unsigned flags, int width) {
        TBitmap b = Uniform(300, 30, clWhite);
        b.Canvas().Font.Color = clBlack;
        b.Canvas().Brush.Style = bsClear;
        DrawText(b.Canvas(), text, {0, 0, width, 30}, flags | DT_SINGLELINE | DT_VCENTER);
        return InkBox(b, clWhite).Width();
    };
    const std::u16string longText = u"Очень длинная подпись для узкой кнопки";
    EXPECT_LE(inkWidth(longText, DT_END_ELLIPSIS, 60), 60);
    // The same text takes more than 120 pixels when it has room, which shows that the limit of 60
    // above was met by shortening it.
    EXPECT_GT(inkWidth(longText, DT_END_ELLIPSIS, 300), 120);
    // "&&" draws one ampersand unless prefixes are off.
    EXPECT_LT(inkWidth(u"A&&&&B", 0, 300), inkWidth(u"A&&&&B", DT_NOPREFIX, 300));
    // With prefixes on, "A&&B" must look exactly like "A&B" drawn with them off. In the line
    // above, the four ampersands become two with prefixes and stay four without.
    EXPECT_EQ(inkWidth(u"A&&B", 0, 300), inkWidth(u"A&B", DT_NOPREFIX, 300));

    // Word break puts the words on more lines than one.
    TBitmap wrapped = Uniform(80, 80, clWhite);
    wrapped.Canvas().Font.Color = clBlack;
    wrapped.Canvas().Brush.Style = bsClear;
    DrawText(wrapped.Canvas(), u"один два три четыре", {0, 0, 50, 80}, DT_WORDBREAK);
    // The height stands in for a line count: ink more than 20 pixels high is taken as more than
    // one line at the default font size, which the saved state test above shows to be 8.
    EXPECT_GT(InkBox(wrapped, clWhite).Height(), 20);
    EXPECT_LE(InkBox(wrapped, clWhite).Right, 50);
}
