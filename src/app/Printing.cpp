#include "Printing.h"

#include "CupsJob.h"
#include "platform/Parallel.h"
#include "platform/PixelRows.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <optional>

namespace tavrix {

namespace {

// Draws the one page into a PDF file; `name` is what an error calls the printer.
void DrawPage(const QImage& image, const QString& path, const std::optional<QPageLayout>& layout,
              const QString& name) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    if (layout) printer.setPageLayout(*layout);
    printer.setDocName(QString());
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrinter(
            QStringLiteral("Не удалось начать печать на принтере «%1».").arg(name).toStdString());
    // The print engine would otherwise pass the picture through JPEG, which smears
    // colours across neighbouring pixels.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // Without full-page mode the painter's window is the printable area.
    try {
        DrawStretchedInBands(painter, QRectF(0, 0, printer.width(), printer.height()), image,
                             DefaultBandRows);
    } catch (...) {
        // A stopped page leaves no half-drawn file behind.
        painter.end();
        QFile::remove(path);
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw EPrinter(QStringLiteral("Не удалось завершить печать на принтере «%1».")
                           .arg(name)
                           .toStdString());
}

} // namespace

void DrawStretchedInBands(QPainter& painter, const QRectF& target, const QImage& image,
                          int bandRows) {
    const double scale = target.height() / image.height();
    ForEachBandInOrder(image.height(), bandRows, [&](int y0, int y1) {
        // Each band but the last reaches one row into the next, which is drawn over it:
        // where two bands meet, the softened top edge of the lower band then lies over
        // picture, never over the paper, so no pale line shows between them.
        const int end = std::min(y1 + 1, image.height());
        painter.drawImage(
            QRectF(target.left(), target.top() + y0 * scale, target.width(), (end - y0) * scale),
            image, QRectF(0, y0, image.width(), end - y0));
    });
}

TQtPrinter::TQtPrinter(QString queue, std::chrono::milliseconds patience)
    : queue(std::move(queue)), patience(patience) {}

std::shared_ptr<TQtPrinter> TQtPrinter::ToPdfFile(QString path) {
    auto printer = std::make_shared<TQtPrinter>();
    printer->pdfPath = std::move(path);
    return printer;
}

QImage PictureImage(const TBitmap& picture) {
    QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
    if (image.isNull()) throw EPrinter("Недостаточно памяти, чтобы напечатать картинку.");
    ForEachBandInOrder(picture.Height(), DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            ReadRow24(picture, y, 0, picture.Width(), image.scanLine(y));
    });
    return image.convertToFormat(QImage::Format_RGB32);
}

void TQtPrinter::PrintStretched(const TBitmap& picture) {
    // The rows are counted twice: once copied, once drawn.
    ExpectRows(2 * std::int64_t(picture.Height()));
    const QImage image = PictureImage(picture);
    CheckCancelled();
    if (!pdfPath.isEmpty()) {
        DrawPage(image, pdfPath, std::nullopt, pdfPath);
        return;
    }
    // A QPrinter made without a printer still calls itself valid and fails only
    // when the job begins, so ask the print service first and say what is wrong.
    const QPrinterInfo info =
        queue.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(queue);
    if (info.isNull() && !queue.isEmpty())
        throw EPrinter(QStringLiteral("Принтер «%1» не найден.").arg(queue).toStdString());
    if (info.isNull())
        throw EPrinter("Принтер по умолчанию не выбран. Установите принтер и назначьте "
                       "его принтером по умолчанию в настройках печати системы.");
    const QString name = info.printerName();
    // The printer's own paper. Qt keeps its own default paper (A4) and margins for any
    // printer that takes A4, so both are set here: the printable area is all the
    // printer can reach on that paper.
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageSize(info.defaultPageSize());
    QPageLayout layout = printer.pageLayout();
    layout.setMargins(layout.minimumMargins());
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tavrix-print-XXXXXX.pdf"));
    if (!file.open())
        throw EPrinter(QStringLiteral("Не удалось начать печать на принтере «%1»: %2")
                           .arg(name, file.errorString())
                           .toStdString());
    DrawPage(image, file.fileName(), layout, name);
    // The last moment at which a stop leaves the printer alone.
    CheckCancelled();
    const int job = SubmitToCups(name, file.fileName());
    CheckCupsJob(name, job, patience);
}

} // namespace tavrix
