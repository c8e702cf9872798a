#include "Form1.h"

#include "AccessLetters.h"
#include "BackgroundWork.h"
#include "BevelPanel.h"
#include "BuildSettings.h"
#include "FileFilters.h"
#include "Help.h"
#include "IconList.h"
#include "PictureView.h"
#include "UpdateCheck.h"
#include "WindowFont.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "skin/MySkinCtrls.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <utility>

namespace tavrix {

namespace {

const QString ApplicationTitle = QStringLiteral("Tavrix");
const QString OpenFirstText = QStringLiteral("Сначала откройте картинку!");
const QString UnsupportedFormatText =
    QStringLiteral("Неподдерживаемый формат файла. Откройте картинку BMP, JPEG, GIF или PNG.");
const QString SaveChangesText = QStringLiteral("Сохранить изменения в картинке?");
const QString ReplaceFileText = QStringLiteral("Файл «%1» уже существует. Заменить его?");

// Where the window keeps what it remembers between runs.
const QString GeometryKey = QStringLiteral("Window/Geometry");
const QString OpenFolderKey = QStringLiteral("Dialogs/OpenFolder");

// The save chooser's entries, in order.
constexpr TPictureFormat SaveEntries[] = {TPictureFormat::Bmp, TPictureFormat::Jpeg,
                                          TPictureFormat::Gif, TPictureFormat::Png};

int SaveFilterEntry(TPictureFormat format) {
    return int(std::find(std::begin(SaveEntries), std::end(SaveEntries), format) -
               std::begin(SaveEntries)) +
           1;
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

    for (int x : {95, 188}) {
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
    for (const auto& [button, action] : links)
        button->ShowHint = true;
    MySkinButton6->ShowHint = true;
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
    for (const TEffectCommand& command : EffectCommands()) {
        QAction* action = EffectsMenu->addAction(
            QString::fromUtf8(command.Caption.data(), qsizetype(command.Caption.size())));
        action->setObjectName(
            QString::fromUtf8(command.Control.data(), qsizetype(command.Control.size())));
        connect(action, &QAction::triggered, this, [this, &command] { RunEffectCommand(command); });
        effectActions.emplace(std::string(command.Control), action);
    }
    UpdateEffectActions();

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
    // Undo may bring back a picture of another file, with another profile.
    Image1->SetColourProfile(document.Metadata().Icc);
    Image1->PictureChanged();
    ShowPictureChange();
}

void TForm1::PictureChanged(QImage converted) {
    Image1->SetColourProfile(document.Metadata().Icc);
    Image1->PictureChanged(std::move(converted));
    ShowPictureChange();
}

void TForm1::ShowPictureChange() {
    Image1->repaint();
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

void TForm1::OpenCommandLineFiles(const QStringList& files, std::ostream& notes) {
    if (files.isEmpty()) return;
    for (qsizetype i = 1; i < files.size(); ++i)
        notes << "tavrix: one picture at a time; ignored: " << files[i].toStdString() << '\n';
    RunGuarded([this, &files] { OpenPictureFile(files.first()); });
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

void TForm1::OpenPictureFile(const QString& fileName) {
    if (const auto format = FormatFromExtension(ExtensionOfPath(fileName.toStdString()))) {
        if (!SaveOrDropChanges()) return;
        const std::string path = QFile::encodeName(fileName).toStdString();
        RunWork([&] { document.Open(*format, path); }, false);
        Image1->ZoomToFit(); // a newly opened picture is seen whole first
        pictureName = QFileInfo(fileName).fileName();
        UpdateTitle();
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
    if (format == TPictureFormat::Jpeg && services.JpegOptions) {
        const TPictureDocument& picture = document;
        const auto asked = services.JpegOptions->Ask(this, [&picture](const TSaveChoices& c) {
            return EncodePicture(TPictureFormat::Jpeg, picture.Picture(), picture.SaveOptions(c))
                .size();
        });
        if (!asked) return;
        choices = *asked;
    }
    // A stopped save leaves the file that was there, and no other.
    RunWork([&] { document.Save(format, path, choices); }, false);
    pictureName = QFileInfo(written).fileName();
    UpdateTitle();
}

// --- Effects and undo -----------------------------------------------------------

// An older step is unpacked first, which on a large photo takes a while.
void TForm1::UndoLastEffect() {
    RunWork([this] { document.UndoLastEffect(); }, false);
}

void TForm1::RedoEffect() {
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
            return;
        }
        // Some effects take seconds on a large photo: show that the program is busy.
        // Afterwards the cursor is the default one, whatever it was before.
        struct CursorReset {
            ~CursorReset() { ResetCursor(); }
        } reset;
        if (document.HasPicture()) QApplication::setOverrideCursor(Qt::WaitCursor);
        RunWork([&] { document.RunCommand(command); });
    });
}

void TForm1::RunWork(const std::function<void()>& work, bool byRows) {
    std::exception_ptr error;
    std::optional<QImage> converted;
    // Keys pressed meanwhile are held and given afterwards, but their shortcut is
    // looked up at once: an undo pressed during the work that adds the first step
    // must find it. Once the work is over the item says again whether it can act.
    N18->setEnabled(true);
    try {
        RunInBackground(
            this,
            [&] {
                work();
                // The view's copy of a changed picture is made here too.
                if (changedDuringWork)
                    converted = TPictureView::Convert(document.Picture(), document.Metadata().Icc);
            },
            byRows ? document.Picture().Height() : 0);
    } catch (...) {
        error = std::current_exception();
    }
    // The worker's changes reach the view before its error, as they did when
    // everything ran here.
    if (std::exchange(changedDuringWork, false)) {
        if (converted)
            PictureChanged(std::move(*converted));
        else
            PictureChanged();
    }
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

} // namespace tavrix
