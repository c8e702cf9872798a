#pragma once
#include "document/PictureDocument.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tavrix {

class TForm1;

// The busy cursor for a command that may take seconds on a large photo. When it
// goes, the cursor is the default one, whatever it was before: also when the
// command ended before it showed the busy one.
class TWaitCursor {
public:
    TWaitCursor() = default;
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
    ~TWaitCursor();
    void Show();
};

// The main window's effects: runs a row of the command table from the effects menu
// (at once, after a colour choice, or through the parameter dialog registered for
// it), repeats the last one, takes steps back and forth in the history, and runs
// any long work off the GUI thread.
class TEffectDispatch {
public:
    explicit TEffectDispatch(TForm1& form);

    // A parameter dialog registers here how it opens. The effects-menu command of a
    // dialog row finds a picture, pushes its snapshot and then calls the opener,
    // which clears the dialog's Applied flag and shows it modally. The menu item is
    // enabled from the moment its opener is registered.
    using DialogOpener = std::function<void(const TEffectCommand&)>;
    void SetDialogOpener(const TEffectCommand& row, DialogOpener opener);

    void RunEffectCommand(const TEffectCommand& command);
    // The last effect that ran, again with the same arguments and without its dialog.
    void RepeatEffect();
    // What the repeat runs: called when an effect has run from the menu or a dialog.
    void EffectApplied(const TEffectCommand& command, const TEffectArgs& args);

    // An older step is unpacked first, which on a large photo takes a while.
    void UndoLastEffect();
    void RedoEffect();
    // The dialogs' taking back of a preview: an undo that leaves no step to redo,
    // inside the error report.
    void TakeBackLastEffect();

    // Runs work on a worker thread while the window stays live (BackgroundWork.h),
    // then repaints the view if the work changed the picture; the work's error
    // comes out after that. For the dialogs' preview and apply. byRows: the work
    // reports the picture's rows as it goes (an effect), else its progress is
    // only shown as going on.
    void RunWork(const std::function<void()>& work, bool byRows = true);
    // The document changed on the worker thread; the view learns it once the work
    // is over.
    void ChangedDuringWork() { changedDuringWork = true; }

    // Warns the user when the history's temporary file cannot be had and the undo
    // steps stay in memory.
    void WarnWhenHistoryStaysInMemory();

    // An effect item is enabled once what it needs is there: its dialog, a colour
    // chooser.
    void UpdateEffectActions();
    // "Отмена эффекта" and "Вернуть эффект" with their toolbar buttons are enabled
    // only while there is a step to take.
    void UpdateUndoActions();
    // The repeat's caption names the effect it runs.
    void UpdateRepeatAction();

private:
    TForm1& form;
    TPictureDocument& document;
    std::map<const TEffectCommand*, DialogOpener> dialogOpeners;
    bool changedDuringWork = false;
    // The effect the repeat runs, and its arguments.
    const TEffectCommand* lastCommand = nullptr;
    TEffectArgs lastArgs;
};

} // namespace tavrix
