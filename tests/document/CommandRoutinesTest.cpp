// Every row of the command table runs its routine with the arguments of its menu
// item or dialog, through the document as the menu and tavrix-batch run it.
#include "batch/BatchJob.h"
#include "document/PictureDocument.h"
#include "effects/BilinearResample.h"
#include "effects/Blur.h"
#include "effects/Convolution.h"
#include "effects/GeometricEffects.h"
#include "effects/LightEffects.h"
#include "effects/ToneEffects.h"
#include "effects/TskBmp.h"
#include "platform/Random.h"
#include "support/TestPictures.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

using namespace tavrix;
using namespace tavrix::test;

namespace {

using Direct = std::function<void(TBitmap&)>;

// A working bitmap's effect on a 24-bit bitmap, the working bitmap drawn back.
Direct OnWorking(void (*effect)(TskBmp&)) {
    return [effect](TBitmap& b) {
        const std::unique_ptr<TskBmp> working = TskBmp::CreateFromBitmap(b);
        effect(*working);
        working->DrawTo(b.Canvas(), 0, 0);
    };
}

struct RowCase {
    const char* step; // as tavrix-batch takes it: the id, and the arguments of a dialog
    TEffectRoute route;
    // The picture's format before: a working bitmap writes back into it, every other
    // route leaves 24 bits.
    TPixelFormat format;
    Direct direct; // what the row should do, on the picture made 24-bit
};

const RowCase Rows[] = {
    {"sharpness=100", TEffectRoute::AllOrNothing, pf8bit,
     [](TBitmap& b) { DiagonalSharpen(b, 100); }},
    {"blend=1", TEffectRoute::WorkingBitmap, pf32bit,
     OnWorking([](TskBmp& b) { b.DiagonalBlend(b, 1); })},
    {"noise=100", TEffectRoute::WorkingBitmap, pf32bit,
     OnWorking([](TskBmp& b) { b.AddNoise(100); })},
    // Position 0 is -30 %, 199 is +169 %.
    {"brightness=0", TEffectRoute::Picture, pf8bit, [](TBitmap& b) { AdjustBrightness(b, -30); }},
    {"brightness=199", TEffectRoute::Picture, pf8bit, [](TBitmap& b) { AdjustBrightness(b, 169); }},
    {"blur=2", TEffectRoute::AllOrNothing, pf8bit, [](TBitmap& b) { Blur(b, 2); }},
    {"wave", TEffectRoute::WorkingBitmap, pf32bit, OnWorking([](TskBmp& b) { b.Wave(3, 3, 3); })},
    {"mirror", TEffectRoute::WorkingBitmap, pf32bit, OnWorking([](TskBmp& b) { b.MirrorInto(b); })},
    {"mosaic", TEffectRoute::WorkingBitmap, pf32bit, OnWorking([](TskBmp& b) { b.Mosaic(7); })},
    {"sepia", TEffectRoute::WorkingBitmap, pf32bit, OnWorking([](TskBmp& b) { b.Sepia(); })},
    {"invert", TEffectRoute::WorkingBitmap, pf32bit, OnWorking([](TskBmp& b) { b.Invert(); })},
    {"grayscale", TEffectRoute::WorkingBitmap, pf32bit,
     OnWorking([](TskBmp& b) { b.Grayscale(); })},
    {"red", TEffectRoute::WorkingBitmap, pf32bit,
     OnWorking([](TskBmp& b) { b.MixWithColor(b, RGBColor(10, 0, 0), 150.0); })},
    {"spray", TEffectRoute::Picture, pf24bit, [](TBitmap& b) { Spray(b, 5, 5, clWhite); }},
    {"blocks", TEffectRoute::Picture, pf24bit,
     [](TBitmap& b) { Blocks(b, b.Width() / 25, b.Height() / 25, 5, clWhite); }},
    {"skew", TEffectRoute::Picture, pf24bit, [](TBitmap& b) { Skew(b, clWhite, 7.151, -5.8); }},
    {"sine-wave", TEffectRoute::Picture, pf24bit, [](TBitmap& b) { SineWave(b, 5, 5, clWhite); }},
    {"relief", TEffectRoute::AllOrNothing, pf24bit, [](TBitmap& b) { Relief(b); }},
    {"edges", TEffectRoute::AllOrNothing24Bit, pf32bit,
     [](TBitmap& b) {
         Convolve3x3({1, 1, 1, 1, -2, 1, -1, -1, -1}, b, 1);
     }},
    {"smooth", TEffectRoute::AllOrNothing24Bit, pf32bit,
     [](TBitmap& b) {
         Convolve3x3({2, 2, 2, 2, 0, 2, 2, 2, 2}, b, 16);
     }},
    {"night-vision", TEffectRoute::Picture, pf8bit,
     [](TBitmap& b) { TwoColorMap(b, clLime, clBlack); }},
    {"tv", TEffectRoute::Picture, pf8bit, [](TBitmap& b) { TvLines(b, 1, 100); }},
    // Every thumb starts in the middle, at no change.
    {"rgb=150,100,0", TEffectRoute::Picture, pf8bit, [](TBitmap& b) { AdjustRgb(b, 50, 0, -100); }},
    {"darken", TEffectRoute::AllOrNothing, pf8bit, [](TBitmap& b) { Darken(b, 70); }},
    {"lighten", TEffectRoute::AllOrNothing, pf8bit, [](TBitmap& b) { Lighten(b, 30); }},
    {"glow", TEffectRoute::AllOrNothing, pf24bit, [](TBitmap& b) { BilinearResample(b, b); }},
    {"shards", TEffectRoute::AllOrNothing, pf24bit, [](TBitmap& b) { Shards(b, b, 850); }},
    {"flash", TEffectRoute::AllOrNothing, pf24bit, [](TBitmap& b) { Flash(b, 3); }},
    {"split-screen", TEffectRoute::AllOrNothing, pf24bit, [](TBitmap& b) { SplitScreen(b, b, 2); }},
    {"plasma", TEffectRoute::AllOrNothing, pf24bit, [](TBitmap& b) { Plasma(b, b, b, 10, 1); }},
    {"tint=ff0000", TEffectRoute::Picture, pf8bit, [](TBitmap& b) { TintOneColor(b, 190, clRed); }},
};

} // namespace

TEST(CommandRoutines, EveryRowRunsItsRoutineWithItsArguments) {
    // A fixed seed holds for the rest of the run: the commands that seed from the
    // clock then draw on from it, as tavrix-batch --seed wants.
    FixSeed(77);
    std::set<std::string_view> covered;
    for (const RowCase& row : Rows) {
        SCOPED_TRACE(row.step);
        const TBatchStep step = ParseBatchStep(row.step);
        covered.insert(step.Command->Id);
        EXPECT_EQ(step.Command->Route, row.route);
        TPictureDocument doc;
        doc.Picture() = Busy(60, 52);
        doc.Picture().SetPixelFormat(row.format);
        const TBitmap before = doc.Picture();
        TBitmap expected = before;
        expected.SetPixelFormat(pf24bit);
        RandSeed(5);
        row.direct(expected);
        RandSeed(5);
        ASSERT_TRUE(doc.RunCommand(*step.Command, step.Args));
        EXPECT_EQ(doc.History().Count(), 1u);
        EXPECT_EQ(doc.Picture().PixelFormat(),
                  row.route == TEffectRoute::WorkingBitmap ? row.format : pf24bit);
        EXPECT_TRUE(SamePixels(doc.Picture(), expected));
        EXPECT_FALSE(SamePixels(doc.Picture(), before)) << "the picture should change";
        doc.UndoLastEffect();
        EXPECT_TRUE(SamePicture(doc.Picture(), before));
    }
    // A new row needs its case here.
    for (const TEffectCommand& c : EffectCommands())
        EXPECT_TRUE(covered.contains(c.Id)) << c.Id << " has no case";
}
