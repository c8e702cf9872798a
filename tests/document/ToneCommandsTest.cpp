/*
 * Checks tone commands by comparing pixels: each case runs a command on a small noise picture
 * through a document, and calls the effect routine directly on a copy. The arguments for the
 * command come from parsing a batch step, so the parser, the command table and the document's run
 * are tested together.
 */
#include "batch/BatchJob.h"
#include "document/PictureDocument.h"
#include "effects/Blur.h"
#include "effects/ToneEffects.h"
#include "support/TestPictures.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tavrix;
using test::Noise;

namespace {

struct CommandCase {
    const char* Id;
    const char* BatchStep; // as tavrix-batch takes it
    // Changes the bitmap in place; it is handed a copy already converted to 24 bits.
    std::function<void(TBitmap&)> Expected;
};

} // namespace

// Each menu row runs its routine with the arguments of its menu item or dialog, the
// dialog rows taking slider positions as tavrix-batch passes them.
TEST(ToneCommands, RowsRunTheirRoutinesWithTheirArguments) {
    // Slider positions count from 0, so some routines get a shifted value: brightness 0 becomes
    // -30 and 199 becomes 169, while rgb 150,100,0 becomes 50, 0, -100.
    const CommandCase cases[] = {
        {"night-vision", "night-vision", [](TBitmap& b) { TwoColorMap(b, clLime, clBlack); }},
        {"tv", "tv", [](TBitmap& b) { TvLines(b, 1, 100); }},
        {"darken", "darken", [](TBitmap& b) { Darken(b, 70); }},
        {"lighten", "lighten", [](TBitmap& b) { Lighten(b, 30); }},
        {"tint", "tint=ff0000", [](TBitmap& b) { TintOneColor(b, 190, clRed); }},
        {"brightness", "brightness=0", [](TBitmap& b) { AdjustBrightness(b, -30); }},
        {"brightness", "brightness=199", [](TBitmap& b) { AdjustBrightness(b, 169); }},
        {"rgb", "rgb=150,100,0", [](TBitmap& b) { AdjustRgb(b, 50, 0, -100); }},
        {"blur", "blur=2", [](TBitmap& b) { Blur(b, 2); }},
        {"sharpness", "sharpness=100", [](TBitmap& b) { DiagonalSharpen(b, 100); }},
    };
    for (const CommandCase& c : cases) {
        // Traced by step, since both brightness cases share one Id.
        SCOPED_TRACE(c.BatchStep);
        const TEffectCommand* command = FindCommandById(c.Id);
        ASSERT_NE(command, nullptr);
        const TBatchStep step = ParseBatchStep(c.BatchStep);
        ASSERT_EQ(step.Command, command);
        TPictureDocument doc;
        doc.Picture() = Noise(7, 5, 42);
        doc.Picture().SetPixelFormat(pf8bit);
        // Copied after the reduction to 8 bits, so both sides start from the same palette colours.
        TBitmap expected = doc.Picture();
        expected.SetPixelFormat(pf24bit);
        c.Expected(expected);
        ASSERT_TRUE(doc.RunCommand(*command, step.Args));
        // The conversion to 24 bits and the effect together make one undo step.
        EXPECT_EQ(doc.History().Count(), 1u);
        EXPECT_EQ(doc.Picture().PixelFormat(), pf24bit);
        ASSERT_EQ(doc.Picture().Width(), 7);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(doc.Picture().Pixel(x, y), expected.Pixel(x, y)) << x << ", " << y;
    }
}
