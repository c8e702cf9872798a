/*
 * Builds the slider dialogs for the command rows and deletes those that their parent widget has
 * not already deleted.
 */
#include "ParameterDialogs.h"

namespace tavrix {

TParameterDialogs::TParameterDialogs(TPictureDocument& document, QWidget* parent,
                                     TDialogCallbacks callbacks,
                                     std::span<const TEffectCommand> commands) {
    try {
        for (const TEffectCommand& command : commands)
            if (command.Dialog)
                dialogs.emplace_back(new TSliderDialog(command, document, callbacks, parent));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the dialogs made so far are
        // deleted here.
        for (const QPointer<TSliderDialog>& d : dialogs)
            delete d.data();
        throw;
    }
}

TParameterDialogs::~TParameterDialogs() {
    // A dialog that went with its parent reads as null here, and deleting null does nothing.
    for (const QPointer<TSliderDialog>& d : dialogs)
        delete d.data();
}

std::vector<TSliderDialog*> TParameterDialogs::All() const {
    std::vector<TSliderDialog*> all;
    for (const QPointer<TSliderDialog>& d : dialogs)
        all.push_back(d.data());
    return all;
}

} // namespace tavrix
