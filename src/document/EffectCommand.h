#pragma once
#include "CorrectionArgs.h"
#include "effects/Resize.h"
#include "effects/Transforms.h"
#include "formats/JpegLossless.h"
#include "platform/Bitmap.h"
#include "platform/Color.h"
#include "platform/Geometry.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrix {

class TskBmp;

// Where a menu command runs its routine, and which errors it drops. A command with a
// parameter dialog runs its routine from the dialog, on the same kinds of target.
enum class TEffectRoute {
    WorkingBitmap, // a TskBmp built from the picture, written back in the picture's format
    Picture,       // the routine runs on the picture itself
    // On the picture itself; a failure leaves the picture as it was, and is dropped.
    AllOrNothing,
    // The same on the picture made 24-bit; every error is dropped, the snapshot's too.
    AllOrNothing24Bit,
    // A size-changing picture command (a turn, a crop): the routine makes the new
    // picture from the old one, which it replaced only once the new one is whole;
    // errors propagate and leave the picture as it was.
    Reshape,
    // Handled by the window alone (the selection, a dialog that then runs another
    // row): no routine here, and nothing for the batch tool.
    Window,
};

// What a command takes besides the picture.
enum class TEffectParam {
    None,
    Slider, // one slider position (Min..Max)
    Rgb,    // three slider positions, red, green, blue (Min..Max each)
    Color,  // a colour the user chooses
    Crop,   // a rectangle in picture pixels (TEffectArgs::Crop)
    Resize, // a new size and a resampling (TEffectArgs::Resize)
    // The typed values of a tone or colour correction (TEffectArgs::Correction), read
    // from the batch form that the row's Id names.
    Correction,
};

struct TResizeArgs {
    int Width = 0, Height = 0; // the new size in pixels
    TResampling Resampling = TResampling::Lanczos;
    friend bool operator==(const TResizeArgs&, const TResizeArgs&) = default;
};

// The values the user chose: slider positions on the dialog's own scale, a colour,
// the rectangle to keep, the new size.
struct TEffectArgs {
    std::array<int, 3> Positions{};
    TColor Color = clBlack;
    TRect Crop{};
    TResizeArgs Resize{};
    TCorrectionArgs Correction{};
};

using TWorkingRoutine = void (*)(TskBmp&, const TEffectArgs&);
using TBitmapRoutine = void (*)(TBitmap&, const TEffectArgs&);
using TReshapeRoutine = TBitmap (*)(const TBitmap&, const TEffectArgs&);

// The main menu an item belongs to.
enum class TMainMenu {
    Effects,    // "Эффекты"
    Picture,    // "Изображение"
    Correction, // "Коррекция"
};

// Every slider of a dialog has the same range; Start is its position at start-up.
struct TSliderRange {
    int Min = 0, Max = 0, Start = 0;
};

// What the sliders of a command mean: their range and start, and what a position
// stands for. The routine's argument and the words the dialog writes beside the
// slider both come from Value, so that an offset is written in one place. How the
// dialog looks lives with the dialogs.
struct TSliderSpec {
    TSliderRange Range;
    // What the routine gets for a position (a percentage, a count); nullptr when it
    // gets the position itself.
    int (*Value)(int position) = nullptr;
    // A value in the words the dialog writes it in ("+15 %", "5 пикс.").
    std::string (*Words)(int value) = nullptr;

    int ValueAt(int position) const { return Value ? Value(position) : position; }
    // Empty when the sliders have no words.
    std::string TextAt(int position) const {
        return Words ? Words(ValueAt(position)) : std::string();
    }
};

// One row of the command table: a menu item with everything the menu, the dialogs,
// the batch tool and the tests need to know about it. No item has a click handler
// of its own: the menu action named Control runs its row through the main window's
// one handler for every row.
struct TEffectCommand {
    std::string_view Control; // menu item, "N29"
    std::string_view Caption; // menu caption, also the caption of its dialog
    std::string_view Id;      // stable name used by tavrix-batch
    TEffectRoute Route;
    TEffectParam Param = TEffectParam::None;
    // Set when the menu item opens a parameter dialog, which then runs the routine.
    const TSliderSpec* Dialog = nullptr;
    TWorkingRoutine Working = nullptr; // the routine of the WorkingBitmap route
    TBitmapRoutine Bitmap = nullptr;   // the routine of the other routes
    TReshapeRoutine Reshape = nullptr; // the routine of the Reshape route
    // How a JPEG's blocks move for this command (a turn, a flip, a crop); nothing for
    // a command after which the picture can only be encoded anew.
    std::optional<TJpegStep> JpegStep;
    // A turn or a flip, in place of Reshape: its undo step keeps the inverse move
    // rather than the picture, so that a run of them costs the history nothing.
    std::optional<TPixelMove> Move;
    TMainMenu Menu = TMainMenu::Effects;
    // Shortcuts in QKeySequence's portable text, the first one shown in the menu.
    std::array<std::string_view, 2> Keys{};
    bool SeparatorBefore = false;
    // A Window row whose item is ticked while what it shows is shown.
    bool Checkable = false;
    // The batch tool's form NAME=VALUE where several rows share one name
    // ("rotate=90"); empty for the rows it calls by Id.
    std::string_view BatchName;
    std::string_view BatchValue;
};

// The commands of the effects menu, in menu order.
std::span<const TEffectCommand> EffectCommands();
// The items of the "Изображение" menu, in menu order.
std::span<const TEffectCommand> PictureCommands();
// The items of the "Коррекция" menu, in menu order.
std::span<const TEffectCommand> CorrectionCommands();
// Any row with this id; nullptr for an empty id.
const TEffectCommand* FindCommandById(std::string_view id);

} // namespace tavrix
