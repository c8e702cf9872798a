/*
 * Implements buttons that paint themselves into a bitmap through a theme painter, together with
 * the hover tracking, hint display, action linking and image drawing they rest on. The first mouse
 * move over a control registers it with the shared timer manager, which makes it hot and then
 * polls the cursor until it is outside. Painting runs from paintEvent through RenderBitmap to
 * Paint, which for a button lays down background, image and caption in that order, asking GetState
 * for the current look. A left press sets the pressed flag, and a release inside turns it into
 * Click, which leads to the drop-down, the OnClick handler or the linked action. Handlers may
 * destroy the button, so the click path checks a QPointer before it goes on.
 */
#include "MySkinCtrls.h"

#include "ORLAClasses.h"
#include "ORLAGraphUtils.h"
#include "skin/TextDrawing.h"

#include <QAction>
#include <QDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace tavrix {

namespace {

// The pixel height of a font given in points at 96 pixels per inch.
int FontPixelHeight(const TFont& font) {
    // The sign of Size is dropped. For example, 8 points give 8 * 96 / 72 = 10.67, rounded to 11
    // pixels.
    return int(std::lround(std::abs(font.Size) * 96.0 / 72.0));
}

// Hint windows belong to the top-level window of the control that shows them.
TMyHintWindow* FindHintWindow(const QWidget& control, bool create) {
    // The search goes by object name among the direct children of the top-level window and then
    // checks the type, so controls in one window share a hint window that carries this name.
    QWidget* top = control.window();
    if (!top) return nullptr;
    if (auto* w = dynamic_cast<TMyHintWindow*>(
            top->findChild<QWidget*>(QStringLiteral("MyHintWindow"), Qt::FindDirectChildrenOnly)))
        return w;
    // Created under the same parent the search above looks in; callers get a borrowed pointer and
    // must not delete it.
    return create ? new TMyHintWindow(top) : nullptr;
}

// Passes false for create, so hiding never builds a hint window just to hide it.
void HideHintWindow(const QWidget& control) {
    if (TMyHintWindow* w = FindHintWindow(control, false)) w->hide();
}

} // namespace

// ---------------------------------------------------------------------------
// Image list

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), width(width), height(height) {}

void TImageList::Add(const QImage& image) {
    QImage scaled =
        image.size() == QSize(width, height)
            ? image
            : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Draw reads the scan lines as QRgb with colours not multiplied by alpha, which is what this
    // format guarantees; another format here would break its pixel access and blending.
    images.push_back(scaled.convertToFormat(QImage::Format_ARGB32));
}

// Blends pixel by pixel and skips whatever falls outside the target, so an image may hang over any
// edge of the canvas, negative coordinates included.
void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= Count()) return;
    const QImage& image = images[std::size_t(index)];
    const TBitmap& target = canvas.Bitmap();
    for (int row = 0; row < image.height(); ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target.Height()) continue;
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            const int tx = x + col;
            const int a = qAlpha(line[col]);
            if (tx < 0 || tx >= target.Width() || a == 0) continue;
            int r = qRed(line[col]), g = qGreen(line[col]), b = qBlue(line[col]);
            // The weights add up to 256, so dividing by 512 halves the lightness and the result
            // stays within 128 to 255. Pure red gives 128 + 255 * 77 / 512 = 166, black gives 128
            // and white 255.
            if (!enabled) {
                // A pale grey of the image's own lightness, as disabled images look.
                const int grey = 128 + (r * 77 + g * 151 + b * 28) / 512;
                r = g = b = grey;
            }
            // Adding 127 before the division rounds to the nearest value: white at alpha 128 over
            // black gives (32640 + 127) / 255 = 128. At alpha 255 the image's colour comes out
            // unchanged.
            const TColor under = target.Pixel(tx, ty);
            const auto mix = [a](int over, int base) {
                return (over * a + base * (255 - a) + 127) / 255;
            };
            // WritePixels is handed the bytes in blue, green, red order.
            const std::uint8_t bgr[3] = {std::uint8_t(mix(b, GetBValue(under))),
                                         std::uint8_t(mix(g, GetGValue(under))),
                                         std::uint8_t(mix(r, GetRValue(under)))};
            canvas.WritePixels(tx, ty, 1, bgr);
        }
    }
}

// ---------------------------------------------------------------------------
// Timer manager

TMySkinTimerManager::TMySkinTimerManager() : timer(std::make_unique<QTimer>()) {
    timer->setInterval(Interval);
    // The lambda holds a bare this; the manager owns the timer, so the connection ends with it.
    QObject::connect(timer.get(), &QTimer::timeout, [this] { TimerTick(); });
}

TMySkinTimerManager::~TMySkinTimerManager() = default;

TMySkinTimerManager& SkinTimerManager() {
    // Built on the first call, so the QTimer inside is created on the thread that makes that call.
    static TMySkinTimerManager manager;
    return manager;
}

// Does not look for duplicates. It relies on MouseEnter setting the hot flag, since mouseMoveEvent
// registers a control only while that flag is off; an override of MouseEnter that skips
// SetHot(true) would add the control again on each move.
void TMySkinTimerManager::Register(TMySkinCustomControl* control) {
    controls.push_back(control);
    control->MouseEnter();
    UpdateTimer();
}

// Drops the control without calling MouseLeave, because the control's destructor comes through
// here. A control that is not on the list is simply ignored.
void TMySkinTimerManager::Unregister(TMySkinCustomControl* control) {
    controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
    UpdateTimer();
}

void TMySkinTimerManager::Leave(TMySkinCustomControl* control) {
    const auto it = std::find(controls.begin(), controls.end(), control);
    if (it == controls.end()) return;
    // Removed before MouseLeave runs, because that calls the OnLeave handler, which may come back
    // into the manager and must find the list already up to date.
    controls.erase(it);
    UpdateTimer();
    control->MouseLeave();
}

// Has to follow each change of the list. The isActive test matters because starting a running
// QTimer begins its interval anew, so registering another control would put off the pending check.
void TMySkinTimerManager::UpdateTimer() {
    if (controls.empty())
        timer->stop();
    else if (!timer->isActive())
        timer->start();
}

void TMySkinTimerManager::TimerTick() {
    // From the last to the first, as a leaving control takes itself off the list.
    for (std::size_t i = controls.size(); i-- > 0;) {
        // An OnLeave handler can destroy further controls and shorten the list by more than one.
        // With three entries, if the one at 2 leaves and its handler destroys the other two, i = 1
        // is already past the end.
        if (i >= controls.size()) continue;
        TMySkinCustomControl* control = controls[i];
        if (!control->IsMouseInside()) Leave(control);
    }
}

// ---------------------------------------------------------------------------
// Skinned control

TMySkinCustom::TMySkinCustom(QWidget* parent) : QWidget(parent), TMyAlignedControl(this) {
    // The control covers its whole area with its own bitmap, so Qt need not erase the background
    // first, which would show as flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering
    // starts from mouseMoveEvent.
    setMouseTracking(true);
}

TMySkinCustom::~TMySkinCustom() = default;

void TMySkinCustom::SetSkinSource(const TMySkinSource& value) {
    skinSource.Assign(value);
    update();
}

TMySkinPainter& TMySkinCustom::GetPainter() {
    return skinSource.GetPainter();
}

void TMySkinCustom::SetCaption(const std::u16string& value) {
    if (value == caption) return;
    caption = value;
    update();
}

void TMySkinCustom::SetHint(const std::u16string& value) {
    // No repaint here, as the hint is not part of this class's picture; a control that draws it
    // must override this and update.
    hint = value;
}

void TMySkinCustom::GetHintText(std::u16string& text) {
    text = hint;
}

void TMySkinCustom::SkinMessage(unsigned message) {
    // Goes through the virtual SetBounds with the present geometry, which gives derived controls
    // one place to recompute a layout that depends on the theme.
    if (message == CM_SKINCHANGED) SetBounds(x(), y(), width(), height());
}

void TMySkinCustom::SetBounds(int left, int top, int w, int h) {
    setGeometry(left, top, w, h);
}

TBitmap TMySkinCustom::RenderBitmap() {
    // paintCanvas is set only while Paint runs, so Canvas() must not be called from anywhere else.
    return RenderOnCanvas(*this, paintCanvas, [this] { Paint(); });
}

void TMySkinCustom::paintEvent(QPaintEvent*) {
    PaintBitmapOnWidget(*this, RenderBitmap());
}

bool TMySkinCustom::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        if (ShowHint && CanShowHint())
            ShowSkinHint(static_cast<QHelpEvent*>(event)->globalPos());
        else
            HideHintWindow(*this);
        // Reported as handled even when no hint is shown, so that QWidget does not put up its own
        // tooltip.
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::Leave:
    case QEvent::Hide:
        // These events only hide the hint on their way; they still go on to QWidget::event, which
        // dispatches them to handlers such as mousePressEvent.
        HideHintWindow(*this);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TMySkinCustom::ShowSkinHint(QPoint globalPos) {
    // Fetched here just to find out whether there is anything to show; CalcHintRect is given the
    // control and takes the text from it itself.
    std::u16string text;
    GetHintText(text);
    if (text.empty()) {
        HideHintWindow(*this);
        return;
    }
    TMyHintWindow* hintWindow = FindHintWindow(*this, true);
    const QScreen* screen = this->screen();
    const int maxWidth = screen ? screen->geometry().width() : 800;
    // Must come before ActivateHint, which shows the text that this call has kept.
    QRect rect = hintWindow->CalcHintRect(maxWidth, QString(), this);
    // Below the cursor, as the framework places hints.
    rect.moveTopLeft(globalPos + QPoint(0, 20));
    hintWindow->ActivateHint(rect);
}

// ---------------------------------------------------------------------------
// Hover tracking

TMySkinCustomControl::TMySkinCustomControl(QWidget* parent) : TMySkinCustom(parent) {}

TMySkinCustomControl::~TMySkinCustomControl() {
    // The manager holds plain pointers, so a control destroyed while hot would otherwise be polled
    // after its death.
    SkinTimerManager().Unregister(this);
}

// A control without a parent, or whose parent has no native window yet, counts as not under the
// mouse, so the next tick takes it off the list.
bool TMySkinCustomControl::IsMouseInside() {
    const QWidget* parent = parentWidget();
    if (!parent || !parent->testAttribute(Qt::WA_WState_Created)) return false;
    const QPoint p = CursorClientPos(*this);
    return ClientRect().Contains({p.x(), p.y()});
}

void TMySkinCustomControl::MouseEnter() {
    SetHot(true);
}

void TMySkinCustomControl::MouseLeave() {
    SetHot(false);
    // Called last, when Hot() already reads false for the handler.
    if (OnLeave) OnLeave(this);
}

void TMySkinCustomControl::SetHot(bool value) {
    hot = value;
}

void TMySkinCustomControl::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        OnMouseMove(this, Qt::NoButton, event->modifiers(), p.x(), p.y());
    }
    event->accept();
    // Register leads through MouseEnter to SetHot(true), so further moves skip this until the
    // manager lets the control leave.
    if (!hot) SkinTimerManager().Register(this);
}

// ---------------------------------------------------------------------------
// Action link

TMySkinCustomActionLink::TMySkinCustomActionLink(TMySkinCustomButton* client, QAction* action)
    : client(client), action(action) {}

// Linked means the button still shows what Update last copied from the action. A caption set by
// hand breaks the link.
bool TMySkinCustomActionLink::IsCaptionLinked() const {
    return action && client->Caption() == caption;
}

bool TMySkinCustomActionLink::IsHintLinked() const {
    return action && client->Hint() == hint;
}

void TMySkinCustomActionLink::Update(bool linkedOnly) {
    if (!action) return;
    const std::u16string newCaption = action->text().toStdU16String();
    const std::u16string newHint = action->toolTip().toStdU16String();
    // The link tests compare with the values remembered from the previous update, so they have to
    // run before caption and hint are overwritten below. If the action goes from "Open" to "Load",
    // a button showing "Open" follows, while one renamed to "Browse" keeps its text.
    if (!linkedOnly || IsCaptionLinked()) client->SetCaption(newCaption);
    if (!linkedOnly || IsHintLinked()) client->SetHint(newHint);
    caption = newCaption;
    hint = newHint;
    client->setEnabled(action->isEnabled());
    // Equal flags mean that button and action disagree, as one says hidden and the other visible.
    // isHidden is asked because isVisible is also false for a button whose window has not been
    // shown yet.
    if (client->isHidden() == action->isVisible()) client->setVisible(action->isVisible());
}

void TMySkinCustomActionLink::Execute() {
    if (action) action->trigger();
}

// ---------------------------------------------------------------------------
// Button

TMySkinCustomButton::TMySkinCustomButton(QWidget* parent) : TMySkinCustomControl(parent) {
    resize(121, 25);
}

TMySkinCustomButton::~TMySkinCustomButton() = default;

void TMySkinCustomButton::SetHideCaption(bool value) {
    if (value == hideCaption) return;
    hideCaption = value;
    update();
}

void TMySkinCustomButton::SetPressed(bool value) {
    if (value == pressed) return;
    pressed = value;
    update();
}

QAction* TMySkinCustomButton::Action() const {
    return actionLink ? actionLink->Action() : nullptr;
}

void TMySkinCustomButton::SetAction(QAction* action) {
    // Removes each connection from the old action to this button, including those made elsewhere
    // with the button as receiver.
    if (QAction* old = Action()) QObject::disconnect(old, nullptr, this, nullptr);
    actionLink.reset();
    // Clearing the action leaves the caption, hint and enabled state as the action last set them.
    if (!action) return;
    actionLink = std::make_unique<TMySkinCustomActionLink>(this, action);
    // Naming this as the context ends the connection when the button is destroyed before the
    // action.
    QObject::connect(action, &QAction::changed, this, [this] { ActionChange(true); });
    QObject::connect(action, &QObject::destroyed, this, [this] { actionLink.reset(); });
    // The first update takes everything, whatever the button showed before; later changes respect
    // the links.
    ActionChange(false);
}

void TMySkinCustomButton::ActionChange(bool linkedOnly) {
    if (actionLink) actionLink->Update(linkedOnly);
}

void TMySkinCustomButton::GetRedrawRect(TRect& r) {
    r = ClientRect();
}

// The order is the priority: a disabled button looks disabled even if pressed, and a pressed one
// hides its hot look.
TMyButtonState TMySkinCustomButton::GetState() {
    if (!isEnabled()) return mbsDisabled;
    if (pressed) return mbsPressed;
    if (Hot()) return mbsHot;
    return mbsNormal;
}

void TMySkinCustomButton::GetCaptionRect(TRect& r) {
    r = ClientRect();
}

TColor TMySkinCustomButton::GetTextColor() {
    if (!isEnabled()) return clGray;
    // clWindowText, the plain text colour, stands for "no colour chosen" and gives way to the
    // theme's; a font set to it on purpose gets the theme's colour too.
    if (Font.Color == clWindowText) return GetPainter().ButtonsTextColor();
    return Font.Color;
}

void TMySkinCustomButton::SetHot(bool value) {
    // The flag is stored before the early return, so a hidden button still keeps the right state
    // and merely skips the repaint.
    TMySkinCustomControl::SetHot(value);
    const QWidget* parent = parentWidget();
    if (!isVisible() || !parent || !parent->testAttribute(Qt::WA_WState_Created)) return;
    TRect r;
    GetRedrawRect(r);
    update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

// The base method overwrites text, so it goes first and the shortcut is appended: "Open" with
// Ctrl+O becomes "Open [Ctrl+O]".
void TMySkinCustomButton::GetHintText(std::u16string& text) {
    TMySkinCustomControl::GetHintText(text);
    // A command without a shortcut shows its hint alone, not followed by "[]".
    if (const QAction* action = Action(); action && !action->shortcut().isEmpty())
        text +=
            u" [" + action->shortcut().toString(QKeySequence::NativeText).toStdU16String() + u"]";
}

void TMySkinCustomButton::Click() {
    if (OnClick)
        OnClick(this);
    else if (actionLink)
        actionLink->Execute();
}

void TMySkinCustomButton::Paint() {
    TCanvas& canvas = Canvas();
    DrawBackground(canvas);
    DrawImage(canvas);
    if (!HasCaption()) return;
    TRect r;
    GetCaptionRect(r);
    DrawCaption(canvas, r, Caption());
}

void TMySkinCustomButton::DrawCaption(TCanvas& canvas, const TRect& r, const std::u16string& text) {
    // Copying the font also copies its colour, so the colour for the current state has to be set
    // afterwards.
    canvas.Font = Font;
    canvas.Font.Color = GetTextColor();
    // A clear brush lets the face show through behind the letters.
    canvas.Brush.Style = bsClear;
    DrawTextUnicode(canvas, text, r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TMySkinCustomButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (OnMouseDown) {
        const QPoint p = event->position().toPoint();
        OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
    }
    // Pressing another button while the left one is held clears the flag, so the left release that
    // follows is no click.
    SetPressed(event->button() == Qt::LeftButton);
}

void TMySkinCustomButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint p = event->position().toPoint();
    // Worked out before SetPressed(false) clears the flag it reads. Dragging off the button before
    // releasing cancels the click.
    const bool clicked =
        event->button() == Qt::LeftButton && pressed && ClientRect().Contains({p.x(), p.y()});
    // Released before the click runs, so that a window the click opens modally
    // does not leave the button drawn pressed behind it.
    SetPressed(false);
    // A click may destroy the button, for instance by closing its window; the pointer then turns
    // null and OnMouseUp is not touched.
    const QPointer<TMySkinCustomButton> self(this);
    if (clicked) Click();
    if (self && OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
}

// ---------------------------------------------------------------------------
// TMySkinButton

TMySkinButton::TMySkinButton(QWidget* parent) : TMySkinCustomButton(parent) {}

void TMySkinButton::SetStyle(TMySkinButtonStyle value) {
    if (value == style) return;
    style = value;
    update();
}

void TMySkinButton::SetImageIndex(int value) {
    if (value == imageIndex) return;
    imageIndex = value;
    update();
}

void TMySkinButton::SetImageList(TImageList* value) {
    if (value == imageList) return;
    // Otherwise the later destruction of a list no longer in use would clear the new one.
    QObject::disconnect(imageListGone);
    imageList = value;
    if (value)
        imageListGone = QObject::connect(value, &QObject::destroyed, this, [this] {
            // The QPointer would become null by itself, but the button would go on showing the old
            // image without the update.
            imageList = nullptr;
            update();
        });
    update();
}

QMenu* TMySkinButton::DropDownMenu() const {
    return dropDownMenu;
}

void TMySkinButton::SetDropDownMenu(QMenu* value) {
    // The button does not own the menu; the QPointer turns null when its owner deletes it.
    dropDownMenu = value;
}

bool TMySkinButton::IsMouseInside() {
    // While held down, the button stays hot even with the cursor outside; after the release, the
    // manager's next tick checks the real position.
    return Pressed() || TMySkinCustomButton::IsMouseInside();
}

bool TMySkinButton::IsOverArrow() {
    if (style != sbsDropDown) return false;
    // Reads the cursor at the moment of the call and compares x alone. On a button 121 wide the
    // arrow covers x from 106 to 120.
    const int x = CursorClientPos(*this).x();
    return x >= width() - ArrowWidth && x < width();
}

TMyButtonState TMySkinButton::GetState() {
    const TMyButtonState state = TMySkinCustomButton::GetState();
    // Face and arrow light up separately: on a hot button 121 wide, the cursor at x = 110 leaves
    // the face normal and GetArrowState returns hot, while x = 50 gives the reverse.
    if ((state == mbsHot || state == mbsPressed) && IsOverArrow()) return mbsNormal;
    return state;
}

TMyButtonState TMySkinButton::GetArrowState() {
    return IsOverArrow() ? TMySkinCustomButton::GetState() : mbsNormal;
}

// Without an image the result is empty, which DrawImage tests for. A 16 by 16 image on a 121 by 25
// button lands at (52, 4) when alone and at (10, 4) beside a caption. An index past the end of the
// list still reserves this space, though nothing is drawn in it.
TRect TMySkinButton::GetImageRect() {
    if (!HasImage()) return {};
    TRect a = ClientRect();
    a = {a.Left + 2, a.Top + 2, a.Right - 2, a.Bottom - 2};
    const int iw = imageList->Width(), ih = imageList->Height();
    TRect r;
    r.Left = (a.Left + a.Right - iw) / 2;
    if (HasCaption()) {
        // The caption goes below the image here, so one line of text is taken off the height
        // before centring. On a button 42 high with an 8-point font, the bottom moves from 40 to
        // 29 and a 16-pixel image starts at 7.
        if (style == sbsToolBar)
            a.Bottom -= FontPixelHeight(Font);
        else
            r.Left = 10;
    }
    r.Top = (a.Top + a.Bottom - ih) / 2;
    r.Right = r.Left + iw;
    r.Bottom = r.Top + ih;
    return r;
}

// Leaves what the image and the arrow do not use. On a 121-wide drop-down button with a 16-pixel
// image the image ends at 26, so the caption runs from 31 to 106.
void TMySkinButton::GetCaptionRect(TRect& r) {
    r = ClientRect();
    if (HasImage()) {
        const TRect image = GetImageRect();
        if (style == sbsToolBar)
            r.Top += image.Bottom;
        else
            r.Left += image.Right + 5;
    }
    if (style == sbsDropDown) r.Right -= ArrowWidth;
    if (style == sbsVista) r.Left += 5;
}

void TMySkinButton::SetHint(const std::u16string& value) {
    TMySkinCustomButton::SetHint(value);
    // In this style DrawCaption puts the hint on the face itself, so a new hint has to be
    // repainted.
    if (style == sbsVista) update();
}

void TMySkinButton::Click() {
    // A click on the arrow opens the menu instead, and neither OnClick nor ModalResult takes
    // effect.
    if (IsOverArrow()) {
        DropDown();
        return;
    }
    const QPointer<TMySkinButton> self(this);
    TMySkinCustomButton::Click();
    // ModalResult is read after the handler has run, so the handler can still set it to close the
    // dialog or zero it to keep the dialog open.
    if (!self || ModalResult == 0) return;
    if (auto* form = qobject_cast<QDialog*>(window())) form->done(ModalResult);
}

void TMySkinButton::DropDown() {
    const QPointer<TMySkinButton> self(this);
    // Runs before the menu opens, so the handler can fill or replace it; the menu is then read
    // afresh. The handler may also destroy the button, hence the QPointer.
    if (DropDownClick) DropDownClick(this);
    if (self && dropDownMenu) dropDownMenu->popup(mapToGlobal(QPoint(0, height())));
}

// Looks at the immediate parent alone: a panel further up does not count, and the button face
// colour is used instead.
TColor TMySkinButton::EffectiveColor() const {
    if (!ParentColor) return Color;
    if (const auto* panel = dynamic_cast<const TMySkinPanel*>(parentWidget()))
        return panel->Color();
    return clBtnFace;
}

void TMySkinButton::DrawBackground(TCanvas& canvas) {
    // Replaces just the face, in any style; Paint still draws the image and caption over it.
    if (CustomDraw) {
        CustomDraw(canvas, ClientRect(), GetState());
        return;
    }
    switch (style) {
    case sbsDefault:
    case sbsVista:
        GetPainter().DrawButton(canvas, ClientRect(), GetState());
        break;
    case sbsDropDown:
        DrawDropDownFace(canvas);
        break;
    case sbsFlat:
        DrawFlatFace(canvas);
        break;
    case sbsToolBar:
        GetPainter().DrawToolButton(canvas, ClientRect(), GetState());
        break;
    }
}

void TMySkinButton::DrawDropDownFace(TCanvas& canvas) {
    const TRect r = ClientRect();
    // The face stops where the arrow part begins, and each is drawn as a button with its own
    // state.
    GetPainter().DrawButton(canvas, {r.Left, r.Top, r.Right - ArrowWidth, r.Bottom}, GetState());
    const TRect arrow{r.Right - ArrowWidth, r.Top, r.Right, r.Bottom};
    GetPainter().DrawButton(canvas, arrow, GetArrowState());
    DrawDropArrow(canvas, arrow, GetTextColor());
}

void TMySkinButton::DrawFlatFace(TCanvas& canvas) {
    const TRect r = ClientRect();
    const TMyButtonState state = GetState();
    const TColor color = EffectiveColor();
    if (state == mbsNormal || state == mbsDisabled) {
        FillRectWithColor(canvas, r, color);
        return;
    }
    // The client rectangle starts at (0, 0), so the buffer's origin is already r's corner.
    TMyDoubleBuffer buffer(r.Width(), r.Height());
    // The same colour is passed to AlphaBlendWithColor below, so within the buffer only the grey
    // outline differs from it.
    buffer.FillRect(r, color);
    buffer.Pen.Color = clGray;
    buffer.Brush.Style = bsClear;
    buffer.RoundRect(r, 3, 3);
    AlphaBlendWithColor(buffer.Bitmap(), color, canvas, state == mbsHot ? 100 : 50);
}

void TMySkinButton::DrawImage(TCanvas& canvas) {
    const TRect r = GetImageRect();
    // A non-empty rectangle also means that imageList is set, as GetImageRect has checked
    // HasImage.
    if (r.IsEmpty()) return;
    imageList->Draw(canvas, r.Left, r.Top, imageIndex, isEnabled());
}

void TMySkinButton::DrawCaption(TCanvas& canvas, const TRect& r, const std::u16string& text) {
    if (style != sbsVista) {
        TMySkinCustomButton::DrawCaption(canvas, r, text);
        return;
    }
    TRect area;
    // Title and hint share this area, one above the other. On a 200 by 60 button without an image
    // and with an 8-point font, the area is (10, 5) to (195, 55), the title takes y from 5 to 16
    // and the hint from 19 to 55.
    GetCaptionRect(area);
    area = {area.Left + 5, area.Top + 5, area.Right - 5, area.Bottom - 5};
    TRect title = area;
    title.Bottom = area.Top + FontPixelHeight(Font);
    TRect hintBox = area;
    hintBox.Top = title.Bottom + 3;
    canvas.Font = Font;
    canvas.Font.Color = GetTextColor();
    canvas.Brush.Style = bsClear;
    // Drawn before the title because the bold style set next stays on the canvas and would apply
    // to the hint too.
    DrawTextUnicode(canvas, Hint(), hintBox, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    canvas.Font.Style = FontStyleBit(fsBold);
    DrawTextUnicode(canvas, text, title,
                    DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TMySkinButton::mouseMoveEvent(QMouseEvent* event) {
    // Comes first so that hovering starts and OnMouseMove fires in any style.
    TMySkinCustomButton::mouseMoveEvent(event);
    if (style != sbsDropDown) return;
    const bool overArrow = event->position().toPoint().x() >= width() - ArrowWidth;
    // SetHot repaints only on entering and leaving, so crossing between face and arrow needs its
    // own repaint; arrowHot remembers the last side, so that moves within one part cost nothing.
    if (overArrow == arrowHot) return;
    arrowHot = overArrow;
    update();
}

} // namespace tavrix
