#include "app/PictureView.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace tavrix;

namespace {

TBitmap Filled(int w, int h, TColor colour) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, colour);
    return b;
}

} // namespace

TEST(PictureView, ShrinksLargePicturesWithTheirAspectAndKeepsSmallOnes) {
    struct Case {
        QSize picture;
        bool center;
        QRect drawn; // in a 200 x 100 view
    };
    const Case cases[] = {
        {{400, 100}, false, {0, 0, 200, 50}}, // wider: width decides
        {{400, 100}, true, {0, 25, 200, 50}},
        {{100, 400}, true, {87, 0, 25, 100}},  // taller: height decides
        {{300, 300}, true, {50, 0, 100, 100}}, // square, too high: height decides
        {{300, 120}, true, {0, 10, 200, 80}},  // wider and too high: width first, then fits
        {{250, 110}, true, {0, 6, 200, 87}},   // 200 / (250 / 110) is just under 88
        {{201, 20}, false, {0, 0, 200, 19}},   // truncated, never rounded up
        {{50, 40}, false, {0, 0, 50, 40}},     // small: own size, top left before any open
        {{50, 40}, true, {75, 30, 50, 40}},
        {{200, 100}, true, {0, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        TPictureView view;
        view.resize(200, 100);
        const TBitmap picture = Filled(c.picture.width(), c.picture.height(), clRed);
        view.SetPicture(&picture);
        view.SetCenter(c.center);
        EXPECT_EQ(view.PictureRect(), c.drawn) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(PictureView, EmptyBeforeAnyPicture) {
    TPictureView view;
    view.resize(50, 50);
    EXPECT_TRUE(view.PictureRect().isEmpty());
    const TBitmap empty;
    view.SetPicture(&empty);
    EXPECT_TRUE(view.PictureRect().isEmpty());
    view.grab(); // paints without a picture
    EXPECT_EQ(view.ScaledBuilds(), 0);
}

TEST(PictureView, DrawsThePixelsOfEveryFormatInTheirColours) {
    for (TPixelFormat format : {pf24bit, pf8bit, pf4bit, pf16bit, pf32bit}) {
        TBitmap picture(2, 2);
        picture.SetPixel(0, 0, clRed);
        picture.SetPixel(1, 0, clBlue);
        picture.SetPixel(0, 1, clLime);
        picture.SetPixel(1, 1, clWhite);
        picture.SetPixelFormat(format);
        TPictureView view;
        view.resize(20, 20);
        view.SetPicture(&picture);
        const QImage shot = view.grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), QColor(255, 0, 0)) << format;
        EXPECT_EQ(shot.pixelColor(1, 0), QColor(0, 0, 255)) << format;
        EXPECT_EQ(shot.pixelColor(0, 1), QColor(0, 255, 0)) << format;
        EXPECT_EQ(shot.pixelColor(1, 1), QColor(255, 255, 255)) << format;
    }
}

TEST(PictureView, ScalesOncePerPictureOrSizeNotPerPaint) {
    const TBitmap picture = Filled(400, 300, clGreen);
    TPictureView view;
    view.resize(100, 100);
    view.SetPicture(&picture);
    view.grab();
    view.grab();
    view.grab();
    EXPECT_EQ(view.ScaledBuilds(), 1);
    view.resize(120, 90);
    view.grab();
    view.grab();
    EXPECT_EQ(view.ScaledBuilds(), 2);
    view.PictureChanged();
    view.grab();
    EXPECT_EQ(view.ScaledBuilds(), 3);
}
