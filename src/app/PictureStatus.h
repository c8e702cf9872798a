#pragma once
#include "formats/PictureFiles.h"
#include "platform/Color.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QStatusBar;

namespace tavrix {

class TPictureDocument;
class TPictureView;

// The strip at the bottom of the window: what the picture is and what the view
// shows of it. Its sections, left to right: the picture's size, the file's format
// and size, the zoom, the selection, and the pixel under the mouse with its colour.
// It lives in the strip the window already has and takes no height of its own.
class TPictureStatus : public QObject {
public:
    enum TPart { Size, File, Zoom, Selection, Pixel, PartCount };

    // Adds its sections to bar and follows view's zoom and mouse; the window tells it
    // of a new picture and of the selection.
    TPictureStatus(QStatusBar* bar, TPictureView& view, const TPictureDocument& document);

    // The picture, or its file, changed.
    void PictureChanged();
    void SelectionChanged();
    QString Text(TPart part) const;

    // The texts, by themselves.
    static QString SizeText(QSize picture);                             // "4000 × 3000"
    static QString FileText(const QString& format, std::int64_t bytes); // "JPEG, 2,4 МБ"
    static QString ZoomText(double scale);                              // "33 %"
    // "Выделение: 400 × 300 в точке (10, 20)"
    static QString SelectionText(const QRect& selection);
    // "Точка (10, 20): #FF8000, R 255, G 128, B 0"
    static QString PixelText(QPoint at, TColor color);
    // "JPEG", "PNG"...; HEIF pictures by their file's own name, "HEIC" or "AVIF".
    static QString FormatName(TPictureFormat format, const std::string& path);

private:
    void ZoomChanged();
    void PointerMoved(std::optional<QPoint> at);

    TPictureView& view;
    const TPictureDocument& document;
    std::array<QLabel*, PartCount> labels{};
};

} // namespace tavrix
