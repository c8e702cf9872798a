/*
 * Checks the skinned buttons, panels, fill settings and hint windows, largely by comparing their
 * rendered bitmaps with what a painter draws by itself. The fixture puts a fake cursor in place of
 * the real one, and its mouse helpers move that cursor before sending the event, so both sources
 * of position agree. Hover starts with a mouse move but ends at a timer tick, which the tests call
 * by hand after moving the cursor alone. The timer manager and the default painter are reached
 * through global functions and outlive a single test, so a button left hot could disturb the next
 * one.
 */
#include "skin/MySkinBaseCtrls.h"
#include "skin/MySkinCtrls.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tavrix;
using tavrix::test::SamePixels;

namespace {

// What the painter itself draws for a button face of that size and state.
TBitmap PainterButton(TMySkinPainter& painter, int w, int h, TMyButtonState state) {
    // The bitmap starts at (0, 0) wherever the button sits in its window, so this matches a
    // control that renders in its own coordinates.
    TBitmap b(w, h, pf24bit);
    painter.DrawButton(b.Canvas(), {0, 0, w, h}, state);
    return b;
}

class FakeCursor : public TCursorSource {
public:
    // Holds screen coordinates, as CursorPos must return; the fixture converts from a widget's own
    // coordinates before storing here.
    QPoint Pos;
    QPoint CursorPos() const override { return Pos; }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        // Returning false passes the event on, so the watched widget still paints and is merely
        // counted.
        return false;
    }
};

// A shown window holding the controls under test, and a cursor the tests move.
class SkinControls : public ::testing::Test {
protected:
    void SetUp() override {
        // The skin code keeps using this pointer until it is replaced, so TearDown has to take it
        // back before the fixture and its cursor are destroyed.
        SetSkinCursor(&cursor);
        host.resize(300, 120);
        // The window must be shown, or the controls in it would not be visible and would get no
        // paint events.
        host.show();
    }
    void TearDown() override { SetSkinCursor(nullptr); }

    // The host owns the button, yet a test may delete it earlier, which also removes it from the
    // host. A null theme leaves the button with the default painter.
    TMySkinButton* MakeButton(int x, int y, int w, int h, TMySkinPainter* theme) {
        auto* b = new TMySkinButton(&host);
        b->setGeometry(x, y, w, h);
        b->SkinSource().SetSkinTheme(theme);
        // A child added to a window that is already shown stays hidden until it is shown itself.
        b->show();
        return b;
    }

    // Moves the cursor without telling the widget. This is how a test plays a mouse that has left
    // the control unseen, which the next timer tick then has to find out.
    void CursorAt(QWidget* w, QPoint local) { cursor.Pos = w->mapToGlobal(local); }
    // The cursor goes there and the widget hears about it.
    void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons buttons = Qt::NoButton) {
        CursorAt(w, local);
        QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
        // sendEvent delivers at once, so the control's state can be checked on the next line.
        // Repainting is different: it waits until the event loop runs.
        QApplication::sendEvent(w, &e);
    }
    void MoveOnto(QWidget* w, QPoint local) { Mouse(w, QEvent::MouseMove, local); }
    void Press(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        Mouse(w, QEvent::MouseButtonPress, local, button, button);
    }
    void Release(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        // Qt's list of held buttons describes the state after the event, so a release names its
        // button but no longer lists it as held, while a press does both.
        Mouse(w, QEvent::MouseButtonRelease, local, button, Qt::NoButton);
    }
    // The move comes first, as with a real mouse, so the hover state and the part under the cursor
    // are settled before the press arrives.
    void ClickAt(QWidget* w, QPoint local) {
        MoveOnto(w, local);
        Press(w, local);
        Release(w, local);
    }

    // Members are destroyed in reverse order: first the theme, then the host with its remaining
    // children, and the cursor last. A control still alive at that point therefore loses its theme
    // before it is destroyed.
    FakeCursor cursor;
    QWidget host;
    TMySkinTheme vista;
};

// One opaque red 16 by 16 picture at index 0. Buttons are given the bare pointer, so the caller
// keeps the list alive for as long as a button uses it.
std::unique_ptr<TImageList> RedImageList() {
    auto list = std::make_unique<TImageList>(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    list->Add(red);
    return list;
}

} // namespace

// Brings a button into each state through real events, then checks both the state it reports and
// the pixels it renders. Disabled must win over pressed, and pressed over hot; without a theme the
// same states have to reach the default painter.
TEST_F(SkinControls, ButtonFaceIsThePaintersInEveryState) {
    struct Case {
        bool themed;
        bool hot, pressed, disabled;
        TMyButtonState drawn;
        const char* why;
    };
    const Case cases[] = {
        {true, false, false, false, mbsNormal, "VISTA normal"},
        {true, true, false, false, mbsHot, "VISTA hot"},
        {true, true, true, false, mbsPressed, "VISTA pressed"},
        {true, false, false, true, mbsDisabled, "VISTA disabled"},
        {true, true, true, true, mbsDisabled, "VISTA disabled wins over pressed and hot"},
        {false, false, false, false, mbsNormal, "system frame normal"},
        {false, true, false, false, mbsHot, "system frame hot"},
        {false, true, true, false, mbsPressed, "system frame pressed"},
        {false, true, true, true, mbsDisabled, "system frame disabled"},
    };
    for (const Case& c : cases) {
        TMySkinButton* b = MakeButton(3, 4, 30, 25, c.themed ? &vista : nullptr);
        if (c.hot) MoveOnto(b, {5, 5});
        if (c.pressed) Press(b, {5, 5});
        // Disabling comes last because a disabled widget no longer receives the mouse events that
        // make it hot and pressed.
        if (c.disabled) b->setEnabled(false);
        EXPECT_EQ(b->GetState(), c.drawn) << c.why;
        TMySkinPainter& painter = c.themed ? static_cast<TMySkinPainter&>(vista) : DefaultPainter();
        EXPECT_TRUE(SamePixels(b->RenderBitmap(), PainterButton(painter, 30, 25, c.drawn)))
            << c.why;
        if (c.pressed) Release(b, {5, 5});
        delete b;
    }
    // The four VISTA states look different; the system frame looks pushed only when pressed.
    for (int s = 0; s < 4; ++s)
        for (int t = s + 1; t < 4; ++t)
            EXPECT_FALSE(SamePixels(PainterButton(vista, 30, 25, TMyButtonState(s)),
                                    PainterButton(vista, 30, 25, TMyButtonState(t))));
    const TBitmap normal = PainterButton(DefaultPainter(), 30, 25, mbsNormal);
    EXPECT_TRUE(SamePixels(normal, PainterButton(DefaultPainter(), 30, 25, mbsHot)));
    EXPECT_TRUE(SamePixels(normal, PainterButton(DefaultPainter(), 30, 25, mbsDisabled)));
    EXPECT_FALSE(SamePixels(normal, PainterButton(DefaultPainter(), 30, 25, mbsPressed)));
}

// The other tests read RenderBitmap directly; this one goes through the widget's own painting with
// grab, so it also covers the step from the bitmap to the screen.
TEST_F(SkinControls, TheWidgetShowsExactlyThePaintedBitmap) {
    TMySkinButton* b = MakeButton(3, 4, 30, 25, &vista);
    MoveOnto(b, {5, 5});
    // RGB32 gives every pixel a full alpha value, the same as qRgb does, so whole pixel values can
    // be compared.
    const QImage shown = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TBitmap painted = PainterButton(vista, 30, 25, mbsHot);
    // The size is asserted before the pixels are read. On a display with a scale factor of 2, grab
    // would return 60 by 50 and the coordinates would no longer match.
    ASSERT_EQ(shown.size(), QSize(30, 25));
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 30; ++x) {
            const TColor c = painted.Pixel(x, y);
            // TColor keeps red in its lowest byte and QRgb keeps blue there, so the channels are
            // taken apart and put together again.
            ASSERT_EQ(shown.pixel(x, y), qRgb(GetRValue(c), GetGValue(c), GetBValue(c)))
                << x << ", " << y;
        }
}

TEST_F(SkinControls, DisabledCaptionIsGrey) {
    for (bool enabled : {true, false}) {
        TMySkinButton* b = MakeButton(0, 0, 121, 25, &vista);
        b->setEnabled(enabled);
        // Rendered before the caption is set, so that a pixel differing between the two bitmaps
        // must come from the text.
        const TBitmap face = b->RenderBitmap();
        b->SetCaption(u"HHH");
        const TBitmap withText = b->RenderBitmap();
        // The darkest pixel the caption changed is the text colour itself.
        int darkest = 256 * 3;
        // The starting sum of 768 is above that of white, 765, so the first changed pixel is taken
        // whatever its colour. If the caption changes nothing, clNone is left and the assertion
        // below stops the test.
        TColor darkestColor = clNone;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 121; ++x) {
                const TColor c = withText.Pixel(x, y);
                if (c == face.Pixel(x, y)) continue;
                const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
                if (sum < darkest) darkest = sum, darkestColor = c;
            }
        // Smoothed glyph edges only ever lighten the text colour, by a few steps at most here.
        const TColor expected = enabled ? vista.ButtonsTextColor() : clGray;
        ASSERT_NE(darkestColor, clNone);
        // The shifts pick red, green and blue in turn. Each channel may be up to 4 above the
        // wanted value but never below it.
        for (int shift : {0, 8, 16}) {
            const int got = (darkestColor >> shift) & 0xFF, want = (expected >> shift) & 0xFF;
            EXPECT_GE(got, want) << enabled;
            EXPECT_LE(got, want + 4) << enabled;
        }
        delete b;
    }
}

// Follows one hover from start to end: the move makes the button hot and starts the timer, a tick
// inside changes nothing, and a tick outside ends the hover, fires OnLeave and stops the timer.
TEST_F(SkinControls, HoverRepaintsHotThenNormalAtTheNextTickAndLeavesOnce) {
    TMySkinButton* b = MakeButton(3, 4, 30, 25, &vista);
    int leaves = 0;
    b->OnLeave = [&](QObject* sender) {
        EXPECT_EQ(sender, b);
        ++leaves;
    };
    PaintCounter paints;
    b->installEventFilter(&paints);
    // Works off the paint events still waiting from show, so that they are not mistaken for the
    // repaint the hover causes.
    QApplication::processEvents();
    const int before = paints.Count;

    MoveOnto(b, {10, 10});
    EXPECT_TRUE(b->Hot());
    EXPECT_TRUE(SkinTimerManager().TimerEnabled());
    QApplication::processEvents();
    EXPECT_GT(paints.Count, before) << "moving onto the button repaints it";
    EXPECT_TRUE(SamePixels(b->RenderBitmap(), PainterButton(vista, 30, 25, mbsHot)));

    SkinTimerManager().TimerTick(); // still inside
    EXPECT_TRUE(b->Hot());
    MoveOnto(b, {11, 10}); // already hot: not registered twice
    EXPECT_EQ(SkinTimerManager().Controls().size(), 1u);

    CursorAt(b, {40, 10}); // off the button; nothing tells it but the timer
    // The comma expression runs the waiting events first and reads the counter afterwards. Paints
    // counted beyond this number therefore come from the tick that follows.
    const int hotPaints = (QApplication::processEvents(), paints.Count);
    SkinTimerManager().TimerTick();
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(SkinTimerManager().TimerEnabled()) << "nothing is hot any more";
    QApplication::processEvents();
    EXPECT_GT(paints.Count, hotPaints);
    EXPECT_TRUE(SamePixels(b->RenderBitmap(), PainterButton(vista, 30, 25, mbsNormal)));
    // The button has left the list by now, so another tick must not fire OnLeave a second time.
    SkinTimerManager().TimerTick();
    EXPECT_EQ(leaves, 1);
    delete b;
}

TEST_F(SkinControls, PressedButtonStaysHotOutsideUntilReleased) {
    TMySkinButton* b = MakeButton(3, 4, 30, 25, &vista);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    MoveOnto(b, {10, 10});
    Press(b, {10, 10});
    // The button is 30 wide, so x = 60 is well outside, and the event says that the left button is
    // still held, as during a drag.
    Mouse(b, QEvent::MouseMove, {60, 10}, Qt::NoButton, Qt::LeftButton);
    SkinTimerManager().TimerTick();
    EXPECT_TRUE(b->Hot());
    EXPECT_EQ(b->GetState(), mbsPressed);
    Release(b, {60, 10}); // released outside: no click
    EXPECT_EQ(clicks, 0);
    // The release ends what kept the button hot, and this tick finds the cursor outside. Before
    // the release the same position left it hot.
    SkinTimerManager().TimerTick();
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(b->GetState(), mbsNormal);
    delete b;
}

// A right press and release leave the button merely hot and fire no click. The left pair that
// follows on the same button shows that it does react.
TEST_F(SkinControls, OnlyTheLeftButtonPressesAndClicks) {
    TMySkinButton* b = MakeButton(3, 4, 30, 25, &vista);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    MoveOnto(b, {10, 10});
    Press(b, {10, 10}, Qt::RightButton);
    EXPECT_FALSE(b->Pressed());
    EXPECT_EQ(b->GetState(), mbsHot);
    Release(b, {10, 10}, Qt::RightButton);
    EXPECT_EQ(clicks, 0);
    Press(b, {10, 10});
    EXPECT_TRUE(b->Pressed());
    Release(b, {10, 10});
    EXPECT_FALSE(b->Pressed());
    EXPECT_EQ(clicks, 1);
    delete b;
}

// The timer manager holds pointers to hot controls, so a button has to take itself off the list
// when destroyed. Otherwise the last tick here would reach a deleted object.
TEST_F(SkinControls, DestroyedHotButtonLeavesTheTimerList) {
    TMySkinButton* b = MakeButton(3, 4, 30, 25, &vista);
    MoveOnto(b, {10, 10});
    ASSERT_TRUE(SkinTimerManager().TimerEnabled());
    delete b;
    EXPECT_TRUE(SkinTimerManager().Controls().empty());
    EXPECT_FALSE(SkinTimerManager().TimerEnabled());
    SkinTimerManager().TimerTick();
}

TEST_F(SkinControls, DropDownPartOpensTheMenuInsteadOfClicking) {
    // Of the 121 pixels, x = 110 falls on the arrow part and x = 100 on the face. The two parts
    // have separate states and separate click events.
    TMySkinButton* b = MakeButton(10, 10, 121, 25, &vista);
    b->SetStyle(sbsDropDown);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    b->SetDropDownMenu(&menu);
    int clicks = 0, dropDowns = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    b->DropDownClick = [&](QObject*) {
        EXPECT_FALSE(menu.isVisible()) << "the event comes before the menu";
        ++dropDowns;
    };

    MoveOnto(b, {110, 12});
    EXPECT_TRUE(b->ArrowHot());
    EXPECT_EQ(b->GetState(), mbsNormal) << "the face part is not hot while over the arrow";
    EXPECT_EQ(b->GetArrowState(), mbsHot);
    ClickAt(b, {110, 12});
    EXPECT_EQ(dropDowns, 1);
    EXPECT_EQ(clicks, 0);
    // The click has already returned here, so opening the menu does not wait for a choice to be
    // made.
    EXPECT_TRUE(menu.isVisible());
    // The menu opens at the button's lower left corner: 25 is the button's height, the first row
    // below it.
    const QPoint corner = b->mapToGlobal(QPoint(0, 25));
    EXPECT_EQ(menu.pos().x(), corner.x());
    EXPECT_EQ(menu.pos().y(), corner.y());
    // The menu is closed by hand, so that the check after the next click tells whether the face
    // part opened it again.
    menu.hide();

    ClickAt(b, {100, 12});
    EXPECT_FALSE(b->ArrowHot());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dropDowns, 1);
    EXPECT_FALSE(menu.isVisible());
    delete b;
}

TEST_F(SkinControls, ImageAndCaptionPlaces) {
    const auto images = RedImageList();
    struct Case {
        // The expected places follow from a 16 by 16 image in a button 25 high. Centred, it starts
        // at (30 - 16) / 2 = 7 or (121 - 16) / 2 = 52 across, and at (25 - 16) / 2 = 4 down,
        // rounded down.
        int w;
        TMySkinButtonStyle style;
        std::u16string caption;
        bool hide;
        TRect image;
        int captionLeft;
        const char* why;
    };
    const Case cases[] = {
        {30, sbsDefault, u"", false, {7, 4, 23, 20}, 23 + 5, "toolbar button: centred, no caption"},
        {121,
         sbsDefault,
         u"Text",
         false,
         {10, 4, 26, 20},
         26 + 5,
         "caption: image at 10, text 5 to its right"},
        {121, sbsDefault, u"Text", true, {52, 4, 68, 20}, 68 + 5, "hidden caption: image centred"},
        {121, sbsVista, u"Text", false, {10, 4, 26, 20}, 26 + 5 + 5, "Vista: 5 more"},
        {121,
         sbsToolBar,
         u"Text",
         false,
         {52, -1, 68, 15},
         52,
         "toolbar style: text under the image"},
    };
    for (const Case& c : cases) {
        TMySkinButton* b = MakeButton(0, 0, c.w, 25, &vista);
        b->SetStyle(c.style);
        b->SetImageList(images.get());
        b->SetImageIndex(0);
        b->SetCaption(c.caption);
        b->SetHideCaption(c.hide);
        EXPECT_EQ(b->GetImageRect(), c.image) << c.why;
        TRect r;
        b->GetCaptionRect(r);
        // With the toolbar style the caption lies under the image, so its top is compared with the
        // image's bottom, and captionLeft plays no part in that case.
        if (c.style == sbsToolBar)
            EXPECT_EQ(r.Top, c.image.Bottom) << c.why;
        else
            EXPECT_EQ(r.Left, c.captionLeft) << c.why;

        const TBitmap drawn = b->RenderBitmap();
        const TBitmap face = PainterButton(vista, c.w, 25, mbsNormal);
        // The toolbar image starts at row -1, so its first row is cut off. Only the part inside
        // the button is read: rows 0 to 14 in that case.
        const TRect shown = IntersectRect(c.image, {0, 0, c.w, 25});
        for (int y = shown.Top; y < shown.Bottom; ++y)
            for (int x = shown.Left; x < shown.Right; ++x)
                ASSERT_EQ(drawn.Pixel(x, y), clRed) << c.why;
        // Left to the default style with its caption shown, where the face beneath equals the
        // painter's plain button. A pixel that differs outside the image must then belong to the
        // text.
        if (c.style == sbsDefault && !c.hide) {
            // Outside the image, only the text changes the face, and only right of its left edge.
            int changed = 0;
            for (int y = 0; y < 25; ++y)
                for (int x = 0; x < c.w; ++x) {
                    if (c.image.Contains({x, y}) || drawn.Pixel(x, y) == face.Pixel(x, y)) continue;
                    ++changed;
                    EXPECT_GE(x, c.captionLeft) << c.why;
                }
            // Works both ways: a caption has to change some pixels, and an empty one must change
            // none.
            EXPECT_EQ(changed > 0, !c.caption.empty()) << c.why;
        }
        delete b;
    }
}

TEST_F(SkinControls, VistaTitleIsBoldWhateverStyleTheFontHas) {
    // The title line always takes plain bold; italics or underlining of the button's
    // font reach only the hint text below it, and there is none here.
    TBitmap drawn[2];
    // The second style is the first plus italic and underline. The two buttons are alike in all
    // else, so a difference in the bitmaps could come only from the font's style.
    const TFontStyles styles[2] = {
        FontStyleBit(fsBold),
        TFontStyles(FontStyleBit(fsBold) | FontStyleBit(fsItalic) | FontStyleBit(fsUnderline))};
    for (int i = 0; i < 2; ++i) {
        TMySkinButton* b = MakeButton(0, 0, 121, 40, &vista);
        b->SetStyle(sbsVista);
        b->Font.Style = styles[i];
        b->SetCaption(u"Title");
        drawn[i] = b->RenderBitmap();
        delete b;
    }
    EXPECT_TRUE(SamePixels(drawn[0], drawn[1]));
}

TEST_F(SkinControls, DisabledImageIsGreyed) {
    const auto images = RedImageList();
    TMySkinButton* b = MakeButton(0, 0, 30, 25, &vista);
    b->SetImageList(images.get());
    b->SetImageIndex(0);
    b->setEnabled(false);
    // Point (10, 10) lies inside the image, which covers {7, 4, 23, 20} in a button of this size.
    // The picture is pure red, so equal channels mean it was turned grey.
    const TColor c = b->RenderBitmap().Pixel(10, 10);
    EXPECT_EQ(GetRValue(c), GetGValue(c));
    EXPECT_EQ(GetGValue(c), GetBValue(c));
    delete b;
}

// A flat button has no face of its own: it shows its parent panel's colour and, when hot or
// pressed, adds a half-transparent outline. Point (0, 10) lies on that outline and (10, 10) inside
// it.
TEST_F(SkinControls, FlatButtonBlendsItsOutlineByState) {
    auto* panel = new TMySkinPanel(&host);
    panel->setGeometry(0, 0, 200, 40);
    panel->SetColor(clWhite);
    auto* b = new TMySkinButton(panel);
    b->setGeometry(5, 5, 30, 25);
    b->SetStyle(sbsFlat);
    b->show();
    panel->show();
    EXPECT_EQ(b->RenderBitmap().Pixel(0, 10), clWhite) << "normal: the parent panel's colour";
    MoveOnto(b, {10, 10});
    const TColor hotEdge = b->RenderBitmap().Pixel(0, 10);
    Press(b, {10, 10});
    const TColor pressedEdge = b->RenderBitmap().Pixel(0, 10);
    Release(b, {10, 10});
    // Grey 128 at 100/255 and at 50/255 over white.
    EXPECT_LT(GetRValue(hotEdge), GetRValue(pressedEdge));
    // Blending gives about 255 - 127 * 100 / 255 = 205 for hot and 255 - 127 * 50 / 255 = 230 for
    // pressed, so the pressed outline is the lighter one and still darker than the panel.
    EXPECT_LT(GetRValue(pressedEdge), 255);
    EXPECT_EQ(b->RenderBitmap().Pixel(10, 10), clWhite) << "inside stays the colour";
    // The button is the panel's child and is deleted with it.
    delete panel;
}

TEST_F(SkinControls, ModalResultClosesTheDialog) {
    QDialog dialog;
    auto* b = new TMySkinButton(&dialog);
    b->setGeometry(0, 0, 121, 25);
    // 2 is neither of QDialog's own results, 0 for rejected and 1 for accepted, so finding it in
    // the dialog proves that the button's value was passed on.
    b->ModalResult = 2;
    dialog.show();
    ClickAt(b, {10, 10});
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_FALSE(dialog.isVisible());
}

// While linked, the button takes its caption, hint and enabled state from the action, and a click
// triggers it. Setting a caption directly ends the link for the caption alone: the enabled state
// still follows afterwards.
TEST_F(SkinControls, ActionGivesCaptionHintStateAndClick) {
    QAction action(QStringLiteral("Open"));
    action.setToolTip(QStringLiteral("Opens a picture"));
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    TMySkinButton* b = MakeButton(0, 0, 121, 25, &vista);
    b->SetAction(&action);
    EXPECT_EQ(b->Caption(), u"Open");
    std::u16string hint;
    // The hint is the action's tool tip with the shortcut in brackets. It is put together when
    // asked for, so the shortcut change below shows up without setting the action again.
    b->GetHintText(hint);
    EXPECT_EQ(hint, u"Opens a picture [Ctrl+O]");
    action.setShortcut(QKeySequence());
    b->GetHintText(hint);
    EXPECT_EQ(hint, u"Opens a picture") << "no brackets without a shortcut";
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ClickAt(b, {10, 10});
    EXPECT_EQ(triggered, 1);

    action.setText(QStringLiteral("Open file"));
    EXPECT_EQ(b->Caption(), u"Open file") << "a linked caption follows";
    b->SetCaption(u"Mine");
    action.setText(QStringLiteral("Again"));
    EXPECT_EQ(b->Caption(), u"Mine") << "a caption of its own stays";
    action.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    delete b;
}

namespace {
// Counts the calls to SetBounds and passes them on, so the button still behaves as usual while a
// test sees how often it is laid out.
class BoundsCounter : public TMySkinButton {
public:
    using TMySkinButton::TMySkinButton;
    int Count = 0;
    void SetBounds(int l, int t, int w, int h) override {
        ++Count;
        TMySkinButton::SetBounds(l, t, w, h);
    }
};
} // namespace

TEST_F(SkinControls, SkinChangeAndThemeRemoval) {
    // The theme is on the heap so that the test can destroy it while a button and a panel still
    // use it.
    auto theme = std::make_unique<TMySkinTheme>();
    auto* b = new BoundsCounter(&host);
    b->setGeometry(3, 4, 30, 25);
    b->SkinSource().SetSkinTheme(theme.get());
    // The count runs from construction, so 1 means a single layout for the theme change. The
    // bounds passed are the ones the button already had, as the next check shows.
    EXPECT_EQ(b->Count, 1) << "a graphic control lays itself out again";
    EXPECT_EQ(b->geometry(), QRect(3, 4, 30, 25));
    auto* panel = new TMySkinPanel(&host);
    panel->setGeometry(0, 40, 100, 33);
    panel->SkinSource().SetSkinTheme(theme.get());
    panel->show();
    PaintCounter paints;
    panel->installEventFilter(&paints);
    QApplication::processEvents();
    const int before = paints.Count;

    // Destroying the theme has to clear the pointer in both controls, or their next painting would
    // use a deleted object. They fall back to the default painter: the button to its frame, the
    // panel to a plain fill in the content colour.
    theme.reset();
    EXPECT_EQ(b->SkinSource().SkinTheme(), nullptr);
    EXPECT_EQ(panel->SkinSource().SkinTheme(), nullptr);
    EXPECT_EQ(&b->GetPainter(), &DefaultPainter());
    EXPECT_TRUE(SamePixels(b->RenderBitmap(), PainterButton(DefaultPainter(), 30, 25, mbsNormal)));
    QApplication::processEvents();
    EXPECT_GT(paints.Count, before) << "the container repaints";
    TBitmap plain(100, 33, pf24bit);
    plain.Canvas().FillRect({0, 0, 100, 33}, DefaultPainter().ContentColor());
    EXPECT_TRUE(SamePixels(panel->RenderBitmap(), plain));
    delete b;
    delete panel;
}

// Goes through the panel's ways of filling itself on one panel: the theme's element, a custom
// colour, a gradient with a border, and the OnPaint handler, which draws over the rest.
TEST_F(SkinControls, PanelDrawing) {
    auto* panel = new TMySkinPanel(&host);
    panel->setGeometry(0, 0, 240, 33);
    panel->SkinSource().SetSkinTheme(&vista);
    TBitmap element(240, 33, pf24bit);
    vista.DrawPanel(element.Canvas(), {0, 0, 240, 33}, false);
    EXPECT_TRUE(SamePixels(panel->RenderBitmap(), element))
        << "the PANEL element over the whole client area";
    TBitmap flat(240, 33, pf24bit);
    flat.Canvas().FillRect({0, 0, 240, 33}, vista.ContentColor());
    EXPECT_FALSE(SamePixels(element, flat)) << "the element is a picture, not the plain fill";

    panel->SetStyle(spsCustom);
    panel->SetColor(clBtnFace);
    // In the custom style clBtnFace is replaced by a fixed light grey, while another colour, such
    // as the red below, is used as it is.
    EXPECT_EQ(panel->GetFillColor(), 0x00DFDFDF);
    TBitmap content(240, 33, pf24bit);
    content.Canvas().FillRect({0, 0, 240, 33}, 0x00DFDFDF);
    EXPECT_TRUE(SamePixels(panel->RenderBitmap(), content));
    panel->SetColor(clRed);
    EXPECT_EQ(panel->RenderBitmap().Pixel(5, 5), clRed);

    // Both ends of the gradient are the same blue, so an inner pixel has a known colour wherever
    // it lies. The gradient also takes the place of the red set before.
    panel->Gradient().SetColor1(clBlue);
    panel->Gradient().SetColor2(clBlue);
    panel->Gradient().SetBorder(clLime);
    panel->Gradient().SetGradient(true);
    TBitmap fill = panel->RenderBitmap();
    EXPECT_EQ(fill.Pixel(0, 0), clLime);
    EXPECT_EQ(fill.Pixel(1, 1), clBlue) << "Border2 is not set";

    int painted = 0;
    panel->OnPaint = [&](QObject* sender) {
        ++painted;
        static_cast<TMySkinPanel*>(sender)->Canvas().FillRect({0, 0, 240, 33}, clYellow);
    };
    // This corner was lime from the border a moment ago, so yellow shows that the handler's
    // drawing ends up on top.
    EXPECT_EQ(panel->RenderBitmap().Pixel(0, 0), clYellow);
    EXPECT_EQ(painted, 1);
    delete panel;
}

TEST_F(SkinControls, PanelBordersMoveAlignedChildren) {
    auto* panel = new TMySkinPanel(&host);
    panel->setGeometry(0, 0, 200, 100);
    auto* top = new TMySkinButton(panel);
    top->resize(50, 20);
    top->SetAlign(alTop);
    auto* client = new TMySkinPanel(panel);
    client->SetAlign(alClient);
    panel->show();
    // alTop keeps the height of 20 and stretches the width from 50 to the panel's 200; alClient
    // takes the 80 rows that are left.
    EXPECT_EQ(top->geometry(), QRect(0, 0, 200, 20));
    EXPECT_EQ(client->geometry(), QRect(0, 20, 200, 80));
    panel->SetBorders(BorderBit(mTop));
    EXPECT_EQ(top->geometry(), QRect(0, 2, 200, 20));
    EXPECT_EQ(client->geometry(), QRect(0, 22, 200, 78));
    // A border takes 2 pixels on its side. With all four, the children get 200 - 4 = 196 in width,
    // and the client panel 100 - 4 - 20 = 76 in height.
    panel->SetBorders(BorderBit(mLeft) | BorderBit(mTop) | BorderBit(mRight) | BorderBit(mBottom));
    EXPECT_EQ(top->geometry(), QRect(2, 2, 196, 20));
    EXPECT_EQ(client->geometry(), QRect(2, 22, 196, 76));
    panel->resize(300, 100);
    EXPECT_EQ(client->geometry(), QRect(2, 22, 296, 76));
    delete panel;
}

// A panel notices the mouse leaving by a timer of its own, apart from the manager the buttons use.
// A second move inside must not count as another enter, and a tick ends the visit only once the
// cursor is outside.
TEST_F(SkinControls, ContainerLeaveTimer) {
    class Panel : public TMySkinPanel {
    public:
        using TMySkinPanel::TMySkinPanel;
        int Enters = 0, Leaves = 0;
        void MouseEnter() override { ++Enters; }
        void MouseLeave() override { ++Leaves; }
    };
    auto* panel = new Panel(&host);
    panel->setGeometry(0, 0, 100, 33);
    panel->show();
    MoveOnto(panel, {50, 10});
    MoveOnto(panel, {51, 10});
    EXPECT_TRUE(panel->MouseInside());
    EXPECT_TRUE(panel->LeaveTimerActive());
    EXPECT_EQ(panel->Enters, 1);
    panel->LeaveTimerTick();
    EXPECT_TRUE(panel->MouseInside());
    // The panel is 33 high, so y = 33 is the first row outside it.
    CursorAt(panel, {50, 33});
    panel->LeaveTimerTick();
    EXPECT_FALSE(panel->MouseInside());
    EXPECT_FALSE(panel->LeaveTimerActive());
    EXPECT_EQ(panel->Leaves, 1);
    delete panel;
}

TEST(SkinFillInfo, AssignAndChange) {
    // Stands for an object of an unrelated type. Its ClassName goes into the error text that is
    // checked at the end.
    struct Foreign : TPersistent {
        const char* ClassName() const override { return "TFont"; }
    } foreign;
    TMySkinFillInfo a, b;
    int changes = 0;
    a.OnChange = [&] { ++changes; };
    a.SetColor1(clRed);
    a.SetColor1(clRed);
    EXPECT_EQ(changes, 1) << "only an effective change fires";
    b.SetColor2(clBlue);
    b.SetBorder(clLime);
    b.SetGradient(true);
    a.Assign(&b);
    // Assign changes several values at once but fires OnChange a single time.
    EXPECT_EQ(changes, 2);
    // The red set before is gone: Assign copies the values b never set as well, here its default
    // white.
    EXPECT_EQ(a.Color1(), clWhite);
    EXPECT_EQ(a.Color2(), clBlue);
    EXPECT_EQ(a.Border(), clLime);
    EXPECT_EQ(a.Border2(), clNone);
    EXPECT_TRUE(a.Gradient());
    try {
        a.Assign(&foreign);
        // Reached only if Assign did not throw, which is then reported as a failure.
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TFont to a TMySkinFillInfo");
    }
    // The refused assignment must leave the earlier values in place.
    EXPECT_EQ(a.Color2(), clBlue);
}

TEST(SkinHintWindow, PlacementOnTheDesktop) {
    struct Case {
        QPoint proposed;
        QPoint placed;
        const char* why;
    };
    // With this size, y = 560 is the lowest position that fits, since 560 + 40 = 600, and x = 700
    // the rightmost. One row lower, the window moves up by 40 + 32 = 72, from 561 to 489. The two
    // directions are corrected separately.
    const QSize size(100, 40), desktop(800, 600);
    const Case cases[] = {
        {{100, 100}, {100, 100}, "fits"},
        {{100, 560}, {100, 560}, "touches the bottom exactly"},
        {{100, 561}, {100, 561 - 40 - 32}, "below the bottom: up by height + 32"},
        {{701, 100}, {700, 100}, "past the right edge: right edge on the desktop's"},
        {{750, 590}, {700, 590 - 72}, "both"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMyHintWindow::PlaceOnDesktop(c.proposed, size, desktop), c.placed) << c.why;
}

TEST_F(SkinControls, HintWindowShowsTheControlsTextAndNotForAPressedButton) {
    TMySkinButton* b = MakeButton(3, 4, 30, 25, &vista);
    b->ShowHint = true;
    b->SetHint(u"Открыть картинку");
    // Looks the window up by name on each call and gives null as long as none has been created.
    auto hintWindow = [&] {
        return dynamic_cast<TMyHintWindow*>(
            host.findChild<QWidget*>(QStringLiteral("MyHintWindow")));
    };
    // Sends the tool tip event directly, so the test need not wait for the delay Qt applies before
    // it.
    auto askHint = [&] {
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &e);
    };
    MoveOnto(b, {5, 5});
    Press(b, {5, 5});
    askHint();
    // Both outcomes are accepted: no hint window has been created yet, or there is one that is
    // hidden.
    EXPECT_TRUE(!hintWindow() || !hintWindow()->isVisible()) << "no hint for a pressed button";
    Release(b, {5, 5});
    askHint();
    TMyHintWindow* w = hintWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->HintText(), u"Открыть картинку");
    EXPECT_EQ(w->size(), w->MeasureHint());
    // The window is cut to a shape by its mask: the corner pixel is left out and the middle is
    // kept.
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w->mask().contains(QPoint(w->width() / 2, w->height() / 2)));
    const TBitmap painted = w->RenderBitmap();
    EXPECT_EQ(painted.Pixel(w->width() / 2, 1), clBlack) << "border";
    EXPECT_EQ(painted.Pixel(3, w->height() / 2 + 8), clWhite) << "background";
    Press(b, {5, 5});
    EXPECT_FALSE(w->isVisible()) << "a press takes the hint away";
    Release(b, {5, 5});
    delete b;
}

// The line limit is 250 pixels even though 800 is passed as the maximum. The window adds 16 to the
// text's width and 10 to its height, which is why those numbers return in the checks.
TEST_F(SkinControls, HintTextWrapsAt250Pixels) {
    TMyHintWindow w;
    w.CalcHintRect(800, QStringLiteral("short"), nullptr);
    const QSize one = w.MeasureHint();
    w.CalcHintRect(800, QString(QStringLiteral("many words in a row ")).repeated(20), nullptr);
    const QSize many = w.MeasureHint();
    EXPECT_LE(many.width(), 250 + 16);
    EXPECT_GT(many.width(), 200 + 16);
    // Taking 10 off the one-line window leaves the height of a line, so this asks for at least
    // three lines of text.
    EXPECT_GE(many.height(), 3 * (one.height() - 10) + 10);
    // The rectangle passed is 1 by 1, so it gives the position alone; the size comes from the
    // measured text.
    w.ActivateHint(QRect(QPoint(10, 10), QSize(1, 1)));
    EXPECT_EQ(w.size(), many);
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    // Proposed 5 pixels from the lower right corner, the window fits in neither direction. It is
    // moved left until its right edge meets the desktop's, and up by its height plus 32.
    w.ActivateHint(QRect(QPoint(desktop.width() - 5, desktop.height() - 5), QSize(1, 1)));
    EXPECT_EQ(w.pos(),
              QPoint(desktop.width() - many.width(), desktop.height() - 5 - many.height() - 32));
}
