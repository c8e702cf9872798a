#include "EffectDispatch.h"

#include "BackgroundWork.h"
#include "Form1.h"
#include "PictureView.h"
#include "WindowTexts.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <QAction>
#include <QApplication>
#include <exception>
#include <optional>
#include <utility>

namespace tavrix {

TWaitCursor::~TWaitCursor() {
    // However many override cursors were set before.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TWaitCursor::Show() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TEffectDispatch::TEffectDispatch(TForm1& form) : form(form), document(form.Document()) {}

void TEffectDispatch::SetDialogOpener(const TEffectCommand& row, DialogOpener opener) {
    if (opener)
        dialogOpeners.insert_or_assign(&row, std::move(opener));
    else
        dialogOpeners.erase(&row);
    UpdateEffectActions();
}

void TEffectDispatch::UpdateEffectActions() {
    for (const TEffectCommand& command : EffectCommands()) {
        bool ready = !command.Dialog || dialogOpeners.contains(&command);
        if (command.Param == TEffectParam::Color)
            ready = ready && form.Services().Colors != nullptr;
        if (QAction* action = form.EffectAction(command.Control)) action->setEnabled(ready);
    }
}

// The toolbar buttons follow the menu items.
void TEffectDispatch::UpdateUndoActions() {
    form.N18->setEnabled(!document.History().Empty());
    form.N45->setEnabled(document.CanRedo());
}

void TEffectDispatch::UpdateRepeatAction() {
    // Until an effect has run, the caption keeps the letter the menu gave it.
    if (lastCommand)
        form.RepeatItem->setText(QStringLiteral("&Повторить: ") +
                                 MenuText(Utf8(lastCommand->Caption)));
    form.RepeatItem->setEnabled(lastCommand != nullptr);
    SetHint(form.RepeatItem);
}

void TEffectDispatch::WarnWhenHistoryStaysInMemory() {
    // Heard on the history's background thread; told on ours.
    document.OnHistoryInMemory = [this] {
        QMetaObject::invokeMethod(
            &form,
            [this] {
                form.Services().Messages->Show(&form, QString::fromUtf8(HistoryInMemoryText),
                                               ApplicationTitle, TMessageKind::Warning);
            },
            Qt::QueuedConnection);
    };
}

// The selection was made on the picture as it was; a step either way drops it.
void TEffectDispatch::UndoLastEffect() {
    form.Image1->DropSelection();
    RunWork([this] { document.UndoLastEffect(); }, false);
}

void TEffectDispatch::RedoEffect() {
    form.Image1->DropSelection();
    RunWork([this] { document.RedoEffect(); }, false);
}

void TEffectDispatch::TakeBackLastEffect() {
    form.RunGuarded([this] { document.TakeBackLastEffect(); });
}

void TEffectDispatch::RunEffectCommand(const TEffectCommand& command) {
    form.RunGuarded([&] {
        if (command.Dialog) {
            const auto opener = dialogOpeners.find(&command);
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
            const std::optional<TColor> color = form.Services().Colors->Choose(&form);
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
        TWaitCursor wait;
        if (!document.HasPicture()) return;
        wait.Show();
        RunWork([&] { document.RunCommand(command); });
        EffectApplied(command, {});
    });
}

void TEffectDispatch::EffectApplied(const TEffectCommand& command, const TEffectArgs& args) {
    lastCommand = &command;
    lastArgs = args;
    UpdateRepeatAction();
}

// The menu's own route with the arguments kept: a dialog's routine runs at once.
void TEffectDispatch::RepeatEffect() {
    if (!lastCommand || !document.HasPicture()) return;
    const TEffectCommand& command = *lastCommand;
    const TEffectArgs args = lastArgs;
    TWaitCursor wait;
    wait.Show();
    RunWork([&] { document.RunCommand(command, args); });
}

void TEffectDispatch::RunWork(const std::function<void()>& work, bool byRows) {
    std::exception_ptr error;
    // Keys pressed meanwhile are held and given afterwards, but their shortcut is
    // looked up at once: an undo pressed during the work that adds the first step
    // must find it. Once the work is over the item says again whether it can act.
    form.N18->setEnabled(true);
    // The work may change the picture's rows or give it new ones: the view keeps
    // to what it holds of its own until the work is over.
    TPictureView* view = form.Image1;
    const bool wasBusy = view->PictureBusy();
    view->SetPictureBusy(true);
    try {
        RunInBackground(&form, work, byRows ? document.Picture().Height() : 0);
    } catch (...) {
        error = std::current_exception();
    }
    view->SetPictureBusy(wasBusy);
    // The worker's changes reach the view before its error, as they did when
    // everything ran here.
    if (std::exchange(changedDuringWork, false)) form.PictureChanged();
    // Work may add a step without changing the picture (a dialog's snapshot).
    UpdateUndoActions();
    if (error) std::rethrow_exception(error);
}

} // namespace tavrix
