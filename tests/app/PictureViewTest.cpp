#include "app/PictureView.h"

#include "support/TestPictures.h"
#include "support/WideGamutProfile.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrix;
using test::Busy;
using test::Uniform;

namespace {

// A drag in the view with one button, through one step in between, as the mouse
// gives it.
void Drag(TPictureView& view, Qt::MouseButton button, QPointF from, QPointF to,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* area = view.viewport();
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, area->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(area, &event);
    };
    send(QEvent::MouseButtonPress, from, button, button);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    send(QEvent::MouseMove, to, Qt::NoButton, button);
    send(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

int AspectIndex(std::string_view caption) {
    const auto choices = AspectChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].Caption == caption) return int(i);
    return -1;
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
        const TBitmap picture = Uniform(c.picture.width(), c.picture.height(), clRed);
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
    EXPECT_EQ(view.PyramidBuilds(), 0);
    EXPECT_EQ(view.Paints(), 0);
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

// The pyramid is made once per change of the picture; paints, resizes, zooms and
// scrolls only choose the level to draw from, and a shrunk picture is smooth from
// its first paint.
TEST(PictureView, BuildsThePyramidOncePerChangeAndDrawsShrunkSmoothAtOnce) {
    TBitmap picture = Uniform(1200, 900, clBlue);
    TPictureView view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetPicture(&picture);
    const QPoint middle = view.PictureRect().center();
    auto colourShown = [&] { return view.viewport()->grab().toImage().pixelColor(middle); };
    EXPECT_EQ(colourShown(), QColor(0, 0, 255));
    EXPECT_TRUE(view.LastPaintSmooth());
    EXPECT_EQ(view.LastPaintLevel(), 3); // 150 x 112 is the last level of 100 or more rows
    view.resize(120, 90);
    colourShown();
    view.ZoomTo(0.5, {0, 0});
    for (int x : {50, 120, 300}) {
        view.horizontalScrollBar()->setValue(x);
        colourShown();
    }
    EXPECT_EQ(view.ScrollOffset().x(), 300);
    EXPECT_EQ(view.LastPaintLevel(), 1);
    EXPECT_EQ(view.PyramidBuilds(), 1);

    picture = Uniform(1200, 900, clRed);
    view.PictureChanged();
    EXPECT_EQ(colourShown(), QColor(255, 0, 0));
    EXPECT_TRUE(view.LastPaintSmooth());
    EXPECT_EQ(view.PyramidBuilds(), 2);
}

// While work on another thread may change the picture, the view keeps off its rows
// and draws from the first halving; afterwards from the rows again.
TEST(PictureView, BusyPictureIsDrawnFromTheViewsOwnLevels) {
    TBitmap picture = Busy(300, 200);
    TPictureView view;
    view.resize(400, 300);
    view.SetPicture(&picture);
    view.grab();
    EXPECT_EQ(view.LastPaintLevel(), 0);
    EXPECT_FALSE(view.LastPaintSmooth());
    view.SetPictureBusy(true);
    picture.Row(0)[0] ^= 0xFF; // the work has begun
    view.grab();
    EXPECT_EQ(view.LastPaintLevel(), 1);
    view.SetPictureBusy(false);
    view.PictureChanged();
    view.grab();
    EXPECT_EQ(view.LastPaintLevel(), 0);
}

// The frame drawn from a level equals the level scaled by an independent bilinear
// reference (pixel centres mapped, edges held), within the rounding of Qt's
// fixed-point filter; at 100 % and above it is the picture's pixels exactly.
TEST(PictureView, FrameMatchesAReferenceScalingOfItsLevel) {
    TBitmap picture(1000, 700);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
            picture.SetPixel(x, y,
                             RGBColor(std::uint8_t(x * 3 + y),
                                      std::uint8_t(128 + 100 * std::sin(x / 9.0)),
                                      std::uint8_t((x / 7 + y / 5) * 11)));
    struct Case {
        double scale; // 0: fitted to the view
        QPoint scroll;
        const char* why;
    };
    const Case cases[] = {
        {0, {0, 0}, "fit"},
        {1.0 / 3, {17, 9}, "33 %"},
        {1, {350, 222}, "100 %"},
        {4, {1601, 1203}, "400 %"},
    };
    for (const Case& c : cases) {
        TPictureView view;
        view.resize(260, 180);
        view.SetPicture(&picture);
        if (c.scale > 0) view.ZoomTo(c.scale, {0, 0});
        view.horizontalScrollBar()->setValue(c.scroll.x());
        view.verticalScrollBar()->setValue(c.scroll.y());
        const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int k = view.LastPaintLevel();
        ASSERT_GE(k, 0) << c.why;
        const TViewPyramid::TLevel& level = view.Pyramid().Level(k);
        const double kx = double(level.Width) / picture.Width();
        const double ky = double(level.Height) / picture.Height();
        const bool smooth = view.LastPaintSmooth();
        EXPECT_EQ(smooth, c.scale < 1) << c.why;
        auto at = [&](int x, int y, int channel) {
            x = std::clamp(x, 0, level.Width - 1);
            y = std::clamp(y, 0, level.Height - 1);
            return double(level.Rows[y * level.Stride + 3 * x + channel]);
        };
        const QRect drawn = view.PictureRect() & shot.rect();
        int worst = 0;
        for (int vy = drawn.top(); vy <= drawn.bottom(); vy += 3)
            for (int vx = drawn.left(); vx <= drawn.right(); vx += 3) {
                const QPointF p = view.ViewToPicture(QPointF(vx + 0.5, vy + 0.5));
                const double lx = p.x() * kx - 0.5, ly = p.y() * ky - 0.5;
                const QColor got = shot.pixelColor(vx, vy);
                const int gotBgr[3] = {got.blue(), got.green(), got.red()};
                for (int ch = 0; ch < 3; ++ch) {
                    double expected;
                    if (smooth) {
                        const int x0 = int(std::floor(lx)), y0 = int(std::floor(ly));
                        const double fx = lx - x0, fy = ly - y0;
                        expected =
                            (1 - fy) * ((1 - fx) * at(x0, y0, ch) + fx * at(x0 + 1, y0, ch)) +
                            fy * ((1 - fx) * at(x0, y0 + 1, ch) + fx * at(x0 + 1, y0 + 1, ch));
                    } else {
                        expected = at(int(std::floor(p.x())), int(std::floor(p.y())), ch);
                    }
                    worst = std::max(worst, int(std::abs(gotBgr[ch] - std::lround(expected))));
                }
            }
        EXPECT_LE(worst, smooth ? 3 : 0) << c.why;
    }
}

TEST(ViewZoom, StepsFollowTheLadderFromAnyScale) {
    struct Case {
        double from, above, below;
    };
    const Case cases[] = {
        {1.0, 2.0, 2.0 / 3},
        {0.5, 2.0 / 3, 1.0 / 3},
        {0.3, 1.0 / 3, 0.25},           // a fitted scale between steps goes to its neighbours
        {2.0 / 3, 1.0, 0.5},            // computed thirds count as the step itself
        {8.0, 8.0, 4.0},                // the top step stays
        {1.0 / 32, 1.0 / 24, 1.0 / 32}, // so does the bottom one
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ZoomStepAbove(c.from), c.above) << c.from;
        EXPECT_DOUBLE_EQ(ZoomStepBelow(c.from), c.below) << c.from;
    }
}

TEST(ViewZoom, MapsViewAndPictureCoordinatesAtEveryZoom) {
    struct Case {
        QSize picture, view;
        double scale; // 0: fitted
        QPoint scroll;
        QPointF viewPoint, picturePoint;
    };
    const Case cases[] = {
        {{400, 200}, {200, 100}, 0, {}, {100, 50}, {200, 100}}, // fitted at 50 %
        {{400, 200}, {200, 100}, 0, {}, {0, 0}, {0, 0}},
        {{50, 40}, {200, 100}, 0, {}, {75, 30}, {0, 0}},             // small: own size, centred
        {{400, 200}, {200, 100}, 1, {}, {10, 20}, {10, 20}},         // 100 %, not scrolled
        {{400, 200}, {200, 100}, 1, {150, 60}, {10, 20}, {160, 80}}, // 100 %, scrolled
        {{400, 200}, {200, 100}, 4, {800, 400}, {6, 2}, {201.5, 100.5}},
        {{400, 200}, {300, 300}, 0.5, {}, {50, 100}, {0, 0}}, // 200 x 100 centred in 300 x 300
        {{300, 300}, {100, 100}, 1.0 / 3, {}, {100, 100}, {300, 300}},
        {{10, 10}, {100, 100}, 8, {0, 0}, {8, 16}, {-0.25, 0.75}}, // 80 x 80 centred: offset 10
    };
    for (const Case& c : cases) {
        TViewGeometry g;
        g.Picture = c.picture;
        g.View = c.view;
        g.Center = true;
        g.Fitted = c.scale == 0;
        g.Scale = c.scale;
        g.Scroll = c.scroll;
        g.ClampScroll();
        const QPointF expected = c.picturePoint;
        const QPointF got = g.ViewToPicture(c.viewPoint);
        EXPECT_NEAR(got.x(), expected.x(), 1e-9) << c.scale << " at " << c.viewPoint.x();
        EXPECT_NEAR(got.y(), expected.y(), 1e-9) << c.scale << " at " << c.viewPoint.y();
        const QPointF back = g.PictureToView(got);
        EXPECT_NEAR(back.x(), c.viewPoint.x(), 1e-9);
        EXPECT_NEAR(back.y(), c.viewPoint.y(), 1e-9);
    }
}

TEST(ViewZoom, ZoomKeepsThePointUnderTheCursorWithinTheScrollRange) {
    TViewGeometry g;
    g.Picture = {400, 200};
    g.View = {200, 100};
    g.Center = true;
    const QPointF cursor(150, 30);
    const QPointF under = g.ViewToPicture(cursor); // (300, 60) fitted at 50 %
    for (double scale : {1.0, 2.0, 8.0}) {
        g.ZoomAbout(scale, cursor);
        const QPointF now = g.ViewToPicture(cursor);
        EXPECT_NEAR(now.x(), under.x(), 0.5 / scale) << scale;
        EXPECT_NEAR(now.y(), under.y(), 0.5 / scale) << scale;
    }
    // Near an edge the picture cannot scroll past its own border: zooming out at
    // the far corner of a view scrolled to the top left keeps it there.
    g.Fit();
    g.ZoomAbout(2.0, {0, 0});
    EXPECT_EQ(g.Scroll, QPoint(0, 0));
    g.ZoomAbout(1.0, {199, 99});
    EXPECT_EQ(g.Scroll, QPoint(0, 0));
    EXPECT_EQ(g.PictureRect(), QRect(0, 0, 400, 200));
    g.Fit();
    EXPECT_EQ(g.PictureRect(), QRect(0, 0, 200, 100));
}

TEST(ViewZoom, ScrollBarsTakeTheirRoomOnlyWhereTheZoomedPictureOverflows) {
    struct Case {
        QSize picture;
        double scale; // 0: fitted
        QSize view;   // in a 200 x 100 area with 10-pixel bars
    };
    const Case cases[] = {
        {{400, 200}, 0, {200, 100}}, // fitted: never a bar
        {{100, 50}, 1, {200, 100}},  // fits at its own size
        {{300, 50}, 1, {200, 90}},   // too wide: a bar across the bottom
        {{100, 150}, 1, {190, 100}}, // too high: a bar down the side
        {{300, 95}, 1, {190, 90}},   // too wide, and the bottom bar makes it too high
        {{195, 150}, 1, {190, 90}},  // too high, and the side bar makes it too wide
        {{400, 200}, 2, {190, 90}},  // both
    };
    for (const Case& c : cases) {
        TViewGeometry g;
        g.Picture = c.picture;
        g.Fitted = c.scale == 0;
        g.Scale = c.scale;
        g.LayOut({200, 100}, 10);
        EXPECT_EQ(g.View, c.view) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(PictureView, ZoomKeysAndWheelZoomAndCtrl0FitsAgain) {
    const TBitmap picture = Uniform(400, 300, clGreen);
    QWidget window;
    window.resize(220, 120);
    auto* view = new TPictureView(&window);
    view->setGeometry(0, 0, 220, 120);
    view->SetPicture(&picture);
    view->SetCenter(true);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QRect fitted = view->PictureRect();
    EXPECT_EQ(fitted, QRect(30, 0, 160, 120));

    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_FALSE(view->Fitted());
    EXPECT_DOUBLE_EQ(view->Scale(), 1.0);
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Scale(), 2.0);
    QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Scale(), 2.0 / 3);
    // Zoomed past the view, it scrolls: the bars show and take their room.
    QApplication::processEvents();
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);

    // Ctrl + wheel about the cursor, one step per notch; the wheel alone scrolls.
    const QPointF cursor(40, 30);
    const QPointF under = view->ViewToPicture(cursor);
    QWheelEvent up(cursor, view->viewport()->mapToGlobal(cursor), {}, {0, 120}, Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &up);
    EXPECT_DOUBLE_EQ(view->Scale(), 1.0);
    EXPECT_NEAR(view->ViewToPicture(cursor).x(), under.x(), 1.0);
    EXPECT_NEAR(view->ViewToPicture(cursor).y(), under.y(), 1.0);
    const QPoint before = view->ScrollOffset();
    QWheelEvent down(cursor, view->viewport()->mapToGlobal(cursor), {}, {0, -120}, Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    EXPECT_DOUBLE_EQ(view->Scale(), 1.0);
    EXPECT_GT(view->ScrollOffset().y(), before.y());

    // Dragging with the middle button moves the picture with the mouse.
    const QPoint start = view->ScrollOffset();
    Drag(*view, Qt::MiddleButton, {100, 60}, {90, 55});
    EXPECT_EQ(view->ScrollOffset(), start + QPoint(10, 5));

    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(view->Fitted());
    EXPECT_EQ(view->PictureRect(), fitted);
    QApplication::processEvents();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

TEST(PictureView, EnlargedPixelsAreSquaresAndOnlyTheVisiblePartIsRead) {
    TBitmap picture(3000, 2000);
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x)
            picture.SetPixel(x, y, RGBColor(x % 256, y % 256, (x / 256) * 16));
    TPictureView view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetPicture(&picture);
    view.SetCenter(true);
    view.ZoomTo(4.0, {0, 0});
    view.ZoomTo(4.0, {0, 0}); // a second time from the zoomed state: stays where it is
    view.horizontalScrollBar()->setValue(4 * 1000);
    view.verticalScrollBar()->setValue(4 * 500);
    const QImage shot = view.viewport()->grab().toImage();
    const QRect source = view.LastPaintedSource();
    // 200 x 100 view pixels at 400 % show 50 x 25 picture pixels, the bars less.
    EXPECT_EQ(source.topLeft(), QPoint(1000, 500));
    EXPECT_LE(source.width(), 50);
    EXPECT_LE(source.height(), 25);
    EXPECT_EQ(view.LastPaintLevel(), 0); // crisp pixels of the picture's own rows
    for (int py = 0; py < 5; ++py)
        for (int px = 0; px < 5; ++px) {
            const TColor c = picture.Pixel(1000 + px, 500 + py);
            const QColor expected(GetRValue(c), GetGValue(c), GetBValue(c));
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    ASSERT_EQ(shot.pixelColor(px * 4 + dx, py * 4 + dy), expected)
                        << px << "," << py << " +" << dx << "," << dy;
        }
}

// Drags in the view select whole picture pixels at any zoom: the view point is
// taken to the nearest pixel border of the picture under it, inside the picture.
TEST(PictureView, SelectionSnapsToWholePixelsAtAnyZoom) {
    struct Case {
        QSize picture;
        double scale;
        QPointF from, to; // from the drawn picture's top left corner
        QRect expected;
        const char* why;
    };
    const Case cases[] = {
        // 25 %: four picture pixels to a screen pixel.
        {{1000, 600}, 0.25, {10.3, 20.6}, {60, 45}, {41, 82, 199, 98}, "25 %"},
        {{1000, 600}, 0.25, {60, 45}, {-30, 400}, {0, 180, 240, 420}, "25 %, past the corner"},
        // 800 %: a picture pixel is eight screen pixels wide; 13 / 8 = 1.625.
        {{40, 30}, 8, {13, 21}, {99, 60}, {2, 3, 10, 5}, "800 %"},
        {{40, 30}, 8, {3, 3}, {2, 5}, {}, "800 %, less than half a pixel: nothing"},
    };
    for (const Case& c : cases) {
        const TBitmap picture = Uniform(c.picture.width(), c.picture.height(), clGray);
        TPictureView view;
        view.resize(400, 300);
        view.SetPicture(&picture);
        view.SetCenter(true);
        view.ZoomTo(c.scale, {0, 0});
        const QPointF corner = view.PictureRect().topLeft();
        Drag(view, Qt::LeftButton, corner + c.from, corner + c.to);
        EXPECT_EQ(view.Selection(), c.expected) << c.why;
        EXPECT_FALSE(view.Selecting());
    }
}

TEST(PictureView, SelectionHandlesResizeMoveAndHoldTheAspect) {
    // 200 x 100 at 200 %, centred in 500 x 300: drawn at (50, 50).
    const TBitmap picture = Uniform(200, 100, clGray);
    TPictureView view;
    view.resize(500, 300);
    view.SetPicture(&picture);
    view.SetCenter(true);
    view.ZoomTo(2.0, {0, 0});
    ASSERT_EQ(view.PictureRect(), QRect(50, 50, 400, 200));
    auto at = [&](double x, double y) { return view.PictureToView({x, y}); };
    const QRect start(20, 10, 40, 30);
    struct Case {
        QPointF grab, by; // grab in picture pixels, by in screen pixels
        int aspect;       // an entry of the aspect list; -1: Shift held
        QRect expected;
        const char* why;
    };
    const Case cases[] = {
        {{60, 40}, {20, 10}, 0, {20, 10, 50, 35}, "bottom right corner"},
        {{20, 25}, {-19, 60}, 0, {10, 10, 50, 30}, "left edge: across only; 9.5 to 10"},
        {{40, 25}, {30, -100}, 0, {35, 0, 40, 30}, "inside moves it, up to the border"},
        {{60, 40}, {40, 4}, AspectIndex("1:1"), {20, 10, 60, 60}, "1:1 holds"},
        {{60, 40}, {100, 0}, AspectIndex("16:9"), {20, 10, 90, 51}, "16:9: 50.6 to 51"},
        {{60, 40}, {40, 0}, -1, {20, 10, 60, 45}, "Shift keeps 4:3"},
    };
    for (const Case& c : cases) {
        view.SetSelection(start);
        view.SetAspectChoice(std::max(0, c.aspect));
        const QPointF from = at(c.grab.x(), c.grab.y());
        Drag(view, Qt::LeftButton, from, from + c.by,
             c.aspect < 0 ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(view.Selection(), c.expected) << c.why;
    }
    // A click outside it starts anew and selects nothing.
    view.SetAspectChoice(0);
    Drag(view, Qt::LeftButton, at(150, 80), at(150, 80));
    EXPECT_FALSE(view.HasSelection());
}

// The selection stays on its picture pixels while the view pans and zooms, goes
// with a change of size and stays through a change of pixels; outside it the
// picture is dimmed.
TEST(PictureView, SelectionFollowsPanAndZoomAndIsDroppedByANewSize) {
    TBitmap picture = Uniform(300, 200, clWhite);
    TPictureView view;
    view.resize(200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetPicture(&picture);
    view.ZoomTo(1.0, {0, 0});
    int changes = 0;
    view.OnSelectionChanged = [&] { ++changes; };
    Drag(view, Qt::LeftButton, {10, 10}, {60, 40});
    const QRect selected(10, 10, 50, 30);
    ASSERT_EQ(view.Selection(), selected);
    EXPECT_GT(changes, 0);

    QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, 25), QColor(255, 255, 255)); // inside
    EXPECT_LT(shot.pixelColor(100, 100).value(), 200);         // outside, dimmed

    Drag(view, Qt::MiddleButton, {100, 60}, {90, 55});
    EXPECT_EQ(view.ScrollOffset(), QPoint(10, 5));
    QWheelEvent up({100, 70}, view.viewport()->mapToGlobal(QPointF(100, 70)), {}, {0, 120},
                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &up);
    EXPECT_DOUBLE_EQ(view.Scale(), 2.0);
    EXPECT_EQ(view.Selection(), selected);

    picture = Uniform(300, 200, clBlack); // the same size: still there
    view.PictureChanged();
    EXPECT_EQ(view.Selection(), selected);
    picture = Uniform(200, 300, clBlack); // turned
    view.PictureChanged();
    EXPECT_FALSE(view.HasSelection());
    view.SelectAll();
    EXPECT_EQ(view.Selection(), QRect(0, 0, 200, 300));
}

// A photo in a wide-gamut profile is drawn in sRGB as lcms2 itself converts it; the
// stored values stay what the effects see. Without a profile nothing changes.
TEST(PictureView, ColourProfileIsAppliedForDisplayOnly) {
    const std::vector<std::uint8_t> icc = test::WideGamutProfile();
    TBitmap picture(2, 1);
    picture.SetPixel(0, 0, RGBColor(20, 200, 30)); // a saturated green
    picture.SetPixel(1, 0, RGBColor(128, 128, 128));
    const TBitmap stored = picture;
    cmsHPROFILE wide = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM own =
        cmsCreateTransform(wide, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const std::uint8_t in[6] = {20, 200, 30, 128, 128, 128};
    std::uint8_t expected[6];
    cmsDoTransform(own, in, expected, 2);
    cmsDeleteTransform(own);
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
    ASSERT_NE(QColor(expected[0], expected[1], expected[2]), QColor(20, 200, 30));

    TPictureView view;
    view.resize(20, 20);
    view.SetColourProfile(icc);
    view.SetPicture(&picture);
    QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(expected[0], expected[1], expected[2]));
    EXPECT_EQ(shot.pixelColor(1, 0), QColor(expected[3], expected[4], expected[5]));
    EXPECT_TRUE(test::SamePicture(picture, stored));
    // The worker's conversion gives the same.
    EXPECT_EQ(TPictureView::Convert(picture, icc).pixelColor(0, 0), shot.pixelColor(0, 0));

    view.SetColourProfile({});
    view.PictureChanged();
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(20, 200, 30));
    // A damaged profile is no profile.
    const std::vector<std::uint8_t> damaged(icc.begin(), icc.begin() + 100);
    EXPECT_EQ(TPictureView::Convert(picture, damaged).pixelColor(0, 0), QColor(20, 200, 30));
}

// A first look is drawn scaled up over the place of the full picture at fit, centred
// as an opened picture is, over the picture the view had; the full picture replaces it, and without
// one (a stopped open) the view shows its picture, zoom and selection as before.
TEST(PictureView, FirstLookStandsInUntilThePictureComesOrGoesWithoutTrace) {
    TBitmap picture = Uniform(300, 200, clWhite);
    TPictureView view;
    view.resize(200, 150);
    view.SetPicture(&picture);
    view.ZoomTo(2.0, {0, 0});
    view.SetSelection({10, 10, 50, 30});
    const QRect rectBefore = view.PictureRect();

    view.SetPictureBusy(true);
    const TBitmap small = Uniform(100, 50, clRed); // an eighth of 800 x 400
    int shown = 0;
    view.OnFirstLookShown = [&] { ++shown; };
    view.ShowFirstLook(small, {800, 400});
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(view.ShowingFirstLook());
    EXPECT_TRUE(view.Fitted());
    EXPECT_EQ(view.PictureRect(), QRect(0, 25, 200, 100));
    QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(20, 40), QColor(255, 0, 0)); // no dimming, no selection drawn

    view.EndFirstLook();
    view.SetPictureBusy(false);
    EXPECT_FALSE(view.ShowingFirstLook());
    EXPECT_EQ(view.PictureRect(), rectBefore);
    EXPECT_DOUBLE_EQ(view.Scale(), 2.0);
    EXPECT_EQ(view.Selection(), QRect(10, 10, 50, 30));
    shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(40, 40), QColor(255, 255, 255));

    view.SetPictureBusy(true);
    view.ShowFirstLook(small, {800, 400});
    picture = Uniform(800, 400, clBlue);
    view.SetPictureBusy(false);
    view.PictureChanged();
    EXPECT_FALSE(view.ShowingFirstLook());
    EXPECT_FALSE(view.HasSelection()); // the picture's size changed
    view.EndFirstLook();               // nothing to end: the picture stays
    shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(0, 0, 255));
}

// A 200 MP panorama zoomed in step by step to the largest step about a point near
// its far corner, scrolled to its ends, dragged, and zoomed out again: at every step
// at 100 % and above, the corners and the middle of the view show the picture pixel
// the view says lies there. Under the sanitizers this walks the view's arithmetic
// where a side times the zoom is far beyond what a picture's side reaches. It runs
// as a test of its own (tests/app/CMakeLists.txt), in the sanitizer pass.
TEST(BigPictureView, ZoomsAndScrollsA200MegapixelPicture) {
    const int w = 20000, h = 10000;
    const auto expected = [](int x, int y) {
        return QColor(((x >> 8) * 16 + (y >> 8)) & 255, y & 255, x & 255);
    };
    TBitmap picture = TBitmap::Unfilled(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = picture.Row(y);
        for (int x = 0; x < w; ++x, row += 3) {
            const QColor c = expected(x, y);
            row[0] = std::uint8_t(c.blue());
            row[1] = std::uint8_t(c.green());
            row[2] = std::uint8_t(c.red());
        }
    }
    TPictureView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetPicture(&picture);
    view.SetCenter(true);

    int checked = 0;
    const auto expectPixels = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage shot = view.viewport()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(QRect(0, 0, w, h).contains(view.LastPaintedSource()));
        if (view.Scale() < 1) return; // smoothed: no pixel is one picture pixel
        const QPoint places[] = {
            {0, 0}, {shot.width() / 2, shot.height() / 2}, {shot.width() - 1, shot.height() - 1}};
        for (const QPoint at : places) {
            const QPointF p = view.ViewToPicture(QPointF(at) + QPointF(0.5, 0.5));
            const int x = int(std::floor(p.x())), y = int(std::floor(p.y()));
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            EXPECT_EQ(shot.pixelColor(at), expected(x, y))
                << "at " << at.x() << ", " << at.y() << " over " << x << ", " << y;
            ++checked;
        }
    };
    expectPixels("fitted");
    const QPointF nearCorner(390, 290);
    while (view.Scale() < 8) {
        const double before = view.Scale();
        view.ZoomIn(nearCorner);
        ASSERT_GT(view.Scale(), before);
        expectPixels("zoomed in");
    }
    EXPECT_EQ(view.PictureRect().size(), QSize(8 * w, 8 * h));
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    expectPixels("at the far corner");
    const QPointF last = view.ViewToPicture(2 * view.ViewCenter() - QPointF(0.5, 0.5));
    EXPECT_EQ(QPoint(int(last.x()), int(last.y())), QPoint(w - 1, h - 1));
    Drag(view, Qt::MiddleButton, {100, 100}, {300, 250});
    expectPixels("dragged");
    view.horizontalScrollBar()->setValue(0);
    expectPixels("at the left end");
    while (view.Scale() > 1.0 / 32) {
        const double before = view.Scale();
        view.ZoomOut(view.ViewCenter());
        ASSERT_LT(view.Scale(), before);
        expectPixels("zoomed out");
    }
    view.ZoomToFit();
    expectPixels("fitted again");
    EXPECT_GE(checked, 3 * 7);
}
