#include "PictureView.h"

#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "platform/PixelMemory.h"
#include "platform/PixelRows.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QWheelEvent>

namespace tavrix {

namespace {

// One notch of an ordinary mouse wheel.
constexpr int WheelStep = 120;

} // namespace

namespace {

// A 24-bit image in pooled memory: the first touch of a fresh buffer the size of a
// photo costs far more than the conversion into it.
QImage PooledImage(int width, int height) {
    const qsizetype stride = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    auto* memory = new TPixelMemory(std::size_t(stride) * std::size_t(height), false);
    return QImage(
        memory->Data(), width, height, stride, QImage::Format_BGR888,
        [](void* m) { delete static_cast<TPixelMemory*>(m); }, memory);
}

// Converts into reuse when it has the size and no one else holds it.
QImage ConvertInto(const TBitmap& bitmap, QImage reuse) {
    if (bitmap.Empty()) return {};
    QImage image;
    if (reuse.size() == QSize(bitmap.Width(), bitmap.Height()) &&
        reuse.format() == QImage::Format_BGR888 && reuse.isDetached())
        image = std::move(reuse);
    else
        image = PooledImage(bitmap.Width(), bitmap.Height());
    if (image.isNull()) throw EOutOfResources(TFailure::NoMemoryToShow, {});
    const qsizetype stride = image.bytesPerLine();
    std::uint8_t* const bits = image.bits();
    ForEachBand(bitmap.Height(), DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            ReadRow24(bitmap, y, 0, bitmap.Width(), bits + y * stride);
    });
    return image;
}

} // namespace

QImage BitmapToImage(const TBitmap& bitmap) {
    return ConvertInto(bitmap, {});
}

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The keys belong to the window's commands; the view scrolls by mouse only.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setBackgroundRole(QPalette::Window);
    setMinimumSize(1, 1);
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setSingleStep(24);

    // The keys work wherever the focus is in the main window.
    auto bind = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this, action);
        shortcut->setContext(Qt::WindowShortcut);
    };
    auto zoomIn = [this] { ZoomIn(ViewCenter()); };
    auto zoomOut = [this] { ZoomOut(ViewCenter()); };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Plus), zoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Equal), zoomIn);
    bind(QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus), zoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Minus), zoomOut);
    bind(QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus), zoomOut);
    bind(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ZoomToFit(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { ZoomTo(1.0, ViewCenter()); });
}

TPictureView::~TPictureView() {
    // The copy being made posts itself here when done.
    if (scaler.joinable()) scaler.join();
}

void TPictureView::SetPicture(const TBitmap* value) {
    picture = value;
    PictureChanged();
}

void TPictureView::PictureChanged() {
    QImage image = picture ? ConvertInto(*picture, std::move(converted)) : QImage();
    if (display && !image.isNull())
        display->Apply(image.bits(), image.bytesPerLine(), image.width(), image.height());
    PictureChanged(std::move(image));
}

void TPictureView::SetColourProfile(std::span<const std::uint8_t> icc) {
    display = TDisplayTransform::For(icc);
}

void TPictureView::PictureChanged(QImage image) {
    ++generation;
    scaled = QPixmap();
    scaledValid = false;
    converted = std::move(image);
    Relayout();
}

QImage TPictureView::Convert(const TBitmap& picture, std::span<const std::uint8_t> icc) {
    // Whoever converts has finished with the picture: a stop asked for now is not
    // for the conversion.
    const TWorkScope unstoppable(nullptr);
    QImage image = ConvertInto(picture, {});
    if (const auto transform = TDisplayTransform::For(icc); transform && !image.isNull())
        transform->Apply(image.bits(), image.bytesPerLine(), image.width(), image.height());
    return image;
}

void TPictureView::RequestSmoothCopy(QSize size) {
    if (size != requestedSize || generation != requestedGeneration) {
        requestedSize = size;
        requestedGeneration = generation;
        ++scaledBuilds;
    }
    // One at a time: when the copy being made arrives, the view repaints and asks
    // for the one it needs then.
    if (scaling) return;
    if (scaler.joinable()) scaler.join(); // it has posted its copy and ends
    scaling = true;
    scaler = std::thread([this, source = converted, size, ofGeneration = generation] {
        QImage copy = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QMetaObject::invokeMethod(
            this,
            [this, copy = std::move(copy), ofGeneration] { SmoothCopyMade(copy, ofGeneration); },
            Qt::QueuedConnection);
    });
}

void TPictureView::SmoothCopyMade(const QImage& copy, std::uint64_t ofGeneration) {
    scaling = false;
    if (ofGeneration == generation && !copy.isNull()) {
        scaled = QPixmap::fromImage(copy);
        scaledValid = true;
    }
    viewport()->update();
}

void TPictureView::SetCenter(bool value) {
    if (center == value) return;
    center = value;
    viewport()->update();
}

TViewGeometry TPictureView::Geometry() const {
    TViewGeometry g = zoom;
    g.Picture = converted.size();
    g.Center = center;
    // Worked out here rather than read from the viewport: a hidden view has not
    // laid out its scroll bars yet, and the answer must not depend on that.
    QSize area = contentsRect().size();
    g.View = area;
    if (!g.Fitted && !g.Picture.isEmpty()) {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        g.View = QSize(1 << 30, 1 << 30);
        const QSize drawn = g.PictureRect().size();
        bool across = drawn.width() > area.width();
        bool down = drawn.height() > area.height();
        if (across && !down) down = drawn.height() > area.height() - bar;
        if (down && !across) across = drawn.width() > area.width() - bar;
        g.View = QSize(std::max(1, area.width() - (down ? bar : 0)),
                       std::max(1, area.height() - (across ? bar : 0)));
    }
    g.ClampScroll();
    return g;
}

void TPictureView::Relayout() {
    const TViewGeometry g = Geometry();
    const QPoint most = g.MaxScroll();
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    across->setRange(0, most.x());
    across->setPageStep(g.View.width());
    down->setRange(0, most.y());
    down->setPageStep(g.View.height());
    across->setValue(g.Scroll.x());
    down->setValue(g.Scroll.y());
    zoom.Scroll = g.Scroll;
    viewport()->update();
}

QPointF TPictureView::ViewCenter() const {
    const QSize view = Geometry().View;
    return {view.width() / 2.0, view.height() / 2.0};
}

void TPictureView::ZoomTo(double scale, QPointF viewPoint) {
    const QPointF anchor = Geometry().ViewToPicture(viewPoint);
    zoom.Fitted = false;
    zoom.Scale = scale;
    // Placed in the drawing area as it is at the new scale, scroll bars included.
    TViewGeometry after = Geometry();
    after.PlaceAt(anchor, viewPoint);
    zoom.Scroll = after.Scroll;
    Relayout();
}

void TPictureView::ZoomIn(QPointF viewPoint) {
    if (converted.isNull()) return;
    ZoomTo(ZoomStepAbove(Scale()), viewPoint);
}

void TPictureView::ZoomOut(QPointF viewPoint) {
    if (converted.isNull()) return;
    ZoomTo(ZoomStepBelow(Scale()), viewPoint);
}

void TPictureView::ZoomToFit() {
    zoom.Fit();
    Relayout();
}

void TPictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void TPictureView::scrollContentsBy(int, int) {
    zoom.Scroll = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    viewport()->update();
}

void TPictureView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheelRest = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // Touchpads send small turns; a step is taken for every whole notch.
    wheelRest += event->angleDelta().y();
    while (wheelRest >= WheelStep) {
        wheelRest -= WheelStep;
        ZoomIn(event->position());
    }
    while (wheelRest <= -WheelStep) {
        wheelRest += WheelStep;
        ZoomOut(event->position());
    }
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::MiddleButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging = true;
    dragFrom = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - dragFrom;
    dragFrom = at;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    event->accept();
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging || event->button() != Qt::MiddleButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    viewport()->unsetCursor();
    event->accept();
}

void TPictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().window());
    const TViewGeometry g = Geometry();
    const QRect target = g.PictureRect();
    const QRect part = exposed & target;
    lastPaintedSource = g.SourceRect(part);
    lastPaintSmooth = false;
    if (part.isEmpty()) return;
    if (target.width() < converted.width() || target.height() < converted.height()) {
        // Shrunk: smooth, from a copy made once per scale, since a smooth
        // reduction reads every pixel of the picture.
        if (scaledValid && scaled.size() == target.size()) {
            painter.drawPixmap(part.topLeft(), scaled, part.translated(-target.topLeft()));
            lastPaintSmooth = true;
            return;
        }
        RequestSmoothCopy(target.size());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setClipRect(part);
        painter.drawImage(target, converted);
        return;
    }
    // At its own size or enlarged: only the pixels in the part, each a square.
    const QRect source = lastPaintedSource;
    const QPointF from = g.PictureToView(source.topLeft());
    const QPointF to = g.PictureToView(QPointF(source.right() + 1, source.bottom() + 1));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRect(part);
    painter.drawImage(QRectF(from, to), converted, source);
}

} // namespace tavrix
