#pragma once
#include "document/EffectCommand.h"

#include <span>
#include <string_view>

namespace tavrix {

// What a parameter dialog does when its effect fails.
enum class TDialogErrors {
    Report,            // the error report shows it; the dialog stays open, nothing applied
    DropApplyAndStay,  // silent; a failed apply still counts as applied, the dialog stays open
    DropApplyAndClose, // silent; a failed apply still counts as applied and closes
};

// A control of a parameter dialog: its object name and its place in the client area.
struct TDialogControl {
    std::string_view Name; // "TrackBar1"
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TDialogLabel {
    std::string_view Text;
    int Left = 0, Top = 0;
};

struct TDialogSize {
    int Width = 0, Height = 0;
};

// How the dialog of a command with sliders looks and what an error does there. The
// dialog's caption is the command's; its range and the words beside its sliders are
// the command's TSliderSpec.
struct TSliderDialogLayout {
    const TSliderSpec* For = nullptr; // the sliders this dialog shows
    std::string_view ClassName;       // "TForm3"
    TDialogSize ClientSize;
    bool Vertical = false;                     // standing sliders put position 0 at the top
    std::span<const TDialogControl> Sliders;   // in the order of TEffectArgs::Positions
    std::span<const TDialogLabel> Labels = {}; // under the sliders
    // Where each slider's value is written, in the order of Sliders; centred there.
    std::span<const TDialogControl> Values = {};
    TDialogControl Apply;    // "Применить"
    TDialogControl Preview;  // "Просмотр"
    TDialogControl TakeBack; // "Отмена"; lies where "Просмотр" lies
    TDialogErrors Errors = TDialogErrors::Report;
};

// The layout of the dialog of command's sliders; nullptr when there is none.
const TSliderDialogLayout* DialogLayoutOf(const TEffectCommand& command);

} // namespace tavrix
