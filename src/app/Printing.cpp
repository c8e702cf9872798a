#include "Printing.h"

#include "platform/Bitmap.h"
#include "platform/PixelRows.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace tavrix {

std::unique_ptr<QPrinter> SystemPrinter::OpenDefault() {
    // A QPrinter made without a printer still calls itself valid and fails only
    // when the job begins, so ask the print service first to say what is wrong.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw EPrinter("Принтер по умолчанию не выбран. Установите принтер и выберите "
                       "его принтером по умолчанию в настройках печати системы.");
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

std::unique_ptr<QPrinter> PdfFilePrinter::OpenDefault() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

QImage PictureImage(const TBitmap& picture) {
    QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
    if (image.isNull()) throw EPrinter("Недостаточно памяти, чтобы напечатать картинку.");
    for (int y = 0; y < picture.Height(); ++y)
        ReadRow24(picture, y, 0, picture.Width(), image.scanLine(y));
    return image.convertToFormat(QImage::Format_RGB32);
}

void PrintStretched(const TBitmap& picture, IPrinter& printer) {
    const QImage image = PictureImage(picture);
    const std::unique_ptr<QPrinter> device = printer.OpenDefault();
    device->setDocName(QString());
    const QString name = device->printerName().isEmpty() ? device->outputFileName()
                                                         : device->printerName();
    QPainter painter;
    if (!painter.begin(device.get()))
        throw EPrinter(QStringLiteral("Не удалось начать печать на принтере «%1».")
                           .arg(name).toStdString());
    // The print engine would otherwise pass the picture through JPEG, which smears
    // colours across neighbouring pixels.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // Without full-page mode the painter's window is the printable area.
    const QRect printable(QPoint(0, 0), QSize(device->width(), device->height()));
    painter.drawImage(printable, image);
    if (!painter.end() || device->printerState() == QPrinter::Error)
        throw EPrinter(QStringLiteral("Не удалось завершить печать на принтере «%1».")
                           .arg(name).toStdString());
}

void PrintPicture(const TBitmap& picture, const QString& caption, IMessageBoxes& messages,
                  IPrinter& printer) {
    if (picture.Empty()) {
        messages.Show(TMessageKind::Warning, caption, QString::fromUtf8(OpenPictureFirstText));
        return;
    }
    PrintStretched(picture, printer);
}

} // namespace tavrix
