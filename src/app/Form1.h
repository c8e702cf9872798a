#pragma once
#include "Services.h"
#include "document/PackedPicture.h"
#include "document/PictureDocument.h"

#include <QImage>
#include <QMainWindow>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QCloseEvent;
class QEvent;
class QKeyEvent;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QStatusBar;
class QToolButton;

namespace tavrix {

class TBevelPanel;
class TCropDialog;
class TFirstLookAhead;
class TImageList;
class TMySkinButton;
class TMySkinPanel;
class TMySkinTheme;
class TPictureView;
class TResizeDialog;

// The main window: owns the picture document and carries every command of the
// menus, the left column and the toolbar strip. Handlers are one line each: they
// run an operation inside RunGuarded, which turns any error into the error report.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(TServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    int ProgramVersion = 0;
    QString ProgramDir; // the executable's folder, without a trailing separator

    TPictureDocument& Document() { return document; }
    const TServices& Services() const { return services; }

    // A parameter dialog registers here how it opens. The effects-menu command of a
    // dialog row finds a picture, pushes its snapshot and then calls the opener,
    // which clears the dialog's Applied flag and shows it modally. The menu item is
    // enabled from the moment its opener is registered.
    using DialogOpener = std::function<void(const TEffectCommand&)>;
    void SetDialogOpener(std::string_view dialogClass, DialogOpener opener);

    // Runs command as the one place that reports errors: an exception becomes a
    // message box with its text, captioned with the application title, and the
    // program carries on.
    void RunGuarded(const std::function<void()>& command);

    // Runs work on a worker thread while the window stays live (BackgroundWork.h),
    // then repaints the view if the work changed the picture; the work's error
    // comes out after that. For the dialogs' preview and apply. byRows: the work
    // reports the picture's rows as it goes (an effect), else its progress is
    // only shown as going on.
    void RunWork(const std::function<void()>& work, bool byRows = true);

    // Repaints the view from the picture at once; for whoever changed the picture
    // without going through the document's commands (the dialogs' preview).
    void PictureChanged();

    // The about box is made after this window; its menu item and toolbar button
    // work once it is here.
    void SetAboutBox(QDialog* box);

    QAction* EffectAction(std::string_view control) const;

    // Controls, named as the rest of the program knows them.
    TBevelPanel* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    TBevelPanel* Panel2 = nullptr;
    // The theme the toolbar strip and its buttons are drawn with (VISTA).
    TMySkinTheme* MySkinTheme1 = nullptr;
    // The shared 16 x 16 icons, as the toolbar buttons draw them.
    TImageList* ImageList1 = nullptr;
    TMySkinPanel* MySkinPanel1 = nullptr;
    TMySkinButton* MySkinButton1 = nullptr;
    TMySkinButton* MySkinButton2 = nullptr;
    TMySkinButton* MySkinButton3 = nullptr;
    TMySkinButton* MySkinButton4 = nullptr;
    TMySkinButton* MySkinButton5 = nullptr; // redo
    TMySkinButton* MySkinButton6 = nullptr;
    TMySkinButton* MySkinButton13 = nullptr;
    TMySkinButton* MySkinButton12 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    TPictureView* Image1 = nullptr;

    QMenu* FileMenu = nullptr;
    QMenu* EffectsMenu = nullptr;
    QMenu* PictureMenu = nullptr; // "Изображение"
    QMenu* HelpMenu = nullptr;
    // "Обрезка...", which stays open beside the window, and "Размер картинки...";
    // made once, children of the window.
    TCropDialog* CropDialog1 = nullptr;
    TResizeDialog* ResizeDialog1 = nullptr;
    QAction* N2 = nullptr;  // "Открыть"
    QAction* N3 = nullptr;  // "Сохранить"
    QAction* N5 = nullptr;  // separator
    QAction* N18 = nullptr; // "Отмена эффекта"
    QAction* N45 = nullptr; // "Вернуть эффект"; enabled while there is a step to redo
    QAction* N6 = nullptr;  // "Печать"
    QAction* N7 = nullptr;  // separator
    QAction* N8 = nullptr;  // "Выход"
    QAction* N34 = nullptr; // "Справка"
    QAction* N35 = nullptr; // "Техническая поддержка"
    QAction* N36 = nullptr; // "Сайт"
    QAction* N43 = nullptr; // "Проверить наличие обновлений"
    QAction* N38 = nullptr; // "О программе"
    // The commands of a day's work through a folder of photos.
    QMenu* RecentMenu = nullptr;        // "Последние файлы"
    QAction* RecentClearItem = nullptr; // "Очистить список", the recent menu's last item
    QAction* NextItem = nullptr;        // "Следующая картинка"
    QAction* PreviousItem = nullptr;    // "Предыдущая картинка"
    QAction* CopyItem = nullptr;        // "Копировать картинку"
    QAction* PasteItem = nullptr;       // "Вставить как новую картинку"
    QAction* RepeatItem = nullptr;      // "Повторить: <effect>", atop the effects menu
    TMySkinButton* CompareButton = nullptr; // held down: the picture as it was opened

public slots:
    void N2Click();
    void N3Click();
    void N18Click();
    void N45Click();
    void N6Click();
    void N8Click();
    void N34Click();
    void N35Click();
    void N36Click();
    void N43Click();
    void N38Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton5Click();
    void MySkinButton1Click();
    void MySkinButton2Click();
    void MySkinButton3Click();
    void MySkinButton4Click();
    void MySkinButton5Click();
    void MySkinButton6Click();
    void MySkinButton13Click();
    void MySkinButton12Click();
    void SelectAll1Click();
    void SelectNone1Click();
    void CropDialog1Click();

public:
    // The operations the handlers share.
    void OpenPicture();
    // Opens fileName as the open command does once its chooser is confirmed: the
    // same extension rules, warnings and errors (which propagate), and the question
    // whether to save unsaved work first. The command line and a drop on the window
    // come in here.
    // ahead, when given, may hold the file's first look begun at the program's start.
    void OpenPictureFile(const QString& fileName, TFirstLookAhead* ahead = nullptr);
    // Opens the first of the files named on the command line, inside the error
    // report; every further name is ignored with a note on notes.
    void OpenCommandLineFiles(const QStringList& files, std::ostream& notes,
                              TFirstLookAhead* ahead = nullptr);
    void SavePicture();
    void UndoLastEffect();
    void RedoEffect();
    // The dialogs' taking back of a preview: an undo that leaves no step to redo,
    // inside the error report.
    void TakeBackLastEffect();
    void RunEffectCommand(const TEffectCommand& command);
    // An item of the "Изображение" menu that changes the picture: the crop takes the
    // selection, the resize asks its dialog first. Nothing without a picture.
    void RunPictureCommand(const TEffectCommand& command);
    // Keeps rect of the picture and drops the selection, as "Обрезать по выделению"
    // and the crop dialog's "Обрезать" do; nothing for an empty rect.
    void CropTo(const QRect& rect);
    // Shows the crop dialog beside the window with the selection, or the largest
    // rectangle of the aspect when there is none.
    void OpenCropDialog();
    // caption: of the warning when there is no picture, which differs per control.
    void PrintPicture(const QString& caption);
    // verb: the shell verb, empty for the file type's default action.
    void ShowHelp(const QString& verb);
    void OpenSite();
    void WriteToSupport();
    void CheckForUpdates();
    void ShowAboutBox();
    // The last effect that ran, again with the same arguments and without its dialog.
    void RepeatEffect();
    // What the repeat runs: called when an effect has run from the menu or a dialog.
    void EffectApplied(const TEffectCommand& command, const TEffectArgs& args);
    // A picked entry of the recent-files list; a file that is gone leaves the list.
    void OpenRecentFile(const QString& path);
    QStringList RecentFiles() const;
    void ClearRecentFiles();
    // step 1: the next picture of the current file's folder, -1: the previous one.
    void OpenNeighbour(int step);
    void CopyPicture();
    void PastePicture();
    // Shows the picture as it was opened instead of the current one, or back. It
    // lends the view an unpacked copy for as long as it is shown, and ends by
    // itself when the picture changes.
    void ShowOriginal(bool shown);
    bool ShowingOriginal() const { return showingOriginal; }
    // Whether the picture as opened is packed by now (it is packed off the path of
    // the change that made it the original).
    bool OriginalPacked() const;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing with effects not saved asks first; Cancel, or a save that did not
    // happen, keeps the window open.
    // The window's place and size are kept for the next start.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The backslash key held shows the picture as it was opened.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void BuildLeftColumn();
    void BuildRightArea();
    void BuildToolbar();
    void BuildMenus();
    void BuildPictureMenu();
    void BuildPictureDialogs();
    void PlaceCropDialog();
    // Runs a size-changing command on the worker as one undoable step.
    void Reshape(const TEffectCommand& command, const TEffectArgs& args);
    void LinkToolbarHints();
    void KeepControlsWhole();
    void UpdateEffectActions();
    // "Отмена эффекта" and "Вернуть эффект" with their toolbar buttons are enabled
    // only while there is a step to take.
    void UpdateUndoActions();
    // Before unsaved work is replaced or left: asks whether to save it. False when
    // the user cancels or the save did not happen; the work is then kept.
    bool SaveOrDropChanges();
    // Where the choosers open and what they offer, from the current picture.
    TFileDialogRequest OpenRequest() const;
    TFileDialogRequest SaveRequest() const;
    void UpdateOutsideActions();
    void ShowErrorReport(const QString& text);
    // "photo.jpg* — Tavrix" while effects are not saved, "photo.jpg — Tavrix" after,
    // plain "Tavrix" with no picture.
    void UpdateTitle();
    QSize PictureSize() const;
    // What follows a new picture in the view: repaint, title, redo button.
    void ShowPictureChange();
    void BuildDayCommands();
    void RebuildRecentMenu();
    void AddRecentFile(const QString& path);
    // The repeat's caption, and which of the day's commands can act now.
    void UpdateDayActions();
    void UpdatePasteAction();
    // Packs the picture just opened or pasted: what the comparison shows. On the worker.
    // The picture now is the original of what follows: dropped until its first change.
    void KeepOriginal();
    // Packs the original before the picture first changes.
    void PackOriginal();

    TServices services;
    // Freed before the widgets that draw with it, which then fall back to the
    // plain drawing for the moment they have left.
    std::unique_ptr<TMySkinTheme> theme;
    TPictureDocument document;
    std::map<std::string, DialogOpener, std::less<>> dialogOpeners;
    std::map<std::string, QAction*, std::less<>> effectActions;
    // The choosers' selected filter entries, from 1; kept between uses.
    int openFilterIndex = 1;
    int saveFilterIndex = 1;
    // The name of the file last opened or saved, for the title.
    QString pictureName;
    // Set once the window has its place: restored from the last run, or centred.
    bool placed = false;
    // The document changed on the worker thread; the view learns it afterwards.
    bool changedDuringWork = false;
    std::uint64_t openCount = 0; // counts the opens, so that a late first look is dropped
    QDialog* aboutBox = nullptr;
    // The effect the repeat runs, and its arguments.
    const TEffectCommand* lastCommand = nullptr;
    TEffectArgs lastArgs;
    // The picture as opened, packed: a whole copy would double a large photo's memory.
    // Until the first change the picture is its own original (originalPending); at
    // that change it is copied, and the copy packed on the background lane once the
    // change is on the screen (packing a photo takes longer than the change).
    struct TOriginal;
    std::shared_ptr<TOriginal> original;
    bool originalPending = false;
    TBitmap originalShown;
    std::shared_ptr<const TBitmap> originalWhole; // shown while it is being packed
    void DropOriginal();
    bool showingOriginal = false;
    // The zoom the last run ended with, for the first picture of this one; none
    // when that view was fitted.
    std::optional<double> startZoom;
};

} // namespace tavrix
