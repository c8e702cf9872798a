#include "PrintPreview.h"

#include "Printing.h"
#include "platform/Parallel.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <algorithm>
#include <cstdint>
#include <exception>

namespace tavrix {

QString PrintSizeCaption(TPrintSize size, int width, int height, double dotsPerInch) {
    switch (size) {
    case TPrintSize::Fit:
        return QStringLiteral("Вписать в страницу");
    case TPrintSize::Fill:
        return QStringLiteral("Заполнить страницу");
    case TPrintSize::Natural: {
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const auto centimetres = [&](int pixels) {
            return russian.toString(pixels * 2.54 / dotsPerInch, 'f', 1);
        };
        return QStringLiteral("%1 × %2 см (%3 точек на дюйм)")
            .arg(centimetres(width), centimetres(height), russian.toString(dotsPerInch, 'g', 4));
    }
    }
    return {};
}

void DrawPrintPage(QPrinter& printer, const QImage& image, TPrintSize size, double dotsPerInch,
                   int bandRows) {
    const QString name =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    const TPrintPlacement placement =
        LayOutPrint(image.width(), image.height(), area.width(), area.height(), size, dotsPerInch);
    // A printer that cannot make copies itself (a PDF file) gets one page per copy.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    if (bandRows > 0) {
        ExpectRows(std::int64_t(copies) * image.height());
        // Stopped before the first band, nothing reaches the printer at all.
        CheckCancelled();
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrinter(
            QStringLiteral("Не удалось начать печать на принтере «%1».").arg(name).toStdString());
    // Without full-page mode the painter's origin is the printable area's corner.
    const QRectF device = printer.pageRect(QPrinter::DevicePixel);
    const double perX = device.width() / area.width(), perY = device.height() / area.height();
    const auto onDevice = [&](const TPageRect& r) {
        return QRectF(r.X * perX, r.Y * perY, r.Width * perX, r.Height * perY);
    };
    // The print engine would otherwise pass the picture through JPEG, which smears
    // colours across neighbouring pixels.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(onDevice(placement.Visible));
    try {
        for (int copy = 0; copy < copies; ++copy) {
            if (copy > 0 && !printer.newPage()) break;
            if (bandRows > 0)
                DrawStretchedInBands(painter, onDevice(placement.Picture), image, bandRows);
            else
                painter.drawImage(onDevice(placement.Picture), image);
        }
    } catch (...) {
        printer.abort();
        painter.end();
        if (!printer.outputFileName().isEmpty()) QFile::remove(printer.outputFileName());
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw EPrinter(QStringLiteral("Не удалось завершить печать на принтере «%1».")
                           .arg(name)
                           .toStdString());
}

std::function<void()> PrintJob(std::shared_ptr<QPrinter> printer, QImage image, TPrintSize size,
                               double dotsPerInch) {
    return [printer = std::move(printer), image = std::move(image), size, dotsPerInch] {
        DrawPrintPage(*printer, image, size, dotsPerInch, DefaultBandRows);
    };
}

std::function<void()> TQtPrintPreview::Show(QWidget* owner, const TBitmap& picture,
                                            double dotsPerInch) {
    const QImage image = PictureImage(picture);
    // The print outlives the preview: it runs on the worker once the preview is closed.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                               : QPageLayout::Portrait);
    QPrintPreviewDialog dialog(printer.get(), owner);
    dialog.setWindowTitle(QStringLiteral("Печать с просмотром"));
    // Qt's own size shows the page small; a photo's print wants to be seen.
    if (const QScreen* screen = dialog.screen()) dialog.resize(screen->availableSize() * 3 / 4);

    auto* sizes = new QComboBox;
    sizes->setObjectName(QStringLiteral("PrintSizeBox"));
    for (TPrintSize size : {TPrintSize::Fit, TPrintSize::Fill, TPrintSize::Natural}) {
        if (size == TPrintSize::Natural && dotsPerInch <= 0) continue;
        sizes->addItem(PrintSizeCaption(size, image.width(), image.height(), dotsPerInch),
                       int(size));
    }
    // A row of its own under Qt's toolbar, which is already wider than the dialog
    // and would hide the choice behind its overflow button.
    auto* row = new QWidget(&dialog);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(QStringLiteral("Размер на странице:"), row);
    label->setBuddy(sizes);
    line->addWidget(label);
    line->addWidget(sizes);
    line->addStretch(1);
    // Qt's toolbar sits in a main window inside the dialog: a second toolbar below it.
    if (auto* inner = dialog.findChild<QMainWindow*>()) {
        auto* bar = new QToolBar(inner);
        bar->setObjectName(QStringLiteral("PrintSizeBar"));
        bar->setMovable(false);
        bar->addWidget(row);
        inner->addToolBarBreak();
        inner->addToolBar(bar);
    } else if (dialog.layout()) {
        dialog.layout()->addWidget(row);
    }

    TPrintSize chosen = TPrintSize::Fit;
    bool printAsked = false;
    // An error must not cross Qt's event loop: it closes the preview and is thrown
    // from here, where the window's error report meets it.
    std::exception_ptr error;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        // Qt's preview records the page with an engine of its own; the print itself
        // asks with the printer's engine and is left to the worker, once the preview
        // has closed.
        const QPaintEngine* engine = target->paintEngine();
        if (engine && engine->type() != QPaintEngine::Picture) {
            printAsked = true;
            return;
        }
        if (error) return;
        try {
            DrawPrintPage(*target, image, chosen, dotsPerInch);
        } catch (...) {
            error = std::current_exception();
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    });
    QObject::connect(sizes, &QComboBox::currentIndexChanged, &dialog, [&](int index) {
        chosen = TPrintSize(sizes->itemData(index).toInt());
        if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) preview->updatePreview();
    });
    dialog.exec();
    if (error) std::rethrow_exception(error);
    if (!printAsked) return {};
    return PrintJob(std::move(printer), image, chosen, dotsPerInch);
}

} // namespace tavrix
