#pragma once
#include "platform/Bitmap.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace tavrix {

// The image view of the main window: shows the picture without stretching it. A
// picture larger than the view is shrunk to fit with its aspect kept, a smaller one
// is drawn at its own size; from the first open on it is centred. The picture is
// converted once per change and scaled once per change of picture or view size,
// so a repaint only draws a ready pixmap.
class TPictureView : public QWidget {
public:
    explicit TPictureView(QWidget* parent = nullptr);

    // The bitmap to show; it stays owned by the caller, who calls PictureChanged
    // after every change of it.
    void SetPicture(const TBitmap* picture);
    void PictureChanged();

    bool Center() const { return center; }
    void SetCenter(bool value);

    // Where the picture is drawn in the view, in view coordinates; empty when there
    // is nothing to draw.
    QRect PictureRect() const;
    // How many times the drawn pixmap was rebuilt (conversion or scaling).
    int ScaledBuilds() const { return scaledBuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TBitmap* picture = nullptr;
    bool center = false;
    QImage converted; // the picture at its own size
    QPixmap scaled;   // what the view draws, at PictureRect().size()
    bool scaledValid = false;
    int scaledBuilds = 0;
};

// The picture as a 24-bit image, whatever its pixel format.
QImage BitmapToImage(const TBitmap& bitmap);

} // namespace tavrix
