#include "Printing.h"

#include "platform/PixelRows.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace tavrix {

std::shared_ptr<QtPrinter> QtPrinter::ToPdfFile(QString path) {
    auto printer = std::make_shared<QtPrinter>();
    printer->pdfPath = std::move(path);
    return printer;
}

std::unique_ptr<QPrinter> QtPrinter::OpenPrinter() const {
    if (!pdfPath.isEmpty()) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
        return printer;
    }
    // A QPrinter made without a printer still calls itself valid and fails only
    // when the job begins, so ask the print service first and say what is wrong.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw EPrinter("Принтер по умолчанию не выбран. Установите принтер и назначьте "
                       "его принтером по умолчанию в настройках печати системы.");
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

QImage PictureImage(const TBitmap& picture) {
    QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
    if (image.isNull()) throw EPrinter("Недостаточно памяти, чтобы напечатать картинку.");
    for (int y = 0; y < picture.Height(); ++y)
        ReadRow24(picture, y, 0, picture.Width(), image.scanLine(y));
    return image.convertToFormat(QImage::Format_RGB32);
}

void QtPrinter::PrintStretched(const TBitmap& picture) {
    const QImage image = PictureImage(picture);
    const std::unique_ptr<QPrinter> printer = OpenPrinter();
    printer->setDocName(QString());
    const QString name = pdfPath.isEmpty() ? printer->printerName() : pdfPath;
    QPainter painter;
    if (!painter.begin(printer.get()))
        throw EPrinter(
            QStringLiteral("Не удалось начать печать на принтере «%1».").arg(name).toStdString());
    // The print engine would otherwise pass the picture through JPEG, which smears
    // colours across neighbouring pixels.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // Without full-page mode the painter's window is the printable area.
    painter.drawImage(QRect(0, 0, printer->width(), printer->height()), image);
    if (!painter.end() || printer->printerState() == QPrinter::Error)
        throw EPrinter(QStringLiteral("Не удалось завершить печать на принтере «%1».")
                           .arg(name)
                           .toStdString());
}

} // namespace tavrix
