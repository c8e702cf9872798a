#pragma once
#include "OutsideServices.h"

#include <QString>

#include <stdexcept>

class QImage;

namespace tavrix {

class TBitmap;

// The printer could not be reached or refused the job.
class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The default printer of the system's print service (CUPS).
class SystemPrinter : public IPrinter {
public:
    std::unique_ptr<QPrinter> OpenDefault() override;
};

// Prints into a PDF file instead of a printer: the same page, the same drawing.
class PdfFilePrinter : public IPrinter {
public:
    explicit PdfFilePrinter(QString path) : path(std::move(path)) {}
    std::unique_ptr<QPrinter> OpenDefault() override;

private:
    QString path;
};

// The picture as a QImage of the same size, converted to 24 bits.
QImage PictureImage(const TBitmap& picture);

// Sends the picture to the printer as one page, stretched over the whole printable
// area in both directions. Throws EPrinter when the job cannot begin or end.
void PrintStretched(const TBitmap& picture, IPrinter& printer);

// The print command: warns with the given caption when there is no picture.
void PrintPicture(const TBitmap& picture, const QString& caption, IMessageBoxes& messages,
                  IPrinter& printer);

inline constexpr const char* OpenPictureFirstText = "Сначала откройте картинку!";

} // namespace tavrix
