// The status bar: its texts by themselves, and the window's strip following the
// picture, the zoom, the selection and the mouse.
#include "app/PictureStatus.h"

#include "FakeServices.h"
#include "app/Form1.h"
#include "app/PictureView.h"
#include "formats/PictureFiles.h"
#include "support/TestPictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tavrix;

namespace {

using S = TPictureStatus;

TEST(PictureStatus, TextsAtSeveralSizesZoomsAndSelections) {
    // Units go by 1024: 870000 / 1024 = 849.6, shown as 850 КБ, and 2516582 / 1048576 = 2.4 МБ,
    // with a decimal comma. A zoom is rounded to whole percents unless it is very small: 1 / 250
    // keeps its tenth as 0,4 %, while 0.0996 becomes 10 %. One format value can have several
    // names, so FormatName also looks at the path: Heif with .avif is AVIF.
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {S::SizeText({4000, 3000}), "4000 × 3000"},
        {S::FileText(QStringLiteral("PNG"), 512), "PNG, 512 байт"},
        {S::FileText(QStringLiteral("JPEG"), 870'000), "JPEG, 850 КБ"},
        {S::FileText(QStringLiteral("JPEG"), 2'516'582), "JPEG, 2,4 МБ"},
        // A file gone since it was opened: the format alone.
        {S::FileText(QStringLiteral("TIFF"), -1), "TIFF"},
        {S::ZoomText(1.0 / 3), "33 %"},
        {S::ZoomText(2.0 / 3), "67 %"},
        {S::ZoomText(1), "100 %"},
        {S::ZoomText(8), "800 %"},
        // A fitted scale is rarely a step.
        {S::ZoomText(0.2468), "25 %"},
        // A panorama shrunk far: a whole number would say 0 %.
        {S::ZoomText(1.0 / 250), "0,4 %"},
        {S::ZoomText(0.0996), "10 %"},
        {S::SelectionText({10, 20, 400, 300}), "Выделение: 400 × 300 в точке (10, 20)"},
        {S::SelectionText({0, 0, 1, 1}), "Выделение: 1 × 1 в точке (0, 0)"},
        {S::PixelText({12, 40}, RGBColor(255, 128, 0)),
         "Точка (12, 40): #FF8000, R 255, G 128, B 0"},
        {S::PixelText({0, 0}, RGBColor(0, 10, 171)), "Точка (0, 0): #000AAB, R 0, G 10, B 171"},
        {S::FormatName(TPictureFormat::Heif, "/photos/IMG_1.avif"), "AVIF"},
        {S::FormatName(TPictureFormat::Webp, "/photos/a.webp"), "WebP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(PictureStatus, WindowStripFollowsThePictureZoomSelectionAndMouse) {
    FakeServices fakes;
    TForm1 form(fakes.Bundle());
    form.resize(900, 700);
    form.show();
    // The view has its real size only once the window is on screen, and the zoom and the mouse
    // points below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const TPictureStatus& status = *form.PictureStatus;
    for (int part = 0; part < S::PartCount; ++part)
        EXPECT_TRUE(status.Text(S::TPart(part)).isEmpty()) << "no picture, nothing to say";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.bmp"));
    TBitmap picture = test::Uniform(300, 100, RGBColor(10, 200, 30));
    // One pixel of another colour, so that the mouse check can tell this very pixel from its
    // neighbours.
    picture.SetPixel(5, 6, RGBColor(255, 128, 0));
    WritePictureFile(TPictureFormat::Bmp, picture, path.toStdString());
    form.Files().OpenPictureFile(path);
    EXPECT_EQ(status.Text(S::Size), QStringLiteral("300 × 100"));
    // A row is 300 * 3 = 900 bytes and needs no padding, so 100 rows and 54 bytes of headers make
    // 90054; divided by 1024 that is 87.9.
    const auto bytes = QFileInfo(path).size(); // 90054: 88 КБ
    EXPECT_EQ(status.Text(S::File), S::FileText(QStringLiteral("BMP"), bytes));
    EXPECT_EQ(status.Text(S::File), QStringLiteral("BMP, 88 КБ"));
    EXPECT_EQ(status.Text(S::Zoom), QStringLiteral("100 %")) << "smaller than the view";

    // The zoom as the view changes it, by a call and by Ctrl + wheel.
    TPictureView& view = *form.Image1;
    view.ZoomTo(1.0 / 3, view.ViewCenter());
    EXPECT_EQ(status.Text(S::Zoom), QStringLiteral("33 %"));
    const QPointF middle = view.ViewCenter();
    // 120 is one notch of the wheel. With Ctrl it goes from a third to the next step, 50 %.
    QWheelEvent wheel(middle, view.viewport()->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(status.Text(S::Zoom), QStringLiteral("50 %"));

    view.SetSelection({10, 20, 40, 30});
    EXPECT_EQ(status.Text(S::Selection), QStringLiteral("Выделение: 40 × 30 в точке (10, 20)"));
    view.DropSelection();
    EXPECT_TRUE(status.Text(S::Selection).isEmpty());

    // Back to full size before the mouse moves, so that one picture pixel is one view pixel.
    view.ZoomTo(1.0, {0, 0});
    auto move = [&](QPointF picturePoint) {
        // The view itself converts the point, so the test needn't know where the picture lies in
        // it. The event goes to the viewport, where a scroll area gets its mouse events.
        const QPointF at = view.PictureToView(picturePoint);
        QMouseEvent event(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    };
    // The half aims at the middle of pixel (5, 6), away from the edges where rounding could pick a
    // neighbour.
    move({5.5, 6.5});
    EXPECT_EQ(status.Text(S::Pixel), QStringLiteral("Точка (5, 6): #FF8000, R 255, G 128, B 0"));
    // The last pixel of a 300 by 100 picture, still inside. Its colour is the plain fill: 10, 200,
    // 30 is 0A, C8, 1E.
    move({299.5, 99.5});
    EXPECT_EQ(status.Text(S::Pixel), QStringLiteral("Точка (299, 99): #0AC81E, R 10, G 200, B 30"));
    // Only x is outside, 320 against a width of 300; that is enough to empty the text, and the
    // last pixel must not stay there.
    move({320, 50});
    EXPECT_TRUE(status.Text(S::Pixel).isEmpty()) << "off the picture";

    // The strip is the one it was: no taller for its texts.
    EXPECT_EQ(form.StatusBar1->height(), 19);
}

} // namespace
