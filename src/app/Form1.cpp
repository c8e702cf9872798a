#include "Form1.h"

#include "AccessLetters.h"
#include "BackgroundWork.h"
#include "BevelPanel.h"
#include "BuildSettings.h"
#include "FileFilters.h"
#include "FileRules.h"
#include "FirstLookAhead.h"
#include "Help.h"
#include "IconList.h"
#include "PictureView.h"
#include "UpdateCheck.h"
#include "WindowFont.h"
#include "dialogs/CropDialog.h"
#include "dialogs/ResizeDialog.h"
#include "dialogs/SelectionGeometry.h"
#include "platform/Errors.h"
#include "platform/Failures.h"
#include "platform/Parallel.h"
#include "skin/MySkinCtrls.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tavrix {

namespace {

const QString ApplicationTitle = QStringLiteral("Tavrix");
const QString OpenFirstText = QStringLiteral("Сначала откройте картинку!");
const QString UnsupportedFormatText =
    QStringLiteral("Неподдерживаемый формат файла. Откройте картинку BMP, JPEG, GIF, PNG, WebP, "
                   "TIFF, HEIC или AVIF.");
const QString SaveChangesText = QStringLiteral("Сохранить изменения в картинке?");
const QString ReplaceFileText = QStringLiteral("Файл «%1» уже существует. Заменить его?");

// Where the window keeps what it remembers between runs.
const QString GeometryKey = QStringLiteral("Window/Geometry");
const QString OpenFolderKey = QStringLiteral("Dialogs/OpenFolder");
const QString RecentFilesKey = QStringLiteral("Files/Recent");
// The view's zoom when the window closed: 0 when fitted, else the scale.
const QString ZoomKey = QStringLiteral("View/Zoom");

const QString RepeatNoneText = QStringLiteral("Повторить эффект");
const QString PastedPictureName = QStringLiteral("Вставленная картинка");
const QString OriginalLabel = QStringLiteral("Исходная");

// The save chooser's entries, in order.
constexpr TPictureFormat SaveEntries[] = {TPictureFormat::Bmp,  TPictureFormat::Jpeg,
                                          TPictureFormat::Gif,  TPictureFormat::Png,
                                          TPictureFormat::Webp, TPictureFormat::Tiff};

// A picture from a format that is only read (a phone's HEIC) is offered as JPEG, the
// photo format every program reads.
int SaveFilterEntry(TPictureFormat format) {
    const auto* entry = std::find(std::begin(SaveEntries), std::end(SaveEntries), format);
    if (entry == std::end(SaveEntries))
        entry = std::find(std::begin(SaveEntries), std::end(SaveEntries), TPictureFormat::Jpeg);
    return int(entry - std::begin(SaveEntries)) + 1;
}

// The desktop's pictures folder (XDG), or home where there is none.
QString PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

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

QAction* MenuItem(QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut, int icon) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (icon >= 0) action->setIcon(IconListIcon(icon));
    return action;
}

QAction* Separator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

// The local file a drag carries, when it carries one at all; of several, the first.
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The row the crop of the selection and of the crop dialog runs.
const TEffectCommand& CropCommand() {
    const auto rows = PictureCommands();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const TEffectCommand& c) {
        return c.Param == TEffectParam::Crop;
    });
    if (row == rows.end()) throw std::logic_error("the command table has no crop");
    return *row;
}

// "Печать [Ctrl+P]": the menu's tips in the toolbar's style.
void SetHint(QAction* action) {
    QString caption = action->text();
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const QString keys = action->shortcut().toString(QKeySequence::NativeText);
    action->setToolTip(keys.isEmpty() ? caption : caption + QStringLiteral(" [") + keys + u']');
}

QString MenuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A picture put on the clipboard by another program, as a 24-bit bitmap; what is
// transparent there lies on white, as it would on a page.
TBitmap ImageToBitmap(const QImage& image) {
    QImage flat(image.size(), QImage::Format_BGR888);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    TBitmap bitmap(flat.width(), flat.height(), pf24bit);
    const std::size_t rowBytes = std::size_t(flat.width()) * 3;
    for (int y = 0; y < flat.height(); ++y)
        std::copy_n(flat.constScanLine(y), rowBytes, bitmap.ScanLine(y));
    return bitmap;
}

// Puts the application's mouse cursor back to the default one, however many
// override cursors were set before.
void ResetCursor() {
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

TForm1::TForm1(TServices services, QWidget* parent)
    : QMainWindow(parent), services(std::move(services)) {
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
    RebuildRecentMenu();
    LinkToolbarHints();
    UpdateOutsideActions();
    KeepControlsWhole();
    resize(OuterWidth, OuterHeight);
    FormCreate();
    // Where the window was when it last closed; before it is shown, so that the
    // window system places it there at once. The first start centres it instead.
    placed = restoreGeometry(QSettings().value(GeometryKey).toByteArray());
    if (const double zoom = QSettings().value(ZoomKey).toDouble(); zoom > 0) startZoom = zoom;
}

struct TForm1::TOriginal {
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<const TBitmap> whole; // until packed, or for good when that failed
    TPackedLayout layout;
    TPageBytes bytes;
    bool packing = true;
    bool dropped = false; // nobody wants it any more: no need to wait or pack
};

TForm1::~TForm1() {
    document.OnChanged = nullptr;
    document.BeforeSnapshot = nullptr;
    // The packing of the original ends before the window goes.
    if (const std::shared_ptr<TOriginal> kept = original) {
        DropOriginal();
        std::unique_lock guard(kept->lock);
        kept->changed.wait(guard, [&kept] { return !kept->packing; });
    }
    // The history's background work may call back; it ends before the window goes.
    document.History().Store().WaitIdle();
    document.OnHistoryInMemory = nullptr;
}

void TForm1::FormCreate() {
    ProgramVersion = ProgramMajorVersion;
    ProgramDir = QCoreApplication::applicationDirPath();
    // The document was made with the window, its undo history empty; from now on
    // every change of the picture repaints the view at once, or, for a change made
    // by work on a worker thread, once the work is over.
    Image1->SetPicture(&document.Picture());
    document.OnChanged = [this] {
        if (QThread::currentThread() == thread())
            PictureChanged();
        else
            changedDuringWork = true;
    };
    UpdateUndoActions(); // nothing to undo or redo yet
    document.BeforeSnapshot = [this] { PackOriginal(); };
    // Heard on the history's background thread; told on ours, once per run.
    document.OnHistoryInMemory = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                services.Messages->Show(this, QString::fromUtf8(HistoryInMemoryText),
                                        ApplicationTitle, TMessageKind::Warning);
            },
            Qt::QueuedConnection);
    };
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

    column->addWidget(MySkinPanel1);
    column->addWidget(Image1, 1);
    column->addWidget(StatusBar1);
}

void TForm1::BuildToolbar() {
    theme = std::make_unique<TMySkinTheme>();
    MySkinTheme1 = theme.get();
    MySkinTheme1->SetStyle(sbtVista);
    ImageList1 = new TImageList(16, 16, this);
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
        {&TForm1::MySkinButton5, "MySkinButton5", 128, 18, &TForm1::MySkinButton5Click},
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
        button->OnClick = [this, handler = row.handler](QObject*) { (this->*handler)(); };
        this->*row.button = button;
    }
    // Stored with the first button; it has no caption to show it with.
    MySkinButton1->Font = TFont{"Tahoma", 8, clWhite, FontStyleBit(fsBold)};

    CompareButton = new TMySkinButton(MySkinPanel1);
    CompareButton->setObjectName(QStringLiteral("CompareButton"));
    CompareButton->setGeometry(258, 4, 30, 25);
    CompareButton->setCursor(Qt::PointingHandCursor);
    CompareButton->SkinSource().SetSkinTheme(MySkinTheme1);
    CompareButton->SetImageList(ImageList1);
    CompareButton->SetImageIndex(6);
    CompareButton->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers,
                                        int, int) {
        if (button == Qt::LeftButton) ShowOriginal(true);
    };
    CompareButton->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ShowOriginal(false);
    };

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
// hidden and its own handler still runs on a click.
void TForm1::LinkToolbarHints() {
    const std::pair<TMySkinButton*, QAction*> links[] = {
        {MySkinButton1, N2},  {MySkinButton2, N3},   {MySkinButton3, N6},   {MySkinButton4, N18},
        {MySkinButton5, N45}, {MySkinButton13, N34}, {MySkinButton12, N38},
    };
    for (const auto& [button, action] : links) {
        button->SetHideCaption(true);
        button->SetAction(action);
    }
    MySkinButton6->SetHint(u"Обновить");
    CompareButton->SetHint(u"Сравнить с исходной [\\]");
    for (const auto& [button, action] : links)
        button->ShowHint = true;
    MySkinButton6->ShowHint = true;
    CompareButton->ShowHint = true;
}

void TForm1::BuildMenus() {
    FileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    N2 = MenuItem(FileMenu, "N2", QStringLiteral("Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O), 0);
    N3 = MenuItem(FileMenu, "N3", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S),
                  1);
    N5 = Separator(FileMenu, "N5");
    N18 = MenuItem(FileMenu, "N18", QStringLiteral("Отмена эффекта"),
                   QKeySequence(Qt::CTRL | Qt::Key_Z), 5);
    N45 = MenuItem(FileMenu, "N45", QStringLiteral("Вернуть эффект"),
                   QKeySequence(Qt::CTRL | Qt::Key_Y), 18);
    N45->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    N6 = MenuItem(FileMenu, "N6", QStringLiteral("Печать"), QKeySequence(Qt::CTRL | Qt::Key_P), 2);
    N7 = Separator(FileMenu, "N7");
    N8 = MenuItem(FileMenu, "N8", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_Q), 14);
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N18, &QAction::triggered, this, &TForm1::N18Click);
    connect(N45, &QAction::triggered, this, &TForm1::N45Click);
    connect(N6, &QAction::triggered, this, &TForm1::N6Click);
    connect(N8, &QAction::triggered, this, &TForm1::N8Click);

    EffectsMenu = menuBar()->addMenu(QStringLiteral("Эффекты"));
    BuildDayCommands();
    for (const TEffectCommand& command : EffectCommands()) {
        QAction* action = EffectsMenu->addAction(
            QString::fromUtf8(command.Caption.data(), qsizetype(command.Caption.size())));
        action->setObjectName(
            QString::fromUtf8(command.Control.data(), qsizetype(command.Control.size())));
        connect(action, &QAction::triggered, this, [this, &command] { RunEffectCommand(command); });
        effectActions.emplace(std::string(command.Control), action);
    }
    UpdateEffectActions();

    BuildPictureMenu();

    HelpMenu = menuBar()->addMenu(QStringLiteral("Справка"));
    N34 = MenuItem(HelpMenu, "N34", QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), 11);
    N35 = MenuItem(HelpMenu, "N35", QStringLiteral("Техническая поддержка"), {}, 16);
    N36 = MenuItem(HelpMenu, "N36", QStringLiteral("Сайт"), {}, 15);
    N43 = MenuItem(HelpMenu, "N43", QStringLiteral("Проверить наличие обновлений"), {}, 17);
    N38 = MenuItem(HelpMenu, "N38", QStringLiteral("О программе"), {}, 12);
    connect(N34, &QAction::triggered, this, &TForm1::N34Click);
    connect(N35, &QAction::triggered, this, &TForm1::N35Click);
    connect(N36, &QAction::triggered, this, &TForm1::N36Click);
    connect(N43, &QAction::triggered, this, &TForm1::N43Click);
    connect(N38, &QAction::triggered, this, &TForm1::N38Click);
}

// The "Изображение" menu: its rows and separators come from the command table; the
// rows the window handles alone find their handler here by the item's name.
void TForm1::BuildPictureMenu() {
    PictureMenu = menuBar()->addMenu(QStringLiteral("Изображение"));
    const std::pair<std::string_view, void (TForm1::*)()> windowHandlers[] = {
        {"SelectAll1", &TForm1::SelectAll1Click},
        {"SelectNone1", &TForm1::SelectNone1Click},
        {"CropDialog1", &TForm1::CropDialog1Click},
    };
    for (const TEffectCommand& command : PictureCommands()) {
        if (command.SeparatorBefore) PictureMenu->addSeparator();
        QAction* action = PictureMenu->addAction(Utf8(command.Caption));
        action->setObjectName(Utf8(command.Control));
        QList<QKeySequence> keys;
        for (std::string_view key : command.Keys)
            if (!key.empty())
                keys.append(QKeySequence::fromString(Utf8(key), QKeySequence::PortableText));
        action->setShortcuts(keys);
        if (command.Route == TEffectRoute::Window) {
            const auto handler =
                std::find_if(std::begin(windowHandlers), std::end(windowHandlers),
                             [&](const auto& entry) { return entry.first == command.Control; });
            if (handler == std::end(windowHandlers)) {
                action->setEnabled(false); // a row this window does not know yet
            } else {
                connect(action, &QAction::triggered, this, handler->second);
            }
        } else {
            connect(action, &QAction::triggered, this,
                    [this, &command] { RunPictureCommand(command); });
        }
        effectActions.emplace(std::string(command.Control), action);
    }
}

void TForm1::BuildPictureDialogs() {
    ResizeDialog1 = new TResizeDialog(this);
    CropDialog1 = new TCropDialog(this);
    CropDialog1->setModal(false);
    // The dialog and the view show the same rectangle: numbers typed move it in the
    // view, and a drag in the view changes the numbers.
    CropDialog1->OnRectTyped = [this](const QRect& rect) { Image1->SetSelection(rect); };
    CropDialog1->OnAspectChosen = [this](int choice) { Image1->SetAspectChoice(choice); };
    CropDialog1->OnCrop = [this](const QRect& rect) { RunGuarded([&] { CropTo(rect); }); };
    Image1->OnSelectionChanged = [this] {
        if (CropDialog1->isVisible() && Image1->HasSelection())
            CropDialog1->ShowRect(PictureSize(), Image1->Selection());
    };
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
    EffectsMenu->addAction(RepeatItem);
    Separator(EffectsMenu, "RepeatSeparator");
    EffectsMenu->setToolTipsVisible(true);

    connect(NextItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { OpenNeighbour(1); }); });
    connect(PreviousItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { OpenNeighbour(-1); }); });
    connect(CopyItem, &QAction::triggered, this, [this] { RunGuarded([this] { CopyPicture(); }); });
    connect(PasteItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { PastePicture(); }); });
    connect(RepeatItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { RepeatEffect(); }); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TForm1::UpdatePasteAction);
    UpdatePasteAction();
    UpdateDayActions();
}

void TForm1::RebuildRecentMenu() {
    // The entry being picked may be the one running this: its action goes later.
    for (QAction* old : RecentMenu->actions()) {
        RecentMenu->removeAction(old);
        old->deleteLater();
    }
    const QStringList files = RecentFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString name = MenuText(QFileInfo(files[i]).fileName());
        // Nine digits to press; the tenth entry is reached by the arrows.
        const QString number = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("10 ");
        QAction* entry = RecentMenu->addAction(number + name);
        entry->setToolTip(files[i]);
        connect(entry, &QAction::triggered, this,
                [this, path = files[i]] { RunGuarded([this, &path] { OpenRecentFile(path); }); });
    }
    if (!files.isEmpty()) RecentMenu->addSeparator();
    RecentClearItem = RecentMenu->addAction(QStringLiteral("&Очистить список"));
    RecentClearItem->setObjectName(QStringLiteral("RecentClearItem"));
    RecentClearItem->setEnabled(!files.isEmpty());
    connect(RecentClearItem, &QAction::triggered, this, [this] { ClearRecentFiles(); });
}

QStringList TForm1::RecentFiles() const {
    return QSettings().value(RecentFilesKey).toStringList();
}

void TForm1::AddRecentFile(const QString& path) {
    QSettings().setValue(RecentFilesKey,
                         WithRecentFile(RecentFiles(), QFileInfo(path).absoluteFilePath()));
    RebuildRecentMenu();
}

void TForm1::ClearRecentFiles() {
    QSettings().remove(RecentFilesKey);
    RebuildRecentMenu();
}

void TForm1::OpenRecentFile(const QString& path) {
    if (QFileInfo::exists(path)) {
        OpenPictureFile(path);
        return;
    }
    QSettings().setValue(RecentFilesKey, WithoutFile(RecentFiles(), path));
    RebuildRecentMenu();
    const std::string text =
        FailureText(TFailure::FileNotFound, {.Path = path.toStdString()}, TLanguage::Russian);
    services.Messages->Show(this, QString::fromStdString(text), ApplicationTitle,
                            TMessageKind::Warning);
}

void TForm1::OpenNeighbour(int step) {
    const QString current = QFile::decodeName(document.FilePath().c_str());
    if (current.isEmpty()) return;
    const QString neighbour = NeighbourFile(current, step);
    if (!neighbour.isEmpty()) OpenPictureFile(neighbour);
}

void TForm1::UpdateDayActions() {
    const bool fromFile = document.HasPicture() && !document.FilePath().empty();
    NextItem->setEnabled(fromFile);
    PreviousItem->setEnabled(fromFile);
    CopyItem->setEnabled(document.HasPicture());
    if (lastCommand) {
        const QString name =
            QString::fromUtf8(lastCommand->Caption.data(), qsizetype(lastCommand->Caption.size()));
        RepeatItem->setText(QStringLiteral("&Повторить: ") + MenuText(name));
    }
    RepeatItem->setEnabled(lastCommand != nullptr);
    SetHint(RepeatItem);
}

void TForm1::UpdatePasteAction() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    PasteItem->setEnabled(data && data->hasImage());
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placed) return;
    placed = true;
    // The outer size counts the window frame, which is only known once shown.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(OuterWidth - frame.width(), OuterHeight - frame.height());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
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
    MySkinPanel1->setMinimumWidth(reach(MySkinPanel1).right() + 1 + 3);
}

void TForm1::SetDialogOpener(std::string_view dialogClass, DialogOpener opener) {
    if (opener)
        dialogOpeners.insert_or_assign(std::string(dialogClass), std::move(opener));
    else if (auto it = dialogOpeners.find(dialogClass); it != dialogOpeners.end())
        dialogOpeners.erase(it);
    UpdateEffectActions();
}

void TForm1::UpdateEffectActions() {
    for (const TEffectCommand& command : EffectCommands()) {
        bool ready = !command.Dialog || dialogOpeners.contains(command.Dialog->ClassName);
        if (command.Param == TEffectParam::Color) ready = ready && services.Colors != nullptr;
        if (QAction* action = EffectAction(command.Control)) action->setEnabled(ready);
    }
}

// A command whose outside service is missing stays disabled rather than failing.
void TForm1::UpdateOutsideActions() {
    const bool printer = services.Printer != nullptr;
    const bool shell = services.Shell != nullptr;
    N6->setEnabled(printer);
    SpeedButton5->setEnabled(printer);
    MySkinButton3->setEnabled(printer);
    for (QAction* action : {N34, N35, N36})
        action->setEnabled(shell);
    MySkinButton13->setEnabled(shell);
    N43->setEnabled(shell && services.Http != nullptr);
    N38->setEnabled(aboutBox != nullptr);
    MySkinButton12->setEnabled(aboutBox != nullptr);
}

void TForm1::SetAboutBox(QDialog* box) {
    aboutBox = box;
    UpdateOutsideActions();
}

QAction* TForm1::EffectAction(std::string_view control) const {
    const auto it = effectActions.find(control);
    return it == effectActions.end() ? nullptr : it->second;
}

void TForm1::RunGuarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const ECancelled&) {
        // The user stopped the work and knows it.
    } catch (const std::bad_alloc&) {
        // A large photo and its undo steps can still run out of memory; the
        // library's own text says nothing to a user.
        ShowErrorReport(QStringLiteral("Недостаточно памяти"));
    } catch (const std::exception& error) {
        ShowErrorReport(QString::fromStdString(RussianText(error)));
    } catch (...) {
        ShowErrorReport(QStringLiteral("Неизвестная ошибка"));
    }
}

void TForm1::ShowErrorReport(const QString& text) {
    try {
        services.Messages->Show(this, text, ApplicationTitle, TMessageKind::Error);
    } catch (...) {
        // The report itself failed; nothing is left to tell the user with.
    }
}

void TForm1::PictureChanged() {
    ShowOriginal(false);
    // Undo may bring back a picture of another file, with another profile.
    Image1->SetColourProfile(document.Metadata().Icc);
    Image1->PictureChanged();
    ShowPictureChange();
}

QSize TForm1::PictureSize() const {
    return {document.Picture().Width(), document.Picture().Height()};
}

void TForm1::ShowPictureChange() {
    // The crop dialog's numbers belong to a picture of another size.
    if (CropDialog1 && CropDialog1->isVisible() && CropDialog1->PictureSize() != PictureSize())
        CropDialog1->hide();
    Image1->repaint();
    UpdateDayActions();
    UpdateTitle();
    UpdateUndoActions();
}

// The toolbar buttons follow the menu items.
void TForm1::UpdateUndoActions() {
    N18->setEnabled(!document.History().Empty());
    N45->setEnabled(document.CanRedo());
}

void TForm1::UpdateTitle() {
    if (!document.HasPicture() || pictureName.isEmpty()) {
        setWindowTitle(ApplicationTitle);
        return;
    }
    const QString mark = document.Modified() ? QStringLiteral("*") : QString();
    setWindowTitle(pictureName + mark + QStringLiteral(" — ") + ApplicationTitle);
}

bool TForm1::SaveOrDropChanges() {
    if (!document.HasPicture() || !document.Modified()) return true;
    switch (services.Messages->Show(this, SaveChangesText, ApplicationTitle,
                                    TMessageKind::QuestionOrCancel)) {
    case TMessageAnswer::Yes:
        RunGuarded([this] { SavePicture(); });
        // A cancelled or failed save keeps the work.
        return !document.Modified();
    case TMessageAnswer::No:
        return true;
    default:
        return false;
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!SaveOrDropChanges()) {
        event->ignore();
        return;
    }
    QSettings().setValue(GeometryKey, saveGeometry());
    QSettings().setValue(ZoomKey, Image1->Fitted() ? 0.0 : Image1->Scale());
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    RunGuarded([this, &file] { OpenPictureFile(file); });
}

void TForm1::OpenCommandLineFiles(const QStringList& files, std::ostream& notes,
                                  TFirstLookAhead* ahead) {
    if (files.isEmpty()) return;
    for (qsizetype i = 1; i < files.size(); ++i)
        notes << "tavrix: one picture at a time; ignored: " << files[i].toStdString() << '\n';
    RunGuarded([this, &files, ahead] { OpenPictureFile(files.first(), ahead); });
}

// --- Picture files --------------------------------------------------------------

TFileDialogRequest TForm1::OpenRequest() const {
    TFileDialogRequest request{TFileDialogKind::Open, OpenFilterText, openFilterIndex};
    const QString current = QFile::decodeName(document.FilePath().c_str());
    if (document.HasPicture() && !current.isEmpty())
        request.Folder = QFileInfo(current).absolutePath();
    else
        request.Folder = QSettings().value(OpenFolderKey).toString();
    if (request.Folder.isEmpty() || !QFileInfo(request.Folder).isDir())
        request.Folder = PicturesFolder();
    return request;
}

TFileDialogRequest TForm1::SaveRequest() const {
    TFileDialogRequest request{TFileDialogKind::Save, SaveFilterText, saveFilterIndex};
    const QString current = QFile::decodeName(document.FilePath().c_str());
    if (current.isEmpty()) {
        request.Folder = PicturesFolder();
        return request;
    }
    const QFileInfo file(current);
    request.Folder = file.absolutePath();
    // The writer appends the extension of the chosen entry.
    const std::string name = file.fileName().toStdString();
    request.FileName =
        QString::fromStdString(name.substr(0, name.size() - ExtensionOfPath(name).size()));
    if (const auto format = document.FileFormat()) request.FilterIndex = SaveFilterEntry(*format);
    return request;
}

void TForm1::OpenPicture() {
    const auto answer = services.Files->Choose(this, OpenRequest());
    if (!answer) return;
    openFilterIndex = answer->FilterIndex;
    QSettings().setValue(OpenFolderKey, QFileInfo(answer->FileName).absolutePath());
    OpenPictureFile(answer->FileName);
}

void TForm1::OpenPictureFile(const QString& fileName, TFirstLookAhead* ahead) {
    if (const auto format = FormatFromExtension(ExtensionOfPath(fileName.toStdString()))) {
        if (!SaveOrDropChanges()) return;
        const std::string path = QFile::encodeName(fileName).toStdString();
        // The first look comes from the reader's side thread; one that arrives after
        // the open is over, or after it failed or was stopped, is dropped.
        const std::uint64_t open = ++openCount;
        struct TFirstLookEnd {
            TForm1* form;
            ~TFirstLookEnd() {
                ++form->openCount;
                form->Image1->EndFirstLook();
            }
        } firstLookEnd{this};
        auto firstLook = [this, open](TFirstLook look) {
            auto shared = std::make_shared<TFirstLook>(std::move(look));
            QMetaObject::invokeMethod(
                this,
                [this, open, shared] {
                    // Where the whole picture will come, so that nothing moves then.
                    if (open == openCount && BackgroundWorkRunning())
                        Image1->ShowFirstLook(shared->Picture, {shared->Width, shared->Height},
                                              startZoom);
                },
                Qt::QueuedConnection);
        };
        // A first look begun at the program's start is handed over as the reader's
        // own would be, and the reader makes none.
        std::future<TFirstLook> early = ahead ? ahead->Take(path) : std::future<TFirstLook>();
        const bool lookAhead = early.valid();
        const auto handOver = [&early, &firstLook] {
            try {
                TFirstLook look = early.get();
                if (!look.Picture.Empty()) firstLook(std::move(look));
            } catch (...) {
                // only a look is lost; the whole read goes on
            }
        };
        // One made already is sent before the work starts, not in a race with it.
        std::jthread earlyLook;
        if (lookAhead) {
            if (early.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                handOver();
            else
                earlyLook = std::jthread(handOver);
        }
        RunWork(
            [&] {
                document.Open(*format, path, lookAhead ? TFirstLookSink() : firstLook);
                KeepOriginal();
            },
            false);
        Image1->DropSelection();
        // A newly opened picture is seen whole first; the first of a run at the zoom
        // the last run ended with.
        if (startZoom)
            Image1->ZoomTo(*std::exchange(startZoom, std::nullopt), Image1->ViewCenter());
        else
            Image1->ZoomToFit();
        pictureName = QFileInfo(fileName).fileName();
        UpdateTitle();
        AddRecentFile(fileName);
    } else {
        services.Messages->Show(this, UnsupportedFormatText, ApplicationTitle,
                                TMessageKind::Warning);
    }
    // Also when nothing was loaded; a reader's error has left before this.
    Image1->SetCenter(true);
}

void TForm1::SavePicture() {
    if (!document.HasPicture()) {
        services.Messages->Show(this, OpenFirstText, ApplicationTitle, TMessageKind::Warning);
        return;
    }
    const auto answer = services.Files->Choose(this, SaveRequest());
    if (!answer) return;
    saveFilterIndex = answer->FilterIndex;
    if (answer->FilterIndex < 1 || answer->FilterIndex > int(std::size(SaveEntries))) return;
    const TPictureFormat format = SaveEntries[answer->FilterIndex - 1];
    const QString written = SavedFileName(answer->FileName, format);
    // The chooser asked about the name it was given, not about the one mended here.
    if (written != answer->FileName && QFileInfo::exists(written) &&
        services.Messages->Show(this, ReplaceFileText.arg(QFileInfo(written).fileName()),
                                ApplicationTitle, TMessageKind::Question) != TMessageAnswer::Yes)
        return;
    const std::string path = QFile::encodeName(written).toStdString();
    TSaveChoices choices;
    if ((format == TPictureFormat::Jpeg || format == TPictureFormat::Webp) &&
        services.JpegOptions) {
        const TPictureDocument& picture = document;
        const auto asked =
            services.JpegOptions->Ask(this, format, [&picture, format](const TSaveChoices& c) {
                return EncodePicture(format, picture.Picture(), picture.SaveOptions(c)).size();
            });
        if (!asked) return;
        choices = *asked;
    }
    // A stopped save leaves the file that was there, and no other.
    RunWork([&] { document.Save(format, path, choices); }, false);
    pictureName = QFileInfo(written).fileName();
    UpdateTitle();
    AddRecentFile(written);
    UpdateDayActions();
}

// --- Effects and undo -----------------------------------------------------------

// An older step is unpacked first, which on a large photo takes a while.
// The selection was made on the picture as it was; a step either way drops it.
void TForm1::UndoLastEffect() {
    Image1->DropSelection();
    RunWork([this] { document.UndoLastEffect(); }, false);
}

void TForm1::RedoEffect() {
    Image1->DropSelection();
    RunWork([this] { document.RedoEffect(); }, false);
}

void TForm1::TakeBackLastEffect() {
    RunGuarded([this] { document.TakeBackLastEffect(); });
}

void TForm1::RunEffectCommand(const TEffectCommand& command) {
    RunGuarded([&] {
        if (command.Dialog) {
            const auto opener = dialogOpeners.find(command.Dialog->ClassName);
            if (opener == dialogOpeners.end() || !document.HasPicture()) return;
            // Copying a large photo into the history takes a moment.
            RunWork(
                [this] {
                    document.PushUndoSnapshot();
                    // Stopped meanwhile: no dialog, and no snapshot left for it.
                    if (StopRequested()) {
                        document.DiscardSnapshot();
                        throw ECancelled();
                    }
                },
                false);
            opener->second(command);
            return;
        }
        if (command.Param == TEffectParam::Color) {
            // The colour is asked on this thread, before the work. A cancelled choice
            // still leaves the command's snapshot on the history, as when the
            // snapshot came first, and runs nothing.
            if (!document.HasPicture()) return;
            const std::optional<TColor> color = services.Colors->Choose(this);
            if (!color) {
                RunWork([this] { document.PushUndoSnapshot(); });
                return;
            }
            TEffectArgs args;
            args.Color = *color;
            RunWork([&] { document.RunCommand(command, args); });
            EffectApplied(command, args);
            return;
        }
        // Some effects take seconds on a large photo: show that the program is busy.
        // Afterwards the cursor is the default one, whatever it was before.
        struct CursorReset {
            ~CursorReset() { ResetCursor(); }
        } reset;
        if (!document.HasPicture()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        RunWork([&] { document.RunCommand(command); });
        EffectApplied(command, {});
    });
}

void TForm1::RunPictureCommand(const TEffectCommand& command) {
    RunGuarded([&] {
        if (!document.HasPicture()) return;
        if (command.Param == TEffectParam::Crop) {
            CropTo(Image1->Selection());
            return;
        }
        TEffectArgs args;
        if (command.Param == TEffectParam::Resize) {
            const std::optional<TResizeArgs> size = ResizeDialog1->Ask(PictureSize());
            if (!size) return;
            args.Resize = *size;
        }
        Reshape(command, args);
    });
}

void TForm1::CropTo(const QRect& rect) {
    if (!document.HasPicture() || rect.isEmpty()) return;
    TEffectArgs args;
    args.Crop = Bounds(rect.x(), rect.y(), rect.width(), rect.height());
    Reshape(CropCommand(), args);
    Image1->DropSelection(); // also after a crop that kept the whole picture
    CropDialog1->hide();
}

void TForm1::OpenCropDialog() {
    if (!document.HasPicture()) return;
    // Without a selection the dialog starts from the largest rectangle of the aspect.
    if (!Image1->HasSelection())
        Image1->SetSelection(LargestSelection(PictureSize(), Image1->Aspect()));
    CropDialog1->ShowAspect(Image1->AspectChoice());
    CropDialog1->ShowRect(PictureSize(), Image1->Selection());
    if (!CropDialog1->isVisible()) PlaceCropDialog();
    CropDialog1->show();
    CropDialog1->raise();
    CropDialog1->activateWindow();
}

// Beside the window where the screen has room for it, so that the selection stays in
// sight; otherwise over the top right corner of the view.
void TForm1::PlaceCropDialog() {
    CropDialog1->adjustSize();
    const QSize size = CropDialog1->size();
    const QRect frame = frameGeometry();
    QPoint at(frame.right() + 9, frame.top());
    const QScreen* screen = this->screen();
    if (!screen || at.x() + size.width() > screen->availableGeometry().right())
        at = Image1->mapToGlobal(QPoint(Image1->width() - size.width() - 24, 24));
    CropDialog1->move(at);
}

void TForm1::Reshape(const TEffectCommand& command, const TEffectArgs& args) {
    struct CursorReset {
        ~CursorReset() { ResetCursor(); }
    } reset;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The routines count the rows of the picture they make themselves.
    RunWork([&] { document.RunCommand(command, args); }, false);
}

void TForm1::EffectApplied(const TEffectCommand& command, const TEffectArgs& args) {
    lastCommand = &command;
    lastArgs = args;
    UpdateDayActions();
}

// The menu's own route with the arguments kept: a dialog's routine runs at once.
void TForm1::RepeatEffect() {
    if (!lastCommand || !document.HasPicture()) return;
    const TEffectCommand& command = *lastCommand;
    const TEffectArgs args = lastArgs;
    struct CursorReset {
        ~CursorReset() { ResetCursor(); }
    } reset;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunWork([&] { document.RunCommand(command, args); });
}

void TForm1::KeepOriginal() {
    DropOriginal();
    originalPending = true;
}

bool TForm1::OriginalPacked() const {
    if (!original) return false;
    const std::lock_guard guard(original->lock);
    return !original->packing && !original->whole;
}

void TForm1::DropOriginal() {
    if (!original) return;
    {
        const std::lock_guard guard(original->lock);
        original->dropped = true;
    }
    original->changed.notify_all();
    original.reset();
}

void TForm1::PackOriginal() {
    if (!std::exchange(originalPending, false)) return;
    auto kept = std::make_shared<TOriginal>();
    kept->whole = std::make_shared<const TBitmap>(document.Picture());
    RunOnBackgroundLane([kept] {
        std::unique_lock guard(kept->lock);
        // The change this copy was made for is still on its way to the screen.
        kept->changed.wait_for(guard, std::chrono::milliseconds(250),
                               [&kept] { return kept->dropped; });
        if (!kept->dropped) {
            guard.unlock();
            TPackedLayout layout;
            TPageBytes bytes;
            bool packed = false;
            try {
                bytes = PackPicture(*kept->whole, layout);
                packed = true;
            } catch (...) {
                // Out of memory: the whole copy stays the original.
            }
            guard.lock();
            if (packed) {
                kept->layout = std::move(layout);
                kept->bytes = std::move(bytes);
                kept->whole.reset();
            }
        }
        kept->packing = false;
        guard.unlock();
        kept->changed.notify_all();
    });
    original = std::move(kept);
}

void TForm1::ShowOriginal(bool shown) {
    if (shown == showingOriginal) return;
    if (shown) {
        if (!document.HasPicture() || (!originalPending && !original)) return;
        showingOriginal = true;
        if (!originalPending) {
            std::unique_lock guard(original->lock);
            if (original->whole) {
                originalWhole = original->whole;
                guard.unlock();
                Image1->SetPicture(originalWhole.get());
            } else {
                UnpackPicture(original->layout, original->bytes.Data(), originalShown);
                guard.unlock();
                Image1->SetPicture(&originalShown);
            }
        }
        Image1->SetCornerLabel(OriginalLabel);
    } else {
        showingOriginal = false;
        // A picture not yet changed was shown as it is: nothing to put back.
        if (!originalShown.Empty() || originalWhole) {
            Image1->SetPicture(&document.Picture());
            originalShown = TBitmap();
            originalWhole.reset();
        }
        Image1->SetCornerLabel({});
    }
    Image1->repaint();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backslash && !event->isAutoRepeat()) {
        RunGuarded([this] { ShowOriginal(true); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backslash && !event->isAutoRepeat()) {
        ShowOriginal(false);
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

// A key or button let go in another window never reaches this one.
void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ShowOriginal(false);
    QMainWindow::changeEvent(event);
}

void TForm1::CopyPicture() {
    if (!document.HasPicture()) {
        services.Messages->Show(this, OpenFirstText, ApplicationTitle, TMessageKind::Warning);
        return;
    }
    // Converting a large photo takes a moment; the picture holds still meanwhile.
    QImage image;
    RunWork([&] { image = TPictureView::Convert(document.Picture()); }, false);
    QGuiApplication::clipboard()->setImage(image);
}

void TForm1::PastePicture() {
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) return;
    if (!SaveOrDropChanges()) return;
    RunWork(
        [&] {
            TBitmap pasted = ImageToBitmap(image);
            // The picture before goes into the history as it leaves: it is nobody's
            // original any more, so not worth packing.
            originalPending = false;
            document.Paste(std::move(pasted));
            KeepOriginal();
        },
        false);
    Image1->ZoomToFit();
    pictureName = PastedPictureName;
    UpdateTitle();
    Image1->SetCenter(true);
}

void TForm1::RunWork(const std::function<void()>& work, bool byRows) {
    std::exception_ptr error;
    // Keys pressed meanwhile are held and given afterwards, but their shortcut is
    // looked up at once: an undo pressed during the work that adds the first step
    // must find it. Once the work is over the item says again whether it can act.
    N18->setEnabled(true);
    // The work may change the picture's rows or give it new ones: the view keeps
    // to what it holds of its own until the work is over.
    const bool wasBusy = Image1->PictureBusy();
    Image1->SetPictureBusy(true);
    try {
        RunInBackground(this, work, byRows ? document.Picture().Height() : 0);
    } catch (...) {
        error = std::current_exception();
    }
    Image1->SetPictureBusy(wasBusy);
    // The worker's changes reach the view before its error, as they did when
    // everything ran here.
    if (std::exchange(changedDuringWork, false)) PictureChanged();
    // Work may add a step without changing the picture (a dialog's snapshot).
    UpdateUndoActions();
    if (error) std::rethrow_exception(error);
}

// --- Printing, help, the maker's site and the update check ----------------------

void TForm1::PrintPicture(const QString& caption) {
    if (!document.HasPicture()) {
        services.Messages->Show(this, OpenFirstText, caption, TMessageKind::Warning);
        return;
    }
    RunWork([this] { services.Printer->PrintStretched(document.Picture()); }, false);
}

void TForm1::ShowHelp(const QString& verb) {
    tavrix::ShowHelp(this, ProgramDir, verb, *services.Messages, *services.Shell);
}

void TForm1::OpenSite() {
    tavrix::OpenSite(QString::fromUtf8(SiteAddress), *services.Shell);
}

void TForm1::WriteToSupport() {
    tavrix::WriteToSupport(QString::fromUtf8(SupportMailAddress), *services.Shell);
}

void TForm1::CheckForUpdates() {
    tavrix::CheckForUpdates(this, QString::fromUtf8(SiteAddress), ProgramVersion, *services.Http,
                            *services.Messages, *services.Shell);
}

void TForm1::ShowAboutBox() {
    if (aboutBox) aboutBox->exec();
}

// --- Handlers -------------------------------------------------------------------

void TForm1::N2Click() {
    RunGuarded([this] { OpenPicture(); });
}
void TForm1::SpeedButton1Click() {
    RunGuarded([this] { OpenPicture(); });
}
void TForm1::MySkinButton1Click() {
    RunGuarded([this] { OpenPicture(); });
}

void TForm1::N3Click() {
    RunGuarded([this] { SavePicture(); });
}
void TForm1::SpeedButton2Click() {
    RunGuarded([this] { SavePicture(); });
}
void TForm1::MySkinButton2Click() {
    RunGuarded([this] { SavePicture(); });
}

void TForm1::N18Click() {
    RunGuarded([this] { UndoLastEffect(); });
}
void TForm1::MySkinButton4Click() {
    RunGuarded([this] { UndoLastEffect(); });
}

void TForm1::N45Click() {
    RunGuarded([this] { RedoEffect(); });
}
void TForm1::MySkinButton5Click() {
    RunGuarded([this] { RedoEffect(); });
}

void TForm1::MySkinButton6Click() {
    RunGuarded([this] { Image1->repaint(); });
}

void TForm1::N8Click() {
    RunGuarded([this] { close(); });
}

void TForm1::SpeedButton5Click() {
    RunGuarded([this] { PrintPicture(ApplicationTitle); });
}
void TForm1::N6Click() {
    RunGuarded([this] { PrintPicture(QString::fromUtf8(MakerName)); });
}
void TForm1::MySkinButton3Click() {
    RunGuarded([this] { PrintPicture(QString::fromUtf8(MakerName)); });
}

void TForm1::N34Click() {
    RunGuarded([this] { ShowHelp(QStringLiteral("open")); });
}
void TForm1::MySkinButton13Click() {
    RunGuarded([this] { ShowHelp(QString()); });
}
void TForm1::N35Click() {
    RunGuarded([this] { WriteToSupport(); });
}
void TForm1::N36Click() {
    RunGuarded([this] { OpenSite(); });
}
void TForm1::N43Click() {
    RunGuarded([this] { CheckForUpdates(); });
}
void TForm1::N38Click() {
    RunGuarded([this] { ShowAboutBox(); });
}
void TForm1::MySkinButton12Click() {
    RunGuarded([this] { ShowAboutBox(); });
}

void TForm1::SelectAll1Click() {
    RunGuarded([this] { Image1->SelectAll(); });
}
void TForm1::SelectNone1Click() {
    RunGuarded([this] { Image1->DropSelection(); });
}
void TForm1::CropDialog1Click() {
    RunGuarded([this] { OpenCropDialog(); });
}

} // namespace tavrix
