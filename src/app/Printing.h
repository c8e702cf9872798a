#pragma once
#include "Services.h"

#include <QString>
#include <chrono>
#include <memory>
#include <stdexcept>

class QImage;
class QPageLayout;
class QPainter;
class QRectF;

namespace tavrix {

// The printer could not be reached or refused the job.
class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints on the default printer of the system's print service (CUPS), with that
// printer's own settings and no dialog: the page is drawn into a PDF file laid out
// as the printer lays out its pages, and the file goes to CUPS as one job, whose fate
// is then followed for a moment so that a refused or aborted job is reported. When
// the command running it is stopped, nothing reaches the printer before the job is
// handed over, and a job already handed over is cancelled.
class TQtPrinter : public IPrinter {
public:
    // How long a job is followed before it is left to the printer.
    static constexpr std::chrono::milliseconds DefaultPatience{3000};

    // An empty queue name is the default printer.
    explicit TQtPrinter(QString queue = {}, std::chrono::milliseconds patience = DefaultPatience);
    // For tests: the same page, drawn the same way, written into a PDF file.
    static std::shared_ptr<TQtPrinter> ToPdfFile(QString path);

    void PrintStretched(const TBitmap& picture) override;

private:
    QString queue;
    std::chrono::milliseconds patience;
    QString pdfPath;
};

// Draws image stretched over target as bands of bandRows rows, from the top, so that
// a stop is heard and progress reported between bands rather than only after the
// whole page: one call takes seconds on a photo.
void DrawStretchedInBands(QPainter& painter, const QRectF& target, const QImage& image,
                          int bandRows);

// The picture as a 32-bit QImage of the same size.
QImage PictureImage(const TBitmap& picture);

} // namespace tavrix
