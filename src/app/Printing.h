#pragma once
#include "Services.h"

#include <QString>
#include <memory>
#include <stdexcept>

class QImage;
class QPrinter;

namespace tavrix {

// The printer could not be reached or refused the job.
class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints through Qt's printing support on the default printer of the system's print
// service (CUPS), with that printer's own settings and no dialog.
class QtPrinter : public IPrinter {
public:
    QtPrinter() = default;
    // For tests: the same page, drawn the same way, written into a PDF file.
    static std::shared_ptr<QtPrinter> ToPdfFile(QString path);

    void PrintStretched(const TBitmap& picture) override;

private:
    std::unique_ptr<QPrinter> OpenPrinter() const;
    QString pdfPath;
};

// The picture as a 32-bit QImage of the same size.
QImage PictureImage(const TBitmap& picture);

} // namespace tavrix
