#include "DialogSetup.h"

#include "Form1.h"

namespace tavrix {

std::unique_ptr<TParameterDialogs> CreateParameterDialogs(TForm1& form) {
    TDialogCallbacks callbacks{
        [&form] { form.TakeBackLastEffect(); },
        [&form](std::exception_ptr error) {
            form.RunGuarded([error] { std::rethrow_exception(error); });
        },
        [&form](const std::function<void()>& work) { form.RunWork(work); },
    };
    auto dialogs = std::make_unique<TParameterDialogs>(form.Document(), &form, callbacks);
    for (TSliderDialog* dialog : dialogs->All())
        form.SetDialogOpener(dialog->Spec().ClassName,
                             [dialog](const TEffectCommand&) { dialog->ShowModal(); });
    return dialogs;
}

} // namespace tavrix
