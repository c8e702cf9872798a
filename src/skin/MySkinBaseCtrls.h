#pragma once
// Windowed skinned controls: the container and panel the theme draws, the fill
// settings of a panel's gradient, and the rounded hint window; plus the pieces
// every skinned control shares (cursor position, alignment, notify events).
#include "MySkinEngine.h"
#include "ORLAGraphUtils.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>

namespace tavrix {

// Where the mouse cursor is on the screen. Hover tracking asks this instead of the
// window system, so that tests can put the cursor wherever they need it.
class TCursorSource {
public:
    virtual ~TCursorSource() = default;
    virtual QPoint CursorPos() const = 0;
};
// The source in use; the real one asks QCursor.
const TCursorSource& SkinCursor();
// nullptr puts the real source back. The caller keeps source alive while installed.
void SetSkinCursor(const TCursorSource* source);
// The cursor in widget's client coordinates.
QPoint CursorClientPos(const QWidget& widget);

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button,
                                       Qt::KeyboardModifiers shift, int x, int y)>;

// The text of the framework's failed assignment between persistent objects.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual const char* ClassName() const = 0;
    // Raises "Cannot assign a <source> to a <this>" unless overridden for source.
    virtual void Assign(const TPersistent* source);

protected:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// The one method after reference counting that the hint window asks a control for.
class IMySkinHint {
public:
    virtual void GetHintText(std::u16string& text) = 0;

protected:
    ~IMySkinHint() = default;
};

// Children placed by their container along its edges, in the framework's manner:
// top, bottom, left, right, then the client one takes what is left.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TMyAlignedControl {
public:
    TAlign Align() const { return align; }
    void SetAlign(TAlign value);

protected:
    explicit TMyAlignedControl(QWidget* self) : self(self) {}
    ~TMyAlignedControl() = default;

private:
    QWidget* self;
    TAlign align = alNone;
};

// Border colours, two gradient colours and whether the gradient is used.
class TMySkinFillInfo : public TPersistent {
public:
    const char* ClassName() const override { return "TMySkinFillInfo"; }

    // 0 = Border, 1 = Border2, 2 = Color1, 3 = Color2; other indexes read clNone.
    TColor GetColor(int index) const;
    void SetColor(int index, TColor value);
    TColor Border() const { return GetColor(0); }
    TColor Border2() const { return GetColor(1); }
    TColor Color1() const { return GetColor(2); }
    TColor Color2() const { return GetColor(3); }
    void SetBorder(TColor v) { SetColor(0, v); }
    void SetColor1(TColor v) { SetColor(2, v); }
    void SetColor2(TColor v) { SetColor(3, v); }
    bool Gradient() const { return gradient; }
    void SetGradient(bool value);

    // Fired after any effective change and after Assign.
    std::function<void()> OnChange;

    void Assign(const TPersistent* source) override;
    void PaintFill(TCanvas& canvas, const TRect& r) const;

private:
    void Changed();
    TColor colors[4] = {clNone, clNone, clWhite, clCream};
    bool gradient = false;
};

// A windowed control the theme draws. It paints into a bitmap of its own through
// its canvas and shows that bitmap, so the pixels on screen are the painter's.
class TMySkinContainer : public QWidget, public TMySkinControl, public TMyAlignedControl {
public:
    explicit TMySkinContainer(QWidget* parent = nullptr);
    ~TMySkinContainer() override;

    TMySkinSource& SkinSource() { return skinSource; }
    virtual void SetSkinSource(const TMySkinSource& value);
    virtual TMySkinPainter& GetPainter();

    bool MouseInside() const { return mouseInside; }
    // The 500-millisecond check whether the mouse has left; its message handler
    // is public so that tests can run it.
    static constexpr int LeaveTimerId = 17;
    bool LeaveTimerActive() const { return leaveTimer.isActive(); }
    void LeaveTimerTick();

    TMouseEvent OnMouseMove;

    void SkinMessage(unsigned message) override;
    void Invalidate() override { update(); }

    // The canvas of the paint in progress.
    TCanvas& Canvas() { return *paintCanvas; }
    // The control's whole client area as it paints it.
    TBitmap RenderBitmap();

    // Places the children that have an alignment inside AdjustClientRect.
    void AlignControls();
    virtual TRect AdjustClientRect() const;
    TRect ClientRect() const { return {0, 0, width(), height()}; }

protected:
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void Paint();

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool event(QEvent* event) override;

private:
    TMySkinSource skinSource{this};
    bool mouseInside = false;
    QTimer leaveTimer;
    TCanvas* paintCanvas = nullptr;
};

enum TMySkinPanelStyle { spsDefault, spsCustom, spsStatus, spsToolBar };

class TMySkinPanel : public TMySkinContainer {
public:
    explicit TMySkinPanel(QWidget* parent = nullptr);

    TMyBorders Borders() const { return borders; }
    void SetBorders(TMyBorders value);
    TColor Color() const { return color; }
    void SetColor(TColor value);
    TMySkinFillInfo& Gradient() { return gradient; }
    void SetGradient(const TMySkinFillInfo& value) { gradient.Assign(&value); }
    TMySkinPanelStyle Style() const { return style; }
    void SetStyle(TMySkinPanelStyle value);
    const std::u16string& Text() const { return text; }
    void SetText(const std::u16string& value);
    TFont Font{"Tahoma", 8};

    // Draws the whole panel in place of everything else.
    TNotifyEvent OnPaint;

    TRect AdjustClientRect() const override;
    TColor GetFillColor();

protected:
    void Paint() override;
    void DrawStatus();

private:
    TMyBorders borders = 0;
    TColor color = clWindow;
    TMySkinFillInfo gradient;
    TMySkinPanelStyle style = spsDefault;
    std::u16string text;
};

// The hint of skinned controls in a rounded frame, text word-wrapped up to 250
// pixels wide.
class TMyHintWindow : public QWidget {
public:
    explicit TMyHintWindow(QWidget* parent = nullptr);

    static constexpr TColor HintBorderColor = clBlack;
    static constexpr TColor HintColor1 = clWhite;
    static constexpr TColor HintColor2 = clWhite;
    static constexpr TColor HintTextColor = clBlack;
    static constexpr int HintMaxTextWidth = 250;

    // The framework's rectangle for hint; keeps the text to show: the control's
    // Unicode hint when one is given, else hint itself.
    QRect CalcHintRect(int maxWidth, const QString& hint, IMySkinHint* control);
    // Size of the kept text with the margins.
    QSize MeasureHint() const;
    // Shows the kept text near rect's top-left corner without taking the focus.
    void ActivateHint(const QRect& rect);
    // Where a hint of size goes when proposed at topLeft on a desktop of that size.
    static QPoint PlaceOnDesktop(QPoint topLeft, QSize size, QSize desktop);
    QPoint PlaceOnDesktop(QPoint topLeft, QSize size) const;

    const std::u16string& HintText() const { return hintText; }
    static TFont HintFont();
    TBitmap RenderBitmap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::u16string hintText;
};

// Shows a control's painted bitmap at its top-left corner.
void PaintBitmapOnWidget(QWidget& widget, const TBitmap& bitmap);
// A fresh 24-bit bitmap of the widget's size, filled with the button face and then
// painted by paint(); canvasSlot points at its canvas only while paint() runs.
TBitmap RenderOnCanvas(const QWidget& widget, TCanvas*& canvasSlot,
                       const std::function<void()>& paint);

// A region of the pixels a filled RoundRect over r covers.
QRegion RoundRectRegion(const TRect& r, int cornerWidth, int cornerHeight);

} // namespace tavrix
