// The print preview's page: where the picture lands for each size on the page, the
// resolution a file states, and the page itself as a PDF printer writes it, read
// back by poppler's own tools.
#include "app/PrintPreview.h"

#include "FakeServices.h"
#include "WorkTestHelpers.h"
#include "app/FileCommands.h"
#include "app/Form1.h"
#include "app/PictureCommands.h"
#include "formats/Metadata.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "support/TestPictures.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <gtest/gtest.h>

namespace tavrix {
namespace {

void ExpectRect(const TPageRect& actual, const TPageRect& expected, const char* what) {
    EXPECT_NEAR(actual.X, expected.X, 0.01) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 0.01) << what;
    EXPECT_NEAR(actual.Width, expected.Width, 0.01) << what;
    EXPECT_NEAR(actual.Height, expected.Height, 0.01) << what;
}

TEST(PrintLayout, FitFillAndNaturalSizeOnSeveralPapers) {
    const struct {
        const char* what;
        int width, height;
        double areaWidth, areaHeight; // millimetres
        TPrintSize size;
        double dpi;
        TPageRect picture, visible;
    } cases[] = {
        // A4 with 10 mm margins, landscape: the height binds, centred across.
        {"fit, 4:3 on A4 landscape",
         4000,
         3000,
         277,
         190,
         TPrintSize::Fit,
         0,
         {11.8333, 0, 253.3333, 190},
         {11.8333, 0, 253.3333, 190}},
        // The same photo upright on portrait paper: the width binds.
        {"fit, 3:4 on A4 portrait",
         3000,
         4000,
         190,
         277,
         TPrintSize::Fit,
         0,
         {0, 11.8333, 190, 253.3333},
         {0, 11.8333, 190, 253.3333}},
        // A resolution changes nothing of a fit.
        {"fit, small picture grows",
         40,
         30,
         277,
         190,
         TPrintSize::Fit,
         300,
         {11.8333, 0, 253.3333, 190},
         {11.8333, 0, 253.3333, 190}},
        // A landscape photo filling portrait paper: its sides are cut off evenly.
        {"fill, 4:3 on A4 portrait",
         4000,
         3000,
         190,
         277,
         TPrintSize::Fill,
         0,
         {-89.6667, 0, 369.3333, 277},
         {0, 0, 190, 277}},
        {"fill, 3:2 on a 10 x 15 cm print",
         3000,
         2000,
         100,
         150,
         TPrintSize::Fill,
         0,
         {-62.5, 0, 225, 150},
         {0, 0, 100, 150}},
        // US Letter without margins: 1500 x 1000 at 300 dpi is 12.7 x 8.47 cm.
        {"natural, smaller than Letter",
         1500,
         1000,
         215.9,
         279.4,
         TPrintSize::Natural,
         300,
         {44.45, 97.3667, 127, 84.6667},
         {44.45, 97.3667, 127, 84.6667}},
        // At 100 dpi the picture is 76.2 x 50.8 cm: its middle shows, on both axes.
        {"natural, larger than the paper",
         3000,
         2000,
         100,
         150,
         TPrintSize::Natural,
         100,
         {-331, -179, 762, 508},
         {0, 0, 100, 150}},
        // Wider than the area but not as tall: cut across only.
        {"natural, cut on one axis",
         1000,
         100,
         190,
         277,
         TPrintSize::Natural,
         100,
         {-32, 125.8, 254, 25.4},
         {0, 125.8, 190, 25.4}},
        {"natural without a resolution fits",
         4000,
         3000,
         277,
         190,
         TPrintSize::Natural,
         0,
         {11.8333, 0, 253.3333, 190},
         {11.8333, 0, 253.3333, 190}},
    };
    for (const auto& c : cases) {
        const TPrintPlacement placement =
            LayOutPrint(c.width, c.height, c.areaWidth, c.areaHeight, c.size, c.dpi);
        ExpectRect(placement.Picture, c.picture, c.what);
        ExpectRect(placement.Visible, c.visible, c.what);
    }
}

std::vector<std::uint8_t> ExifWithResolution(Exiv2::URational resolution, int unit) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Lumenta";
    exif["Exif.Image.XResolution"] = resolution;
    if (unit) exif["Exif.Image.ResolutionUnit"] = std::uint16_t(unit);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return {blob.begin(), blob.end()};
}

TEST(PrintLayout, ResolutionComesFromTheExifElseTheJfifDensity) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> exif;
        double jfif, expected;
    } cases[] = {
        {"EXIF in inches", ExifWithResolution({300, 1}, 2), 96, 300},
        {"EXIF without a unit means inches", ExifWithResolution({240, 1}, 0), 0, 240},
        {"EXIF in centimetres", ExifWithResolution({118, 1}, 3), 0, 299.72},
        // "No unit" gives only the pixels' shape, so the JFIF density counts.
        {"EXIF of no unit", ExifWithResolution({72, 1}, 1), 150, 150},
        {"EXIF of a zero resolution", ExifWithResolution({0, 1}, 2), 200, 200},
        {"damaged EXIF", {0x49, 0x49, 0x2a, 0, 0xff, 0xff, 0xff, 0x7f}, 96, 96},
        {"nothing at all", {}, 0, 0},
    };
    for (const auto& c : cases) {
        TPictureMetadata metadata;
        metadata.Exif = c.exif;
        metadata.JfifDotsPerInch = c.jfif;
        EXPECT_NEAR(DotsPerInch(metadata), c.expected, 0.01) << c.what;
    }
}

// A JPEG as ImageMagick writes it, with its density in the JFIF header only.
TEST(PrintLayout, JpegReaderKeepsTheJfifDensity) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dense.jpg"));
    for (const auto& [units, density, expected] : {std::tuple{"PixelsPerInch", "200", 200.0},
                                                   {"PixelsPerCentimeter", "50", 127.0},
                                                   {"Undefined", "1", 0.0}}) {
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"),
                       QStringLiteral("-strip"), QStringLiteral("-units"), QString::fromUtf8(units),
                       QStringLiteral("-density"), QString::fromUtf8(density), path});
        ASSERT_TRUE(convert.waitForFinished(30000) && convert.exitCode() == 0)
            << "ImageMagick's convert is needed";
        TPictureMetadata metadata;
        ReadPictureFile(TPictureFormat::Jpeg, path.toStdString(), &metadata);
        EXPECT_NEAR(DotsPerInch(metadata), expected, 0.01) << units;
    }
}

// What poppler's tool prints, or a failure.
QString Poppler(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " (poppler-utils) failed";
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The box of red ink on the page rendered at dpi, in millimetres from the page's corner.
QRectF RedInk(const QString& pdf, int dpi) {
    const QString base = pdf + QStringLiteral(".page");
    Poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, base});
    const QImage page(base + QStringLiteral(".png"));
    QRect inked;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) inked |= QRect(x, y, 1, 1);
        }
    const double mm = 25.4 / dpi;
    return {inked.x() * mm, inked.y() * mm, inked.width() * mm, inked.height() * mm};
}

TEST(PrintPreviewPage, PdfPrinterGetsThePaperAndThePlacementLaidOut) {
    QTemporaryDir dir;
    const struct {
        const char* what;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation orientation;
        const char* pdfinfoSize; // pdfinfo's "Page size:", in the whole points Qt writes
        int width, height;
        TPrintSize size;
        double dpi;
        int copies;
        // Where the ink lies, millimetres from the page's corner, given the printable
        // area as the PDF has it.
        std::function<QRectF(QRectF)> ink;
    } cases[] = {
        // 300 x 200 at 100 dpi is 76.2 x 50.8 mm, centred in A4's area within 10 mm
        // margins: 10 + (190 - 76.2) / 2 across, 10 + (277 - 50.8) / 2 down.
        {"natural on A4 portrait", QPageSize::A4, QPageLayout::Portrait, "595 x 842 pts (A4)", 300,
         200, TPrintSize::Natural, 100, 1, [](QRectF) { return QRectF(66.9, 123.1, 76.2, 50.8); }},
        // A square filling landscape A5 covers the whole printable area.
        {"fill on A5 landscape", QPageSize::A5, QPageLayout::Landscape, "595 x 420 pts (A5)", 200,
         200, TPrintSize::Fill, 0, 1, [](QRectF area) { return area; }},
        // Two copies into a PDF file, which cannot make copies itself: two pages.
        {"fit on A5 landscape, two copies", QPageSize::A5, QPageLayout::Landscape,
         "595 x 420 pts (A5)", 200, 200, TPrintSize::Fit, 0, 2,
         [](QRectF area) {
             return QRectF(area.x() + (area.width() - area.height()) / 2, area.y(), area.height(),
                           area.height());
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString pdf = dir.filePath(QStringLiteral("page%1.pdf").arg(++n));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageLayout(QPageLayout(QPageSize(c.paper), c.orientation,
                                          QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        printer.setCopyCount(c.copies);
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(QColor(230, 20, 20));
        DrawPrintPage(printer, image, c.size, c.dpi);

        const QString info = Poppler(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(
            info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(c.copies))))
            << c.what;
        EXPECT_TRUE(info.contains(QString::fromUtf8(c.pdfinfoSize))) << c.what << "\n"
                                                                     << info.toStdString();
        // The picture goes in whole, at its own pixels; only the clip cuts it.
        const QStringList images =
            Poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
        ASSERT_GE(images.size(), 3) << c.what;
        const QStringList fields = images[2].simplified().split(u' ');
        ASSERT_GE(fields.size(), 5) << c.what;
        EXPECT_EQ(fields[3].toInt(), c.width) << c.what;
        EXPECT_EQ(fields[4].toInt(), c.height) << c.what;

        const QRectF points = printer.pageLayout().paintRectPoints();
        const double mm = 25.4 / 72;
        const QRectF expected = c.ink(
            QRectF(points.x() * mm, points.y() * mm, points.width() * mm, points.height() * mm));
        const QRectF ink = RedInk(pdf, 150);
        EXPECT_NEAR(ink.x(), expected.x(), 0.4) << c.what;
        EXPECT_NEAR(ink.y(), expected.y(), 0.4) << c.what;
        EXPECT_NEAR(ink.width(), expected.width(), 0.4) << c.what;
        EXPECT_NEAR(ink.height(), expected.height(), 0.4) << c.what;
    }
}

TEST(PrintPreviewPage, SizeChoicesAreCaptionedInRussian) {
    EXPECT_EQ(PrintSizeCaption(TPrintSize::Fit, 300, 200, 0), QStringLiteral("Вписать в страницу"));
    EXPECT_EQ(PrintSizeCaption(TPrintSize::Fill, 300, 200, 0),
              QStringLiteral("Заполнить страницу"));
    EXPECT_EQ(PrintSizeCaption(TPrintSize::Natural, 3000, 2000, 300),
              QStringLiteral("25,4 × 16,9 см (300 точек на дюйм)"));
}

// Qt's preview with our choice of size on its toolbar; the page turned to the
// picture's shape.
TEST(PrintPreviewPage, DialogOffersTheSizesAndTurnsThePageToThePicture) {
    for (const auto& [width, height, dpi, orientation, entries] :
         {std::tuple{300, 200, 150.0, QPageLayout::Landscape, 3},
          {200, 300, 0.0, QPageLayout::Portrait, 2}}) {
        bool seen = false;
        test::WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->printer()->pageLayout().orientation(), orientation);
            auto* sizes = dialog->findChild<QComboBox*>(QStringLiteral("PrintSizeBox"));
            ASSERT_NE(sizes, nullptr);
            ASSERT_EQ(sizes->count(), entries) << "the size in centimetres needs a resolution";
            EXPECT_EQ(sizes->currentText(), QStringLiteral("Вписать в страницу"));
            sizes->setCurrentIndex(entries - 1); // the preview is drawn anew without a fault
            dialog->reject();
        });
        EXPECT_FALSE(TQtPrintPreview().Show(nullptr, TBitmap(width, height, pf24bit), dpi))
            << "closed without printing: nothing to print";
        EXPECT_TRUE(seen);
    }
}

// The window's command: a warning without a picture, else the preview with the
// picture and the resolution its file states.
TEST(PrintPreviewCommand, ShowsThePictureWithItsResolution) {
    FakeServices fakes;
    TForm1 form(fakes.Bundle());
    form.PrintPreviewItem->trigger();
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
    EXPECT_EQ(fakes.Messages->Shown[0].Text, QStringLiteral("Сначала откройте картинку!"));
    EXPECT_TRUE(fakes.PrintPreview->Shown.empty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  {QStringLiteral("-size"), QStringLiteral("30x20"), QStringLiteral("xc:red"),
                   QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                   QStringLiteral("-density"), QStringLiteral("240"), path});
    ASSERT_TRUE(convert.waitForFinished(30000) && convert.exitCode() == 0);
    form.Files().OpenPictureFile(path);
    form.PrintPreviewItem->trigger();
    ASSERT_EQ(fakes.PrintPreview->Shown.size(), 1u);
    EXPECT_EQ(fakes.PrintPreview->Shown[0].Width, 30);
    EXPECT_EQ(fakes.PrintPreview->Shown[0].Height, 20);
    EXPECT_NEAR(fakes.PrintPreview->Shown[0].DotsPerInch, 240, 0.01);

    // The print the user asks for runs on the worker, the window staying live.
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::function<void()> job = PrintJob(printer, image, TPrintSize::Fill, 0);
    QThread* ranOn = nullptr;
    fakes.PrintPreview->Print = [&] {
        ranOn = QThread::currentThread();
        job();
    };
    form.PrintPreviewItem->trigger();
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, form.thread());
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_EQ(fakes.Messages->Shown.size(), 1u) << "no error";
    EXPECT_EQ(form.Document().History().Count(), 0u) << "printing is no effect";
}

// Through Qt's own preview and print dialog into a PDF file: the print comes back
// from the preview and draws the size chosen there.
TEST(PrintPreviewPage, PrintAskedInThePreviewComesBackAndFillsThePage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("asked.pdf"));
    bool printed = false;
    test::WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        dialog->findChild<QComboBox*>(QStringLiteral("PrintSizeBox"))
            ->setCurrentText(QStringLiteral("Заполнить страницу"));
        QToolBar* qtBar = nullptr;
        for (QToolBar* bar : dialog->findChildren<QToolBar*>())
            if (bar->objectName() != QStringLiteral("PrintSizeBar")) qtBar = bar;
        ASSERT_NE(qtBar, nullptr);
        test::WhenModal([&](QWidget* asked) {
            auto* print = qobject_cast<QPrintDialog*>(asked);
            ASSERT_NE(print, nullptr);
            printed = true;
            print->accept();
        });
        qtBar->actions().last()->trigger(); // Qt's "print", its last button
    });
    const TBitmap picture = test::Uniform(300, 200, RGBColor(230, 20, 20));
    const std::function<void()> print = TQtPrintPreview().Show(nullptr, picture, 0);
    ASSERT_TRUE(printed);
    ASSERT_TRUE(print);
    EXPECT_FALSE(QFileInfo(pdf).size() > 0) << "nothing printed before the worker runs it";
    print();
    EXPECT_TRUE(Poppler(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Pages:")));
    QPrinter same(QPrinter::HighResolution);
    same.setPageOrientation(QPageLayout::Landscape);
    const QRectF points = same.pageLayout().paintRectPoints();
    const double mm = 25.4 / 72;
    const QRectF ink = RedInk(pdf, 100);
    EXPECT_NEAR(ink.x(), points.x() * mm, 0.6);
    EXPECT_NEAR(ink.y(), points.y() * mm, 0.6);
    EXPECT_NEAR(ink.width(), points.width() * mm, 0.6);
    EXPECT_NEAR(ink.height(), points.height() * mm, 0.6);
}

// A print stopped between its bands reaches no printer and leaves no file.
TEST(PrintPreviewPage, StoppedPrintLeavesNoFile) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("stopped.pdf"));
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    QImage image(40, 300, QImage::Format_RGB32);
    image.fill(Qt::blue);
    TWorkControl control;
    control.OnProgress = [&control](std::int64_t) { control.Cancel(); };
    const TWorkScope scope(&control);
    EXPECT_THROW(PrintJob(printer, image, TPrintSize::Fit, 0)(), ECancelled);
    EXPECT_GT(control.RowsExpected(), 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
} // namespace tavrix
