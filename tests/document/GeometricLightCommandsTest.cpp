#include "document/PictureDocument.h"
#include "effects/BilinearResample.h"
#include "effects/GeometricEffects.h"
#include "effects/LightEffects.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>

using namespace tavrix;
using namespace tavrix::test;

namespace {

struct Row {
    const char* id;
    TEffectRoute route;
    void (*direct)(TBitmap&); // what the command should do to its picture or copy
};

const Row Rows[] = {
    {"sine-wave", TEffectRoute::Picture, [](TBitmap& b) { SineWave(b, 5, 5, clWhite); }},
    {"skew", TEffectRoute::Picture, [](TBitmap& b) { Skew(b, clWhite, 7.151, -5.8); }},
    {"blocks", TEffectRoute::Picture,
     [](TBitmap& b) {
         Blocks(b, std::max(1, b.Width() / 25), std::max(1, b.Height() / 25), 5, clWhite);
     }},
    {"spray", TEffectRoute::Picture, [](TBitmap& b) { Spray(b, 5, 5, clWhite); }},
    {"split-screen", TEffectRoute::AllOrNothing, [](TBitmap& b) { SplitScreen(b, b, 2); }},
    {"glow", TEffectRoute::AllOrNothing, [](TBitmap& b) { BilinearResample(b, b); }},
    {"shards", TEffectRoute::AllOrNothing, [](TBitmap& b) { Shards(b, b, 850); }},
    {"flash", TEffectRoute::AllOrNothing, [](TBitmap& b) { Flash(b, 3); }},
    {"plasma", TEffectRoute::AllOrNothing, [](TBitmap& b) { Plasma(b, b, b, 10, 1); }},
    {"relief", TEffectRoute::AllOrNothing, [](TBitmap& b) { Relief(b); }},
};

} // namespace

TEST(GeometricLightCommands, RowsRunTheirRoutinesWithTheFixedArguments) {
    // A fixed seed holds for the rest of the run: the commands that seed from the
    // clock then draw on from it, as tavrix-batch --seed wants.
    FixSeed(77);
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.id);
        const TEffectCommand* command = FindCommandById(row.id);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->Route, row.route);
        TPictureDocument doc;
        doc.Picture() = Busy(60, 52);
        RandSeed(5);
        ASSERT_TRUE(doc.RunCommand(*command));
        EXPECT_EQ(doc.History().Count(), 1u);
        TBitmap expected = Busy(60, 52);
        RandSeed(5);
        row.direct(expected);
        EXPECT_TRUE(SamePixels(doc.Picture(), expected));
        EXPECT_FALSE(SamePixels(doc.Picture(), Busy(60, 52)));
        doc.UndoLastEffect();
        EXPECT_TRUE(SamePixels(doc.Picture(), Busy(60, 52)));
    }
}

TEST(GeometricLightCommands, BlocksUnderTwentyFivePixelsUseBlocksOfOnePixel) {
    FixSeed(1);
    for (const auto& [w, h] : {std::pair{24, 40}, {40, 3}, {1, 1}}) {
        TPictureDocument doc;
        doc.Picture() = Unique(w, h);
        RandSeed(8);
        doc.RunCommand(*FindCommandById("blocks"));
        TBitmap expected = Unique(w, h);
        RandSeed(8);
        Blocks(expected, w < 25 ? 1 : w / 25, h < 25 ? 1 : h / 25, 5, clWhite);
        EXPECT_TRUE(SamePixels(doc.Picture(), expected)) << w << "x" << h;
    }
}

TEST(GeometricLightCommands, EveryCommandStaysInsideEveryPicture) {
    // Under the sanitizer build a read or write outside a row fails here.
    FixSeed(3);
    for (const Row& row : Rows)
        for (const auto& size : OddSizes)
            for (const TPixelFormat format : {pf24bit, pf8bit}) {
                TPictureDocument doc;
                doc.Picture() = Busy(size[0], size[1]);
                doc.Picture().SetPixelFormat(format);
                ASSERT_NO_THROW(doc.RunCommand(*FindCommandById(row.id)))
                    << row.id << " " << size[0] << "x" << size[1];
                EXPECT_FALSE(doc.Picture().Empty()) << row.id;
                if (std::string(row.id) != "skew") {
                    EXPECT_EQ(doc.Picture().Width(), size[0]) << row.id;
                    EXPECT_EQ(doc.Picture().Height(), size[1]) << row.id;
                }
            }
}

TEST(GeometricLightCommands, SkewTooLargeReportsAndKeepsThePicture) {
    TPictureDocument doc;
    doc.Picture() = TBitmap(MaxBitmapSide, 4);
    doc.Picture().SetPixel(9, 2, clLime);
    EXPECT_THROW(doc.RunCommand(*FindCommandById("skew")), EOutOfResources);
    EXPECT_EQ(doc.Picture().Width(), MaxBitmapSide);
    EXPECT_EQ(doc.Picture().Pixel(9, 2), clLime);
    EXPECT_EQ(doc.History().Count(), 1u) << "the snapshot stays, as for any failed picture effect";
}

TEST(GeometricLightCommands, SprayOnePixelWideTurnsWhite) {
    TPictureDocument doc;
    doc.Picture() = Unique(1, 12);
    doc.RunCommand(*FindCommandById("spray"));
    EXPECT_TRUE(SamePixels(doc.Picture(), Uniform(1, 12, clWhite)));
}
