#pragma once
#include "SliderDialog.h"

#include <QPointer>
#include <span>
#include <string_view>
#include <vector>

namespace tavrix {

// The six parameter dialogs as data, in the order they are created.
std::span<const TDialogLayout> DialogLayouts();

// Creates the six dialogs once, each bound to the command row whose Dialog names
// its class, and keeps them for the whole run so that the sliders remember their
// positions. The dialogs are children of parent; whichever of the two goes first
// takes them along.
class TParameterDialogs {
public:
    TParameterDialogs(PictureDocument& document, QWidget* parent, TDialogCallbacks callbacks,
                      std::span<const TEffectCommand> commands = EffectCommands());
    ~TParameterDialogs();
    TParameterDialogs(const TParameterDialogs&) = delete;
    TParameterDialogs& operator=(const TParameterDialogs&) = delete;

    // In creation order: TForm3, TForm5, TForm6, TForm7, TForm8, TForm9.
    std::vector<TSliderDialog*> All() const;
    // nullptr when there is no such dialog.
    TSliderDialog* Find(std::string_view className) const;

    // The dialog route of an effects-menu command: see TSliderDialog::Open.
    // Throws std::logic_error when the command has no dialog here.
    bool Open(const TEffectCommand& command);

private:
    std::vector<QPointer<TSliderDialog>> dialogs;
};

} // namespace tavrix
