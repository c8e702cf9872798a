#pragma once
#include "PrintLayout.h"
#include "Services.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;

namespace tavrix {

// The choice of the size on the page as the preview's toolbar names it; Natural's
// caption gives the size in centimetres and the resolution it comes from.
QString PrintSizeCaption(TPrintSize size, int width, int height, double dotsPerInch);

// Draws the page of a print on printer (a page per copy where the printer cannot
// make copies itself): image laid out by size within the printer's printable area,
// the overflow cut off. The preview and the print both draw through here, so the
// preview shows what the printer gets. bandRows > 0 draws the picture in bands of
// that many rows, reporting progress and hearing a stop between them (the print on
// the worker). A stopped print into a file leaves no file behind; a printer is asked
// to abort, which Qt's CUPS printer cannot do once drawing has begun. A printer that
// cannot start or finish the page is thrown (EPrinter).
void DrawPrintPage(QPrinter& printer, const QImage& image, TPrintSize size, double dotsPerInch,
                   int bandRows = 0);

// The print of image on printer as the preview's choices left it, to run on a worker.
std::function<void()> PrintJob(std::shared_ptr<QPrinter> printer, QImage image, TPrintSize size,
                               double dotsPerInch);

// Qt's print preview over the system's printers (CUPS): its page set-up gives the
// paper, orientation and margins, and its print dialog the printer, the copies and a
// PDF file to print to.
class TQtPrintPreview final : public IPrintPreview {
public:
    std::function<void()> Show(QWidget* owner, const TBitmap& picture, double dotsPerInch) override;
};

} // namespace tavrix
