#pragma once
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <span>
#include <string_view>

namespace tavrix {

// The rectangle the user selects on the picture, in whole picture pixels. No
// widgets here: the view and the crop dialog share these rules, and the tests drive
// them directly.

// A width to height ratio; a zero part leaves the rectangle free.
struct TAspect {
    int Width = 0;
    int Height = 0;

    bool Free() const { return Width <= 0 || Height <= 0; }
    friend bool operator==(const TAspect&, const TAspect&) = default;
};

// An entry of the aspect list. OfPicture takes the picture's own sides, turned when
// Turned is set; otherwise Ratio is the ratio.
struct TAspectChoice {
    std::string_view Caption;
    TAspect Ratio;
    bool OfPicture = false;
    bool Turned = false;
};

// Free first, then as the picture, then the usual photo ratios, each followed by
// its turned form.
std::span<const TAspectChoice> AspectChoices();
TAspect ResolveAspect(const TAspectChoice& choice, QSize picture);

// The parts of a selection a press can grab, in the view.
enum class TSelectionHandle {
    None,
    Move,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A rectangle narrower or lower than this is too thin to keep: the mouse drops it,
// and the crop does not take it.
inline constexpr int MinSelectionSide = 2;
inline bool UsableSelection(const QRect& rect) {
    return rect.width() >= MinSelectionSide && rect.height() >= MinSelectionSide;
}

// The nearest pixel border to a picture point, inside the picture.
QPoint SnapToPicture(QPointF picturePoint, QSize picture);

// The rectangle a drag from anchor to point spans, both snapped. With an aspect the
// longer side relative to the ratio leads and the other follows; the rectangle
// stays on the anchor's corner and inside the picture.
QRect SpanSelection(QPointF anchor, QPointF point, QSize picture, TAspect aspect);

// start dragged by handle from where the press was to point (picture coordinates).
// An edge moves its one side (with an aspect the other side follows from the top or
// left edge); a corner moves two, the opposite corner staying; Move shifts the
// whole rectangle, which stops at the picture's borders. A handle only ever resizes
// from its own side: it stops MinSelectionSide short of the opposite one rather than
// turning the rectangle over.
QRect DragSelection(const QRect& start, TSelectionHandle handle, QPointF pressed, QPointF point,
                    QSize picture, TAspect aspect);

// What a press at viewPoint grabs of a selection drawn at viewRect: a corner or an
// edge within grip view pixels of it, else the inside, else nothing.
TSelectionHandle HandleAt(const QRectF& viewRect, QPointF viewPoint, double grip);

// A rectangle typed in numbers, brought inside the picture: the corner first, then
// the sides. With an aspect the side the user changed (width when widthLeads) keeps
// its value as far as the picture allows and the other follows.
QRect FitTypedSelection(const QRect& typed, QSize picture, TAspect aspect, bool widthLeads);

// The largest rectangle of the aspect in the middle of the picture; the whole
// picture when the aspect is free.
QRect LargestSelection(QSize picture, TAspect aspect);

} // namespace tavrix
