/*
 * Keeps the status bar's labels in step with the document and the view. Zoom and mouse changes
 * arrive through callbacks set on the view, while the window reports a new picture or selection
 * through the public methods. Each update reads the current state afresh and hands it to a static
 * text function, which needs no widgets; a section with nothing to tell is emptied, not hidden.
 */
#include "PictureStatus.h"

#include "PictureView.h"
#include "document/PictureDocument.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <cmath>

namespace tavrix {

namespace {

// A fixed locale gives the decimal comma that suits the Russian texts, whatever the system's
// settings.
const QLocale& Russian() {
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

} // namespace

TPictureStatus::TPictureStatus(QStatusBar* bar, TPictureView& view,
                               const TPictureDocument& document)
    : QObject(bar), view(view), document(document) {
    // Sections that keep their place as their texts change, so that the eye finds
    // them; the last one takes what is left.
    const int widths[PartCount] = {80, 100, 50, 230, 0};
    // In the order of TPart, as are the widths: the loop's index also picks the label that the
    // other methods write to.
    const char* names[PartCount] = {"StatusSize", "StatusFile", "StatusZoom", "StatusSelection",
                                    "StatusPixel"};
    for (int part = 0; part < PartCount; ++part) {
        auto* label = new QLabel(bar);
        label->setObjectName(QLatin1String(names[part]));
        label->setContentsMargins(4, 0, 4, 0);
        if (widths[part] > 0) label->setMinimumWidth(widths[part]);
        // Only the zero-width section gets a stretch factor, so it alone takes up the spare room.
        bar->addWidget(label, widths[part] > 0 ? 0 : 1);
        labels[std::size_t(part)] = label;
    }
    // The view calls these on each relayout and mouse move, and they capture this object, so it
    // must live as long as they can be called. The selection callback is not taken here:
    // TPictureCommands::FollowSelection sets it and passes the news on.
    view.OnZoomChanged = [this] { ZoomChanged(); };
    view.OnPointerMoved = [this](std::optional<QPoint> at) { PointerMoved(at); };
    PictureChanged();
}

QString TPictureStatus::Text(TPart part) const {
    return labels[std::size_t(part)]->text();
}

// Refreshes every section but the pixel's, which waits for the next mouse event.
void TPictureStatus::PictureChanged() {
    const bool shown = document.HasPicture();
    const TBitmap& picture = document.Picture();
    labels[Size]->setText(shown ? SizeText({picture.Width(), picture.Height()}) : QString());
    QString file;
    const std::string& path = document.FilePath();
    if (shown && !path.empty() && document.FileFormat()) {
        const QFileInfo info(QString::fromStdString(path));
        // A file no longer on disk passes -1, and FileText then gives the format alone.
        file = FileText(FormatName(*document.FileFormat(), path), info.exists() ? info.size() : -1);
    }
    labels[File]->setText(file);
    ZoomChanged();
    SelectionChanged();
}

void TPictureStatus::SelectionChanged() {
    labels[Selection]->setText(view.HasSelection() ? SelectionText(view.Selection()) : QString());
}

void TPictureStatus::ZoomChanged() {
    labels[Zoom]->setText(document.HasPicture() ? ZoomText(view.Scale()) : QString());
}

void TPictureStatus::PointerMoved(std::optional<QPoint> at) {
    // While work on the worker may be changing the rows, they are not read.
    const TBitmap& picture = document.Picture();
    // The order matters: the point is tested before it is dereferenced, and the busy check comes
    // before the picture's size is read.
    const bool readable = at && !view.PictureBusy() && at->x() >= 0 && at->y() >= 0 &&
                          at->x() < picture.Width() && at->y() < picture.Height();
    labels[Pixel]->setText(readable ? PixelText(*at, picture.Pixel(at->x(), at->y())) : QString());
}

QString TPictureStatus::SizeText(QSize picture) {
    return QStringLiteral("%1 × %2").arg(picture.width()).arg(picture.height());
}

// Units are powers of 1024: 1023 stays in bytes, 1536 rounds to 2 КБ, and 2500000 gives 2,4 МБ.
// Just under a megabyte, 1048575 bytes still reads 1024 КБ.
QString TPictureStatus::FileText(const QString& format, std::int64_t bytes) {
    if (bytes < 0) return format;
    QString size;
    if (bytes < 1024)
        size = QStringLiteral("%1 байт").arg(bytes);
    else if (bytes < 1024 * 1024)
        size = QStringLiteral("%1 КБ").arg(std::llround(bytes / 1024.0));
    else
        size = Russian().toString(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" МБ");
    return format + QStringLiteral(", ") + size;
}

QString TPictureStatus::ZoomText(double scale) {
    // The limit is 9.95 rather than 10 because one decimal would turn 9.96 into "10,0"; it reads
    // "10" instead. A scale of 0.033 gives "3,3 %".
    const double percent = scale * 100;
    // Below 10 % a whole number would say 0 % or 1 % of a huge panorama.
    const QString number = percent < 9.95 ? Russian().toString(percent, 'f', 1)
                                          : QString::number(std::llround(percent));
    return number + QStringLiteral(" %");
}

QString TPictureStatus::SelectionText(const QRect& selection) {
    return QStringLiteral("Выделение: %1 × %2 в точке (%3, %4)")
        .arg(selection.width())
        .arg(selection.height())
        .arg(selection.x())
        .arg(selection.y());
}

QString TPictureStatus::PixelText(QPoint at, TColor color) {
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    // Padding to six digits keeps the leading zeros: pure blue is 255, shown as 0000FF.
    const QString hex = QStringLiteral("%1").arg(r << 16 | g << 8 | b, 6, 16, QLatin1Char('0'));
    return QStringLiteral("Точка (%1, %2): #%3, R %4, G %5, B %6")
        .arg(at.x())
        .arg(at.y())
        .arg(hex.toUpper())
        .arg(r)
        .arg(g)
        .arg(b);
}

QString TPictureStatus::FormatName(TPictureFormat format, const std::string& path) {
    switch (format) {
    case TPictureFormat::Bmp:
        return QStringLiteral("BMP");
    case TPictureFormat::Jpeg:
        return QStringLiteral("JPEG");
    case TPictureFormat::Gif:
        return QStringLiteral("GIF");
    case TPictureFormat::Png:
        return QStringLiteral("PNG");
    case TPictureFormat::Webp:
        return QStringLiteral("WebP");
    case TPictureFormat::Tiff:
        return QStringLiteral("TIFF");
    case TPictureFormat::Heif: {
        // Dropping the first character removes the dot, so .heic becomes HEIC; a path without an
        // extension falls back to HEIF.
        const QString own = QString::fromStdString(std::string(ExtensionOfPath(path))).mid(1);
        return own.isEmpty() ? QStringLiteral("HEIF") : own.toUpper();
    }
    }
    // Reached only by a value outside the listed formats.
    return {};
}

} // namespace tavrix
