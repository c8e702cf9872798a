#include "PictureView.h"

#include "platform/Errors.h"
#include "platform/PixelRows.h"

#include <QPainter>
#include <cmath>

namespace tavrix {

QImage BitmapToImage(const TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
    if (image.isNull()) throw EOutOfResources("Not enough memory to show the picture");
    for (int y = 0; y < bitmap.Height(); ++y)
        ReadRow24(bitmap, y, 0, bitmap.Width(), image.scanLine(y));
    return image;
}

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void TPictureView::SetPicture(const TBitmap* value) {
    picture = value;
    PictureChanged();
}

void TPictureView::PictureChanged() {
    converted = picture ? BitmapToImage(*picture) : QImage();
    scaled = QPixmap();
    scaledValid = false;
    update();
}

void TPictureView::SetCenter(bool value) {
    if (center == value) return;
    center = value;
    update();
}

QRect TPictureView::PictureRect() const {
    if (converted.isNull()) return {};
    const int cw = width(), ch = height();
    int w = converted.width(), h = converted.height();
    if (w > cw || h > ch) {
        // The longer side decides first; the other one is cut back if it still
        // does not fit. Sizes are truncated, never rounded up past the view.
        const double aspect = double(w) / double(h);
        if (w > h) {
            w = cw;
            h = int(std::trunc(cw / aspect));
            if (h > ch) {
                h = ch;
                w = int(std::trunc(ch * aspect));
            }
        } else {
            h = ch;
            w = int(std::trunc(ch * aspect));
            if (w > cw) {
                w = cw;
                h = int(std::trunc(cw / aspect));
            }
        }
    }
    QRect rect(0, 0, w, h);
    if (center) rect.translate((cw - w) / 2, (ch - h) / 2);
    return rect;
}

void TPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect target = PictureRect();
    if (target.isEmpty()) return;
    if (!scaledValid || scaled.size() != target.size()) {
        scaled = target.size() == converted.size()
                     ? QPixmap::fromImage(converted)
                     : QPixmap::fromImage(converted.scaled(target.size(), Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
        scaledValid = true;
        ++scaledBuilds;
    }
    painter.drawPixmap(target.topLeft(), scaled);
}

} // namespace tavrix
