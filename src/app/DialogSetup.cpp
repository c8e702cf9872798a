/*
 * Ties the parameter dialogs to the form: callbacks carry their undo, errors and long work to it,
 * and each dialog's opener runs it modally.
 */
#include "DialogSetup.h"

#include "Form1.h"

namespace tavrix {

std::unique_ptr<TParameterDialogs> CreateParameterDialogs(TForm1& form) {
    TDialogCallbacks callbacks{
        [&form] { form.Effects().TakeBackLastEffect(); },
        [&form](std::exception_ptr error) {
            // Thrown again inside RunGuarded, which can only report what its command throws.
            form.RunGuarded([error] { std::rethrow_exception(error); });
        },
        [&form](const std::function<void()>& work) { form.Effects().RunWork(work); },
    };
    auto dialogs = std::make_unique<TParameterDialogs>(form.Document(), &form, callbacks);
    // Each opener keeps a bare pointer to its dialog, so the returned set must outlive any call to
    // it.
    for (TSliderDialog* dialog : dialogs->All())
        form.Effects().SetDialogOpener(
            dialog->Command(), [dialog, &form](const TEffectCommand& command) {
                dialog->ShowModal();
                // What was applied is what a repeat runs again.
                if (dialog->Applied()) form.Effects().EffectApplied(command, dialog->Args());
            });
    return dialogs;
}

} // namespace tavrix
