#include "ParameterDialogs.h"

#include <stdexcept>
#include <string>

namespace tavrix {

namespace {

using E = TDialogErrors;

constexpr TNamedRect TopSlider[] = {{"TrackBar1", {-2, 0, 347, 25}}};
constexpr TNamedRect RgbSliders[] = {
    {"TrackBar3", {8, 0, 33, 105}},  // red
    {"TrackBar4", {48, 0, 33, 105}}, // green
    {"TrackBar5", {88, 0, 25, 105}}, // blue
};
constexpr TLabelPlace RgbLabels[] = {{"R", {16, 104}}, {"G", {56, 104}}, {"B", {96, 104}}};

constexpr TNamedRect Apply1{"Button1", {185, 27, 75, 25}};
constexpr TNamedRect Preview2{"Button2", {263, 27, 75, 25}};
constexpr TNamedRect TakeBack3{"Button3", {263, 27, 75, 25}};

const TDialogLayout Layouts[] = {
    {"TForm3", {341, 55}, Qt::Horizontal, TopSlider, Apply1, Preview2, TakeBack3, {}, E::Report},
    {"TForm5",
     {341, 55},
     Qt::Horizontal,
     TopSlider,
     Apply1,
     {"Button2", {264, 27, 75, 25}},
     TakeBack3,
     {},
     E::Report},
    {"TForm6", {341, 55}, Qt::Horizontal, TopSlider, Apply1, Preview2, TakeBack3, {}, E::Report},
    {"TForm7",
     {341, 55},
     Qt::Horizontal,
     TopSlider,
     Apply1,
     Preview2,
     TakeBack3,
     {},
     E::DropApplyAndStay},
    {"TForm8",
     {122, 180},
     Qt::Vertical,
     RgbSliders,
     {"Button1", {8, 120, 109, 25}},
     {"Button5", {7, 149, 109, 25}},
     {"Button4", {7, 149, 109, 25}},
     RgbLabels,
     E::Report},
    {"TForm9",
     {341, 56},
     Qt::Horizontal,
     TopSlider,
     Apply1,
     Preview2,
     TakeBack3,
     {},
     E::DropApplyAndClose},
};

const TEffectCommand& CommandFor(std::span<const TEffectCommand> commands,
                                 std::string_view className) {
    for (const TEffectCommand& c : commands)
        if (c.Route == TEffectRoute::Dialog && c.Dialog == className) return c;
    throw std::logic_error("No command opens the dialog " + std::string(className));
}

} // namespace

std::span<const TDialogLayout> DialogLayouts() {
    return Layouts;
}

TParameterDialogs::TParameterDialogs(PictureDocument& document, QWidget* parent,
                                     TDialogCallbacks callbacks,
                                     std::span<const TEffectCommand> commands) {
    try {
        for (const TDialogLayout& layout : Layouts)
            dialogs.emplace_back(new TSliderDialog(layout, CommandFor(commands, layout.ClassName),
                                                   document, callbacks, parent));
    } catch (...) {
        for (const QPointer<TSliderDialog>& d : dialogs)
            delete d.data();
        throw;
    }
}

TParameterDialogs::~TParameterDialogs() {
    for (const QPointer<TSliderDialog>& d : dialogs)
        delete d.data();
}

std::vector<TSliderDialog*> TParameterDialogs::All() const {
    std::vector<TSliderDialog*> all;
    for (const QPointer<TSliderDialog>& d : dialogs)
        all.push_back(d.data());
    return all;
}

TSliderDialog* TParameterDialogs::Find(std::string_view className) const {
    for (const QPointer<TSliderDialog>& d : dialogs)
        if (d && d->Layout().ClassName == className) return d.data();
    return nullptr;
}

bool TParameterDialogs::Open(const TEffectCommand& command) {
    TSliderDialog* dialog = command.Route == TEffectRoute::Dialog ? Find(command.Dialog) : nullptr;
    if (!dialog)
        throw std::logic_error("The command " + std::string(command.Id) + " has no dialog");
    return dialog->Open();
}

} // namespace tavrix
