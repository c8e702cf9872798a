#include "app/Printing.h"

#include "OutsideTestHelpers.h"
#include "WorkTestHelpers.h"
#include "app/Form1.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "skin/MySkinCtrls.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace tavrix {
namespace {

constexpr int Dpi = 36;

// The page of a one-page PDF as pixels, drawn by an independent renderer: pdftoppm
// places pictures on whole pixels, pdftocairo smooths them as a printer may.
QImage RenderPage(const QString& pdf, const QString& renderer = QStringLiteral("pdftoppm")) {
    const QString base = pdf + QStringLiteral(".page");
    QProcess render;
    render.start(renderer, {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, base});
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        ADD_FAILURE() << renderer.toStdString()
                      << " (poppler-utils) failed: " << render.readAllStandardError().toStdString();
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

// The main window printing into a PDF file through the same printer code that
// drives the default printer.
class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        services.Messages = messages;
        services.Printer = TQtPrinter::ToPdfFile(Pdf());
        form = std::make_unique<TForm1>(services);
    }
    QString Pdf() const { return dir.filePath(QStringLiteral("page.pdf")); }
    // Where the printable area lies on the rendered page.
    QRect PrintableArea() {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QRectF paint = printer.pageLayout().paintRectPoints().toRectF();
        return QRectF(paint.topLeft() * Dpi / 72.0, paint.size() * Dpi / 72.0).toRect();
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeMessageBoxes> messages = std::make_shared<FakeMessageBoxes>();
    TServices services;
    std::unique_ptr<TForm1> form;
};

TEST_F(PrintingTest, PictureIsStretchedOverTheWholePrintableArea) {
    // A square picture of four colours: on a portrait page its squares must become
    // tall rectangles that meet in the middle of the printable area.
    const QColor red(220, 30, 30), green(30, 200, 30), blue(30, 30, 220), yellow(240, 230, 20);
    TBitmap& picture = form->Document().Picture();
    picture = TBitmap(2, 2, pf24bit);
    picture.SetPixel(0, 0, TColor(red.red() | red.green() << 8 | red.blue() << 16));
    picture.SetPixel(1, 0, TColor(green.red() | green.green() << 8 | green.blue() << 16));
    picture.SetPixel(0, 1, TColor(blue.red() | blue.green() << 8 | blue.blue() << 16));
    picture.SetPixel(1, 1, TColor(yellow.red() | yellow.green() << 8 | yellow.blue() << 16));
    form->N6Click();
    EXPECT_TRUE(messages->Shown.empty());
    EXPECT_EQ(PageCount(Pdf()), 1);
    EXPECT_EQ(form->Document().History().Count(), 0u) << "printing is no effect";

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
    const struct {
        int Column, Row;
        QColor Color;
    } quarters[] = {{0, 0, red}, {1, 0, green}, {0, 1, blue}, {1, 1, yellow}};
    for (const auto& q : quarters) {
        const QRect quarter(area.left() + q.Column * w, area.top() + q.Row * h, w, h);
        for (const QPoint p : {quarter.topLeft() + QPoint(4, 4),
                               quarter.bottomRight() - QPoint(4, 4), quarter.center()})
            EXPECT_TRUE(Near(page.pixelColor(p), q.Color))
                << "quarter " << q.Column << "," << q.Row << " at " << p.x() << "," << p.y()
                << " is " << page.pixelColor(p).name().toStdString();
    }
}

TEST_F(PrintingTest, OnePixelPalettePictureFillsThePrintableArea) {
    form->Document().Picture() = TBitmap(1, 1, pf1bit); // black, through the palette
    form->SpeedButton5Click();
    const QImage page = RenderPage(Pdf());
    ASSERT_FALSE(page.isNull());
    const QRect area = PrintableArea().adjusted(2, 2, -2, -2);
    for (const QPoint p :
         {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight(), area.center()})
        EXPECT_TRUE(Near(page.pixelColor(p), Qt::black)) << p.x() << "," << p.y();
}

TEST_F(PrintingTest, NoPictureWarnsWithTheCaptionOfEachControlAndPrintsNothing) {
    const struct {
        const char* Control;
        void (TForm1::*Handler)();
        const char* Caption;
    } controls[] = {
        {"left column", &TForm1::SpeedButton5Click, "Tavrix"},
        {"menu", &TForm1::N6Click, "Quorvane"},
        {"toolbar", &TForm1::MySkinButton3Click, "Quorvane"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Control);
        messages->Shown.clear();
        (form.get()->*c.Handler)();
        EXPECT_EQ(Shown(*messages),
                  (std::vector<std::string>{
                      Message(TMessageKind::Warning, c.Caption, "Сначала откройте картинку!")}));
    }
    EXPECT_FALSE(QFile::exists(Pdf()));
    EXPECT_TRUE(form->N6->isEnabled() && form->SpeedButton5->isEnabled() &&
                form->MySkinButton3->isEnabled());
    EXPECT_EQ(form->N6->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

TEST_F(PrintingTest, JobThatCannotBeginReachesTheErrorReport) {
    services.Printer =
        TQtPrinter::ToPdfFile(dir.filePath(QStringLiteral("no such folder/page.pdf")));
    TForm1 window(services);
    window.Document().Picture() = TBitmap(4, 4);
    window.MySkinButton3Click();
    ASSERT_EQ(messages->Shown.size(), 1u);
    EXPECT_EQ(messages->Shown[0].Kind, TMessageKind::Error);
    EXPECT_EQ(messages->Shown[0].Caption, "Tavrix");
    EXPECT_TRUE(messages->Shown[0].Text.startsWith(QStringLiteral("Не удалось начать печать")))
        << messages->Shown[0].Text.toStdString();
}

TEST_F(PrintingTest, NoDefaultPrinterReachesTheErrorReport) {
    // Point the print service at nothing, so that no printer of this machine is
    // asked, let alone used.
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    services.Printer = std::make_shared<TQtPrinter>();
    TForm1 window(services);
    window.Document().Picture() = TBitmap(4, 4);
    window.SpeedButton5Click();
    ASSERT_EQ(messages->Shown.size(), 1u);
    EXPECT_EQ(messages->Shown[0].Kind, TMessageKind::Error);
    EXPECT_EQ(messages->Shown[0].Caption, "Tavrix");
    EXPECT_TRUE(messages->Shown[0].Text.contains(QStringLiteral("Принтер по умолчанию не выбран")))
        << messages->Shown[0].Text.toStdString();
}

// A one-page PDF of image stretched over the printable area, in bands of bandRows.
QString PdfInBands(const QTemporaryDir& dir, const QImage& image, int bandRows) {
    const QString path = dir.filePath(QStringLiteral("bands-%1.pdf").arg(bandRows));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QPainter painter(&printer);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    DrawStretchedInBands(painter, QRectF(0, 0, printer.width(), printer.height()), image, bandRows);
    return path;
}

// A long page is drawn band by band, so that a stop is heard within a band; the
// bands must still give the page that one call gives, with no paper showing where
// they meet. The renderer places each band's edges on whole pixels, so the border
// between two rows of the picture may move by one pixel where a band begins: such a
// pixel takes the colour of its neighbour above or below, and nothing else differs.
TEST(PageInBands, MatchesThePageDrawnInOneCall) {
    QTemporaryDir dir;
    const int rows = 29;
    const QImage image = PictureImage(test::Noise(37, rows, 5));
    const QImage one = RenderPage(PdfInBands(dir, image, rows));
    const QImage banded = RenderPage(PdfInBands(dir, image, 4));
    ASSERT_FALSE(one.isNull());
    ASSERT_EQ(one.size(), banded.size());
    QSet<int> differingRows;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb got = banded.pixel(x, y);
            if (got == one.pixel(x, y)) continue;
            differingRows.insert(y);
            EXPECT_TRUE((y > 0 && got == one.pixel(x, y - 1)) ||
                        (y + 1 < one.height() && got == one.pixel(x, y + 1)))
                << x << "," << y << " is " << QColor(got).name().toStdString();
        }
    EXPECT_LE(differingRows.size(), (rows - 1) / 4) << "at most one row where bands meet";

    // A smoothing renderer softens the edges of each band; where bands merely touch,
    // the paper shows through as a pale line (a row some 30 levels paler on average).
    const QImage smoothOne = RenderPage(PdfInBands(dir, image, rows), QStringLiteral("pdftocairo"));
    const QImage smoothBanded = RenderPage(PdfInBands(dir, image, 4), QStringLiteral("pdftocairo"));
    ASSERT_EQ(smoothOne.size(), smoothBanded.size());
    const auto rowLevel = [](const QImage& page, int y) {
        double sum = 0;
        for (int x = 0; x < page.width(); ++x)
            sum += qRed(page.pixel(x, y)) + qGreen(page.pixel(x, y)) + qBlue(page.pixel(x, y));
        return sum / (3 * page.width());
    };
    for (int y = 0; y < smoothOne.height(); ++y)
        EXPECT_LT(rowLevel(smoothBanded, y) - rowLevel(smoothOne, y), 8) << "row " << y;
}

// A stop asked for while a band is drawn ends the page after that band.
TEST(PageInBands, StopEndsThePageAfterTheBandBeingDrawn) {
    const QImage image = PictureImage(test::Noise(8, 40, 3));
    QImage page(16, 80, QImage::Format_RGB32);
    page.fill(Qt::white);
    TWorkControl control;
    control.OnProgress = [&control](std::int64_t) { control.Cancel(); };
    {
        TWorkScope scope(&control);
        QPainter painter(&page);
        EXPECT_THROW(DrawStretchedInBands(painter, QRectF(0, 0, 16, 80), image, 4), ECancelled);
    }
    EXPECT_EQ(control.RowsDone(), 4);
    // The first band reaches one row into the second: 5 rows, 10 pixels high.
    for (int y = 0; y < page.height(); ++y)
        EXPECT_EQ(page.pixel(5, y) == QColor(Qt::white).rgb(), y >= 10) << y;
}

// Through the window: "Отмена" while the page is drawn prints nothing, leaves no
// half-written page and says nothing.
TEST_F(PrintingTest, StopWhileThePageIsDrawnPrintsNothing) {
    form->Document().Picture() = test::Noise(3000, 2000, 7);
    bool stopped = false;
    test::Poll poll([&] {
        QWidget* progress = test::VisibleProgress();
        if (!progress) return false;
        // The copy of the picture counts for the first half of the bar.
        const auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
        if (bar->maximum() == 0 || bar->value() <= bar->maximum() / 2) return false;
        QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                          Qt::LeftButton);
        stopped = true;
        return true;
    });
    form->N6Click();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(QFile::exists(Pdf()));
    EXPECT_TRUE(messages->Shown.empty());
}

// Real jobs through a real CUPS scheduler, which CupsQueueTest.sh starts with a
// default queue that prints into PDF files, one that refuses jobs, one whose device
// fails and one that is stopped. Skipped without it.
class RealCupsQueue : public ::testing::Test {
protected:
    void SetUp() override {
        const char* out = std::getenv("TAVRIX_CUPS_PDF_OUT");
        if (!out) GTEST_SKIP() << "needs the scheduler that CupsQueueTest.sh starts";
        pdfOut = QDir(QString::fromLocal8Bit(out));
        services.Messages = messages;
    }
    static bool NoUnfinishedJobs() {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        return lpstat.waitForFinished(10000) && lpstat.exitCode() == 0 &&
               lpstat.readAllStandardOutput().trimmed().isEmpty();
    }
    // The queue's PDF files written since `since`.
    QStringList PdfFilesSince(const QDateTime& since) const {
        QStringList names;
        for (const QFileInfo& file : pdfOut.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            if (file.lastModified() >= since) names << file.filePath();
        return names;
    }

    QDir pdfOut;
    std::shared_ptr<FakeMessageBoxes> messages = std::make_shared<FakeMessageBoxes>();
    TServices services;
};

TEST_F(RealCupsQueue, PageReachesTheDefaultPrinter) {
    // File times have whole seconds on some file systems.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    services.Printer = std::make_shared<TQtPrinter>();
    TForm1 window(services);
    const QColor blue(30, 60, 200);
    window.Document().Picture() = TBitmap(8, 8);
    window.Document().Picture().Canvas().FillRect(
        {0, 0, 8, 8}, TColor(blue.red() | blue.green() << 8 | blue.blue() << 16));
    window.N6Click();
    EXPECT_TRUE(messages->Shown.empty()) << messages->Shown[0].Text.toStdString();

    // The queue turns the job into a PDF file of its own; it is whole once the
    // scheduler holds no unfinished job.
    QStringList printed;
    QElapsedTimer waited;
    waited.start();
    while ((printed.isEmpty() || !NoUnfinishedJobs()) && waited.elapsed() < 90000) {
        QTest::qWait(200);
        printed = PdfFilesSince(start);
    }
    const auto removePrinted = qScopeGuard([&printed] {
        for (const QString& file : printed) {
            QFile::remove(file);
            QFile::remove(file + QStringLiteral(".page.png"));
        }
    });
    ASSERT_EQ(printed.size(), 1) << "in " << pdfOut.path().toStdString();
    EXPECT_EQ(PageCount(printed[0]), 1);
    const QImage page = RenderPage(printed[0]);
    ASSERT_FALSE(page.isNull());
    // The printer's paper, A5 (148 x 210 mm), without margins: the picture covers it all.
    EXPECT_NEAR(page.width(), 148 / 25.4 * Dpi, 2);
    EXPECT_NEAR(page.height(), 210 / 25.4 * Dpi, 2);
    for (const QPoint p : {QPoint(3, 3), QPoint(page.width() / 2, page.height() / 2),
                           QPoint(page.width() - 4, page.height() - 4)})
        EXPECT_TRUE(Near(page.pixelColor(p), blue))
            << p.x() << "," << p.y() << " is " << page.pixelColor(p).name().toStdString();
}

TEST_F(RealCupsQueue, RefusedAbortedAndHeldJobsReachTheErrorReportWithTheReason) {
    const struct {
        const char* Queue;
        const char* Says;
        const char* Reason; // CUPS's words, from the scheduler or the failing backend
    } cases[] = {
        {"tavrix-refusing", "Принтер «tavrix-refusing» не принял задание: ", "not accepting jobs"},
        {"tavrix-broken",
         "Принтер «tavrix-broken» не напечатал задание: ", "out of order for the test"},
        {"tavrix-stopped",
         "Принтер «tavrix-stopped» остановлен, задание ждёт в очереди: ", "paused for the test"},
    };
    for (const auto& c : cases) {
        messages->Shown.clear();
        services.Printer =
            std::make_shared<TQtPrinter>(QString::fromUtf8(c.Queue), std::chrono::seconds(90));
        TForm1 window(services);
        window.Document().Picture() = TBitmap(4, 4);
        window.N6Click();
        ASSERT_EQ(messages->Shown.size(), 1u) << c.Queue;
        const TShownMessage& shown = messages->Shown[0];
        EXPECT_EQ(shown.Kind, TMessageKind::Error);
        EXPECT_EQ(shown.Caption, "Tavrix");
        const QString says = QString::fromUtf8(c.Says);
        EXPECT_TRUE(shown.Text.startsWith(says)) << shown.Text.toStdString();
        EXPECT_TRUE(shown.Text.contains(QString::fromUtf8(c.Reason))) << shown.Text.toStdString();
    }
}

} // namespace
} // namespace tavrix
