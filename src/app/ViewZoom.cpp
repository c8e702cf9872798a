/*
 * Does the arithmetic of placing a picture in a view: its drawn size, its position, and the
 * mapping between view and picture points. ZoomedSize is the base; PictureRect adds the origin and
 * scroll, and the point conversions and SourceRect work from that rectangle. A zoom change reads
 * the anchor point first, lays the view out at the new scale, then scrolls the anchor back under
 * its view point within the new range.
 */
#include "ViewZoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tavrix {

namespace {

// Both step searches return their first match, so the steps must stay in ascending order.
constexpr double Steps[] = {1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
                            1.0 / 3,  1.0 / 2,  2.0 / 3,  1.0,      2.0,     4.0,     8.0};

// A fitted scale is rarely a step itself; one within this of a step counts as on it.
constexpr double Tolerance = 1e-6;

QSize FittedSize(QSize picture, QSize view) {
    int w = picture.width(), h = picture.height();
    const int cw = view.width(), ch = view.height();
    if (w <= cw && h <= ch) return picture;
    // The longer side decides first; the other one is cut back if it still does
    // not fit. Sizes are truncated, never rounded up past the view.
    const double aspect = double(w) / double(h);
    // A 4000x2000 picture in an 800x300 view first becomes 800x400, which is too tall, and so ends
    // as 600x300.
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
    return {w, h};
}

// Where a side of length drawn starts in a view side of length view.
int Origin(int drawn, int view, int scroll, bool center) {
    if (drawn > view) return -scroll;
    return center ? (view - drawn) / 2 : 0;
}

} // namespace

double ZoomStepAbove(double scale) {
    for (double step : Steps)
        if (step > scale * (1 + Tolerance)) return step;
    return Steps[std::size(Steps) - 1];
}

double ZoomStepBelow(double scale) {
    for (auto it = std::rbegin(Steps); it != std::rend(Steps); ++it)
        if (*it < scale * (1 - Tolerance)) return *it;
    return Steps[0];
}

QSize TViewGeometry::ZoomedSize() const {
    if (Picture.isEmpty()) return {};
    if (Fitted) return FittedSize(Picture, View);
    // One pixel is the least, so a picture at a tiny scale still has a rectangle to map points
    // through.
    return {std::max(1, int(std::lround(Picture.width() * Scale))),
            std::max(1, int(std::lround(Picture.height() * Scale)))};
}

QRect TViewGeometry::PictureRect() const {
    const QSize drawn = ZoomedSize();
    if (drawn.isEmpty()) return {};
    return {Origin(drawn.width(), View.width(), Scroll.x(), Center),
            Origin(drawn.height(), View.height(), Scroll.y(), Center), drawn.width(),
            drawn.height()};
}

double TViewGeometry::EffectiveScale() const {
    if (!Fitted) return Scale;
    if (Picture.isEmpty()) return 1.0;
    return double(ZoomedSize().width()) / Picture.width();
}

QPoint TViewGeometry::MaxScroll() const {
    const QSize drawn = ZoomedSize();
    return {std::max(0, drawn.width() - View.width()), std::max(0, drawn.height() - View.height())};
}

void TViewGeometry::ClampScroll() {
    const QPoint most = MaxScroll();
    Scroll = {std::clamp(Scroll.x(), 0, most.x()), std::clamp(Scroll.y(), 0, most.y())};
}

QPointF TViewGeometry::ViewToPicture(QPointF view) const {
    // The ratio of drawn to real size is used instead of Scale, so the mapping also holds when
    // fitted and after rounding. Points outside the picture are not clamped.
    const QRect drawn = PictureRect();
    if (drawn.isEmpty()) return {};
    return {(view.x() - drawn.left()) * Picture.width() / drawn.width(),
            (view.y() - drawn.top()) * Picture.height() / drawn.height()};
}

QPointF TViewGeometry::PictureToView(QPointF picture) const {
    const QRect drawn = PictureRect();
    if (drawn.isEmpty()) return {};
    return {drawn.left() + picture.x() * drawn.width() / Picture.width(),
            drawn.top() + picture.y() * drawn.height() / Picture.height()};
}

void TViewGeometry::LayOut(QSize area, int bar) {
    View = area;
    if (Fitted || Picture.isEmpty()) return;
    const QSize drawn = ZoomedSize();
    // With a 100x100 area and a bar of 10, a picture drawn 120x95 overflows across; that bar
    // leaves 90 rows, so down becomes true as well and View ends as 90x90.
    bool across = drawn.width() > area.width();
    bool down = drawn.height() > area.height();
    // A bar along one side narrows the area the other way, which may then overflow.
    if (across && !down) down = drawn.height() > area.height() - bar;
    if (down && !across) across = drawn.width() > area.width() - bar;
    View = QSize(std::max(1, area.width() - (down ? bar : 0)),
                 std::max(1, area.height() - (across ? bar : 0)));
}

void TViewGeometry::ZoomAbout(double scale, QPointF viewPoint) {
    // With a bar of 0, LayOut leaves View as it is.
    ZoomAbout(scale, viewPoint, View, 0);
}

void TViewGeometry::ZoomAbout(double scale, QPointF viewPoint, QSize area, int bar) {
    // The anchor has to be taken before Fitted, Scale and View change, while the old geometry
    // still holds.
    const QPointF anchor = ViewToPicture(viewPoint);
    Fitted = false;
    Scale = scale;
    LayOut(area, bar);
    PlaceAt(anchor, viewPoint);
}

void TViewGeometry::PlaceAt(QPointF picturePoint, QPointF viewPoint) {
    if (Picture.isEmpty()) return;
    const QSize drawn = ZoomedSize();
    // The point's distance into the drawn picture less its place in the view: point 500 of 1000,
    // drawn 2000 wide and wanted at view x 300, gives a scroll of 700.
    const double x = picturePoint.x() * drawn.width() / Picture.width() - viewPoint.x();
    const double y = picturePoint.y() * drawn.height() / Picture.height() - viewPoint.y();
    Scroll = {int(std::lround(x)), int(std::lround(y))};
    ClampScroll();
}

void TViewGeometry::Fit() {
    Fitted = true;
    Scroll = {};
}

QRect TViewGeometry::SourceRect(const QRect& viewRect) const {
    const QRect drawn = PictureRect();
    const QRect part = viewRect & drawn;
    if (part.isEmpty()) return {};
    const QPointF from = ViewToPicture(part.topLeft());
    // QRect's right and bottom are inclusive, hence the + 1. At 4x, with the picture starting at
    // view x 0, view columns 5 to 10 map to 1.25 up to 2.75, which floor and ceil widen to picture
    // columns 1 and 2.
    const QPointF to = ViewToPicture(QPointF(part.right() + 1, part.bottom() + 1));
    const int left = std::max(0, int(std::floor(from.x())));
    const int top = std::max(0, int(std::floor(from.y())));
    const int right = std::min(Picture.width(), int(std::ceil(to.x())));
    const int bottom = std::min(Picture.height(), int(std::ceil(to.y())));
    return {left, top, right - left, bottom - top};
}

} // namespace tavrix
