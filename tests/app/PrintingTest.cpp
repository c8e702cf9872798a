#include "RecordingServices.h"
#include "app/Printing.h"
#include "platform/Bitmap.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavrix::test {
namespace {

class CountingPrinter : public IPrinter {
public:
    std::unique_ptr<QPrinter> OpenDefault() override {
        ++Opened;
        throw EPrinter("not expected to print");
    }
    int Opened = 0;
};

constexpr int Dpi = 36;

// The page of a one-page PDF as pixels, drawn by an independent renderer.
QImage RenderPage(const QString& pdf) {
    const QString base = pdf + QStringLiteral(".page");
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), pdf, base});
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        ADD_FAILURE() << "pdftoppm (poppler-utils) failed: " << render.readAllStandardError().toStdString();
    return QImage(base + QStringLiteral(".png"));
}

int PageCount(const QString& pdf) {
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QString text = QString::fromLatin1(file.readAll());
    return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(dir.isValid());
    }
    QString Pdf() const { return dir.filePath(QStringLiteral("page.pdf")); }
    // Where the printable area lies on the rendered page.
    QRect PrintableArea() {
        const QPageLayout layout = PdfFilePrinter(Pdf()).OpenDefault()->pageLayout();
        const QRectF paint = layout.paintRectPoints().toRectF();
        return QRectF(paint.topLeft() * Dpi / 72.0, paint.size() * Dpi / 72.0).toRect();
    }

    QTemporaryDir dir;
    RecordingMessageBoxes messages;
};

TEST_F(PrintingTest, PictureIsStretchedOverTheWholePrintableArea) {
    // A square picture of four colours: on a portrait page its squares must become
    // tall rectangles that meet in the middle of the printable area.
    const QColor red(220, 30, 30), green(30, 200, 30), blue(30, 30, 220), yellow(240, 230, 20);
    TBitmap picture(2, 2, pf24bit);
    picture.SetPixel(0, 0, TColor(red.red() | red.green() << 8 | red.blue() << 16));
    picture.SetPixel(1, 0, TColor(green.red() | green.green() << 8 | green.blue() << 16));
    picture.SetPixel(0, 1, TColor(blue.red() | blue.green() << 8 | blue.blue() << 16));
    picture.SetPixel(1, 1, TColor(yellow.red() | yellow.green() << 8 | yellow.blue() << 16));
    PdfFilePrinter printer(Pdf());
    PrintPicture(picture, QStringLiteral("Tavrix"), messages, printer);
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_EQ(PageCount(Pdf()), 1);

    const QImage page = RenderPage(Pdf());
    ASSERT_FALSE(page.isNull());
    const QRect area = PrintableArea();
    ASSERT_GT(area.height(), area.width()) << "the default page is portrait";

    // The printed part is exactly the printable area: white outside, ink inside.
    QRect inked;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (!Near(page.pixelColor(x, y), Qt::white)) inked |= QRect(x, y, 1, 1);
    EXPECT_NEAR(inked.left(), area.left(), 2);
    EXPECT_NEAR(inked.top(), area.top(), 2);
    EXPECT_NEAR(inked.right(), area.right(), 2);
    EXPECT_NEAR(inked.bottom(), area.bottom(), 2);

    // Each quarter of the area holds its colour, a few pixels inside its edges.
    const int w = area.width() / 2, h = area.height() / 2;
    const struct { int Column, Row; QColor Color; } quarters[] = {
        {0, 0, red}, {1, 0, green}, {0, 1, blue}, {1, 1, yellow}};
    for (const auto& q : quarters) {
        const QRect quarter(area.left() + q.Column * w, area.top() + q.Row * h, w, h);
        for (const QPoint p : {quarter.topLeft() + QPoint(4, 4), quarter.bottomRight() - QPoint(4, 4),
                               quarter.center()})
            EXPECT_TRUE(Near(page.pixelColor(p), q.Color))
                << "quarter " << q.Column << "," << q.Row << " at " << p.x() << "," << p.y()
                << " is " << page.pixelColor(p).name().toStdString();
    }
}

TEST_F(PrintingTest, OnePixelPalettePictureFillsThePrintableArea) {
    TBitmap picture(1, 1, pf1bit); // black, through the palette
    PdfFilePrinter printer(Pdf());
    PrintPicture(picture, QStringLiteral("Tavrix"), messages, printer);
    const QImage page = RenderPage(Pdf());
    ASSERT_FALSE(page.isNull());
    const QRect area = PrintableArea().adjusted(2, 2, -2, -2);
    for (const QPoint p : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight(), area.center()})
        EXPECT_TRUE(Near(page.pixelColor(p), Qt::black)) << p.x() << "," << p.y();
}

TEST_F(PrintingTest, NoPictureWarnsWithTheCallersCaptionAndPrintsNothing) {
    for (const char* caption : {"Tavrix", "Quorvane"}) {
        messages.Shown.clear();
        CountingPrinter printer;
        PrintPicture(TBitmap(), QString::fromUtf8(caption), messages, printer);
        EXPECT_EQ(messages.Shown, (std::vector<ShownMessage>{
                                      {ShownMessage::Warning, caption, "Сначала откройте картинку!"}}));
        EXPECT_EQ(printer.Opened, 0);
    }
}

TEST_F(PrintingTest, JobThatCannotBeginIsAnError) {
    PdfFilePrinter printer(dir.filePath(QStringLiteral("no such folder/page.pdf")));
    try {
        PrintPicture(TBitmap(4, 4), QStringLiteral("Tavrix"), messages, printer);
        FAIL() << "printing into a folder that does not exist succeeded";
    } catch (const EPrinter& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Не удалось начать печать")))
            << e.what();
    }
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(PrintingTest, NoDefaultPrinterIsAnError) {
    // Point the print service at nothing, so that no printer of this machine is
    // asked (or used).
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    SystemPrinter printer;
    EXPECT_THROW(PrintPicture(TBitmap(4, 4), QStringLiteral("Tavrix"), messages, printer), EPrinter);
}

} // namespace
} // namespace tavrix::test
