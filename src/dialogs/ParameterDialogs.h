#pragma once
#include "SliderDialog.h"

#include <QPointer>
#include <span>
#include <vector>

namespace tavrix {

// Creates one dialog for every command row that has one, once, and keeps them for
// the whole run so that the sliders remember their positions. The dialogs are
// children of parent; whichever of the two goes first takes them along.
class TParameterDialogs {
public:
    TParameterDialogs(TPictureDocument& document, QWidget* parent, TDialogCallbacks callbacks,
                      std::span<const TEffectCommand> commands = EffectCommands());
    ~TParameterDialogs();
    TParameterDialogs(const TParameterDialogs&) = delete;
    TParameterDialogs& operator=(const TParameterDialogs&) = delete;

    // In the order of their rows.
    std::vector<TSliderDialog*> All() const;

private:
    std::vector<QPointer<TSliderDialog>> dialogs;
};

} // namespace tavrix
