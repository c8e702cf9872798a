// The selection in the window cannot surprise: the crop dialog's ratio binds the
// mouse only while the dialog is open and is shown beside the selection, a handle
// only ever resizes from its own side, a sliver is dropped, and "Обрезать по
// выделению" waits for a selection it can use.
#include "FakeServices.h"
#include "app/FileCommands.h"
#include "app/Form1.h"
#include "app/PictureCommands.h"
#include "app/PictureView.h"
#include "dialogs/CropDialog.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrix;

namespace {

class CropSelectionTest : public ::testing::Test {
protected:
    FakeServices fakes;
    TForm1 form{fakes.Bundle()};
    TPictureView& view = *form.Image1;

    void SetUp() override {
        form.resize(900, 700);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.Document().Picture() = test::Uniform(200, 100, clGray);
        form.PictureChanged();
        view.ZoomTo(1.0, {0, 0});
    }

    QAction* Action(const char* control) const { return form.EffectAction(control); }

    // A left-button drag between two picture points, through one step in between.
    void Drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* area = view.viewport();
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                        Qt::MouseButtons held) {
            const QPointF p = view.PictureToView(at);
            QMouseEvent event(type, p, area->mapToGlobal(p), button, held, modifiers);
            QApplication::sendEvent(area, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(CropSelectionTest, DialogRatioBindsTheMouseOnlyWhileTheDialogIsOpen) {
    Action("CropDialog1")->trigger();
    TCropDialog& dialog = *form.CropDialog1;
    ASSERT_TRUE(dialog.isVisible());
    dialog.AspectBox()->setCurrentText(QStringLiteral("1:1"));
    EXPECT_EQ(view.SelectionLabel(), QStringLiteral("Пропорции 1:1"));
    view.DropSelection(); // the dialog selected the whole picture: a press would move it
    Drag({10, 10}, {60, 30});
    EXPECT_EQ(view.Selection(), QRect(10, 10, 50, 50)) << "the open dialog's 1:1 holds";

    dialog.reject();
    EXPECT_TRUE(view.SelectionLabel().isEmpty()) << "no ratio, nothing beside the selection";
    view.DropSelection();
    Drag({10, 10}, {60, 30});
    EXPECT_EQ(view.Selection(), QRect(10, 10, 50, 20)) << "closed, the drag is free";
    // Shift holds the ratio the selection had: 5:2.
    Drag({100, 10}, {150, 20}, Qt::ShiftModifier);
    EXPECT_EQ(view.Selection(), QRect(100, 10, 50, 20));

    // Open again, the dialog keeps its choice and the lock is back, in sight.
    Action("CropDialog1")->trigger();
    EXPECT_EQ(dialog.AspectBox()->currentText(), QStringLiteral("1:1"));
    EXPECT_EQ(view.Aspect(), (TAspect{1, 1}));
    EXPECT_EQ(view.SelectionLabel(), QStringLiteral("Пропорции 1:1"));
    // "Как у картинки" is shown as the picture's ratio at its lowest terms.
    dialog.AspectBox()->setCurrentText(QStringLiteral("Как у картинки"));
    EXPECT_EQ(view.SelectionLabel(), QStringLiteral("Пропорции 2:1"));
    // A crop hides the dialog as well, and frees the mouse.
    form.Pictures().CropTo({0, 0, 100, 50});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(view.Aspect().Free());
}

TEST_F(CropSelectionTest, HandlesOnlyResizeAndSliversAreDropped) {
    QAction* crop = Action("CropToSelection1");
    EXPECT_FALSE(crop->isEnabled()) << "nothing selected";
    view.SetSelection({20, 10, 40, 30});
    EXPECT_TRUE(crop->isEnabled());

    // The top left corner dragged past the opposite one stops two pixels short of it.
    Drag({20, 10}, {150, 90});
    EXPECT_EQ(view.Selection(), QRect(58, 38, 2, 2));
    EXPECT_TRUE(crop->isEnabled());
    // An edge likewise: only its own side moves, whatever the mouse does.
    view.SetSelection({20, 10, 40, 30});
    Drag({60, 25}, {5, 95});
    EXPECT_EQ(view.Selection(), QRect(20, 10, 2, 30));

    // A new drag one pixel wide leaves no selection, and nothing to crop to.
    Drag({100, 20}, {101, 80});
    EXPECT_FALSE(view.HasSelection());
    EXPECT_FALSE(crop->isEnabled());
    crop->trigger();
    EXPECT_EQ(form.Document().History().Count(), 0u);

    Action("SelectAll1")->trigger();
    EXPECT_TRUE(crop->isEnabled());
    Action("SelectNone1")->trigger();
    EXPECT_FALSE(crop->isEnabled());
}

} // namespace
