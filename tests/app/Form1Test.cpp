/*
 * Drives the main window through its menus, buttons and keys, and checks the picture, the undo
 * history and the requests that reached the fakes. Most tests use a fixture with a new TForm1, put
 * a picture in directly or through a queued chooser answer, trigger an action and then read the
 * document and the records. Answers for modal dialogs must be arranged before the action, because
 * the action returns only when the dialog has closed. Effects are checked against tables written
 * out here by hand, and a few tests at the end use the real Qt file chooser and a history that
 * cannot reach its cache folder.
 */
#include "app/Form1.h"

#include "FakeServices.h"
#include "WorkTestHelpers.h"
#include "app/AccessLetters.h"
#include "app/BevelPanel.h"
#include "app/DialogSetup.h"
#include "app/FileFilters.h"
#include "app/PictureView.h"
#include "app/QtServices.h"
#include "dialogs/CropDialog.h"
#include "dialogs/ResizeDialog.h"
#include "dialogs/SliderDialog.h"
#include "formats/PictureFiles.h"
#include "skin/MySkinCtrls.h"
#include "support/HeifFixtures.h"
#include "support/ScratchFiles.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Red is 30 per column plus the seed and green 50 per row, both modulo 256, and blue is 77 plus
// seed % 100, at most 176. With seed 9, pixel (1, 1) is (39, 50, 86). The pixel format is set
// last, so pf8bit converts a picture that is already complete.
TBitmap Pattern(int w, int h, TPixelFormat pf = pf24bit, int seed = 0) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor((x * 30 + seed) % 256, (y * 50) % 256, 77 + seed % 100));
    b.SetPixelFormat(pf);
    return b;
}

// A left click in the middle of a toolbar button, as the user gives it.
void Click(TMySkinButton* button) {
    // The halves are integer divisions: a toolbar button of 30 by 25 is hit at (15, 12).
    const QPointF centre(button->width() / 2, button->height() / 2);
    const QPointF global(button->mapToGlobal(centre.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    // On release the left button is the one that changed, but no button is held any more, hence
    // NoButton as the state. sendEvent delivers at once, so the button's command has run by the
    // time Click returns.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

const QString OpenFirst = QStringLiteral("Сначала откройте картинку!");

// A menu item's caption as the text has it: its access letter's mark taken out.
QString Caption(QString text) {
    // Removes an "&" that is not followed by another one. "&Файл" becomes "Файл", and in "R&&D"
    // the first mark stays and the second goes, which leaves "R&D".
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}
// A dialog that opened without a picture would hold the test in its modal loop: while
// this lives, such a dialog fails the test and is closed.
class NoDialogWithoutAPicture {
public:
    NoDialogWithoutAPicture() {
        // A dialog's modal loop still serves timers, so this can run while the test itself is
        // stuck inside trigger(). Closing the dialog lets that call return.
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Records the failure without leaving the function, so the close on the next line
                // still happens.
                ADD_FAILURE() << modal->objectName().toStdString() << " opened without a picture";
                modal->close();
            }
        });
        // The timer is a member, so the watch ends with the guard's scope.
        timer.start(50);
    }

private:
    QTimer timer;
};

// The effects menu as the user sees it, written out on its own rather than read
// from the command table: item name, caption, the tavrix-batch id of the same
// effect, and the dialog the item opens.
struct MenuEffect {
    // Dialog stays null for an effect that runs without a parameter dialog. The tint asks for a
    // colour through the chooser service, so it has none here either.
    const char* Control;
    const char* Caption;
    const char* Id;
    const char* Dialog = nullptr;
};
// The order counts: the menu is compared with this table index by index.
const MenuEffect MenuEffects[] = {
    // "Резкость" sharpens (TForm6) and "Шум" adds noise (TForm5): each caption runs
    // the effect it names.
    {"N22", "Резкость", "sharpness", "TForm6"},
    {"N23", "Смешивание", "blend", "TForm3"},
    {"N4", "Шум", "noise", "TForm5"},
    {"N17", "Яркость", "brightness", "TForm7"},
    {"N27", "Размытие", "blur", "TForm9"},
    {"N26", "Волна", "wave"},
    {"N24", "Зеркало", "mirror"},
    {"N25", "Мозаика", "mosaic"},
    {"N28", "Сепия", "sepia"},
    {"N29", "Обратить цвета", "invert"},
    {"N30", "Черно-белое", "grayscale"},
    {"N9", "Красный цвет", "red"},
    {"N10", "Разбрызгивание", "spray"},
    {"N11", "Блоки", "blocks"},
    {"N13", "Поворот", "skew"},
    {"N14", "Синусоидная волна", "sine-wave"},
    {"LapLace1", "Рельеф", "relief"},
    {"N12", "Выделение границ", "edges"},
    {"N16", "Сглаживание", "smooth"},
    {"N15", "Ночное видение", "night-vision"},
    {"V1", "TV", "tv"},
    {"RGB1", "RGB", "rgb", "TForm8"},
    {"N19", "Затемнение", "darken"},
    {"N20", "Осветление", "lighten"},
    {"N1x41", "Сияние", "glow"},
    {"N31", "Осколки", "shards"},
    {"N32", "Вспышка", "flash"},
    {"N41", "Деление экрана", "split-screen"},
    {"N44", "Плазма", "plasma"},
    {"N42", "Оттенок одного цвета", "tint"},
};

// The fakes are declared before the window because the window is built from them. A test starts
// with no picture, an empty history and an empty folder of its own.
class Form1Test : public ::testing::Test {
protected:
    FakeServices fakes;
    TForm1 form{fakes.Bundle()};
    QTemporaryDir folder;

    QString PathOf(const QString& name) const { return folder.filePath(name); }

    // A picture as if opened: straight into the document, as the reader would leave it.
    void GivePicture(const TBitmap& picture) {
        form.Document().Picture() = picture;
        // The bitmap was replaced behind the window's back, and this call makes the window take
        // notice. No file path and no undo step come with it, so tests can count steps from zero.
        form.PictureChanged();
    }

    // Writes BMP data whatever the extension says, which lets a test vary the name alone.
    QString WriteBmp(const QString& name, const TBitmap& picture) {
        const QString path = PathOf(name);
        WritePictureFile(TPictureFormat::Bmp, picture, QFile::encodeName(path).toStdString());
        return path;
    }

    // Entries count from 1 as in the filter text: 1 is "All Supported" when opening but BMP when
    // saving. Answers are used in the order they are queued, so a test with several choosers
    // queues them in the order they will appear.
    void AnswerFile(const QString& name, int filterIndex = 1) {
        fakes.Files->Answers.push_back(TFileDialogAnswer{name, filterIndex});
    }

    // The effect used where just any change is needed: running it twice gives the first picture
    // back, and it asks nothing.
    QAction* Invert() const { return form.EffectAction("N29"); }
};

} // namespace

TEST_F(Form1Test, StartsEmptyWithItsTitleAndProgramValues) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tavrix"));
    EXPECT_EQ(form.ProgramVersion, 3);
    EXPECT_EQ(form.ProgramDir, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(form.ProgramDir.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(form.Document().HasPicture());
    EXPECT_EQ(form.Document().History().Count(), 0u);
    EXPECT_FALSE(form.Image1->Center());
}

TEST_F(Form1Test, ToolbarIsDrawnByTheVistaTheme) {
    form.show();
    TMySkinTheme& theme = *form.MySkinTheme1;
    EXPECT_EQ(theme.Style(), sbtVista);
    EXPECT_EQ(form.MySkinPanel1->SkinSource().SkinTheme(), &theme);
    const int w = form.MySkinPanel1->width();
    // The panel fills its parent except for the bevel on the left and on the right.
    EXPECT_EQ(w, form.Panel2->width() - 2 * TBevelPanel::BorderWidth);
    // The expected strip is drawn here by the theme itself onto a bitmap of the same size, and
    // then compared with what the panel renders.
    TBitmap strip(w, 33, pf24bit);
    theme.DrawPanel(strip.Canvas(), {0, 0, w, 33}, false);
    EXPECT_TRUE(SamePicture(form.MySkinPanel1->RenderBitmap(), strip))
        << "the PANEL element over the strip";

    // The second column is the index of the icon in ImageList1. The highest used is 18, the last
    // of the 19 images.
    const struct {
        TMySkinButton* button;
        int icon;
    } buttons[] = {{form.MySkinButton1, 0},   {form.MySkinButton2, 1},  {form.MySkinButton3, 2},
                   {form.MySkinButton4, 5},   {form.MySkinButton5, 18}, {form.MySkinButton6, 4},
                   {form.MySkinButton13, 11}, {form.MySkinButton12, 12}};
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->SkinSource().SkinTheme(), &theme);
        EXPECT_EQ(b.button->Style(), sbsDefault);
        EXPECT_EQ(b.button->ImageList(), form.ImageList1);
        EXPECT_EQ(b.button->ImageIndex(), b.icon);
        // The icon is 16 by 16 (23 - 7 and 20 - 4), centred in a button of 30 by 25: (30 - 16) / 2
        // = 7 and (25 - 16) / 2 = 4, rounded down.
        EXPECT_EQ(b.button->GetImageRect(), TRect({7, 4, 23, 20}));
        // The BUTTON element in the button's state with its icon at (7, 4).
        const bool enabled = b.button->isEnabled();
        // The button face is drawn first and the icon over it. Buttons without anything to do,
        // such as undo in a new window, are compared in their disabled look.
        TBitmap expected(30, 25, pf24bit);
        theme.DrawButton(expected.Canvas(), {0, 0, 30, 25}, enabled ? mbsNormal : mbsDisabled);
        form.ImageList1->Draw(expected.Canvas(), 7, 4, b.icon, enabled);
        EXPECT_TRUE(SamePicture(b.button->RenderBitmap(), expected)) << b.icon;
    }
    EXPECT_EQ(form.ImageList1->Count(), 19);
    EXPECT_EQ(form.MySkinButton1->Font, TFont({"Tahoma", 8, clWhite, FontStyleBit(fsBold)}));
}

TEST_F(Form1Test, ToolbarButtonsShowTheirCommandAndShortcutOnHover) {
    // The about box enables its button, and a step each way the undo and redo
    // buttons; a disabled button shows no hint.
    QDialog about;
    form.SetAboutBox(&about);
    // Two effects and one undo leave one step in each direction, so the undo and the redo button
    // are enabled together.
    GivePicture(Pattern(3, 2));
    Invert()->trigger();
    Invert()->trigger();
    form.N18->trigger();
    const struct {
        TMySkinButton* button;
        const char16_t* hint;
    } buttons[] = {
        {form.MySkinButton1, u"Открыть [Ctrl+O]"},
        {form.MySkinButton2, u"Сохранить [Ctrl+S]"},
        {form.MySkinButton3, u"Печать [Ctrl+P]"},
        {form.MySkinButton4, u"Отмена эффекта [Ctrl+Z]"},
        {form.MySkinButton5, u"Вернуть эффект [Ctrl+Y]"},
        {form.MySkinButton6, u"Обновить"},
        {form.MySkinButton13, u"Справка [F1]"},
        {form.MySkinButton12, u"О программе"},
    };
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Looked up anew at each use, because the hint window may not exist until the first hint is
    // due. The cast gives null in that case, and the callers check for it.
    auto hintWindow = [this] {
        return dynamic_cast<TMyHintWindow*>(
            form.findChild<QWidget*>(QStringLiteral("MyHintWindow"), Qt::FindDirectChildrenOnly));
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(QString::fromStdU16String(b.hint).toStdString());
        ASSERT_TRUE(b.button->isEnabled());
        // The mouse rests on the button until the framework asks for its hint.
        QTest::mouseMove(b.button, QPoint(15, 12));
        // Waiting for the text and not just for a visible window keeps the hint of the previous
        // button from passing as this one's.
        const bool shown = QTest::qWaitFor(
            [&] {
                const TMyHintWindow* w = hintWindow();
                return w && w->isVisible() && w->HintText() == b.hint;
            },
            5000);
        EXPECT_TRUE(shown)
            << "the hint window holds "
            << (hintWindow() ? QString::fromStdU16String(hintWindow()->HintText()).toStdString()
                             : "nothing");
        // Leaving for the picture area has to hide the hint, and the wait makes sure the next
        // button starts with none on screen.
        QTest::mouseMove(form.Image1, QPoint(5, 5));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !hintWindow() || !hintWindow()->isVisible(); }, 2000));
    }
    // The buttons still run their own commands, not the menu items'.
    Click(form.MySkinButton1);
    EXPECT_EQ(fakes.Files->Requests.size(), 1u);
}

TEST_F(Form1Test, LayoutOfTheColumnAndTheToolbarStrip) {
    form.show();
    EXPECT_EQ(form.Panel1->width(), 115);
    const QToolButton* column[] = {form.SpeedButton1, form.SpeedButton2, form.SpeedButton5};
    // The buttons are 81 high, so the second follows the first directly, and the third stands one
    // pixel lower than 2 * 81 = 162.
    const int tops[] = {0, 81, 163};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(column[i]->size(), QSize(111, 81));
        EXPECT_EQ(column[i]->y() - column[0]->y(), tops[i]);
        EXPECT_EQ(column[i]->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(column[i]->font().pixelSize(), 15);
    }
    EXPECT_EQ(form.SpeedButton1->text(), QStringLiteral("Открыть"));
    EXPECT_EQ(form.SpeedButton2->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(form.SpeedButton5->text(), QStringLiteral("Печать"));

    EXPECT_EQ(form.MySkinPanel1->height(), 33);
    // The strip lies directly on top of the picture area, with no gap.
    EXPECT_EQ(form.MySkinPanel1->y(), form.Image1->y() - 33);
    TMySkinButton* const strip[] = {form.MySkinButton1,  form.MySkinButton2, form.MySkinButton3,
                                    form.MySkinButton4,  form.MySkinButton5, form.MySkinButton6,
                                    form.MySkinButton13, form.MySkinButton12};
    // Within the first group the buttons touch: 3 + 30 = 33. The second group steps by 29, so
    // neighbours share one column of pixels. The groups end at 93, 187 and 252, and the separators
    // checked below stand at 95, 188 and 252.
    const int xs[] = {3, 33, 63, 99, 128, 157, 192, 222};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(strip[i]->geometry(), QRect(xs[i], 4, 30, 25)) << i;
        EXPECT_FALSE(strip[i]->HasCaption());
        EXPECT_TRUE(strip[i]->ShowHint);
        EXPECT_EQ(strip[i]->cursor().shape(), Qt::PointingHandCursor);
    }
    // The separators part open, save, print from undo, redo, refresh, those from
    // help, about, and those from the comparison with the picture as opened.
    QList<int> separators;
    // The children are not promised to come from left to right, so the positions are sorted before
    // the comparison.
    for (const QFrame* line : form.MySkinPanel1->findChildren<QFrame*>())
        if (line->frameShape() == QFrame::VLine) separators.append(line->x());
    std::sort(separators.begin(), separators.end());
    EXPECT_EQ(separators, QList<int>({95, 188, 252}));
    EXPECT_EQ(form.StatusBar1->height(), 19);
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
    // picture.
    EXPECT_EQ(form.StatusBar1->y(), form.Image1->geometry().bottom() + 1);
    EXPECT_EQ(form.font().pixelSize(), 11);
    // The font is checked only on a machine where this file is installed; elsewhere the system
    // would substitute another family.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
        EXPECT_EQ(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
    }
}

TEST_F(Form1Test, MenusCarryTheCommandMap) {
    struct Item {
        QAction* action;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
    };
    // The texts are compared without their access letter marks, so this table does not depend on
    // which letter each item was given.
    const Item items[] = {
        {form.N2, "Открыть", QKeySequence(QStringLiteral("Ctrl+O")), true},
        {form.N3, "Сохранить", QKeySequence(QStringLiteral("Ctrl+S")), true},
        // Nothing to undo or redo yet.
        {form.N18, "Отмена эффекта", QKeySequence(QStringLiteral("Ctrl+Z")), false},
        {form.N45, "Вернуть эффект", QKeySequence(QStringLiteral("Ctrl+Y")), false},
        {form.N6, "Печать", QKeySequence(QStringLiteral("Ctrl+P")), true},
        {form.PrintPreviewItem, "Печать с просмотром...",
         QKeySequence(QStringLiteral("Ctrl+Shift+P")), true},
        {form.N8, "Выход", QKeySequence(QStringLiteral("Ctrl+Q")), true},
        {form.N34, "Справка", QKeySequence(QStringLiteral("F1")), true},
        {form.N35, "Техническая поддержка", QKeySequence(), true},
        {form.N36, "Сайт", QKeySequence(), true},
        {form.N43, "Проверить наличие обновлений", QKeySequence(), true},
        // No about box was given to this window.
        {form.N38, "О программе", QKeySequence(), false},
    };
    for (const Item& item : items) {
        EXPECT_EQ(Caption(item.action->text()), QString::fromUtf8(item.caption));
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.caption;
        EXPECT_EQ(item.action->isEnabled(), item.enabled) << item.caption;
        EXPECT_FALSE(item.action->icon().isNull()) << item.caption;
    }
    // shortcut() in the loop above sees just the first key of an action. The redo has two, and
    // their order matters to this comparison.
    EXPECT_EQ(form.N45->shortcuts(),
              QList<QKeySequence>({QKeySequence(QStringLiteral("Ctrl+Y")),
                                   QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
    const QList<QAction*> file = form.FileMenu->actions();
    // An assertion, because the lines below index the list up to 12. The recent files are a
    // submenu, which appears in the list as its menuAction().
    ASSERT_EQ(file.size(), 14);
    EXPECT_EQ(file[1], form.RecentMenu->menuAction());
    EXPECT_EQ(file[2], form.NextItem);
    EXPECT_EQ(file[3], form.PreviousItem);
    EXPECT_EQ(file[4], form.N3);
    EXPECT_TRUE(file[5]->isSeparator());
    EXPECT_EQ(file[6], form.N18);
    EXPECT_EQ(file[7], form.N45);
    EXPECT_EQ(file[8], form.CopyItem);
    EXPECT_EQ(file[9], form.PasteItem);
    EXPECT_EQ(file[10], form.N6);
    EXPECT_EQ(file[11], form.PrintPreviewItem);
    EXPECT_TRUE(file[12]->isSeparator());
    EXPECT_EQ(form.HelpMenu->actions().size(), 5);
    EXPECT_EQ(form.FileMenu->title(), QStringLiteral("&Файл"));
    EXPECT_EQ(form.EffectsMenu->title(), QStringLiteral("&Эффекты"));
    EXPECT_EQ(form.HelpMenu->title(), QStringLiteral("&Справка"));
    EXPECT_TRUE(form.SpeedButton5->isEnabled());
    EXPECT_TRUE(form.MySkinButton3->isEnabled());
    EXPECT_TRUE(form.MySkinButton13->isEnabled());
    EXPECT_FALSE(form.MySkinButton12->isEnabled()); // no about box here either
}

TEST_F(Form1Test, EffectsMenuListsTheEffectsInOrder) {
    // Under the repeat and its separator.
    const QList<QAction*> items = form.EffectsMenu->actions().mid(2);
    // The table and the menu are walked with one index, so a different length has to stop the test
    // here.
    ASSERT_EQ(items.size(), qsizetype(std::size(MenuEffects)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MenuEffect& e = MenuEffects[i];
        const QAction* a = items[i];
        // The object name of an action is the control name of its command, which links the menu
        // item to the command found by its batch id below.
        EXPECT_EQ(a->objectName(), QLatin1String(e.Control));
        EXPECT_EQ(Caption(a->text()), QString::fromUtf8(e.Caption));
        EXPECT_TRUE(a->shortcut().isEmpty()) << e.Id;
        EXPECT_TRUE(a->icon().isNull()) << e.Id;
        // No dialog is registered in this window yet.
        EXPECT_EQ(a->isEnabled(), e.Dialog == nullptr) << e.Id;
        // The batch tool's id runs the effect of this very item.
        const TEffectCommand* command = FindCommandById(e.Id);
        ASSERT_NE(command, nullptr) << e.Id;
        EXPECT_EQ(command->Control, e.Control);
    }
}

TEST_F(Form1Test, DialogRowsOpenThroughTheirRegisteredOpener) {
    // The opener registered here records the id in place of showing a dialog, so the triggers
    // return at once and the order of calls can be read afterwards.
    std::vector<std::string> opened;
    for (const TEffectCommand& c : EffectCommands())
        if (c.Dialog)
            form.Effects().SetDialogOpener(c, [&](const TEffectCommand& command) {
                // Recorded before the check, so on the first call the size is 1 and the history
                // must hold 1 snapshot. No snapshot is taken back here, so both grow together.
                opened.push_back(std::string(command.Id));
                // The opener runs after the command pushed its snapshot.
                EXPECT_EQ(form.Document().History().Count(), opened.size());
            });
    GivePicture(Pattern(4, 3));
    std::size_t dialogs = 0;
    for (const TEffectCommand& c : EffectCommands()) {
        if (!c.Dialog) continue;
        QAction* action = form.EffectAction(c.Control);
        EXPECT_TRUE(action->isEnabled()) << c.Id;
        action->trigger();
        // The counter goes up once per row, so an opener that did not run, or ran twice, shows at
        // the row that caused it.
        ASSERT_EQ(opened.size(), ++dialogs);
        EXPECT_EQ(opened.back(), c.Id);
    }
    // Taking the opener away disables the item again, as in a window where none was registered.
    form.Effects().SetDialogOpener(*FindCommandById("blend"), nullptr);
    EXPECT_FALSE(form.EffectAction("N23")->isEnabled());
}

TEST_F(Form1Test, RealDialogsEnableTheWholeMenuAndOpenUnderTheirCaptions) {
    const auto dialogs = CreateParameterDialogs(form);
    // The repeat is left out because no effect has run yet, so it is still disabled.
    for (QAction* a : form.EffectsMenu->actions())
        if (a != form.RepeatItem) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
    GivePicture(Pattern(6, 6));
    for (const MenuEffect& c : MenuEffects) {
        if (!c.Dialog) continue;
        // Declared inside the loop so that they start empty: if no dialog appears, the comparisons
        // fail instead of passing on the names of the row before.
        QString shownTitle, shownName;
        WhenModal([&](QWidget* modal) {
            shownTitle = modal->windowTitle();
            shownName = modal->objectName();
            modal->close(); // closing without Apply takes the opening snapshot back
        });
        form.EffectAction(c.Control)->trigger();
        EXPECT_EQ(shownTitle, QString::fromUtf8(c.Caption)) << c.Control;
        EXPECT_EQ(shownName, QLatin1String(c.Dialog)) << c.Control;
        // The command pushed a snapshot before its dialog opened, and closing without applying
        // must remove it. Otherwise the user would have an undo step that changes nothing.
        EXPECT_EQ(form.Document().History().Count(), 0u) << c.Control;
    }
}

TEST_F(Form1Test, ShortcutsReachTheirCommands) {
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(fakes.Files->Requests.size(), 1u);
    EXPECT_EQ(fakes.Files->Requests[0].Kind, TFileDialogKind::Open);

    // There is no picture yet, so the warning comes before the file chooser. That is why the
    // number of chooser requests is still 1 at the end.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
    EXPECT_EQ(fakes.Messages->Shown[0].Text, OpenFirst);

    GivePicture(Pattern(3, 2));
    Invert()->trigger();
    ASSERT_EQ(form.Document().History().Count(), 1u);
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.Document().History().Count(), 0u);
    EXPECT_TRUE(SamePicture(form.Document().Picture(), Pattern(3, 2)));

    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(fakes.Printer->Printed.size(), 1u);
    // Points the program folder at the empty test folder, so the result does not depend on a help
    // file lying beside the test program.
    form.ProgramDir = folder.path(); // no help file there
    QTest::keyClick(&form, Qt::Key_F1);
    ASSERT_EQ(fakes.Messages->Shown.size(), 2u);
    EXPECT_EQ(fakes.Messages->Shown[1].Text, QStringLiteral("Не найден файл помощи!"));
    EXPECT_EQ(fakes.Files->Requests.size(), 1u);
}

TEST_F(Form1Test, EffectUndoAndRefreshWithoutAPictureDoNothing) {
    const auto dialogs = CreateParameterDialogs(form);
    // Lives to the end of the test, so a dialog opened by one of the triggers below is reported
    // and closed instead of blocking the run.
    const NoDialogWithoutAPicture guard;
    for (QAction* action : form.EffectsMenu->actions()) {
        if (action == form.RepeatItem) continue; // nothing ran yet
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
    }
    form.N18->trigger();
    Click(form.MySkinButton4);
    Click(form.MySkinButton6);
    EXPECT_EQ(form.Document().History().Count(), 0u);
    EXPECT_FALSE(form.Document().HasPicture());
    EXPECT_TRUE(fakes.Messages->Shown.empty());
    // The tint is among the effects triggered above, and it must find out that there is no picture
    // before it asks for a colour.
    EXPECT_EQ(fakes.Colors->Asked, 0);
}

TEST_F(Form1Test, SaveWithoutAPictureWarnsFromEveryControl) {
    form.N3->trigger();
    form.SpeedButton2->click();
    Click(form.MySkinButton2);
    // One warning for each of the three controls, and no chooser request from them.
    ASSERT_EQ(fakes.Messages->Shown.size(), 3u);
    for (const TShownMessage& m : fakes.Messages->Shown) {
        EXPECT_EQ(m.Text, OpenFirst);
        EXPECT_EQ(m.Caption, QStringLiteral("Tavrix"));
        EXPECT_EQ(m.Kind, TMessageKind::Warning);
    }
    EXPECT_TRUE(fakes.Files->Requests.empty());
}

TEST_F(Form1Test, EffectsThenAsManyUndosGiveThePictureBackExactly) {
    const TBitmap opened = Pattern(7, 5, pf8bit);
    GivePicture(opened);
    // An odd number, so the picture ends up inverted and the undos have something visible to take
    // back.
    const int n = 5;
    for (int i = 0; i < n; ++i)
        Invert()->trigger();
    EXPECT_EQ(form.Document().History().Count(), std::size_t(n));
    EXPECT_FALSE(SamePicture(form.Document().Picture(), opened)); // an odd number of inverts
    // The three undo controls run one operation.
    form.N18->trigger();
    Click(form.MySkinButton4);
    // Two undos are done already, one from the menu and one from the button, so the loop makes the
    // remaining three: i = 2, 3 and 4.
    for (int i = 2; i < n; ++i)
        form.N18Click();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), opened));
    // One undo more than there were effects must leave the picture alone.
    form.N18->trigger();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), opened));
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

// A button that does what a menu item does runs that item's action, once: the two
// cannot drift apart.
TEST_F(Form1Test, ButtonsWithAMenuTwinRunItsAction) {
    GivePicture(Pattern(3, 3));
    Invert()->trigger(); // a step to undo, and then one to redo
    // The order of the rows matters for the first two: the undo uses up the only step and thereby
    // creates the one that the redo button needs.
    const struct {
        const char* Name;
        std::function<void()> Press;
        QAction* Action;
    } twins[] = {
        {"MySkinButton4", [&] { Click(form.MySkinButton4); }, form.N18},
        {"MySkinButton5", [&] { Click(form.MySkinButton5); }, form.N45},
        {"SpeedButton1", [&] { form.SpeedButton1->click(); }, form.N2},
        {"MySkinButton1", [&] { Click(form.MySkinButton1); }, form.N2},
        {"SpeedButton2", [&] { form.SpeedButton2->click(); }, form.N3},
        {"MySkinButton2", [&] { Click(form.MySkinButton2); }, form.N3},
        {"MySkinButton3", [&] { Click(form.MySkinButton3); }, form.N6},
    };
    for (const auto& twin : twins) {
        // A new spy for each row starts at zero, so the count belongs to this press alone. Two
        // rows can share one action, as SpeedButton1 and MySkinButton1 do.
        QSignalSpy triggered(twin.Action, &QAction::triggered);
        twin.Press();
        EXPECT_EQ(triggered.count(), 1) << twin.Name;
    }
    EXPECT_EQ(fakes.Files->Requests.size(), 4u); // two opens and two saves, all cancelled
    EXPECT_EQ(fakes.Printer->Printed.size(), 1u);
    // The undo and the redo of the first two rows cancel out, so the single effect is still in the
    // history.
    EXPECT_EQ(form.Document().History().Count(), 1u);
}

// Redo is offered, in the menu, by its shortcuts and on its toolbar button, exactly
// while undo has left a step to bring back: a new effect or an opened picture
// takes the offer away, a dialog's preview taken back does not.
TEST_F(Form1Test, RedoIsOfferedWhileUndoHasLeftAStep) {
    const auto dialogs = CreateParameterDialogs(form);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const TBitmap plain = Pattern(3, 2);
    // The expected inverted picture is computed on a document of its own, without the window.
    TPictureDocument scratch;
    scratch.Picture() = plain;
    scratch.RunCommand(*FindCommandById("invert"));
    const TBitmap inverted = scratch.Picture();
    // Checks on each call that the menu item and the toolbar button agree, and then returns their
    // common state.
    auto offered = [this] {
        EXPECT_EQ(form.MySkinButton5->isEnabled(), form.N45->isEnabled());
        return form.N45->isEnabled();
    };
    auto shows = [this](const TBitmap& picture) {
        return SamePicture(form.Document().Picture(), picture);
    };
    EXPECT_FALSE(offered());
    GivePicture(plain);
    Invert()->trigger();
    EXPECT_FALSE(offered());

    // Every control takes the step back.
    const std::function<void()> redos[] = {
        [&] { QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier); },
        [&] { QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
        [&] { form.N45->trigger(); },
        [&] { Click(form.MySkinButton5); },
    };
    // Each round undoes and redoes the same effect, so it ends on the inverted picture and the
    // next way of redoing starts from the same state.
    for (const auto& redo : redos) {
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(shows(plain));
        EXPECT_TRUE(offered());
        redo();
        EXPECT_TRUE(shows(inverted));
        EXPECT_FALSE(offered());
    }

    // A dialog opened, previewed, the preview taken back and closed: the step stays.
    form.N18->trigger();
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TSliderDialog*>(modal);
        // A failed assertion leaves this lambda only, so the dialog would stay open if it were of
        // another type.
        ASSERT_NE(dialog, nullptr);
        dialog->PreviewButton()->click();
        // Takes the preview back before closing, so the picture is as it was and the redo step it
        // belongs to must survive.
        dialog->TakeBackButton()->click();
        dialog->close();
    });
    form.EffectAction("N17")->trigger(); // "Яркость"
    EXPECT_TRUE(shows(plain));
    EXPECT_TRUE(offered());
    EXPECT_EQ(form.Document().RedoSteps().Count(), 1u);
    EXPECT_EQ(form.Document().History().Count(), 0u);

    // A new effect and an opened picture each take it away for good.
    form.EffectAction("N24")->trigger(); // "Зеркало"
    EXPECT_FALSE(offered());
    // There is nothing to redo any more, so the key does nothing and the mirror stays the only
    // step.
    QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(form.Document().History().Count(), 1u);
    form.N18->trigger();
    EXPECT_TRUE(offered());
    AnswerFile(WriteBmp(QStringLiteral("other.bmp"), Pattern(4, 4)));
    form.N2->trigger();
    EXPECT_FALSE(offered());
    // The undo had brought back the unchanged picture, so the open had nothing to ask about.
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

TEST_F(Form1Test, OpenGoesThroughTheChooserAndCentresTheView) {
    const QString path = WriteBmp(QStringLiteral("first.bmp"), Pattern(6, 4));
    fakes.Files->Answers.push_back(std::nullopt); // cancelled: nothing changes
    form.N2->trigger();
    EXPECT_FALSE(form.Document().HasPicture());
    EXPECT_FALSE(form.Image1->Center());

    AnswerFile(path, 2);
    form.SpeedButton1->click();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), Pattern(6, 4)));
    EXPECT_TRUE(form.Image1->Center());
    EXPECT_TRUE(fakes.Messages->Shown.empty());

    ASSERT_EQ(fakes.Files->Requests.size(), 2u);
    // The cancelled and the successful request must be alike. In the filter text names and
    // patterns alternate between "|", and the patterns of one entry are parted by ";". HEIC, HEIF
    // and AVIF appear only under "All Supported".
    for (const TFileDialogRequest& r : fakes.Files->Requests) {
        EXPECT_EQ(r.Kind, TFileDialogKind::Open);
        EXPECT_EQ(
            r.Filter,
            QStringLiteral("All Supported|*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.png;*.webp;"
                           "*.tif;*.tiff;*.heic;*.heif;*.avif|"
                           "Bmp Files (*.bmp)|*.bmp|"
                           "Jpg Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
                           "Gif Files (*.gif)|*.gif|Png Files (*.png)|*.png|"
                           "Webp Files (*.webp)|*.webp|Tif Files (*.tif;*.tiff)|*.tif;*.tiff"));
    }
    EXPECT_EQ(fakes.Files->Requests[0].FilterIndex, 1);
    // The last open was answered with entry 2, so the next chooser has to start there. The
    // cancelled one before it must not have counted.
    Click(form.MySkinButton1); // the chooser comes back on the entry last chosen
    EXPECT_EQ(fakes.Files->Requests.back().FilterIndex, 2);
}

TEST_F(Form1Test, OpenTestsTheExtensionInAnyCaseOfItsLetters) {
    const TBitmap picture = Pattern(3, 3);
    struct Case {
        const char* name;
        bool loads;
    };
    // Only the last extension decides, which is why dots.in.name.bmp.txt is refused although it
    // contains ".bmp".
    const Case cases[] = {
        {"upper.BMP", true},    {"mixed.Bmp", true},
        {"other.tga", false}, // not a format we read: a warning, nothing loaded
        {"noextension", false}, {"dots.in.name.bmp.txt", false},
    };
    for (const Case& c : cases) {
        // Each file holds a BMP whatever its name says, so only the name decides.
        const QString path = WriteBmp(QString::fromUtf8(c.name), picture);
        // Each case has a window of its own, so HasPicture() cannot still be true from an earlier
        // case that loaded.
        FakeServices local;
        TForm1 window(local.Bundle());
        local.Files->Answers.push_back(TFileDialogAnswer{path, 1});
        window.N2->trigger();
        EXPECT_EQ(window.Document().HasPicture(), c.loads) << c.name;
        // The view is centred even if the file is then refused, so this holds for both kinds of
        // row.
        EXPECT_TRUE(window.Image1->Center()) << c.name;
        if (c.loads) {
            EXPECT_TRUE(local.Messages->Shown.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(local.Messages->Shown.size(), 1u) << c.name;
        EXPECT_EQ(local.Messages->Shown[0].Text,
                  QStringLiteral("Неподдерживаемый формат файла. Откройте картинку BMP, JPEG, "
                                 "GIF, PNG, WebP, TIFF, HEIC или AVIF."));
        EXPECT_EQ(local.Messages->Shown[0].Caption, QStringLiteral("Tavrix"));
        EXPECT_EQ(local.Messages->Shown[0].Kind, TMessageKind::Warning);
    }
}

TEST_F(Form1Test, UndoSpansTwoOpenedFiles) {
    const TBitmap first = Pattern(5, 4, pf24bit, 1), second = Pattern(8, 2, pf24bit, 2);
    // Both answers are queued up front; the first open takes the first file and the second open
    // the second.
    AnswerFile(WriteBmp(QStringLiteral("first.bmp"), first));
    AnswerFile(WriteBmp(QStringLiteral("second.bmp"), second));
    form.N2->trigger();
    Invert()->trigger();
    form.N2->trigger();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), second));
    // The one step is the snapshot from before the effect, since opening a file adds none. The
    // undo therefore goes past the second picture straight to the first as it was opened.
    EXPECT_EQ(form.Document().History().Count(), 1u);
    form.N18->trigger();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), first));
}

TEST_F(Form1Test, SaveMendsTheNameAndAsksBeforeReplacingAMendedOne) {
    GivePicture(Pattern(4, 4, pf8bit));
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement. These two names exist for the rows that must ask before replacing.
    QFile(PathOf(QStringLiteral("holiday.jpg"))).open(QIODevice::WriteOnly);
    QFile(PathOf(QStringLiteral("old.png"))).open(QIODevice::WriteOnly);
    struct Case {
        const char* typed;
        int entry;
        const char* written;
        TPictureFormat format;
        // The window's own question: only for a mended name that exists (the chooser
        // asks about the name it was given).
        TMessageAnswer answer;
        bool asked;
    };
    // An extension that fits the chosen entry is kept in the case it was typed, and any other gets
    // the entry's own added: "a.png" with entry 2 becomes "a.png.jpg". Order matters too, because
    // holiday.jpg is first declined and then replaced.
    const Case cases[] = {
        {"plain", 1, "plain.bmp", TPictureFormat::Bmp, TMessageAnswer::No, false},
        {"a.png", 2, "a.png.jpg", TPictureFormat::Jpeg, TMessageAnswer::No, false},
        {"holiday.jpg", 2, "holiday.jpg", TPictureFormat::Jpeg, TMessageAnswer::No, false},
        {"photo.JPEG", 2, "photo.JPEG", TPictureFormat::Jpeg, TMessageAnswer::No, false},
        {"holiday", 2, "holiday.jpg", TPictureFormat::Jpeg, TMessageAnswer::No, true},
        {"holiday", 2, "holiday.jpg", TPictureFormat::Jpeg, TMessageAnswer::Yes, true},
        {"x", 3, "x.gif", TPictureFormat::Gif, TMessageAnswer::No, false},
        {"y.PNG", 4, "y.PNG", TPictureFormat::Png, TMessageAnswer::No, false},
        {"old", 4, "old.png", TPictureFormat::Png, TMessageAnswer::Yes, true},
        {"web", 5, "web.webp", TPictureFormat::Webp, TMessageAnswer::No, false},
        {"scan.TIFF", 6, "scan.TIFF", TPictureFormat::Tiff, TMessageAnswer::No, false},
    };
    int shownEntry = 1; // the first time, the first entry; then the one last chosen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fakes.Messages->Shown.clear();
        fakes.Messages->QuestionAnswer = c.answer;
        const QString written = PathOf(QString::fromUtf8(c.written));
        // Emptying the target makes a size above zero proof that this very save wrote it. For a
        // name that does not exist yet the call fails and creates nothing.
        QFile::resize(written, 0); // a file that is there stays empty unless written
        AnswerFile(PathOf(QString::fromUtf8(c.typed)), c.entry);
        // The index of the request that this save will make, since the records of the earlier rows
        // stay in the vector.
        const std::size_t asks = fakes.Files->Requests.size();
        form.N3->trigger();
        EXPECT_EQ(fakes.Files->Requests.at(asks).FilterIndex, shownEntry);
        shownEntry = c.entry;
        if (c.asked) {
            ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
            EXPECT_EQ(fakes.Messages->Shown[0].Kind, TMessageKind::Question);
            EXPECT_EQ(fakes.Messages->Shown[0].Text,
                      QStringLiteral("Файл «%1» уже существует. Заменить его?")
                          .arg(QString::fromUtf8(c.written)));
        }
        // "Нет" brings the chooser back with the name, folder and entry the user gave
        // (the fake then cancels it).
        const bool declined = c.asked && c.answer == TMessageAnswer::No;
        // A declined replacement brings a second chooser, so two requests are expected there and
        // one elsewhere.
        ASSERT_EQ(fakes.Files->Requests.size(), asks + (declined ? 2 : 1));
        if (declined) {
            const TFileDialogRequest& again = fakes.Files->Requests.back();
            EXPECT_EQ(again.Kind, TFileDialogKind::Save);
            EXPECT_EQ(again.FileName, QString::fromUtf8(c.typed));
            EXPECT_EQ(QDir(again.Folder), QDir(folder.path()));
            EXPECT_EQ(again.FilterIndex, c.entry);
        }
        if (!c.asked) {
            ASSERT_TRUE(fakes.Messages->Shown.empty())
                << fakes.Messages->Shown.front().Text.toStdString();
        }
        const bool writes = !c.asked || c.answer == TMessageAnswer::Yes;
        ASSERT_EQ(QFileInfo(written).size() > 0, writes);
        if (!writes) continue;
        // Where a name was mended, the name as typed must not have been created beside it.
        if (std::string(c.typed) != c.written) {
            EXPECT_FALSE(QFile::exists(PathOf(QString::fromUtf8(c.typed))));
        }
        const TBitmap back = ReadPictureFile(c.format, QFile::encodeName(written).toStdString());
        EXPECT_EQ(back.Width(), 4);
        EXPECT_EQ(back.Height(), 4);
    }
    const auto savesBefore = QDir(folder.path()).entryList(QDir::Files).size();
    fakes.Messages->Shown.clear();
    form.N3->trigger(); // cancelled: nothing written, nothing said
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), savesBefore);
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

TEST_F(Form1Test, AJpegIsWrittenAsTheQualityDialogSays) {
    GivePicture(Pattern(40, 30));
    // Cancelled: nothing is written.
    fakes.JpegOptions->Answers = {std::nullopt};
    // Entry 2 is JPEG, so the quality question follows the chooser. The nullopt queued above
    // cancels that second step.
    AnswerFile(PathOf(QStringLiteral("cancelled")), 2);
    form.N3->trigger();
    EXPECT_EQ(fakes.JpegOptions->Asked, 1);
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("cancelled.jpg"))));
    // Saved: the size the dialog was told is the size written, and the quality counts.
    const TSaveChoices low{.Quality = 30};
    fakes.JpegOptions->Answers = {low};
    AnswerFile(PathOf(QStringLiteral("low")), 2);
    form.N3->trigger();
    const QString written = PathOf(QStringLiteral("low.jpg"));
    ASSERT_TRUE(QFile::exists(written));
    // The size function is called again after the save, with the same choices, and must give
    // exactly the number of bytes on disk. That holds only if the estimate and the save use the
    // same encoder settings.
    EXPECT_EQ(std::size_t(QFileInfo(written).size()), fakes.JpegOptions->LastSizeOf(low));
    EXPECT_LT(QFileInfo(written).size(), qint64(fakes.JpegOptions->LastSizeOf({.Quality = 100})));
    EXPECT_EQ(fakes.JpegOptions->LastFormat, TPictureFormat::Jpeg);
    // WebP is asked about the same way; quality 100 is lossless.
    fakes.JpegOptions->Answers = {TSaveChoices{}};
    AnswerFile(PathOf(QStringLiteral("web")), 5);
    form.N3->trigger();
    // The third question: one for the cancelled JPEG, one for the saved JPEG and one for the WebP.
    EXPECT_EQ(fakes.JpegOptions->Asked, 3);
    EXPECT_EQ(fakes.JpegOptions->LastFormat, TPictureFormat::Webp);
    const QString webp = PathOf(QStringLiteral("web.webp"));
    ASSERT_TRUE(QFile::exists(webp));
    EXPECT_EQ(std::size_t(QFileInfo(webp).size()), fakes.JpegOptions->LastSizeOf({}));
    EXPECT_TRUE(tavrix::test::SamePixels(
        ReadPictureFile(TPictureFormat::Webp, QFile::encodeName(webp).toStdString()),
        Pattern(40, 30)));
    // Other formats are not asked about.
    AnswerFile(PathOf(QStringLiteral("plain")), 4);
    form.N3->trigger();
    AnswerFile(PathOf(QStringLiteral("scan")), 6);
    form.N3->trigger();
    EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("scan.tif"))));
    // Still 3 after the PNG and the TIFF, so neither of them asked.
    EXPECT_EQ(fakes.JpegOptions->Asked, 3);
}

TEST_F(Form1Test, AnErrorReachesTheErrorReportAndTheProgramCarriesOn) {
    const TBitmap picture = Pattern(4, 3);
    GivePicture(picture);
    // The extension is a supported one, so the open gets past the check of the name and fails at
    // reading the file.
    AnswerFile(PathOf(QStringLiteral("missing.bmp")));
    form.N2->trigger();
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
    EXPECT_EQ(fakes.Messages->Shown[0].Caption, QStringLiteral("Tavrix"));
    EXPECT_EQ(fakes.Messages->Shown[0].Kind, TMessageKind::Error);
    EXPECT_FALSE(fakes.Messages->Shown[0].Text.isEmpty());
    // A failed open must leave the current picture in place.
    EXPECT_TRUE(SamePicture(form.Document().Picture(), picture));

    // An unwritable name: the writer's error, reported the same way.
    AnswerFile(PathOf(QStringLiteral("no/such/folder/out")), 1);
    form.N3->trigger();
    ASSERT_EQ(fakes.Messages->Shown.size(), 2u);
    EXPECT_EQ(fakes.Messages->Shown[1].Kind, TMessageKind::Error);

    // The text of the exception is shown as it is, read as UTF-8.
    form.RunGuarded([] { throw std::runtime_error("Ошибка чтения"); });
    ASSERT_EQ(fakes.Messages->Shown.size(), 3u);
    EXPECT_EQ(fakes.Messages->Shown[2].Text, QStringLiteral("Ошибка чтения"));

    // Running out of memory has a message of its own instead of the exception's text.
    form.RunGuarded([] { throw std::bad_alloc(); });
    ASSERT_EQ(fakes.Messages->Shown.size(), 4u);
    EXPECT_EQ(fakes.Messages->Shown[3].Text, QStringLiteral("Недостаточно памяти"));

    Invert()->trigger(); // still working
    EXPECT_EQ(form.Document().History().Count(), 1u);
    EXPECT_EQ(fakes.Messages->Shown.size(), 4u);
}

TEST_F(Form1Test, TintAsksAColourAfterItsSnapshot) {
    const TEffectCommand* tint = FindCommandById("tint");
    ASSERT_NE(tint, nullptr);
    GivePicture(Pattern(4, 4));
    form.EffectAction(tint->Control)->trigger(); // cancelled
    EXPECT_EQ(fakes.Colors->Asked, 1);
    // The snapshot is pushed before the colour is asked, and a cancel leaves it there. The step
    // holds the same picture as the document, as the two comparisons below show.
    ASSERT_EQ(form.Document().History().Count(), 1u);
    EXPECT_TRUE(SamePicture(form.Document().Picture(), Pattern(4, 4)));
    EXPECT_TRUE(SamePicture(form.Document().History().Newest(), Pattern(4, 4)));
    fakes.Colors->Answers.push_back(clRed);
    form.EffectAction(tint->Control)->trigger();
    EXPECT_EQ(form.Document().History().Count(), 2u);
}

TEST_F(Form1Test, ConvolutionCommandsLeaveTheDefaultCursor) {
    for (const TEffectCommand& c : EffectCommands()) {
        // Only the commands of this route are tried here, each on a new picture.
        if (c.Route != TEffectRoute::AllOrNothing24Bit) continue;
        GivePicture(Pattern(5, 5));
        // Sets a foreign cursor first, so the check shows that the command removes an override
        // that was already there, not merely its own. A null overrideCursor() means none is left.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        form.EffectAction(c.Control)->trigger();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.Id;
    }
}

TEST_F(Form1Test, ExitWithNothingChangedClosesWithoutAQuestion) {
    form.show();
    // A picture put in directly counts as unchanged, so leaving asks no save question.
    GivePicture(Pattern(3, 3));
    form.N8->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

// Every menu and every item of one menu has a letter of its own, the first free
// initial where there is one; the caption keeps all its characters.
TEST(AccessLetters, EachCaptionGetsAFreeLetter) {
    // In the second row "Отмена эффекта" finds its О taken by "Открыть" and moves on to the
    // initial of its second word. "Выход" finds its В taken and has no other word, so it uses its
    // second letter. In the row with "Tone", the Т-like initial is already reserved by the marked
    // "&Tint" although that comes later, so "Tone" gets its "o".
    const struct {
        QStringList captions, marked;
    } cases[] = {
        {{"Файл", "Эффекты", "Справка"}, {"&Файл", "&Эффекты", "&Справка"}},
        {{"Открыть", "Сохранить", "Отмена эффекта", "Вернуть эффект", "Печать", "Выход"},
         {"&Открыть", "&Сохранить", "Отмена &эффекта", "&Вернуть эффект", "&Печать", "В&ыход"}},
        // Case does not make another letter; a caption without a free one shares
        // its first.
        {{"Aa", "aA", "a", "1"}, {"&Aa", "&aA", "&a", "&1"}},
        // A letter marked already is kept and taken; a plain "&&" stays plain.
        {{"Tone", "&Tint", "R&&D"}, {"T&one", "&Tint", "&R&&D"}},
        {{"RGB", "TV"}, {"&RGB", "&TV"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithAccessLetters(c.captions), c.marked) << c.captions.join(", ").toStdString();
}

TEST_F(Form1Test, EveryMenuItemHasItsOwnAccessLetter) {
    // Alt+Ф opens "Файл", and so on.
    EXPECT_EQ(QKeySequence::mnemonic(form.FileMenu->title()),
              QKeySequence(Qt::ALT | Qt::Key(QChar(u'Ф').unicode())));
    // The effects menu is longer than the alphabet: there, only most letters are
    // an item's own.
    for (const QMenu* menu : {form.FileMenu, form.EffectsMenu, form.HelpMenu}) {
        // A new set for each menu, since letters only have to differ among items that are open
        // together.
        QSet<QKeySequence> seen;
        qsizetype items = 0;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            ++items;
            const QKeySequence letter = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(letter.isEmpty()) << action->text().toStdString();
            // Equal letters fall together in the set, so a set smaller than the number of items
            // means that two of them share a letter.
            seen.insert(letter);
        }
        // With the 30 effects and the repeat there are 31 items, and 31 * 4 / 5 is 24 in whole
        // numbers. At least 25 different letters are therefore needed.
        if (menu == form.EffectsMenu)
            EXPECT_GT(seen.size(), items * 4 / 5);
        else
            EXPECT_EQ(seen.size(), items) << menu->title().toStdString();
    }
}

// "Отмена эффекта" and its button, "Вернуть эффект" and its button, step by step.
TEST_F(Form1Test, UndoAndRedoAreEnabledOnlyWithAStepToTake) {
    const QString path = WriteBmp(QStringLiteral("a.bmp"), Pattern(4, 3));
    const auto dialogs = CreateParameterDialogs(form);
    // The steps run in one window and build on each other: each row's expectation holds only after
    // the rows above it, so a new row changes the start of those that follow.
    const struct {
        const char* step;
        std::function<void()> act;
        bool undo, redo;
    } steps[] = {
        {"start", [] {}, false, false},
        {"open",
         [&] {
             AnswerFile(path);
             form.N2->trigger();
         },
         false, false},
        {"effect", [&] { Invert()->trigger(); }, true, false},
        {"undo", [&] { form.N18->trigger(); }, false, true},
        {"redo", [&] { form.N45->trigger(); }, true, false},
        {"undo again", [&] { Click(form.MySkinButton4); }, false, true},
        {"open again",
         [&] {
             AnswerFile(path);
             form.N2->trigger();
         },
         false, false},
        {"dialog closed without applying",
         [&] {
             // The command takes its snapshot before the dialog opens, and closing must remove it,
             // or undo would be offered here.
             WhenModal([](QWidget* dialog) { dialog->close(); });
             form.EffectAction("N17")->trigger();
         },
         false, false},
        {"dialog applied",
         [&] {
             WhenModal([](QWidget* dialog) {
                 static_cast<TSliderDialog*>(dialog)->Slider(0)->setValue(60);
                 static_cast<TSliderDialog*>(dialog)->ApplyButton()->click();
             });
             form.EffectAction("N17")->trigger();
         },
         true, false},
    };
    for (const auto& s : steps) {
        s.act();
        // The menu item and its toolbar button are checked side by side after each step, for undo
        // and for redo.
        EXPECT_EQ(form.N18->isEnabled(), s.undo) << s.step;
        EXPECT_EQ(form.MySkinButton4->isEnabled(), s.undo) << s.step;
        EXPECT_EQ(form.N45->isEnabled(), s.redo) << s.step;
        EXPECT_EQ(form.MySkinButton5->isEnabled(), s.redo) << s.step;
    }
}

// Where the choosers open and what the save chooser offers, for each kind of
// current picture.
TEST_F(Form1Test, ChoosersStartAtTheCurrentPicture) {
    QDir(folder.path()).mkdir(QStringLiteral("photos"));
    const QString photos = folder.filePath(QStringLiteral("photos"));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The expected start folder: the system's pictures folder where it exists, and the home folder
    // otherwise.
    const QString startFolder = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    for (const auto& [name, format] :
         {std::pair{"holiday.jpg", TPictureFormat::Jpeg},
          std::pair{"scan.JPEG", TPictureFormat::Jpeg}, std::pair{"icon.png", TPictureFormat::Png},
          std::pair{"old.gif", TPictureFormat::Gif},
          std::pair{"my.photo.bmp", TPictureFormat::Bmp}})
        WritePictureFile(
            format, Pattern(3, 3),
            QFile::encodeName(photos + QLatin1Char('/') + QLatin1String(name)).toStdString());
    const struct {
        const char* picture; // opened from photos; nullptr: never came from a file
        const char* offered; // the name the save chooser offers
        int entry;           // its selected entry
    } cases[] = {
        {"holiday.jpg", "holiday", 2},
        {"scan.JPEG", "scan", 2},
        {"icon.png", "icon", 4},
        {"old.gif", "old", 3},
        {"my.photo.bmp", "my.photo", 1},
        // A phone's photo opens, and is offered as JPEG: HEIC is never written.
        {"IMG_0001.HEIC", "IMG_0001", 2},
    };
    // The HEIC file comes from a test encoder as raw bytes, because the program reads this format
    // but does not write it.
    WriteBytes((photos + QStringLiteral("/IMG_0001.HEIC")).toStdString(),
               EncodeHeifShape({.width = 8, .height = 8}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // One answer is queued for three choosers: it serves the first open, and the save and the
        // second open then find the queue empty and are cancelled.
        AnswerFile(photos + QLatin1Char('/') + QLatin1String(c.picture));
        form.N2->trigger();
        form.N3->trigger(); // the save chooser, cancelled
        form.N2->trigger(); // the open chooser, cancelled
        ASSERT_GE(fakes.Files->Requests.size(), 3u);
        // The requests of all cases pile up in one vector, so the save is found as the last but
        // one and the open as the last.
        const auto& save = fakes.Files->Requests[fakes.Files->Requests.size() - 2];
        EXPECT_EQ(save.Kind, TFileDialogKind::Save);
        EXPECT_EQ(save.Folder, photos);
        EXPECT_EQ(save.FileName, QString::fromUtf8(c.offered));
        EXPECT_EQ(save.FilterIndex, c.entry);
        EXPECT_EQ(fakes.Files->Requests.back().Folder, photos);
    }

    // Saved elsewhere: both choosers follow the saved file.
    QDir(folder.path()).mkdir(QStringLiteral("out"));
    AnswerFile(folder.filePath(QStringLiteral("out/copy")), 4);
    form.N3->trigger();
    // The save above wrote copy.png. This second one is cancelled and made only to see what the
    // chooser now offers.
    form.N3->trigger();
    form.N2->trigger();
    const auto& again = fakes.Files->Requests[fakes.Files->Requests.size() - 2];
    EXPECT_EQ(again.Folder, folder.filePath(QStringLiteral("out")));
    EXPECT_EQ(again.FileName, QStringLiteral("copy"));
    EXPECT_EQ(again.FilterIndex, 4);
    EXPECT_EQ(fakes.Files->Requests.back().Folder, folder.filePath(QStringLiteral("out")));

    // A picture that never came from a file starts in the pictures folder, and a
    // new window opens where the last open was.
    FakeServices other;
    TForm1 fresh{other.Bundle()};
    // Put in without a path, so the window has no file whose folder or name it could offer.
    fresh.Document().Picture() = Pattern(2, 2);
    fresh.PictureChanged();
    fresh.N3->trigger();
    fresh.N2->trigger();
    ASSERT_EQ(other.Files->Requests.size(), 2u);
    EXPECT_EQ(other.Files->Requests[0].Folder, startFolder);
    EXPECT_TRUE(other.Files->Requests[0].FileName.isEmpty());
    // The folder comes from the last successful open and not from the later save into "out".
    EXPECT_EQ(other.Files->Requests[1].Folder, photos);
    // Clearing the settings removes the remembered folder, which shows that it was kept there and
    // not in the window.
    QSettings().clear();
    fresh.N2->trigger();
    EXPECT_EQ(other.Files->Requests.back().Folder, startFolder);
}

// However small the user makes the window, the left column and the toolbar stay
// whole; the picture's area gives way.
TEST_F(Form1Test, MinimumSizeKeepsTheColumnAndTheToolbarWhole) {
    form.show();
    // Far below what the controls need, so the window's own minimum size has to win.
    form.resize(10, 10);
    // Lets the layout settle before the positions are read.
    QCoreApplication::processEvents();
    EXPECT_GT(form.width(), 10);
    const QRect window = form.rect();
    QList<QWidget*> controls = {form.SpeedButton1, form.SpeedButton2, form.SpeedButton5};
    for (QWidget* button : form.MySkinPanel1->findChildren<TMySkinButton*>())
        controls << button;
    for (const QWidget* control : controls) {
        const QRect placed(control->mapTo(&form, QPoint(0, 0)), control->size());
        EXPECT_TRUE(window.contains(placed)) << control->objectName().toStdString();
        // Being inside the window is not enough, since a parent widget cuts off whatever sticks
        // out of it.
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
            << control->objectName().toStdString();
    }
    EXPECT_GE(form.StatusBar1->height(), 19);
}

// The place and size the window had when it closed come back at the next start.
TEST(Form1Settings, WindowComesBackWhereItWasClosed) {
    // Declared outside the block because it has to outlive the first window.
    QRect closedAt;
    {
        FakeServices fakes;
        TForm1 form{fakes.Bundle()};
        form.show();
        form.setGeometry(40, 50, 700, 520);
        QCoreApplication::processEvents();
        // Read back after the events have run instead of using the numbers asked for, since the
        // window system may have adjusted them.
        closedAt = form.geometry();
        form.close();
    }
    FakeServices fakes;
    // The first window is already destroyed here, so the place can only come from what was stored
    // when it closed.
    TForm1 form{fakes.Bundle()};
    form.show();
    EXPECT_EQ(form.geometry(), closedAt);
}

namespace {

// The "Изображение" menu as the user sees it, written out on its own: caption and
// keys, "-" for a separator.
struct PictureItem {
    const char* Caption;
    std::vector<const char*> Keys = {};
};
// Compared with the menu index by index, separators included, and each item's keys in the order
// given here.
const PictureItem PictureItems[] = {
    {"Повернуть вправо на 90°", {"Ctrl+R"}},
    {"Повернуть влево на 90°", {"Ctrl+Shift+R"}},
    {"Повернуть на 180°"},
    {"Отразить слева направо"},
    {"Отразить сверху вниз"},
    {"-"},
    {"Выделить всё", {"Ctrl+A"}},
    {"Снять выделение", {"Ctrl+Shift+A", "Esc"}},
    {"Обрезать по выделению", {"Ctrl+Shift+X"}},
    {"Обрезка..."},
    {"-"},
    {"Размер картинки...", {"Ctrl+Shift+I"}},
};

// Finds an item by its caption without the access letter mark; dots at the end belong to the
// caption. The callers use the result without a check, so a caption that is not in the menu would
// crash the test.
QAction* PictureAction(const TForm1& form, const char* caption) {
    for (QAction* a : form.PictureMenu->actions())
        if (Caption(a->text()) == QString::fromUtf8(caption)) return a;
    return nullptr;
}

// The part of picture at rect, pixel by pixel.
TBitmap Part(const TBitmap& picture, const QRect& rect) {
    TBitmap part(rect.width(), rect.height());
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            part.SetPixel(x, y, picture.Pixel(rect.x() + x, rect.y() + y));
    return part;
}

} // namespace

TEST_F(Form1Test, PictureMenuStandsBeforeHelpWithItsItemsAndFreeKeys) {
    QStringList titles;
    for (QAction* a : form.menuBar()->actions())
        titles << Caption(a->text());
    EXPECT_EQ(titles, QStringList({QStringLiteral("Файл"), QStringLiteral("Эффекты"),
                                   QStringLiteral("Изображение"), QStringLiteral("Справка")}));
    const QList<QAction*> items = form.PictureMenu->actions();
    ASSERT_EQ(items.size(), qsizetype(std::size(PictureItems)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PictureItem& item = PictureItems[i];
        if (std::string_view(item.Caption) == "-") {
            EXPECT_TRUE(items[i]->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(Caption(items[i]->text()), QString::fromUtf8(item.Caption));
        QList<QKeySequence> keys;
        for (const char* key : item.Keys)
            keys << QKeySequence(QString::fromLatin1(key));
        EXPECT_EQ(items[i]->shortcuts(), keys) << item.Caption;
        // The crop waits for a selection.
        const bool crop = std::string_view(item.Caption) == "Обрезать по выделению";
        EXPECT_EQ(items[i]->isEnabled(), !crop) << item.Caption;
    }
    // No key of the window does two things.
    QMap<QKeySequence, QString> taken;
    // Goes through all actions below the window, not only this menu. Qt treats a key that belongs
    // to two active actions as ambiguous and runs neither, so a clash would silently disable both.
    for (const QAction* a : form.findChildren<QAction*>())
        for (const QKeySequence& key : a->shortcuts()) {
            EXPECT_FALSE(taken.contains(key))
                << key.toString().toStdString() << ": " << taken.value(key).toStdString() << " and "
                << a->text().toStdString();
            taken.insert(key, a->text());
        }
}

// Turns, the crop of the selection and the selection keys, each turn or crop one
// step of the history; undo, redo and open drop the selection.
TEST_F(Form1Test, PictureCommandsRunFromTheirKeysAndUndoExactly) {
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const TBitmap original = Pattern(7, 5);
    GivePicture(original);
    // A reference kept across all the commands below. It relies on the document changing its
    // bitmap in place, so each check sees the current picture.
    TBitmap& picture = form.Document().Picture();

    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(5, 7));
    EXPECT_EQ(picture.Pixel(4, 0), original.Pixel(0, 0)); // the top left went top right
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(SamePicture(picture, original));
    // Two steps although the picture is back where it began: turning back is a change of its own,
    // not an undo.
    EXPECT_EQ(form.Document().History().Count(), 2u);

    // The selection is in picture coordinates, so all of a 7 by 5 picture is (0, 0, 7, 5) whatever
    // the zoom.
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form.Image1->Selection(), QRect(0, 0, 7, 5));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.Image1->HasSelection());
    form.Image1->SetSelection({1, 2, 4, 3});
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(form.Image1->HasSelection());

    const QRect kept(2, 1, 4, 3);
    form.Image1->SetSelection(kept);
    QTest::keyClick(&form, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(SamePixels(picture, Part(original, kept)));
    EXPECT_FALSE(form.Image1->HasSelection());
    QTest::keyClick(&form, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier); // none: nothing
    // Two turns and one crop. The second press of the crop key found no selection and added no
    // step.
    EXPECT_EQ(form.Document().History().Count(), 3u);

    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SamePicture(picture, original));
    QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(SamePixels(picture, Part(original, kept)));

    // A flip keeps the size and the selection; the steps either way over it, and a
    // picture of the same size opened, drop it all the same.
    form.Image1->SetSelection({1, 1, 2, 1});
    PictureAction(form, "Отразить слева направо")->trigger();
    // The picture is 4 wide after the crop, so the flip moves its column 0 to column 3. Its pixel
    // (0, 0) was (2, 1) in the original, the corner of the kept rectangle.
    EXPECT_EQ(picture.Pixel(3, 0), original.Pixel(2, 1));
    EXPECT_TRUE(form.Image1->HasSelection());
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(form.Image1->HasSelection());
    // The undo has just dropped the selection, so a new one is made for the redo to drop, and
    // again for the open below.
    form.Image1->SelectAll();
    QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(form.Image1->HasSelection());
    form.Image1->SelectAll();
    // The same 4 by 3 size as the cropped picture, so a change of size cannot be what removes the
    // selection.
    AnswerFile(WriteBmp(QStringLiteral("next.bmp"), Pattern(4, 3, pf24bit, 9)));
    form.N2->trigger();
    EXPECT_TRUE(SamePicture(picture, Pattern(4, 3, pf24bit, 9)));
    EXPECT_FALSE(form.Image1->HasSelection());
    // The only message: whether to save the cropped picture before the open ("Нет").
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
    EXPECT_EQ(fakes.Messages->Shown[0].Text, QStringLiteral("Сохранить изменения в картинке?"));
}

// The crop dialog and the selection in the view show one rectangle: numbers typed
// move the selection, a new selection writes the numbers, and "Обрезать" keeps it.
TEST_F(Form1Test, CropDialogAndTheSelectionAgree) {
    const TBitmap original = Pattern(40, 30);
    GivePicture(original);
    PictureAction(form, "Обрезка...")->trigger();
    TCropDialog& dialog = *form.CropDialog1;
    ASSERT_TRUE(dialog.isVisible());
    // The dialog does not block, which is why trigger() returned and the test can work with the
    // view and the dialog in turn.
    EXPECT_FALSE(dialog.isModal());
    // Nothing was selected: the whole picture is.
    EXPECT_EQ(form.Image1->Selection(), QRect(0, 0, 40, 30));

    // From the view to the dialog: the four boxes have to follow. The next step goes the other
    // way, where a typed width changes the selection.
    form.Image1->SetSelection({2, 3, 10, 5});
    EXPECT_EQ(dialog.XBox()->value(), 2);
    EXPECT_EQ(dialog.YBox()->value(), 3);
    EXPECT_EQ(dialog.WidthBox()->value(), 10);
    EXPECT_EQ(dialog.HeightBox()->value(), 5);
    dialog.WidthBox()->setValue(20);
    EXPECT_EQ(form.Image1->Selection(), QRect(2, 3, 20, 5));
    dialog.AspectBox()->setCurrentText(QStringLiteral("4:3"));
    EXPECT_EQ(form.Image1->Aspect(), (TAspect{4, 3}));
    // The width of 20 stays and the height follows from 4:3: 20 * 3 / 4 = 15.
    EXPECT_EQ(form.Image1->Selection(), QRect(2, 3, 20, 15));
    EXPECT_EQ(dialog.HeightBox()->value(), 15);

    dialog.CropButton()->click();
    // Compared with the same rectangle cut out of the original by Part, pixel by pixel.
    EXPECT_TRUE(SamePixels(form.Document().Picture(), Part(original, {2, 3, 20, 15})));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(form.Image1->HasSelection());
    form.N18->trigger();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), original));
}

TEST_F(Form1Test, ResizeAsksItsDialogAndIsOneStep) {
    const TBitmap original = Pattern(40, 30, pf8bit);
    GivePicture(original);
    form.Image1->SelectAll();
    // Shows that the lambda ran to its checks. Without it, a dialog that never opened would skip
    // them unnoticed.
    bool asked = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TResizeDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        EXPECT_EQ(dialog->WidthBox()->value(), 40); // from the picture's own size
        // The unit is switched before the number is set, so that 50 is read in the new unit. It is
        // per cent: 50 of 40 by 30 gives the 20 by 15 expected below.
        dialog->UnitBox()->setCurrentIndex(1);
        dialog->WidthBox()->setValue(50);
        dialog->accept();
    });
    PictureAction(form, "Размер картинки...")->trigger();
    EXPECT_TRUE(asked);
    const TBitmap& picture = form.Document().Picture();
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(20, 15));
    EXPECT_FALSE(form.Image1->HasSelection());
    EXPECT_EQ(form.Document().History().Count(), 1u);

    WhenModal([](QWidget* modal) { modal->close(); }); // cancelled: nothing happens
    PictureAction(form, "Размер картинки...")->trigger();
    // The cancelled dialog added no step, so the single undo that follows takes back the resize
    // itself.
    EXPECT_EQ(form.Document().History().Count(), 1u);
    form.N18->trigger();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), original));
}

TEST_F(Form1Test, PictureCommandsWithoutAPictureDoNothing) {
    const NoDialogWithoutAPicture guard;
    // Goes through the separators and the disabled crop as well, where a trigger has no effect.
    for (QAction* action : form.PictureMenu->actions())
        action->trigger();
    EXPECT_FALSE(form.Document().HasPicture());
    EXPECT_EQ(form.Document().History().Count(), 0u);
    EXPECT_FALSE(form.CropDialog1->isVisible());
    EXPECT_FALSE(form.Image1->HasSelection());
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

// Turns "name|patterns" pairs into the form Qt expects, with the patterns in brackets and parted
// by spaces: "Text|*.txt;*.text" gives "Text (*.txt *.text)". A caption that already ends in its
// patterns, such as "Bmp Files (*.bmp)", does not get them twice.
TEST(FileFilters, EntriesBecomeQtNameFilters) {
    EXPECT_EQ(
        QtNameFilters(OpenFilterText),
        QStringList({QStringLiteral("All Supported (*.bmp *.jpg *.jpeg *.jpe *.jfif *.gif *.png "
                                    "*.webp *.tif *.tiff *.heic *.heif *.avif)"),
                     QStringLiteral("Bmp Files (*.bmp)"),
                     QStringLiteral("Jpg Files (*.jpg *.jpeg *.jpe *.jfif)"),
                     QStringLiteral("Gif Files (*.gif)"), QStringLiteral("Png Files (*.png)"),
                     QStringLiteral("Webp Files (*.webp)"),
                     QStringLiteral("Tif Files (*.tif *.tiff)")}));
    EXPECT_EQ(
        QtNameFilters(SaveFilterText),
        QStringList({QStringLiteral("Bmp Files (*.bmp)"), QStringLiteral("Jpg Files (*.jpg)"),
                     QStringLiteral("Gif Files (*.gif)"), QStringLiteral("Png Files (*.png)"),
                     QStringLiteral("Webp Files (*.webp)"), QStringLiteral("Tif Files (*.tif)")}));
    EXPECT_EQ(QtNameFilters(QStringLiteral("Text|*.txt;*.text")),
              QStringList{QStringLiteral("Text (*.txt *.text)")});
}

// A name typed with its folder, as a user pastes a path: the next time the
// chooser opens where that file lies, as it would after picking it by clicks.
TEST(TQtFileChooser, OpensNextTimeInTheFolderOfTheChosenFile) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("sub")));
    // The real chooser and not the fake, so a dialog does open here and has to be handled from a
    // timer.
    const std::shared_ptr<IFileChooser> chooser = MakeQtServices().Files;
    QString shownFolder;
    for (const auto kind : {TFileDialogKind::Open, TFileDialogKind::Save}) {
        SCOPED_TRACE(kind == TFileDialogKind::Open ? "open" : "save");
        const QString typed = root.filePath(QStringLiteral("sub/picture"));
        bool qtsOwn = false;
        // Set before Choose, which blocks in the dialog's own event loop. The timer fires inside
        // that loop, when the dialog is the active modal widget.
        QTimer::singleShot(0, [typed, &qtsOwn] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            qtsOwn = dialog->testOption(QFileDialog::DontUseNativeDialog);
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(typed);
            // accept() is protected in QFileDialog but public in QDialog, so the call goes through
            // the base class and still reaches the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept(); // the Open or Save button
        });
        const auto answer = chooser->Choose(nullptr, {kind, SaveFilterText, 1});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->FileName, typed);
        EXPECT_TRUE(qtsOwn) << "Qt's own chooser, which its translation reaches";

        // The second visit reads the folder and cancels, so it cannot itself change what is
        // remembered.
        QTimer::singleShot(0, [&shownFolder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            shownFolder = dialog ? dialog->directory().absolutePath() : QString();
            if (dialog) dialog->reject();
        });
        EXPECT_FALSE(chooser->Choose(nullptr, {kind, SaveFilterText, 1}));
        EXPECT_EQ(shownFolder.toStdString(),
                  QDir(root.filePath(QStringLiteral("sub"))).absolutePath().toStdString());
    }
}

// The chooser speaks of folders in Russian, where Qt's catalogue has no word, and
// opens on the folder and name the window asks for.
TEST(TQtFileChooser, OpensWhereAskedAndNamesFoldersInRussian) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("sub")));
    const std::shared_ptr<IFileChooser> chooser = MakeQtServices().Files;
    QString type, folder, name;
    // Capturing by reference is fine here because Choose does not return until this has rejected
    // the dialog, so the locals are still alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        folder = dialog->directory().absolutePath();
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name = edit->text();
        auto* model = dialog->findChild<QFileSystemModel*>();
        // Up to 200 tries of 10 ms give the model about two seconds. The loop ends as soon as
        // there is a text, and without a model it does not run at all.
        for (int i = 0; model && i < 200 && type.isEmpty(); ++i) {
            QTest::qWait(10); // the model lists the folder on a thread of its own
            // Column 2 of QFileSystemModel is the type of the entry, which for a folder is the
            // word under test.
            const QModelIndex sub = model->index(root.filePath(QStringLiteral("sub")), 2);
            type = model->data(sub).toString();
        }
        dialog->reject();
    });
    TFileDialogRequest request{TFileDialogKind::Save, SaveFilterText, 2};
    request.Folder = root.path();
    request.FileName = QStringLiteral("holiday");
    EXPECT_FALSE(chooser->Choose(nullptr, request));
    EXPECT_EQ(folder, QDir(root.path()).absolutePath());
    EXPECT_EQ(name, QStringLiteral("holiday"));
    EXPECT_EQ(type, QStringLiteral("Папка"));
}

// A cache folder that cannot be made and a budget that sends every older step
// there: the window warns once, on its own thread, and every undo still works.
TEST(Form1History, WarnsOnceWhenTheHistoryMustStayInMemory) {
    QTemporaryDir folder;
    // An ordinary file at the path where the cache folder should be makes it impossible to create
    // anything below it.
    const QString blocker = folder.filePath(QStringLiteral("cache"));
    QFile(blocker).open(QIODevice::WriteOnly);
    // Kept in order to put the variable back at the end, since the environment is shared by all
    // tests of the process.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker)); // a file, not a folder
    qputenv("TAVRIX_UNDO_BUDGET_MIB", "0");
    {
        FakeServices fakes;
        TForm1 form{fakes.Bundle()};
        form.Document().Picture() = Pattern(40, 30);
        form.PictureChanged();
        for (const char* control : {"N29", "N24", "N29", "N28"})
            form.EffectAction(control)->trigger();
        // Waits until the background work on the history is done. Only then has the failure been
        // noticed and its warning sent.
        form.Document().History().Store().WaitIdle();
        // The warning is delivered through the window's event loop, so it needs a turn of that
        // loop before it can be checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
        EXPECT_EQ(fakes.Messages->Shown[0].Text,
                  QStringLiteral("История отмены хранится в памяти: временный файл недоступен"));
        EXPECT_EQ(fakes.Messages->Shown[0].Caption, QStringLiteral("Tavrix"));
        EXPECT_EQ(fakes.Messages->Shown[0].Kind, TMessageKind::Warning);
        // Four undos for the four effects, each from a step that had to stay in memory.
        for (int i = 0; i < 4; ++i)
            form.N18->trigger();
        EXPECT_TRUE(SamePicture(form.Document().Picture(), Pattern(40, 30)));
        EXPECT_EQ(fakes.Messages->Shown.size(), 1u);
    }
    qunsetenv("TAVRIX_UNDO_BUDGET_MIB");
    // A null value means the variable was not set before, so it is removed and not left behind as
    // an empty string.
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
}
