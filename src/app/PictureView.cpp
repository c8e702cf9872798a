#include "PictureView.h"

#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "platform/PixelMemory.h"
#include "platform/PixelRows.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace tavrix {

namespace {

// For bench/launch_timing.sh: with TAVRIX_REPORT_PAINTS set, the first paint of
// each kind ("empty", "first-look", "picture") prints the wall clock in milliseconds
// to the error stream, to be set against the moment the program was started.
void ReportFirstPaint(const char* kind) {
    static const bool wanted = qEnvironmentVariableIsSet("TAVRIX_REPORT_PAINTS");
    static QStringList told;
    if (!wanted || told.contains(QLatin1String(kind))) return;
    told << QLatin1String(kind);
    std::fprintf(stderr, "tavrix: first %s paint at %lld ms\n", kind,
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
}

// One notch of an ordinary mouse wheel.
constexpr int WheelStep = 120;

// How near, in screen pixels, a press must come to a corner or an edge of the
// selection to grab it.
constexpr double HandleGrip = 5;
// The side of the squares drawn on the corners and edges.
constexpr int HandleSide = 7;

Qt::CursorShape HandleCursor(TSelectionHandle handle) {
    switch (handle) {
    case TSelectionHandle::Move:
        return Qt::SizeAllCursor;
    case TSelectionHandle::Left:
    case TSelectionHandle::Right:
        return Qt::SizeHorCursor;
    case TSelectionHandle::Top:
    case TSelectionHandle::Bottom:
        return Qt::SizeVerCursor;
    case TSelectionHandle::TopLeft:
    case TSelectionHandle::BottomRight:
        return Qt::SizeFDiagCursor;
    case TSelectionHandle::TopRight:
    case TSelectionHandle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case TSelectionHandle::None:
        break;
    }
    return Qt::CrossCursor;
}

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

QImage ConvertInto(const TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image = PooledImage(bitmap.Width(), bitmap.Height());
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

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The keys belong to the window's commands; the view scrolls by mouse only.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setBackgroundRole(QPalette::Window);
    setMinimumSize(1, 1);
    // The cursor shows what a press would grab of the selection.
    viewport()->setMouseTracking(true);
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

TPictureView::~TPictureView() = default;

void TPictureView::SetPicture(const TBitmap* value) {
    picture = value;
    PictureChanged();
}

void TPictureView::ShowFirstLook(const TBitmap& small, QSize full, std::optional<double> scale) {
    if (small.Empty() || full.isEmpty()) return;
    if (firstLook.isNull()) {
        zoomBeforeFirstLook = zoom;
        centerBeforeFirstLook = center;
    }
    firstLook = Convert(small);
    shown = full;
    // An opened picture is centred; the first look of the first one too.
    center = true;
    zoom.Fit();
    if (scale) {
        TViewGeometry g = Geometry();
        g.ZoomAbout(*scale, ViewCenter(), contentsRect().size(), ScrollBarExtent());
        zoom = g;
    }
    Relayout();
    if (OnFirstLookShown) OnFirstLookShown();
}

void TPictureView::EndFirstLook() {
    if (firstLook.isNull()) return;
    firstLook = QImage();
    shown = levels.empty() ? QSize() : levels[0].size();
    zoom = zoomBeforeFirstLook;
    center = centerBeforeFirstLook;
    Relayout();
}

void TPictureView::PictureChanged() {
    // The size the view showed before, not that of a first look.
    const QSize before = levels.empty() ? QSize() : levels[0].size();
    firstLook = QImage();
    if (picture && !picture->Empty()) {
        TRowTransform transform;
        if (display)
            transform = [display = display](std::uint8_t* rows, std::ptrdiff_t stride, int width,
                                            int height) {
                display->Apply(rows, stride, width, height);
            };
        pyramid.Build(*picture, std::move(transform));
        ++pyramidBuilds;
    } else {
        pyramid.Clear();
    }
    WrapLevels();
    Replace(before);
}

void TPictureView::RowsChanged(int firstRow, int endRow) {
    if (!picture || pyramid.Empty()) {
        PictureChanged();
        return;
    }
    const QSize before = levels.empty() ? QSize() : levels[0].size();
    firstLook = QImage();
    const int builds = pyramid.Levels();
    pyramid.Update(*picture, firstRow, endRow);
    if (QSize(picture->Width(), picture->Height()) != before || builds != pyramid.Levels())
        ++pyramidBuilds;
    WrapLevels();
    Replace(before);
}

void TPictureView::SetPictureBusy(bool value) {
    if (busy == value) return;
    busy = value;
    viewport()->update();
}

void TPictureView::SetColourProfile(std::span<const std::uint8_t> icc) {
    display = TDisplayTransform::For(icc);
}

void TPictureView::WrapLevels() {
    levels.clear();
    for (int k = 0; k < pyramid.Levels(); ++k) {
        const TViewPyramid::TLevel& level = pyramid.Level(k);
        // B, G, R bytes in memory are what Qt calls BGR888.
        levels.emplace_back(level.Rows, level.Width, level.Height, qsizetype(level.Stride),
                            QImage::Format_BGR888);
    }
    shown = levels.empty() ? QSize() : levels[0].size();
}

void TPictureView::Replace(QSize before) {
    if (shown != before) {
        selecting = false;
        DropSelection();
    }
    Relayout();
}

void TPictureView::SetSelection(const QRect& rect) {
    const QRect clipped = rect.normalized() & QRect(QPoint(0, 0), shown);
    const QRect now = clipped.isEmpty() ? QRect() : clipped;
    if (now == selection) return;
    selection = now;
    viewport()->update();
    if (OnSelectionChanged) OnSelectionChanged();
}

void TPictureView::SelectAll() {
    SetSelection(QRect(QPoint(0, 0), shown));
}

void TPictureView::SetAspectChoice(int index) {
    if (index >= 0 && std::size_t(index) < AspectChoices().size()) aspectChoice = index;
}

TAspect TPictureView::Aspect() const {
    return ResolveAspect(AspectChoices()[std::size_t(aspectChoice)], shown);
}

// A child of the drawing area rather than part of the drawing, so that every way of
// drawing the picture keeps it on top.
void TPictureView::SetCornerLabel(const QString& text) {
    if (!cornerLabel) {
        if (text.isEmpty()) return;
        cornerLabel = new QLabel(viewport());
        cornerLabel->setObjectName(QStringLiteral("CornerLabel"));
        cornerLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        cornerLabel->setStyleSheet(QStringLiteral(
            "background: rgba(0, 0, 0, 150); color: white; padding: 2px 6px; border-radius: 3px;"));
        cornerLabel->move(6, 6);
    }
    cornerLabel->setText(text);
    cornerLabel->adjustSize();
    cornerLabel->setVisible(!text.isEmpty());
}

QString TPictureView::CornerLabel() const {
    return cornerLabel && !cornerLabel->isHidden() ? cornerLabel->text() : QString();
}

QImage TPictureView::Convert(const TBitmap& picture, std::span<const std::uint8_t> icc) {
    // Whoever converts has finished with the picture: a stop asked for now is not
    // for the conversion.
    const TWorkScope unstoppable(nullptr);
    QImage image = ConvertInto(picture);
    if (const auto transform = TDisplayTransform::For(icc); transform && !image.isNull())
        transform->Apply(image.bits(), image.bytesPerLine(), image.width(), image.height());
    return image;
}

void TPictureView::SetCenter(bool value) {
    if (center == value) return;
    center = value;
    viewport()->update();
}

TViewGeometry TPictureView::Geometry() const {
    TViewGeometry g = zoom;
    g.Picture = shown;
    g.Center = center;
    // Worked out here rather than read from the viewport: a hidden view has not
    // laid out its scroll bars yet, and the answer must not depend on that.
    g.LayOut(contentsRect().size(), ScrollBarExtent());
    g.ClampScroll();
    return g;
}

int TPictureView::ScrollBarExtent() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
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
    if (OnZoomChanged) OnZoomChanged();
}

QPointF TPictureView::ViewCenter() const {
    const QSize view = Geometry().View;
    return {view.width() / 2.0, view.height() / 2.0};
}

void TPictureView::ZoomTo(double scale, QPointF viewPoint) {
    TViewGeometry g = Geometry();
    g.ZoomAbout(scale, viewPoint, contentsRect().size(), ScrollBarExtent());
    zoom = g;
    Relayout();
}

void TPictureView::ZoomIn(QPointF viewPoint) {
    if (shown.isEmpty()) return;
    ZoomTo(ZoomStepAbove(Scale()), viewPoint);
}

void TPictureView::ZoomOut(QPointF viewPoint) {
    if (shown.isEmpty()) return;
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

QRectF TPictureView::SelectionInView(const TViewGeometry& g) const {
    if (selection.isEmpty()) return {};
    return {g.PictureToView(selection.topLeft()),
            g.PictureToView(
                QPointF(selection.x() + selection.width(), selection.y() + selection.height()))};
}

void TPictureView::SelectTo(QPointF viewPoint, Qt::KeyboardModifiers modifiers) {
    const TViewGeometry g = Geometry();
    const QPointF at = g.ViewToPicture(viewPoint);
    TAspect aspect = Aspect();
    if (modifiers & Qt::ShiftModifier)
        aspect = selectedThen.isEmpty() ? TAspect{1, 1}
                                        : TAspect{selectedThen.width(), selectedThen.height()};
    dragAspect = aspect;
    const QRect rect = grabbed == TSelectionHandle::None
                           ? SpanSelection(pressedAt, at, g.Picture, aspect)
                           : DragSelection(selectedThen, grabbed, pressedAt, at, g.Picture, aspect);
    // An empty rectangle while the drag goes on is shown as none, and the drag
    // carries on from where it began.
    SetSelection(rect);
}

void TPictureView::ShowHandleCursor(QPointF viewPoint) {
    const TViewGeometry g = Geometry();
    const TSelectionHandle handle = HandleAt(SelectionInView(g), viewPoint, HandleGrip);
    if (handle == TSelectionHandle::None && !g.PictureRect().contains(viewPoint.toPoint()))
        viewport()->unsetCursor();
    else
        viewport()->setCursor(HandleCursor(handle));
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !shown.isEmpty() && !dragging) {
        const TViewGeometry g = Geometry();
        grabbed = HandleAt(SelectionInView(g), event->position(), HandleGrip);
        pressedAt = g.ViewToPicture(event->position());
        selectedThen = selection;
        selecting = true;
        if (grabbed == TSelectionHandle::None) SelectTo(event->position(), event->modifiers());
        viewport()->update();
        event->accept();
        return;
    }
    if (event->button() != Qt::MiddleButton || selecting) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging = true;
    dragFrom = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
    if (OnPointerMoved) {
        const QPointF at = Geometry().ViewToPicture(event->position());
        const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
        const bool on = !shown.isEmpty() && QRect(QPoint(0, 0), shown).contains(pixel);
        OnPointerMoved(on ? std::optional(pixel) : std::nullopt);
    }
    if (selecting) {
        SelectTo(event->position(), event->modifiers());
        event->accept();
        return;
    }
    if (!dragging) {
        if (!shown.isEmpty()) ShowHandleCursor(event->position());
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
    if (selecting && event->button() == Qt::LeftButton) {
        selecting = false;
        // A sliver left by a slip of the mouse would crop to nothing useful.
        if (HasSelection() && !UsableSelection(selection)) DropSelection();
        viewport()->update(); // the size beside it goes
        ShowHandleCursor(event->position());
        event->accept();
        return;
    }
    if (!dragging || event->button() != Qt::MiddleButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    viewport()->unsetCursor();
    event->accept();
}

void TPictureView::leaveEvent(QEvent* event) {
    if (OnPointerMoved) OnPointerMoved(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

void TPictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const TViewGeometry g = Geometry();
    PaintPicture(painter, event->rect(), g);
    PaintSelection(painter, g);
}

void TPictureView::PaintPicture(QPainter& painter, const QRect& exposed, const TViewGeometry& g) {
    painter.fillRect(exposed, palette().window());
    if (levels.empty() && firstLook.isNull()) ReportFirstPaint("empty");
    const QRect target = g.PictureRect();
    const QRect part = exposed & target;
    lastPaintedSource = g.SourceRect(part);
    lastPaintSmooth = false;
    lastPaintLevel = -1;
    if (part.isEmpty()) return;
    if (!firstLook.isNull()) {
        ReportFirstPaint("first-look");
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setClipRect(part);
        painter.drawImage(QRectF(g.PictureToView({0, 0}),
                                 g.PictureToView(QPointF(shown.width(), shown.height()))),
                          firstLook);
        painter.restore();
        ++paints;
        lastPaintSmooth = true;
        return;
    }
    if (levels.empty()) return;
    ReportFirstPaint("picture");
    ++paints;
    const bool shrunk = target.width() < shown.width() || target.height() < shown.height();
    int level = shrunk ? pyramid.LevelFor(target.width(), target.height()) : 0;
    // The picture's own rows may be changing under the work on the other thread.
    if (busy && level == 0 && pyramid.BorrowsPicture()) {
        if (levels.size() < 2) return;
        level = 1;
    }
    const QImage& image = levels[std::size_t(level)];
    const bool smooth = level > 0 || shrunk;
    // The picture pixels of the part, in the level's pixels, with a margin for the
    // filter: the same mapping as drawing the whole level, only the part read.
    const double kx = double(image.width()) / shown.width();
    const double ky = double(image.height()) / shown.height();
    const int margin = smooth ? 2 : 0;
    QRect source(QPoint(int(std::floor(lastPaintedSource.left() * kx)) - margin,
                        int(std::floor(lastPaintedSource.top() * ky)) - margin),
                 QPoint(int(std::ceil((lastPaintedSource.right() + 1) * kx)) + margin - 1,
                        int(std::ceil((lastPaintedSource.bottom() + 1) * ky)) + margin - 1));
    source &= image.rect();
    const QPointF from = g.PictureToView(QPointF(source.left() / kx, source.top() / ky));
    const QPointF to =
        g.PictureToView(QPointF((source.right() + 1) / kx, (source.bottom() + 1) / ky));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setClipRect(part);
    painter.drawImage(QRectF(from, to), image, source);
    painter.restore();
    lastPaintSmooth = smooth;
    lastPaintLevel = level;
}

QString TPictureView::SelectionLabel() const {
    if (selection.isEmpty()) return {};
    QStringList parts;
    if (selecting)
        parts << QStringLiteral("%1 × %2").arg(selection.width()).arg(selection.height());
    // A ratio that binds the mouse is always in sight, so that it never surprises.
    const TAspect held = selecting ? dragAspect : Aspect();
    if (!held.Free()) {
        const int common = std::gcd(held.Width, held.Height);
        parts
            << QStringLiteral("пропорции %1:%2").arg(held.Width / common).arg(held.Height / common);
    }
    QString text = parts.join(QStringLiteral(", "));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

void TPictureView::PaintSelection(QPainter& painter, const TViewGeometry& g) const {
    if (!firstLook.isNull()) return; // the selection is on the picture underneath
    const QRectF inView = SelectionInView(g);
    if (inView.isEmpty()) return;
    const QRect target = g.PictureRect();
    // The outside dimmed: the picture less the selection.
    QRegion outside(target);
    outside -= QRegion(inView.toAlignedRect() & target);
    painter.save();
    painter.setClipRegion(outside);
    painter.fillRect(target, QColor(0, 0, 0, 120));
    painter.restore();

    // A dashed line that shows on light and dark pictures alike: black dashes over
    // a white line.
    const QRectF border = inView.adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(border);
    QPen dashes(Qt::black, 1, Qt::CustomDashLine);
    dashes.setDashPattern({4, 4});
    painter.setPen(dashes);
    painter.drawRect(border);

    // The handles, where the selection is large enough on screen to hold them apart.
    if (inView.width() >= 3 * HandleSide && inView.height() >= 3 * HandleSide) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        const double xs[] = {border.left(), border.center().x(), border.right()};
        const double ys[] = {border.top(), border.center().y(), border.bottom()};
        for (double y : ys)
            for (double x : xs) {
                if (x == xs[1] && y == ys[1]) continue;
                painter.drawRect(QRectF(std::round(x) - HandleSide / 2,
                                        std::round(y) - HandleSide / 2, HandleSide - 1,
                                        HandleSide - 1));
            }
        painter.setBrush(Qt::NoBrush);
    }

    // Beside the bottom right corner, kept inside the view.
    const QString size = SelectionLabel();
    if (size.isEmpty()) return;
    const QFontMetrics metrics(painter.font());
    QRect label = metrics.boundingRect(size).adjusted(-4, -2, 4, 2);
    label.moveTopLeft(inView.bottomRight().toPoint() + QPoint(6, 6));
    const QRect area = viewport()->rect();
    if (label.right() > area.right()) label.moveRight(area.right() - 2);
    if (label.bottom() > area.bottom()) label.moveBottom(area.bottom() - 2);
    label.moveLeft(std::max(label.left(), area.left() + 2));
    label.moveTop(std::max(label.top(), area.top() + 2));
    painter.fillRect(label, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    painter.drawRect(label.adjusted(0, 0, -1, -1));
    painter.drawText(label, Qt::AlignCenter, size);
}

} // namespace tavrix
