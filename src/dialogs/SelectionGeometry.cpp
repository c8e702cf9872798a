/*
 * Computes selection rectangles from pointer positions, typed numbers or the whole picture, and
 * finds which part of a drawn selection a press hits. Drags go through Span, which measures from a
 * fixed corner and, when there is a ratio, passes the sides to FitAspect with the room left up to
 * the picture's border. Typed and centred rectangles call FitAspect directly. Nothing is
 * remembered between calls: DragSelection starts from the original rectangle and the whole
 * distance of the drag each time.
 */
#include "SelectionGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tavrix {

namespace {

constexpr TAspectChoice Choices[] = {
    {"Свободно", {}},
    {"Как у картинки", {}, true},
    {"Как у картинки, повёрнуто", {}, true, true},
    {"1:1", {1, 1}},
    {"4:3", {4, 3}},
    {"3:4", {3, 4}},
    {"3:2", {3, 2}},
    {"2:3", {2, 3}},
    {"16:9", {16, 9}},
    {"9:16", {9, 16}},
};

// Which side of an aspect-held rectangle the pointer decides.
enum class TLead { Longer, Width, Height };

// The side that goes with lead at the ratio leadPart : otherPart, to the nearest pixel.
int Follow(int lead, int leadPart, int otherPart) {
    // Rounds to nearest in integers by adding half the divisor; everything is doubled so that an
    // odd leadPart still has an exact half. A width of 100 at 16:9 gives 1816 / 32 = 56. leadPart
    // must be positive, so callers deal with a free aspect first.
    const std::int64_t twice = 2 * std::int64_t(lead) * otherPart + leadPart;
    return int(twice / (2 * std::int64_t(leadPart)));
}

// Sides w x h brought to the aspect, each within its room. The leading side keeps its
// length unless the other one, following it, would leave its room.
QSize FitAspect(int w, int h, TLead lead, int roomX, int roomY, TAspect aspect) {
    const int aw = aspect.Width, ah = aspect.Height;
    bool widthLeads = lead == TLead::Width;
    // Compares w / aw with h / ah without dividing. At 4:3, 80 x 70 gives 240 against 280, so the
    // height leads and the width becomes 93.
    if (lead == TLead::Longer) widthLeads = std::int64_t(w) * ah >= std::int64_t(h) * aw;
    if (widthLeads) {
        w = std::min(w, roomX);
        h = Follow(w, aw, ah);
    } else {
        h = std::min(h, roomY);
        w = Follow(h, ah, aw);
    }
    // The leader is within its room by now, so it is the follower that may stick out. It is cut to
    // its room and the leader is worked out again from it: at 1:1, a width of 300 in a room of 400
    // x 200 ends as 200 x 200.
    if (w > roomX) {
        w = roomX;
        h = Follow(w, aw, ah);
    }
    if (h > roomY) {
        h = roomY;
        w = Follow(h, ah, aw);
    }
    return {std::min(w, roomX), h};
}

QRect Span(QPoint a, QPoint p, QSize picture, TAspect aspect, TLead lead) {
    if (aspect.Free())
        return {std::min(a.x(), p.x()), std::min(a.y(), p.y()), std::abs(p.x() - a.x()),
                std::abs(p.y() - a.y())};
    // The side of the fixed corner a on which the rectangle grows; no movement counts as right or
    // down.
    const int sx = p.x() < a.x() ? -1 : 1;
    const int sy = p.y() < a.y() ? -1 : 1;
    // With a at x = 300 in a picture 1000 wide there is room for 300 to the left and 700 to the
    // right. a must lie inside the picture or the room turns negative: SpanSelection snaps it,
    // while DragSelection relies on its start rectangle being inside.
    const int roomX = sx > 0 ? picture.width() - a.x() : a.x();
    const int roomY = sy > 0 ? picture.height() - a.y() : a.y();
    const QSize size =
        FitAspect(std::abs(p.x() - a.x()), std::abs(p.y() - a.y()), lead, roomX, roomY, aspect);
    const int left = sx > 0 ? a.x() : a.x() - size.width();
    const int top = sy > 0 ? a.y() : a.y() - size.height();
    return {left, top, size.width(), size.height()};
}

// A side dragged towards the opposite one stops short of it.
int Before(int side, int opposite) {
    // With the opposite side at 100, a side dragged to 150 stays at 98.
    return std::min(side, opposite - MinSelectionSide);
}
int After(int side, int opposite) {
    return std::max(side, opposite + MinSelectionSide);
}

QPoint Rounded(QPointF p) {
    return {int(std::lround(p.x())), int(std::lround(p.y()))};
}

} // namespace

std::span<const TAspectChoice> AspectChoices() {
    return Choices;
}

TAspect ResolveAspect(const TAspectChoice& choice, QSize picture) {
    if (!choice.OfPicture) return choice.Ratio;
    // An empty picture has no ratio to give, so the choice becomes free.
    if (picture.isEmpty()) return {};
    return choice.Turned ? TAspect{picture.height(), picture.width()}
                         : TAspect{picture.width(), picture.height()};
}

QPoint SnapToPicture(QPointF picturePoint, QSize picture) {
    const QPoint p = Rounded(picturePoint);
    // The upper bound is the full width, not one less, because the result is a border between
    // pixels. The inner max keeps the bounds in order for a default QSize with sides of -1;
    // std::clamp is undefined when they cross.
    return {std::clamp(p.x(), 0, std::max(0, picture.width())),
            std::clamp(p.y(), 0, std::max(0, picture.height()))};
}

QRect SpanSelection(QPointF anchor, QPointF point, QSize picture, TAspect aspect) {
    return Span(SnapToPicture(anchor, picture), SnapToPicture(point, picture), picture, aspect,
                TLead::Longer);
}

QRect DragSelection(const QRect& start, TSelectionHandle handle, QPointF pressed, QPointF point,
                    QSize picture, TAspect aspect) {
    const QPoint by = Rounded(point - pressed);
    const int left = start.x(), top = start.y();
    // Not QRect::right() and bottom(), which are one less than the border meant here.
    const int right = left + start.width(), bottom = top + start.height();
    auto span = [&](QPoint anchor, QPoint moved, TLead lead) {
        return Span(anchor, SnapToPicture(moved, picture), picture, aspect, lead);
    };
    switch (handle) {
    case TSelectionHandle::None:
        return start;
    case TSelectionHandle::Move: {
        // A selection 300 wide in a picture 1000 wide stops at x = 700. One larger than the
        // picture is held at 0.
        const int x = std::clamp(left + by.x(), 0, std::max(0, picture.width() - start.width()));
        const int y = std::clamp(top + by.y(), 0, std::max(0, picture.height() - start.height()));
        return {x, y, start.width(), start.height()};
    }
    // An edge passes the far corner with one coordinate unmoved. A free rectangle thus keeps its
    // other side, while with an aspect the leading side named here makes Span compute the other
    // one afresh.
    case TSelectionHandle::Left:
        return span({right, top}, {Before(left + by.x(), right), bottom}, TLead::Width);
    case TSelectionHandle::Right:
        return span({left, top}, {After(right + by.x(), left), bottom}, TLead::Width);
    case TSelectionHandle::Top:
        return span({left, bottom}, {right, Before(top + by.y(), bottom)}, TLead::Height);
    case TSelectionHandle::Bottom:
        return span({left, top}, {right, After(bottom + by.y(), top)}, TLead::Height);
    case TSelectionHandle::TopLeft:
        return span({right, bottom}, {Before(left + by.x(), right), Before(top + by.y(), bottom)},
                    TLead::Longer);
    case TSelectionHandle::TopRight:
        return span({left, bottom}, {After(right + by.x(), left), Before(top + by.y(), bottom)},
                    TLead::Longer);
    case TSelectionHandle::BottomLeft:
        return span({right, top}, {Before(left + by.x(), right), After(bottom + by.y(), top)},
                    TLead::Longer);
    case TSelectionHandle::BottomRight:
        return span({left, top}, {After(right + by.x(), left), After(bottom + by.y(), top)},
                    TLead::Longer);
    }
    return start;
}

TSelectionHandle HandleAt(const QRectF& viewRect, QPointF viewPoint, double grip) {
    if (viewRect.isEmpty()) return TSelectionHandle::None;
    const double x = viewPoint.x(), y = viewPoint.y();
    const double left = viewRect.left(), right = viewRect.left() + viewRect.width();
    const double top = viewRect.top(), bottom = viewRect.top() + viewRect.height();
    // The near tests below look at one coordinate each. Without this check, a press far above the
    // selection but in line with its left side would grab that side.
    if (x < left - grip || x > right + grip || y < top - grip || y > bottom + grip)
        return TSelectionHandle::None;
    // On a rectangle narrower than two grips both sides are near: the closer one wins.
    const bool nearLeft = std::abs(x - left) <= grip && std::abs(x - left) <= std::abs(x - right);
    // With sides at 10 and 16 and a grip of 5, x = 12 is near both and counts as left; so does the
    // middle, 13.
    const bool nearRight = !nearLeft && std::abs(x - right) <= grip;
    const bool nearTop = std::abs(y - top) <= grip && std::abs(y - top) <= std::abs(y - bottom);
    const bool nearBottom = !nearTop && std::abs(y - bottom) <= grip;
    // Corners are tried before edges, since a press on a corner is near two edges as well.
    if (nearLeft && nearTop) return TSelectionHandle::TopLeft;
    if (nearRight && nearTop) return TSelectionHandle::TopRight;
    if (nearLeft && nearBottom) return TSelectionHandle::BottomLeft;
    if (nearRight && nearBottom) return TSelectionHandle::BottomRight;
    if (nearLeft) return TSelectionHandle::Left;
    if (nearRight) return TSelectionHandle::Right;
    if (nearTop) return TSelectionHandle::Top;
    if (nearBottom) return TSelectionHandle::Bottom;
    if (x >= left && x <= right && y >= top && y <= bottom) return TSelectionHandle::Move;
    return TSelectionHandle::None;
}

QRect FitTypedSelection(const QRect& typed, QSize picture, TAspect aspect, bool widthLeads) {
    if (picture.isEmpty()) return {};
    // Stopping one short of the border leaves room for at least one pixel, which the clamps of the
    // sides below depend on. An x of 1200 in a picture 1000 wide becomes 999, with a width of 1.
    const int x = std::clamp(typed.x(), 0, picture.width() - 1);
    const int y = std::clamp(typed.y(), 0, picture.height() - 1);
    const int roomX = picture.width() - x, roomY = picture.height() - y;
    int w = std::clamp(typed.width(), 1, roomX);
    int h = std::clamp(typed.height(), 1, roomY);
    if (!aspect.Free()) {
        const QSize size =
            FitAspect(w, h, widthLeads ? TLead::Width : TLead::Height, roomX, roomY, aspect);
        // The side that follows can round to 0, as 10 pixels of width do at 1000:10; it is raised
        // to 1 at the cost of the ratio.
        w = std::max(1, size.width());
        h = std::max(1, size.height());
    }
    return {x, y, w, h};
}

QRect LargestSelection(QSize picture, TAspect aspect) {
    if (picture.isEmpty()) return {};
    if (aspect.Free()) return {QPoint(0, 0), picture};
    // Starts from the full width and gives way if the height does not fit: 1:1 in 1200 x 800 ends
    // as 800 x 800, placed at (200, 0).
    const QSize size = FitAspect(picture.width(), picture.height(), TLead::Width, picture.width(),
                                 picture.height(), aspect);
    const int w = std::max(1, size.width()), h = std::max(1, size.height());
    return {(picture.width() - w) / 2, (picture.height() - h) / 2, w, h};
}

} // namespace tavrix
