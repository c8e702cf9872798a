#pragma once
#include "PrintLayout.h"
#include "Services.h"

#include <QString>

class QImage;
class QPrinter;

namespace tavrix {

// The choice of the size on the page as the preview's toolbar names it; Natural's
// caption gives the size in centimetres and the resolution it comes from.
QString PrintSizeCaption(TPrintSize size, int width, int height, double dotsPerInch);

// Draws the page of a print on printer: image laid out by size within the printer's
// printable area, the overflow cut off. The preview and the real job both draw
// through here, so the preview shows what the printer gets. A printer that cannot
// start or finish the page is thrown (EPrinter).
void DrawPrintPage(QPrinter& printer, const QImage& image, TPrintSize size, double dotsPerInch);

// Qt's print preview over the system's printers (CUPS): its page set-up gives the
// paper, orientation and margins, and its print dialog the printer, the copies and a
// PDF file to print to.
class TQtPrintPreview final : public IPrintPreview {
public:
    void Show(QWidget* owner, const TBitmap& picture, double dotsPerInch) override;
};

} // namespace tavrix
