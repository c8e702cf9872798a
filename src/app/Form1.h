#pragma once
#include "EffectDispatch.h"
#include "FileCommands.h"
#include "PictureCommands.h"
#include "Services.h"
#include "ViewCommands.h"
#include "document/PictureDocument.h"

#include <QAction>
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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
class TImageList;
class TMySkinButton;
class TMySkinPanel;
class TMySkinTheme;
class TPictureStatus;
class TPictureView;
class TResizeDialog;

// The main window: builds the menus, the left column and the toolbar strip, and
// wires each control to the one room of the window that owns its concern: the file
// commands, the picture commands and the selection, the view and its zoom, and the
// effects. Handlers are one line each: they run an operation inside RunGuarded,
// which turns any error into the error report, or trigger the menu item that does
// the same.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(TServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    int ProgramVersion = 0;
    QString ProgramDir; // the executable's folder, without a trailing separator

    TPictureDocument& Document() { return document; }
    const TServices& Services() const { return services; }

    TFileCommands& Files() { return *files; }
    TPictureCommands& Pictures() { return *pictures; }
    TViewCommands& View() { return *view; }
    TEffectDispatch& Effects() { return *effects; }

    // Runs command inside the error report (ErrorReport.h).
    void RunGuarded(const std::function<void()>& command);

    // Repaints the view from the picture at once; for whoever changed the picture
    // without going through the document's commands (the dialogs' preview).
    void PictureChanged();
    // "photo.jpg* — Tavrix" while effects are not saved, "photo.jpg — Tavrix" after,
    // plain "Tavrix" with no picture.
    void UpdateTitle();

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
    TPictureStatus* PictureStatus = nullptr; // the texts StatusBar1 shows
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
    // "Печать с просмотром...", after "Печать" in the file menu.
    QAction* PrintPreviewItem = nullptr;

public slots:
    void N2Click();
    void N3Click();
    void N18Click();
    void N45Click();
    void N6Click();
    void PrintPreviewItemClick();
    void N8Click();
    void N34Click();
    void N35Click();
    void N36Click();
    void N43Click();
    void N38Click();
    void SpeedButton5Click();
    void MySkinButton6Click();
    void MySkinButton13Click();
    // A button that does what a menu item does runs that item's action; so does
    // "Вернуть эффект" on the toolbar, which has no handler of its own.
    void SpeedButton1Click() { N2->trigger(); }
    void SpeedButton2Click() { N3->trigger(); }
    void MySkinButton1Click() { N2->trigger(); }
    void MySkinButton2Click() { N3->trigger(); }
    void MySkinButton3Click() { N6->trigger(); }
    void MySkinButton4Click() { N18->trigger(); }
    void MySkinButton12Click() { N38->trigger(); }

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
    void BuildDayCommands();
    void BuildPictureMenu();
    void BuildPictureDialogs();
    void LinkToolbarHints();
    void KeepControlsWhole();
    void UpdateOutsideActions();
    // What follows a new picture in the view: repaint, title, the commands that can act.
    void ShowPictureChange();

    TServices services;
    // Freed before the widgets that draw with it, which then fall back to the
    // plain drawing for the moment they have left.
    std::unique_ptr<TMySkinTheme> theme;
    TPictureDocument document;
    std::unique_ptr<TEffectDispatch> effects;
    std::unique_ptr<TFileCommands> files;
    std::unique_ptr<TPictureCommands> pictures;
    std::unique_ptr<TViewCommands> view;
    std::map<std::string, QAction*, std::less<>> effectActions;
    // Set once the window has its place: restored from the last run, or centred.
    bool placed = false;
    QDialog* aboutBox = nullptr;
};

} // namespace tavrix
