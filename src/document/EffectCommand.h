#pragma once
#include "platform/Bitmap.h"
#include "platform/Color.h"

#include <array>
#include <span>
#include <string_view>

namespace tavrix {

class TskBmp;

// How a menu command changes the picture, and which errors it drops.
enum class TEffectRoute {
    WorkingBitmap, // a TskBmp built from the picture, written back in the picture's format
    Picture,       // the routine runs on the picture itself
    Copy,          // on a copy that then replaces the picture; errors are dropped
    Convolution,   // on a 24-bit copy; errors are dropped, the snapshot included
    Dialog,        // a parameter dialog runs the routine on its Target
};

// What a command takes besides the picture.
enum class TEffectParam {
    None,
    Slider, // one slider position (Min..Max)
    Rgb,    // three slider positions, red, green, blue (Min..Max each)
    Color,  // a colour the user chooses
};

// The values the user chose: slider positions on the dialog's own scale, or a colour.
struct TEffectArgs {
    std::array<int, 3> Positions{};
    TColor Color = clBlack;
};

using TWorkingRoutine = void (*)(TskBmp&, const TEffectArgs&);
using TBitmapRoutine = void (*)(TBitmap&, const TEffectArgs&);

// One row of the command table: an item of the effects menu with everything the
// menu, the dialogs, the batch tool and the tests need to know about it.
struct TEffectCommand {
    std::string_view Control; // menu item, "N29"
    std::string_view Handler; // click handler, "N29Click"
    std::string_view Caption; // menu caption
    std::string_view Id;      // stable name used by tavrix-batch
    TEffectRoute Route;
    // Where the routine runs: the route itself, or for a dialog the dialog's target
    // (WorkingBitmap, Copy or Picture).
    TEffectRoute Target;
    TWorkingRoutine Working = nullptr; // routine for the WorkingBitmap target
    TBitmapRoutine Bitmap = nullptr;   // routine for the other targets
    TEffectParam Param = TEffectParam::None;
    int Min = 0, Max = 0, Start = 0; // slider range and position at start-up
    std::string_view Dialog = {};    // dialog class, "TForm3"

    // A row whose effect is not built yet shows disabled in the menu.
    bool Built() const { return Working != nullptr || Bitmap != nullptr; }
};

// The thirty commands of the effects menu, in menu order.
std::span<const TEffectCommand> EffectCommands();
const TEffectCommand* FindCommandById(std::string_view id);
const TEffectCommand* FindCommandByHandler(std::string_view handler);

} // namespace tavrix
