/*
 * Supplies the painting, hover tracking and child alignment shared by skinned widgets, plus a
 * panel and a hint window. A paint event renders into a 24-bit bitmap and copies that to the
 * widget; a container's Paint runs inside RenderOnCanvas, which fills its canvas slot for that
 * time only. Panel setters store the value and ask for a repaint, after a realignment when the
 * borders change. Hover begins with a mouse move and ends through a timer that reads the
 * replaceable cursor source. A hint gets its text in CalcHintRect, which must come before
 * ActivateHint measures and shows it.
 */
#include "MySkinBaseCtrls.h"

#include "ORLAClasses.h"
#include "skin/TextDrawing.h"

#include <QChildEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <vector>

namespace tavrix {

// ---------------------------------------------------------------------------
// Shared pieces

namespace {

class TRealCursor : public TCursorSource {
public:
    QPoint CursorPos() const override { return QCursor::pos(); }
};

const TRealCursor RealCursor;
// Not owned: the installed source must stay alive until it is replaced, or cleared with null,
// which brings RealCursor back.
const TCursorSource* InstalledCursor = nullptr;

} // namespace

const TCursorSource& SkinCursor() {
    return InstalledCursor ? *InstalledCursor : RealCursor;
}

void SetSkinCursor(const TCursorSource* source) {
    InstalledCursor = source;
}

QPoint CursorClientPos(const QWidget& widget) {
    return widget.mapFromGlobal(SkinCursor().CursorPos());
}

TBitmap RenderOnCanvas(const QWidget& widget, TCanvas*& canvasSlot,
                       const std::function<void()>& paint) {
    if (widget.width() <= 0 || widget.height() <= 0) return {};
    TBitmap bitmap(widget.width(), widget.height(), pf24bit);
    TCanvas canvas(bitmap);
    // What a control leaves unpainted shows the button face, as on a plain form.
    canvas.FillRect(Rect(0, 0, widget.width(), widget.height()), clBtnFace);
    // Clears the slot when paint throws as well as on return. detach is declared after canvas and
    // so is destroyed before it, which means the slot is never left pointing at a dead canvas.
    struct Detach {
        TCanvas*& slot;
        ~Detach() { slot = nullptr; }
    } detach{canvasSlot};
    canvasSlot = &canvas;
    paint();
    return bitmap;
}

void PaintBitmapOnWidget(QWidget& widget, const TBitmap& bitmap) {
    if (bitmap.Empty()) return;
    // The image borrows the bitmap's memory instead of copying it, so the bitmap must outlive the
    // drawing; Format_BGR888 fits only pf24bit rows.
    const QImage image(bitmap.Row(0), bitmap.Width(), bitmap.Height(), bitmap.RowStride(),
                       QImage::Format_BGR888);
    QPainter painter(&widget);
    painter.drawImage(0, 0, image);
}

// Draws the shape white on black and turns each horizontal run of non-black pixels into a
// one-pixel-high rectangle. The mask starts at 0, 0 rather than at r's corner, so bitmap positions
// are region positions, and parts of r left of or above zero are lost.
QRegion RoundRectRegion(const TRect& r, int cornerWidth, int cornerHeight) {
    if (r.IsEmpty() || r.Right <= 0 || r.Bottom <= 0) return {};
    TBitmap mask(r.Right, r.Bottom, pf24bit);
    TCanvas& canvas = mask.Canvas();
    canvas.FillRect({0, 0, r.Right, r.Bottom}, clBlack);
    canvas.Brush.Color = clWhite;
    canvas.Pen.Color = clWhite;
    canvas.RoundRect(r, cornerWidth, cornerHeight);
    QRegion region;
    for (int y = 0; y < mask.Height(); ++y) {
        const std::uint8_t* row = mask.Row(y);
        for (int x = 0; x < mask.Width();) {
            if (row[3 * x] == 0) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < mask.Width() && row[3 * end] != 0)
                ++end;
            region += QRect(x, y, end - x, 1);
            x = end;
        }
    }
    return region;
}

void TPersistent::Assign(const TPersistent* source) {
    AssignError(source);
}

void TPersistent::AssignError(const TPersistent* source) const {
    throw EConvertError(std::string("Cannot assign a ") + (source ? source->ClassName() : "nil") +
                        " to a " + ClassName());
}

void TMyAlignedControl::SetAlign(TAlign value) {
    if (value == align) return;
    align = value;
    if (auto* container = dynamic_cast<TMySkinContainer*>(self->parentWidget()))
        container->AlignControls();
}

// ---------------------------------------------------------------------------
// Fill settings

TColor TMySkinFillInfo::GetColor(int index) const {
    return index >= 0 && index < 4 ? colors[index] : clNone;
}

void TMySkinFillInfo::SetColor(int index, TColor value) {
    // A bad index is ignored and an unchanged colour does not notify. Assign differs: it notifies
    // once even when the copied settings are the same.
    if (index < 0 || index >= 4 || colors[index] == value) return;
    colors[index] = value;
    Changed();
}

void TMySkinFillInfo::SetGradient(bool value) {
    if (value == gradient) return;
    gradient = value;
    Changed();
}

void TMySkinFillInfo::Changed() {
    if (OnChange) OnChange();
}

void TMySkinFillInfo::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TMySkinFillInfo*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    std::copy(std::begin(other->colors), std::end(other->colors), std::begin(colors));
    gradient = other->gradient;
    Changed();
}

void TMySkinFillInfo::PaintFill(TCanvas& canvas, const TRect& r) const {
    if (Color1() == Color2())
        FillRectWithColor(canvas, r, Color1());
    else
        FillVerticalGradient(canvas, r, Color1(), Color2());
    // Border is the switch for both frames: with clNone there, Border2 is not drawn even when it
    // is set.
    if (Border() == clNone) return;
    FrameRectWithColor(canvas, r, Border());
    if (Border2() != clNone)
        FrameRectWithColor(canvas, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, Border2());
}

// ---------------------------------------------------------------------------
// Container

TMySkinContainer::TMySkinContainer(QWidget* parent) : QWidget(parent), TMyAlignedControl(this) {
    // The whole client area is painted every time; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt reports moves only while a button is held, and plain hovering would go
    // unnoticed.
    setMouseTracking(true);
    leaveTimer.setInterval(500);
    QObject::connect(&leaveTimer, &QTimer::timeout, this, [this] { LeaveTimerTick(); });
}

TMySkinContainer::~TMySkinContainer() = default;

void TMySkinContainer::SetSkinSource(const TMySkinSource& value) {
    skinSource.Assign(value);
    update();
}

TMySkinPainter& TMySkinContainer::GetPainter() {
    return skinSource.GetPainter();
}

void TMySkinContainer::SkinMessage(unsigned message) {
    if (message == CM_SKINCHANGED) update();
}

void TMySkinContainer::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        OnMouseMove(this, Qt::NoButton, event->modifiers(), p.x(), p.y());
    }
    // Only the first move after a leave gets past this, so MouseEnter runs once per visit and
    // further moves do not restart the timer.
    if (mouseInside) return;
    mouseInside = true;
    MouseEnter();
    leaveTimer.start();
}

// Each tick compares the cursor with the client rectangle, so a cursor over a child still counts
// as inside, and MouseLeave can come about 500 ms late. The flag is cleared before MouseLeave,
// letting the next move start a new visit.
void TMySkinContainer::LeaveTimerTick() {
    const QPoint p = CursorClientPos(*this);
    if (ClientRect().Contains({p.x(), p.y()})) return;
    mouseInside = false;
    leaveTimer.stop();
    MouseLeave();
}

TBitmap TMySkinContainer::RenderBitmap() {
    return RenderOnCanvas(*this, paintCanvas, [this] { Paint(); });
}

void TMySkinContainer::Paint() {}

void TMySkinContainer::paintEvent(QPaintEvent*) {
    PaintBitmapOnWidget(*this, RenderBitmap());
}

TRect TMySkinContainer::AdjustClientRect() const {
    return ClientRect();
}

// Each edge cuts its strip from r, in the fixed order top, bottom, left, right, and client
// controls get the rest. In a 200 by 100 area, a top control 20 high gets 200 by 20, a left one 30
// wide then gets 30 by 80 at y 20, and the client control gets 170 by 80 at 30, 20.
void TMySkinContainer::AlignControls() {
    struct Child {
        QWidget* widget;
        TAlign align;
    };
    std::vector<Child> children;
    for (QObject* object : QObject::children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow() || widget->isHidden()) continue;
        if (auto* aligned = dynamic_cast<TMyAlignedControl*>(widget);
            aligned && aligned->Align() != alNone)
            children.push_back({widget, aligned->Align()});
    }
    TRect r = AdjustClientRect();
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<QWidget*> row;
        for (const Child& c : children)
            if (c.align == align) row.push_back(c.widget);
        // Within one edge the controls keep the order of their current positions.
        std::stable_sort(row.begin(), row.end(), [align](const QWidget* a, const QWidget* b) {
            switch (align) {
            case alTop:
                return a->y() < b->y();
            case alBottom:
                // Reversed against the top case, so the lowest control is placed first and stays
                // at the edge: one ending at y 90 goes before one ending at 60.
                return a->y() + a->height() > b->y() + b->height();
            case alLeft:
                return a->x() < b->x();
            case alRight:
                return a->x() + a->width() > b->x() + b->width();
            default:
                return false;
            }
        });
        for (QWidget* w : row) {
            switch (align) {
            case alTop:
                w->setGeometry(r.Left, r.Top, r.Width(), w->height());
                r.Top += w->height();
                break;
            case alBottom:
                w->setGeometry(r.Left, r.Bottom - w->height(), r.Width(), w->height());
                r.Bottom -= w->height();
                break;
            case alLeft:
                w->setGeometry(r.Left, r.Top, w->width(), r.Height());
                r.Left += w->width();
                break;
            case alRight:
                w->setGeometry(r.Right - w->width(), r.Top, w->width(), r.Height());
                r.Right -= w->width();
                break;
            default:
                // Edge controls may have used up more than the area, so negative sizes are cut to
                // zero. r is left as it is, so several client controls get the same rectangle.
                w->setGeometry(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0));
                break;
            }
        }
    }
}

void TMySkinContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AlignControls();
}

void TMySkinContainer::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A child is only complete once polished; its alignment counts from then on.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved)
        AlignControls();
}

bool TMySkinContainer::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // AlignControls skips hidden children, so a layout made before the container is shown can miss
    // some; showing it repeats the layout.
    if (event->type() == QEvent::Show) AlignControls();
    return handled;
}

// ---------------------------------------------------------------------------
// Panel

TMySkinPanel::TMySkinPanel(QWidget* parent) : TMySkinContainer(parent) {
    gradient.OnChange = [this] { update(); };
}

void TMySkinPanel::SetBorders(TMyBorders value) {
    if (value == borders) return;
    borders = value;
    AlignControls();
    update();
}

void TMySkinPanel::SetColor(TColor value) {
    if (value == color) return;
    color = value;
    update();
}

void TMySkinPanel::SetStyle(TMySkinPanelStyle value) {
    if (value == style) return;
    style = value;
    update();
}

void TMySkinPanel::SetText(const std::u16string& value) {
    text = value;
    update();
}

TRect TMySkinPanel::AdjustClientRect() const {
    TRect r = ClientRect();
    if (borders & BorderBit(mLeft)) r.Left += 2;
    if (borders & BorderBit(mTop)) r.Top += 2;
    if (borders & BorderBit(mRight)) r.Right -= 2;
    if (borders & BorderBit(mBottom)) r.Bottom -= 2;
    return r;
}

TColor TMySkinPanel::GetFillColor() {
    // clBtnFace acts as a request for the skin's content colour; other colours are used as they
    // are.
    return color == clBtnFace ? GetPainter().ContentColor() : color;
}

// The first source that applies paints alone: the OnPaint handler, then the gradient, then the
// style.
void TMySkinPanel::Paint() {
    if (OnPaint) {
        OnPaint(this);
        return;
    }
    if (gradient.Gradient()) {
        gradient.PaintFill(Canvas(), ClientRect());
        return;
    }
    switch (style) {
    case spsDefault:
        GetPainter().DrawPanel(Canvas(), ClientRect(), false);
        break;
    case spsToolBar:
        GetPainter().DrawPanel(Canvas(), ClientRect(), true);
        break;
    case spsCustom:
        FillRectWithColor(Canvas(), ClientRect(), GetFillColor());
        break;
    case spsStatus:
        DrawStatus();
        break;
    }
}

void TMySkinPanel::DrawStatus() {
    TCanvas& canvas = Canvas();
    GetPainter().DrawStatusPanel(canvas, ClientRect(), int(isEnabled()));
    canvas.Font = Font;
    canvas.Brush.Style = bsClear;
    DrawTextUnicode(canvas, text, {4, 0, width() - 4, height()},
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// ---------------------------------------------------------------------------
// Hint window

TMyHintWindow::TMyHintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("MyHintWindow"));
}

TFont TMyHintWindow::HintFont() {
    return TFont{"Tahoma", 8, HintTextColor, 0};
}

QRect TMyHintWindow::CalcHintRect(int maxWidth, const QString& hint, IMySkinHint* control) {
    // The framework's own rectangle: the text broken at maxWidth, plus its margins.
    const std::u16string plain = hint.toStdU16String();
    // The returned size belongs to hint even when control supplies another text; ActivateHint
    // takes only the corner from the rectangle it is given and measures hintText itself.
    const TRect box =
        MeasureText(HintFont(), plain, {0, 0, maxWidth, 0}, DT_WORDBREAK | DT_NOPREFIX);
    hintText.clear();
    if (control)
        control->GetHintText(hintText);
    else
        hintText = plain;
    return QRect(0, 0, box.Width() + 6, box.Height() + 2);
}

QSize TMyHintWindow::MeasureHint() const {
    const TRect box =
        MeasureText(HintFont(), hintText, {0, 0, HintMaxTextWidth, 0}, DT_WORDBREAK | DT_NOPREFIX);
    // The extra 16 is the 8 pixels RenderBitmap leaves on each side, so the text has the same
    // width there as was measured here. Text of 100 by 13 gives a window of 116 by 23.
    return QSize(box.Width() + 16, box.Height() + 10);
}

QPoint TMyHintWindow::PlaceOnDesktop(QPoint topLeft, QSize size, QSize desktop) {
    QPoint p = topLeft;
    // A hint that would cross the bottom moves up to end 32 pixels above the requested y: height
    // 23 at y 1070 on a 1080-high desktop goes to 1015. The left and top edges are not checked.
    if (p.y() + size.height() > desktop.height()) p.ry() -= size.height() + 32;
    if (p.x() + size.width() > desktop.width()) p.rx() = desktop.width() - size.width();
    return p;
}

QPoint TMyHintWindow::PlaceOnDesktop(QPoint topLeft, QSize size) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return PlaceOnDesktop(topLeft, size, screen ? screen->virtualSize() : QSize(INT_MAX, INT_MAX));
}

void TMyHintWindow::ActivateHint(const QRect& rect) {
    const QSize size = MeasureHint();
    // The mask starts at 1, 1, so the window's first row and column are cut off. It is set before
    // show(), so the window does not appear with square corners first.
    setMask(RoundRectRegion({1, 1, size.width(), size.height()}, 3, 3));
    setGeometry(QRect(PlaceOnDesktop(rect.topLeft(), size), size));
    raise();
    show();
    update();
}

TBitmap TMyHintWindow::RenderBitmap() {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return {};
    TBitmap bitmap(w, h, pf24bit);
    TCanvas canvas(bitmap);
    FillVerticalGradient(canvas, {0, 0, w, h}, HintColor1, HintColor2);
    canvas.Pen.Color = HintBorderColor;
    // Stays clear for the outlines and the text alike, so that neither covers the gradient.
    canvas.Brush.Style = bsClear;
    canvas.RoundRect({1, 1, w - 1, h - 1}, 6, 6);
    canvas.RoundRect({1, 1, w - 1, h - 1}, 3, 3);
    canvas.Font = HintFont();
    DrawTextUnicode(canvas, hintText, {8, 4, w - 8, h - 4}, DT_WORDBREAK | DT_NOPREFIX);
    return bitmap;
}

void TMyHintWindow::paintEvent(QPaintEvent*) {
    PaintBitmapOnWidget(*this, RenderBitmap());
}

} // namespace tavrix
