// The menu rows of the colour, spatial and convolution effects run through the
// document, as the menu and tavrix-batch run them.
#include "document/PictureDocument.h"
#include "platform/Random.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tavrix;

namespace {

TBitmap Picture(TColor first) {
    TBitmap b(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            b.SetPixel(x, y, RGBColor(x * 25, y * 25, (x + y) * 12));
    b.SetPixel(0, 0, first);
    return b;
}

struct CommandCase {
    const char* id;
    int position;
    TColor first; // pixel (0, 0) before
    std::function<void(const TBitmap& before, const TBitmap& after)> check;
};

} // namespace

TEST(WorkingEffectCommands, EachRowRunsItsEffectWithItsArguments) {
    const CommandCase cases[] = {
        {"sepia", 0, RGBColor(100, 50, 0),
         [](const TBitmap&, const TBitmap& a) { EXPECT_EQ(a.Pixel(0, 0), RGBColor(74, 62, 50)); }},
        {"grayscale", 0, RGBColor(0, 50, 0),
         [](const TBitmap&, const TBitmap& a) { EXPECT_EQ(a.Pixel(0, 0), RGBColor(29, 29, 29)); }},
        {"red", 0, RGBColor(9, 40, 40),
         [](const TBitmap&, const TBitmap& a) {
             EXPECT_EQ(a.Pixel(0, 0), RGBColor(159, 0, 0));
             EXPECT_EQ(a.Pixel(1, 0), RGBColor(0, 0, 0)); // red 25
         }},
        {"mosaic", 0, clBlack,
         [](const TBitmap& b, const TBitmap& a) {
             EXPECT_EQ(a.Pixel(6, 6), b.Pixel(0, 0));
             EXPECT_EQ(a.Pixel(9, 9), b.Pixel(7, 7));
         }},
        {"mirror", 0, clBlack,
         [](const TBitmap& b, const TBitmap& a) {
             EXPECT_EQ(a.Pixel(3, 9), b.Pixel(3, 0));
             EXPECT_EQ(a.Pixel(3, 4), b.Pixel(3, 4));
         }},
        {"wave", 0, clBlack,
         [](const TBitmap& b, const TBitmap& a) {
             // Row 3: sin(1) * 3 = 2.52 moves the source three columns right.
             EXPECT_EQ(a.Pixel(0, 3), b.Pixel(3, 3));
             EXPECT_EQ(a.Pixel(0, 0), b.Pixel(0, 0));
         }},
        {"edges", 0, clBlack,
         [](const TBitmap&, const TBitmap& a) {
             // Inside the ramp the rows above weigh less than those below: black.
             EXPECT_EQ(a.Pixel(4, 4), clBlack);
             // Above row 0 lies row 9: green 3 * 225 - 3 * 25, blue 468 - 180.
             EXPECT_EQ(a.Pixel(4, 0), RGBColor(0, 255, 255));
         }},
        {"smooth", 0, clBlack,
         [](const TBitmap& b, const TBitmap& a) {
             // A linear ramp is its own mean inside the picture.
             EXPECT_EQ(a.Pixel(4, 4), b.Pixel(4, 4));
             EXPECT_NE(a.Pixel(0, 0), b.Pixel(0, 0));
         }},
        {"blend", 1, clWhite,
         [](const TBitmap& b, const TBitmap& a) {
             EXPECT_EQ(a.Pixel(0, 0), clWhite); // white is its own mask
             // (1, 1) is the mean of (0, 0), (0, 2), (2, 0), (2, 2) as changed by then.
             EXPECT_NE(a.Pixel(1, 1), b.Pixel(1, 1));
         }},
        {"noise", 100, clWhite,
         [](const TBitmap&, const TBitmap& a) {
             for (int v :
                  {GetRValue(a.Pixel(0, 0)), GetGValue(a.Pixel(0, 0)), GetBValue(a.Pixel(0, 0))})
                 EXPECT_GE(v, 205);
         }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.id);
        const TEffectCommand* command = FindCommandById(c.id);
        ASSERT_NE(command, nullptr);
        TPictureDocument doc;
        doc.Picture() = Picture(c.first);
        doc.Picture().SetPixelFormat(pf32bit);
        const TBitmap before = doc.Picture();
        TEffectArgs args;
        args.Positions[0] = c.position;
        RandSeed(1);
        ASSERT_TRUE(doc.RunCommand(*command, args));
        EXPECT_EQ(doc.History().Count(), 1u);
        // Working-bitmap effects keep the picture's format; the convolutions leave 24 bits.
        EXPECT_EQ(doc.Picture().PixelFormat(),
                  command->Route == TEffectRoute::AllOrNothing24Bit ? pf24bit : pf32bit);
        c.check(before, doc.Picture());
        doc.UndoLastEffect();
        EXPECT_EQ(doc.Picture().Pixel(5, 5), before.Pixel(5, 5));
    }
}
