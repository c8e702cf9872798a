/*
 * Puts the main window together and routes what the user does to four command objects: effects,
 * files, pictures and view. The constructor makes the widgets first, then the menus, then what
 * ties the two together: toolbar hints, enabled states and minimum sizes. A command reaches its
 * object through a menu item, a button, a key or a drop, usually inside RunGuarded. The shared
 * document answers a change through its OnChanged callback, which leads to PictureChanged and from
 * there to the view, title, status bar and command states. Services that may be absent are checked
 * in UpdateOutsideActions, on whose disabled states handlers rely.
 */
#include "Form1.h"

#include "AccessLetters.h"
#include "BevelPanel.h"
#include "BuildSettings.h"
#include "ErrorReport.h"
#include "Help.h"
#include "IconList.h"
#include "PictureStatus.h"
#include "PictureView.h"
#include "UpdateCheck.h"
#include "WindowFont.h"
#include "WindowTexts.h"
#include "dialogs/CropDialog.h"
#include "dialogs/ResizeDialog.h"
#include "skin/MySkinCtrls.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace tavrix {

namespace {

// Where the window keeps what it remembers between runs.
const QString GeometryKey = QStringLiteral("Window/Geometry");

const QString RepeatNoneText = QStringLiteral("Повторить эффект");

constexpr int OuterWidth = 873;
constexpr int OuterHeight = 658;

QToolButton* LeftColumnButton(QWidget* column, const char* name, const QString& caption,
                              const char* picture, int top) {
    auto* button = new QToolButton(column);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(LargeIcon(picture));
    button->setIconSize(QSize(48, 48));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFont(WindowFont(15));
    button->setGeometry(TBevelPanel::BorderWidth, TBevelPanel::BorderWidth + top, 111, 81);
    return button;
}

// Appends an item, so the order of the calls is the order of the menu. An empty shortcut or a
// negative icon leaves that part out.
QAction* MenuItem(QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut, int icon, TForm1* form, void (TForm1::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (icon >= 0) action->setIcon(IconListIcon(icon));
    QObject::connect(action, &QAction::triggered, form, handler);
    return action;
}

QAction* Separator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// The four command objects receive a window that has no widgets yet, so their constructors must
// not use any. The first calls on them come in BuildMenus, once both panels stand.
TForm1::TForm1(TServices services, QWidget* parent)
    : QMainWindow(parent), services(std::move(services)),
      effects(std::make_unique<TEffectDispatch>(*this)),
      files(std::make_unique<TFileCommands>(*this)),
      pictures(std::make_unique<TPictureCommands>(*this)),
      view(std::make_unique<TViewCommands>(*this)) {
    setObjectName(QStringLiteral("Form1"));
    setFont(WindowFont(11));
    setAcceptDrops(true);
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setCentralWidget(central);
    BuildLeftColumn();
    BuildRightArea();
    row->addWidget(Panel1);
    row->addWidget(Panel2, 1);
    BuildMenus();
    AssignAccessLetters(menuBar());
    BuildPictureDialogs();
    // The recent list brings its own digits; it is built after the letters are given.
    files->RebuildRecentMenu();
    LinkToolbarHints();
    UpdateOutsideActions();
    KeepControlsWhole();
    resize(OuterWidth, OuterHeight);
    FormCreate();
    // Where the window was when it last closed; before it is shown, so that the
    // window system places it there at once. The first start centres it instead.
    placed = restoreGeometry(QSettings().value(GeometryKey).toByteArray());
}

TForm1::~TForm1() {
    document.OnChanged = nullptr;
    // The history's background work may call back; it ends before the window goes.
    document.History().Store().WaitIdle();
    // Cleared after the wait, not before: until the store is idle its background work may still be
    // calling this, and replacing it then would race with the call.
    document.OnHistoryInMemory = nullptr;
}

// Comes near the end of the constructor because the change callback reaches the view, the status
// bar, the title and the actions, which must exist by then. ProgramVersion and ProgramDir are set
// here for the update check and the help.
void TForm1::FormCreate() {
    ProgramVersion = ProgramMajorVersion;
    ProgramDir = QCoreApplication::applicationDirPath();
    // The document was made with the window, its undo history empty; from now on
    // every change of the picture repaints the view at once, or, for a change made
    // by work on a worker thread, once the work is over.
    Image1->SetPicture(&document.Picture());
    // Qt widgets may be used on the window's own thread alone, so the callback looks at where it
    // runs: from another thread it calls ChangedDuringWork and leaves PictureChanged alone.
    document.OnChanged = [this] {
        if (QThread::currentThread() == thread())
            PictureChanged();
        else
            effects->ChangedDuringWork();
    };
    effects->UpdateUndoActions(); // nothing to undo or redo yet
    effects->WarnWhenHistoryStaysInMemory();
    setWindowTitle(ApplicationTitle);
}

void TForm1::BuildLeftColumn() {
    Panel1 = new TBevelPanel(centralWidget());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(115);
    SpeedButton1 = LeftColumnButton(Panel1, "SpeedButton1", QStringLiteral("Открыть"), "Open48", 0);
    SpeedButton2 =
        LeftColumnButton(Panel1, "SpeedButton2", QStringLiteral("Сохранить"), "Save48", 81);
    SpeedButton5 =
        LeftColumnButton(Panel1, "SpeedButton5", QStringLiteral("Печать"), "Print48", 163);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
}

void TForm1::BuildRightArea() {
    Panel2 = new TBevelPanel(centralWidget());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* column = new QVBoxLayout(Panel2);
    column->setContentsMargins(0, 0, 0, 0); // the panel's own border is the margin
    column->setSpacing(0);

    BuildToolbar();

    Image1 = new TPictureView(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));

    StatusBar1 = new QStatusBar(Panel2);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    PictureStatus = new TPictureStatus(StatusBar1, *Image1, document);

    column->addWidget(MySkinPanel1);
    // Stretch 1 gives the picture the height left over; the toolbar and the status bar are fixed
    // at 33 and 19 pixels.
    column->addWidget(Image1, 1);
    column->addWidget(StatusBar1);
}

void TForm1::BuildToolbar() {
    theme = std::make_unique<TMySkinTheme>();
    MySkinTheme1 = theme.get();
    MySkinTheme1->SetStyle(sbtVista);
    ImageList1 = new TImageList(16, 16, this);
    // Icons go in by their own number, so an image index on a button is the same number MenuItem
    // takes as icon: MySkinButton1 and N2 both use 0.
    for (int i = 0; i < IconListCount; ++i)
        ImageList1->Add(IconListIcon(i).pixmap(QSize(16, 16), 1.0).toImage());

    MySkinPanel1 = new TMySkinPanel(Panel2);
    MySkinPanel1->setObjectName(QStringLiteral("MySkinPanel1"));
    MySkinPanel1->SetAlign(alTop);
    MySkinPanel1->setFixedHeight(33);
    MySkinPanel1->SkinSource().SetSkinTheme(MySkinTheme1);

    struct Row {
        TMySkinButton* TForm1::*button;
        const char* name;
        int x;
        int icon;
        void (TForm1::*handler)();
    };
    const Row rows[] = {
        {&TForm1::MySkinButton1, "MySkinButton1", 3, 0, &TForm1::MySkinButton1Click},
        {&TForm1::MySkinButton2, "MySkinButton2", 33, 1, &TForm1::MySkinButton2Click},
        {&TForm1::MySkinButton3, "MySkinButton3", 63, 2, &TForm1::MySkinButton3Click},
        {&TForm1::MySkinButton4, "MySkinButton4", 99, 5, &TForm1::MySkinButton4Click},
        {&TForm1::MySkinButton5, "MySkinButton5", 128, 18, nullptr},
        {&TForm1::MySkinButton6, "MySkinButton6", 157, 4, &TForm1::MySkinButton6Click},
        {&TForm1::MySkinButton13, "MySkinButton13", 192, 11, &TForm1::MySkinButton13Click},
        {&TForm1::MySkinButton12, "MySkinButton12", 222, 12, &TForm1::MySkinButton12Click},
    };
    for (const Row& row : rows) {
        auto* button = new TMySkinButton(MySkinPanel1);
        button->setObjectName(QLatin1String(row.name));
        button->setGeometry(row.x, 4, 30, 25);
        button->setCursor(Qt::PointingHandCursor);
        button->SkinSource().SetSkinTheme(MySkinTheme1);
        button->ShowHint = false;
        button->SetImageList(ImageList1);
        button->SetImageIndex(row.icon);
        // MySkinButton5 has no handler, and its OnClick stays empty so that the click goes to the
        // action linked to it later. The handler is copied into the lambda because rows is gone
        // once this method returns.
        if (row.handler)
            button->OnClick = [this, handler = row.handler](QObject*) { (this->*handler)(); };
        this->*row.button = button;
    }
    // Stored with the first button; it has no caption to show it with.
    MySkinButton1->Font = TFont{"Tahoma", 8, clWhite, FontStyleBit(fsBold)};

    // Works while it is held: pressing shows the original, letting go brings the picture back.
    // Having no menu item, it is set up apart from the table and gets its hint by hand.
    CompareButton = new TMySkinButton(MySkinPanel1);
    CompareButton->setObjectName(QStringLiteral("CompareButton"));
    CompareButton->setGeometry(258, 4, 30, 25);
    CompareButton->setCursor(Qt::PointingHandCursor);
    CompareButton->SkinSource().SetSkinTheme(MySkinTheme1);
    CompareButton->SetImageList(ImageList1);
    CompareButton->SetImageIndex(6);
    CompareButton->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers,
                                        int, int) {
        if (button == Qt::LeftButton) view->ShowOriginal(true);
    };
    CompareButton->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        view->ShowOriginal(false);
    };

    // Each line stands in a gap between groups: the third button ends at 63 + 30 = 93 and the
    // fourth starts at 99, so the first line is at 95.
    for (int x : {95, 188, 252}) {
        auto* line = new QFrame(MySkinPanel1);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setLineWidth(1);
        line->setGeometry(x, 4, 2, 25);
    }
}

// Each toolbar button takes its hint from the menu item that does the same, so the
// hint names the command and its shortcut ("Открыть [Ctrl+O]"); its caption stays
// hidden. A click runs the button's handler, or the action where it has none.
void TForm1::LinkToolbarHints() {
    const std::pair<TMySkinButton*, QAction*> links[] = {
        {MySkinButton1, N2},  {MySkinButton2, N3},   {MySkinButton3, N6},   {MySkinButton4, N18},
        {MySkinButton5, N45}, {MySkinButton13, N34}, {MySkinButton12, N38},
    };
    for (const auto& [button, action] : links) {
        button->SetHideCaption(true);
        button->SetAction(action);
    }
    // These two buttons have no menu item to take a hint from. The backslash named in the second
    // hint is handled in keyPressEvent, not by a shortcut.
    MySkinButton6->SetHint(u"Обновить");
    CompareButton->SetHint(u"Сравнить с исходной [\\]");
    for (const auto& [button, action] : links)
        button->ShowHint = true;
    MySkinButton6->ShowHint = true;
    CompareButton->ShowHint = true;
}

void TForm1::BuildMenus() {
    FileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    N2 = MenuItem(FileMenu, "N2", QStringLiteral("Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O), 0,
                  this, &TForm1::N2Click);
    N3 = MenuItem(FileMenu, "N3", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S),
                  1, this, &TForm1::N3Click);
    N5 = Separator(FileMenu, "N5");
    N18 = MenuItem(FileMenu, "N18", QStringLiteral("Отмена эффекта"),
                   QKeySequence(Qt::CTRL | Qt::Key_Z), 5, this, &TForm1::N18Click);
    N45 = MenuItem(FileMenu, "N45", QStringLiteral("Вернуть эффект"),
                   QKeySequence(Qt::CTRL | Qt::Key_Y), 18, this, &TForm1::N45Click);
    // Replaces the shortcut MenuItem set, so Ctrl+Y is listed again; as the first of the two it is
    // the one the menu shows.
    N45->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    N6 = MenuItem(FileMenu, "N6", QStringLiteral("Печать"), QKeySequence(Qt::CTRL | Qt::Key_P), 2,
                  this, &TForm1::N6Click);
    PrintPreviewItem = MenuItem(
        FileMenu, "PrintPreviewItem", QStringLiteral("Печать с просмотром..."),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), 2, this, &TForm1::PrintPreviewItemClick);
    N7 = Separator(FileMenu, "N7");
    N8 = MenuItem(FileMenu, "N8", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_Q), 14,
                  this, &TForm1::N8Click);

    EffectsMenu = menuBar()->addMenu(QStringLiteral("Эффекты"));
    // Must come after N3 and N6, which it inserts in front of, and before the loop below, so that
    // the repeat command heads the effects menu.
    BuildDayCommands();
    for (const TEffectCommand& command : EffectCommands()) {
        QAction* action = EffectsMenu->addAction(Utf8(command.Caption));
        action->setObjectName(Utf8(command.Control));
        // The lambda keeps a reference to the table's row, so the table must live as long as the
        // action. The same holds for the picture menu.
        connect(action, &QAction::triggered, this,
                [this, &command] { effects->RunEffectCommand(command); });
        // Filed under the control's name for EffectAction. The picture menu shares this map, and
        // emplace keeps the first entry on a clash, so a name must not occur in both tables.
        effectActions.emplace(std::string(command.Control), action);
    }
    effects->UpdateEffectActions();

    BuildPictureMenu();

    HelpMenu = menuBar()->addMenu(QStringLiteral("Справка"));
    N34 = MenuItem(HelpMenu, "N34", QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), 11, this,
                   &TForm1::N34Click);
    N35 = MenuItem(HelpMenu, "N35", QStringLiteral("Техническая поддержка"), {}, 16, this,
                   &TForm1::N35Click);
    N36 = MenuItem(HelpMenu, "N36", QStringLiteral("Сайт"), {}, 15, this, &TForm1::N36Click);
    N43 = MenuItem(HelpMenu, "N43", QStringLiteral("Проверить наличие обновлений"), {}, 17, this,
                   &TForm1::N43Click);
    N38 = MenuItem(HelpMenu, "N38", QStringLiteral("О программе"), {}, 12, this, &TForm1::N38Click);
}

// The "Изображение" menu: its rows and separators come from the command table.
void TForm1::BuildPictureMenu() {
    PictureMenu = menuBar()->addMenu(QStringLiteral("Изображение"));
    for (const TEffectCommand& command : PictureCommands()) {
        if (command.SeparatorBefore) PictureMenu->addSeparator();
        QAction* action = PictureMenu->addAction(Utf8(command.Caption));
        action->setObjectName(Utf8(command.Control));
        QList<QKeySequence> keys;
        for (std::string_view key : command.Keys)
            if (!key.empty())
                keys.append(QKeySequence::fromString(Utf8(key), QKeySequence::PortableText));
        action->setShortcuts(keys);
        // A Window row names its method by its control, and WindowOperation turns that name into a
        // member pointer, null when there is none. Other rows hand the whole command to
        // RunPictureCommand.
        if (command.Route == TEffectRoute::Window) {
            const auto operation = TPictureCommands::WindowOperation(command.Control);
            if (!operation) {
                action->setEnabled(false); // a row this window does not know yet
            } else {
                connect(action, &QAction::triggered, this,
                        [this, operation] { RunGuarded([&] { (pictures.get()->*operation)(); }); });
            }
        } else {
            connect(action, &QAction::triggered, this,
                    [this, &command] { pictures->RunPictureCommand(command); });
        }
        effectActions.emplace(std::string(command.Control), action);
    }
}

void TForm1::BuildPictureDialogs() {
    ResizeDialog1 = new TResizeDialog(this);
    CropDialog1 = new TCropDialog(this);
    CropDialog1->setModal(false);
    pictures->FollowSelection();
}

// The day's commands go among the text's own items, which keep their order and keys.
void TForm1::BuildDayCommands() {
    auto item = [this](const char* name, const QString& caption, const QKeySequence& keys) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        SetHint(action);
        return action;
    };
    RecentMenu = new QMenu(QStringLiteral("Последние файлы"), this);
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    RecentMenu->setToolTipsVisible(true);
    NextItem =
        item("NextItem", QStringLiteral("Следующая картинка"), QKeySequence(Qt::Key_PageDown));
    PreviousItem =
        item("PreviousItem", QStringLiteral("Предыдущая картинка"), QKeySequence(Qt::Key_PageUp));
    // Both inserts go in front of N3, so they add up in the order of the calls: open, recent
    // files, next, previous, save.
    FileMenu->insertMenu(N3, RecentMenu);
    FileMenu->insertActions(N3, {NextItem, PreviousItem});
    CopyItem =
        item("CopyItem", QStringLiteral("Копировать картинку"), QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteItem = item("PasteItem", QStringLiteral("Вставить как новую картинку"),
                     QKeySequence(Qt::CTRL | Qt::Key_V));
    FileMenu->insertActions(N6, {CopyItem, PasteItem});
    FileMenu->setToolTipsVisible(true);

    // Marked before the letters are given, so that its letter stays when its caption
    // names the effect.
    RepeatItem = item("RepeatItem", QStringLiteral("&") + RepeatNoneText,
                      QKeySequence(Qt::CTRL | Qt::Key_F));
    // The effects menu is still empty here, so this item and its separator come out above the
    // effects of the table.
    EffectsMenu->addAction(RepeatItem);
    Separator(EffectsMenu, "RepeatSeparator");
    EffectsMenu->setToolTipsVisible(true);

    connect(NextItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { files->OpenNeighbour(1); }); });
    connect(PreviousItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { files->OpenNeighbour(-1); }); });
    connect(CopyItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { files->CopyPicture(); }); });
    connect(PasteItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { files->PastePicture(); }); });
    connect(RepeatItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { effects->RepeatEffect(); }); });
    // The clipboard can change while another program is in front, so the paste item follows its
    // signal. With the window as receiver, the connection ends with the window.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { files->UpdatePasteAction(); });
    files->UpdatePasteAction();
    files->UpdateActions();
    effects->UpdateRepeatAction();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A show event comes again whenever a hidden window returns, so placed lets the sizing below
    // run once, and not at all after a restored position.
    if (placed) return;
    placed = true;
    // The outer size counts the window frame, which is only known once shown.
    const QSize frame = frameGeometry().size() - geometry().size();
    // resize sets the inside without the frame: with a frame of 16 by 39 the inside becomes 857 by
    // 619, and the whole window 873 by 658.
    resize(OuterWidth - frame.width(), OuterHeight - frame.height());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // move places the frame's corner, so the outer size is what gets centred: on a free area
        // of 1920 by 1040 at 0, 0 the window goes to 523, 191.
        move(area.left() + (area.width() - OuterWidth) / 2,
             area.top() + (area.height() - OuterHeight) / 2);
    }
}

// The left column's buttons and the toolbar's stay whole however small the window
// is made; the picture takes what is left.
void TForm1::KeepControlsWhole() {
    auto reach = [](const QWidget* parent) {
        QRect all;
        for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            all |= child->geometry();
        return all;
    };
    Panel1->setMinimumHeight(reach(Panel1).bottom() + 1 + TBevelPanel::BorderWidth);
    // QRect::right() is the last pixel inside, hence the 1: the compare button ends at 258 + 30 -
    // 1 = 287, and with a margin of 3 the minimum is 291.
    MySkinPanel1->setMinimumWidth(reach(MySkinPanel1).right() + 1 + 3);
}

// A command whose outside service is missing stays disabled rather than failing.
void TForm1::UpdateOutsideActions() {
    const bool printer = services.Printer != nullptr;
    const bool shell = services.Shell != nullptr;
    N6->setEnabled(printer);
    PrintPreviewItem->setEnabled(services.PrintPreview != nullptr);
    SpeedButton5->setEnabled(printer);
    MySkinButton3->setEnabled(printer);
    // The handlers of these items dereference services.Shell untested, so disabling them is what
    // keeps a null from being reached.
    for (QAction* action : {N34, N35, N36})
        action->setEnabled(shell);
    MySkinButton13->setEnabled(shell);
    N43->setEnabled(shell && services.Http != nullptr);
    N38->setEnabled(aboutBox != nullptr);
    MySkinButton12->setEnabled(aboutBox != nullptr);
}

// The box arrives after the constructor has set the states, so they are worked out again. A null
// box disables the item and the toolbar button. The window keeps the pointer without taking
// ownership here.
void TForm1::SetAboutBox(QDialog* box) {
    aboutBox = box;
    UpdateOutsideActions();
}

// Covers the rows of both command menus by control name; null for a name in neither, which the
// caller must test.
QAction* TForm1::EffectAction(std::string_view control) const {
    const auto it = effectActions.find(control);
    return it == effectActions.end() ? nullptr : it->second;
}

// Handlers run their commands through here, so that an error is reported instead of leaving
// through Qt's event loop, which is not made to carry exceptions. services.Messages is
// dereferenced untested: unlike the printer or the shell, it must be given.
void TForm1::RunGuarded(const std::function<void()>& command) {
    RunReported(this, *services.Messages, command);
}

// Must run on the window's thread. The comparison ends first, so that the new picture shows and
// not the original; the profile is set before the view is told of the change.
void TForm1::PictureChanged() {
    view->ShowOriginal(false);
    // Undo may bring back a picture of another file, with another profile.
    Image1->SetColourProfile(document.Metadata().Icc);
    Image1->PictureChanged();
    ShowPictureChange();
}

void TForm1::ShowPictureChange() {
    pictures->PictureResized();
    // repaint draws before it returns, where update would wait for the event loop, so the picture
    // is on screen before the commands and the title follow.
    Image1->repaint();
    files->UpdateActions();
    effects->UpdateRepeatAction();
    UpdateTitle();
    effects->UpdateUndoActions();
}

// Shows the name, a "*" while the document is modified, and the program's title after a dash, as
// in "cat.jpg* — " and the title. With no picture, or one without a name, the title stands alone.
void TForm1::UpdateTitle() {
    // Whatever changes the title may change what the status bar says of the file.
    PictureStatus->PictureChanged();
    const QString& pictureName = files->PictureName();
    if (!document.HasPicture() || pictureName.isEmpty()) {
        setWindowTitle(ApplicationTitle);
        return;
    }
    const QString mark = document.Modified() ? QStringLiteral("*") : QString();
    setWindowTitle(pictureName + mark + QStringLiteral(" — ") + ApplicationTitle);
}

// Closing by the exit item or by the window's own button comes through here. When the question is
// cancelled or the save did not happen, the event is ignored: the window stays and nothing is
// stored.
void TForm1::closeEvent(QCloseEvent* event) {
    if (!files->SaveOrDropChanges()) {
        event->ignore();
        return;
    }
    QSettings().setValue(GeometryKey, saveGeometry());
    view->KeepZoom();
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!TFileCommands::DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString file = TFileCommands::DroppedFile(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    RunGuarded([this, &file] { files->OpenPictureFile(file); });
}

// A held key sends repeats; they are passed on, so ShowOriginal(true) is called once for one
// press.
void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backslash && !event->isAutoRepeat()) {
        RunGuarded([this] { view->ShowOriginal(true); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
    // Some platforms send a release with each repeat. Without the test the picture would flicker
    // between the two while the key is held.
    if (event->key() == Qt::Key_Backslash && !event->isAutoRepeat()) {
        view->ShowOriginal(false);
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

// A key or button let go in another window never reaches this one.
void TForm1::changeEvent(QEvent* event) {
    // The event comes on gaining the focus as well, so isActiveWindow picks out the loss. This
    // covers both the key and the compare button.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) view->ShowOriginal(false);
    QMainWindow::changeEvent(event);
}

// --- Handlers -------------------------------------------------------------------

void TForm1::N2Click() {
    RunGuarded([this] { files->OpenPicture(); });
}
void TForm1::N3Click() {
    RunGuarded([this] { files->SavePicture(); });
}
void TForm1::N18Click() {
    RunGuarded([this] { effects->UndoLastEffect(); });
}
void TForm1::N45Click() {
    RunGuarded([this] { effects->RedoEffect(); });
}
void TForm1::N6Click() {
    // Prints just as SpeedButton5Click does; the two differ in the caption of the warning shown
    // when there is no picture.
    RunGuarded([this] { files->PrintPicture(QString::fromUtf8(MakerName)); });
}
void TForm1::PrintPreviewItemClick() {
    RunGuarded([this] { files->PrintWithPreview(); });
}
void TForm1::SpeedButton5Click() {
    RunGuarded([this] { files->PrintPicture(ApplicationTitle); });
}
void TForm1::N8Click() {
    // close() sends a close event, so closeEvent still asks about unsaved work.
    RunGuarded([this] { close(); });
}
void TForm1::MySkinButton6Click() {
    RunGuarded([this] { view->Refresh(); });
}

void TForm1::N34Click() {
    RunGuarded([this] {
        ShowHelp(this, ProgramDir, QStringLiteral("open"), *services.Messages, *services.Shell);
    });
}
void TForm1::MySkinButton13Click() {
    // Differs from N34Click in the third argument, empty here where the menu passes "open".
    RunGuarded(
        [this] { ShowHelp(this, ProgramDir, QString(), *services.Messages, *services.Shell); });
}
void TForm1::N35Click() {
    RunGuarded([this] {
        WriteToSupport(this, QString::fromUtf8(SupportMailAddress), *services.Shell,
                       *services.Messages);
    });
}
void TForm1::N36Click() {
    RunGuarded([this] {
        OpenSite(this, QString::fromUtf8(SiteAddress), *services.Shell, *services.Messages);
    });
}
void TForm1::N43Click() {
    RunGuarded([this] {
        CheckForUpdates(this, QString::fromUtf8(SiteAddress), ProgramVersion, *services.Http,
                        *services.Messages, *services.Shell);
    });
}
void TForm1::N38Click() {
    RunGuarded([this] {
        if (aboutBox) aboutBox->exec();
    });
}

} // namespace tavrix
