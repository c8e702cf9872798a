/*
 * Runs the geometric and light commands through a document on pictures of awkward size: narrower
 * than a block, one pixel wide, or as wide as a bitmap may be. Where a random effect is compared
 * with a direct call, RandSeed is set to the same value before both, so that they draw the same
 * numbers.
 */
#include "document/PictureDocument.h"
#include "effects/GeometricEffects.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>

using namespace tavrix;
using namespace tavrix::test;

TEST(GeometricLightCommands, BlocksUnderTwentyFivePixelsUseBlocksOfOnePixel) {
    FixSeed(1);
    // The block size is a twenty-fifth of each side, and 24 / 25 would be 0 in whole numbers. So
    // 24x40 expects blocks of 1 by 1, the height giving 40 / 25 = 1 by itself.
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
    for (const std::string id : {"sine-wave", "skew", "blocks", "spray", "split-screen", "glow",
                                 "shards", "flash", "plasma", "relief"})
        for (const auto& size : OddSizes)
            for (const TPixelFormat format : {pf24bit, pf8bit}) {
                TPictureDocument doc;
                doc.Picture() = Busy(size[0], size[1]);
                doc.Picture().SetPixelFormat(format);
                ASSERT_NO_THROW(doc.RunCommand(*FindCommandById(id)))
                    << id << " " << size[0] << "x" << size[1];
                EXPECT_FALSE(doc.Picture().Empty()) << id;
                // Skew is left out because its result may differ in size from the picture it was
                // given.
                if (id != "skew") {
                    EXPECT_EQ(doc.Picture().Width(), size[0]) << id;
                    EXPECT_EQ(doc.Picture().Height(), size[1]) << id;
                }
            }
}

TEST(GeometricLightCommands, SkewTooLargeReportsAndKeepsThePicture) {
    TPictureDocument doc;
    doc.Picture() = TBitmap(MaxBitmapSide, 4);
    // The picture is already at the widest allowed side, so the skewed one can't be made. The lime
    // pixel shows that the contents survive the failure, which the width alone would not.
    doc.Picture().SetPixel(9, 2, clLime);
    EXPECT_THROW(doc.RunCommand(*FindCommandById("skew")), EOutOfResources);
    EXPECT_EQ(doc.Picture().Width(), MaxBitmapSide);
    EXPECT_EQ(doc.Picture().Pixel(9, 2), clLime);
    EXPECT_EQ(doc.History().Count(), 1u) << "the snapshot stays, as for any failed picture effect";
}

// No seed is set here, so the white result must hold for whatever numbers are drawn.
TEST(GeometricLightCommands, SprayOnePixelWideTurnsWhite) {
    TPictureDocument doc;
    doc.Picture() = Unique(1, 12);
    doc.RunCommand(*FindCommandById("spray"));
    EXPECT_TRUE(SamePixels(doc.Picture(), Uniform(1, 12, clWhite)));
}
