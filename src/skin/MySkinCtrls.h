#pragma once
// The light-weight skinned controls with hover and pressed states, the button
// among them, the shared hover timer and the image list the buttons draw from.
#include "MySkinBaseCtrls.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace tavrix {

// Same-sized images drawn by index onto a canvas, blended by their alpha.
class TImageList : public QObject {
public:
    explicit TImageList(int width = 16, int height = 16, QObject* parent = nullptr);

    int Width() const { return width; }
    int Height() const { return height; }
    int Count() const { return int(images.size()); }
    // Scaled to the list's size when it differs.
    void Add(const QImage& image);
    // An index outside the list draws nothing; disabled draws a pale grey image.
    void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true) const;

private:
    int width, height;
    std::vector<QImage> images;
};

class TMySkinCustomControl;

// Watches the hot controls: every 50 milliseconds, and only while one is hot,
// it asks each whether the mouse is still inside.
class TMySkinTimerManager {
public:
    TMySkinTimerManager();
    ~TMySkinTimerManager();
    TMySkinTimerManager(const TMySkinTimerManager&) = delete;
    TMySkinTimerManager& operator=(const TMySkinTimerManager&) = delete;

    static constexpr int Interval = 50;

    void Register(TMySkinCustomControl* control);
    void Unregister(TMySkinCustomControl* control);
    void Leave(TMySkinCustomControl* control);
    void UpdateTimer();
    // The timer's handler, public so that tests run it.
    void TimerTick();

    bool TimerEnabled() const { return timer && timer->isActive(); }
    const std::vector<TMySkinCustomControl*>& Controls() const { return controls; }

private:
    std::vector<TMySkinCustomControl*> controls;
    std::unique_ptr<QTimer> timer;
};

// The program's one timer manager.
TMySkinTimerManager& SkinTimerManager();

// A windowless skinned control: painted through its source's painter into a
// bitmap that is then shown, with a Unicode caption and hint.
class TMySkinCustom : public QWidget,
                      public TMySkinControl,
                      public IMySkinHint,
                      public TMyAlignedControl {
public:
    explicit TMySkinCustom(QWidget* parent = nullptr);
    ~TMySkinCustom() override;

    TMySkinSource& SkinSource() { return skinSource; }
    void SetSkinSource(const TMySkinSource& value);
    virtual TMySkinPainter& GetPainter();

    const std::u16string& Caption() const { return caption; }
    virtual void SetCaption(const std::u16string& value);
    const std::u16string& Hint() const { return hint; }
    virtual void SetHint(const std::u16string& value);
    void GetHintText(std::u16string& text) override;
    bool ShowHint = false;

    void SkinMessage(unsigned message) override;
    void Invalidate() override { update(); }
    // Re-applies the bounds so that whatever depends on the theme is laid out again.
    virtual void SetBounds(int left, int top, int width, int height);

    TCanvas& Canvas() { return *paintCanvas; }
    TBitmap RenderBitmap();
    TRect ClientRect() const { return {0, 0, width(), height()}; }

protected:
    virtual void Paint() {}
    // Whether a hint may show now.
    virtual bool CanShowHint() { return true; }
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ShowSkinHint(QPoint globalPos);

    TMySkinSource skinSource{this};
    std::u16string caption;
    std::u16string hint;
    TCanvas* paintCanvas = nullptr;
};

// A skinned control that knows when the mouse is over it.
class TMySkinCustomControl : public TMySkinCustom {
public:
    explicit TMySkinCustomControl(QWidget* parent = nullptr);
    ~TMySkinCustomControl() override;

    bool Hot() const { return hot; }
    virtual bool IsMouseInside();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void SetHot(bool value);

    TNotifyEvent OnLeave;
    TMouseEvent OnMouseMove;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool hot = false;
};

class TMySkinCustomButton;

// Keeps a button in step with its action: caption and hint follow the action's
// as long as the button still shows the action's previous ones.
class TMySkinCustomActionLink {
public:
    TMySkinCustomActionLink(TMySkinCustomButton* client, QAction* action);
    QAction* Action() const { return action; }
    bool IsCaptionLinked() const;
    bool IsHintLinked() const;
    // Takes everything from the action; linked only keeps linked properties.
    void Update(bool linkedOnly);
    void Execute();

private:
    TMySkinCustomButton* client;
    QPointer<QAction> action;
    std::u16string caption;
    std::u16string hint;
};

// A button face with a caption; hot, pressed and disabled states.
class TMySkinCustomButton : public TMySkinCustomControl {
public:
    explicit TMySkinCustomButton(QWidget* parent = nullptr);
    ~TMySkinCustomButton() override;

    bool HideCaption() const { return hideCaption; }
    void SetHideCaption(bool value);
    bool Pressed() const { return pressed; }
    void SetPressed(bool value);
    TFont Font{"Tahoma", 8};

    QAction* Action() const;
    void SetAction(QAction* action);
    // Also reached when the linked action changes.
    virtual void ActionChange(bool linkedOnly);

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    virtual void GetRedrawRect(TRect& r);
    virtual TMyButtonState GetState();
    virtual void GetCaptionRect(TRect& r);
    bool HasCaption() const { return !Caption().empty() && !hideCaption; }
    TColor GetTextColor();
    void SetHot(bool value) override;
    void GetHintText(std::u16string& text) override;
    // The framework's click: OnClick, else the action.
    virtual void Click();

protected:
    virtual void DrawBackground(TCanvas&) {}
    virtual void DrawImage(TCanvas&) {}
    virtual void DrawCaption(TCanvas& canvas, const TRect& r, const std::u16string& text);
    void Paint() override;
    bool CanShowHint() override { return GetState() != mbsPressed; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hideCaption = false;
    bool pressed = false;
    std::unique_ptr<TMySkinCustomActionLink> actionLink;
};

enum TMySkinButtonStyle { sbsDefault, sbsDropDown, sbsFlat, sbsVista, sbsToolBar };
using TMySkinButtonOnDraw =
    std::function<void(TCanvas& ACanvas, const TRect& R, TMyButtonState AState)>;

class TMySkinButton : public TMySkinCustomButton {
public:
    explicit TMySkinButton(QWidget* parent = nullptr);

    static constexpr int ArrowWidth = 15;

    TMySkinButtonStyle Style() const { return style; }
    void SetStyle(TMySkinButtonStyle value);
    int ImageIndex() const { return imageIndex; }
    void SetImageIndex(int value);
    TImageList* ImageList() const { return imageList; }
    void SetImageList(TImageList* value);
    QMenu* DropDownMenu() const;
    void SetDropDownMenu(QMenu* value);
    // With ParentColor the colour of the parent panel (or the button face).
    TColor Color = clWindow;
    bool ParentColor = true;
    int ModalResult = 0;
    bool ArrowHot() const { return arrowHot; }

    TMySkinButtonOnDraw CustomDraw;
    TNotifyEvent DropDownClick;

    bool IsMouseInside() override;
    TMyButtonState GetState() override;
    TMyButtonState GetArrowState();
    bool IsOverArrow();
    bool HasImage() const { return imageList && imageIndex >= 0; }
    TRect GetImageRect();
    void GetCaptionRect(TRect& r) override;
    void SetHint(const std::u16string& value) override;
    void Click() override;
    void DropDown();
    TColor EffectiveColor() const;

protected:
    void DrawBackground(TCanvas& canvas) override;
    void DrawImage(TCanvas& canvas) override;
    void DrawCaption(TCanvas& canvas, const TRect& r, const std::u16string& text) override;
    void DrawDropDownFace(TCanvas& canvas);
    void DrawFlatFace(TCanvas& canvas);
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TMySkinButtonStyle style = sbsDefault;
    int imageIndex = -1;
    QPointer<TImageList> imageList;
    QPointer<QMenu> dropDownMenu;
    QMetaObject::Connection imageListGone;
    bool arrowHot = false;
};

} // namespace tavrix
