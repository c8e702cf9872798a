#include "PictureView.h"

#include "platform/Errors.h"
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

QImage BitmapToImage(const TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
    if (image.isNull()) throw EOutOfResources("Not enough memory to show the picture");
    for (int y = 0; y < bitmap.Height(); ++y)
        ReadRow24(bitmap, y, 0, bitmap.Width(), image.scanLine(y));
    return image;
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

void TPictureView::SetPicture(const TBitmap* value) {
    picture = value;
    PictureChanged();
}

void TPictureView::PictureChanged() {
    converted = picture ? BitmapToImage(*picture) : QImage();
    scaled = QPixmap();
    scaledValid = false;
    Relayout();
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
    if (part.isEmpty()) return;
    if (target.width() < converted.width() || target.height() < converted.height()) {
        // Shrunk: smooth, from a copy made once per scale, since a smooth
        // reduction reads every pixel of the picture.
        if (!scaledValid || scaled.size() != target.size()) {
            scaled = QPixmap::fromImage(
                converted.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaledValid = true;
            ++scaledBuilds;
        }
        painter.drawPixmap(part.topLeft(), scaled, part.translated(-target.topLeft()));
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
