#include "DialogLayouts.h"

#include "document/SliderValues.h"

namespace tavrix {

namespace {

// A dialog of one slider has it across the top and its buttons under it.
constexpr TDialogControl TopSlider[] = {{"TrackBar1", -2, 0, 347, 25}};
constexpr TDialogControl ApplyUnder{"Button1", 185, 27, 75, 25};
constexpr TDialogControl PreviewUnder{"Button2", 263, 27, 75, 25};
constexpr TDialogControl TakeBackUnder{"Button3", 263, 27, 75, 25};
// The value fills the room left of the buttons.
constexpr TDialogControl ValueUnder[] = {{"ValueLabel1", 4, 27, 176, 25}};

// The RGB dialog was 122 pixels across, too narrow for a title bar to show "RGB" beside
// its close button; it is wider now, with its controls as they were, in the middle.
constexpr int RgbWidth = 200;
constexpr int RgbShift = (RgbWidth - 122) / 2;
constexpr TDialogControl RgbSliderPlaces[] = {
    {"TrackBar3", RgbShift + 8, 0, 33, 105},  // red
    {"TrackBar4", RgbShift + 48, 0, 33, 105}, // green
    {"TrackBar5", RgbShift + 88, 0, 25, 105}, // blue
};
constexpr TDialogLabel RgbLabels[] = {
    {"R", RgbShift + 16, 104}, {"G", RgbShift + 56, 104}, {"B", RgbShift + 96, 104}};
// A row of values under the letters, each centred under its slider; the buttons
// make room for it.
constexpr TDialogControl RgbValues[] = {
    {"ValueLabel1", RgbShift + 4, 119, 40, 14},
    {"ValueLabel2", RgbShift + 44, 119, 40, 14},
    {"ValueLabel3", RgbShift + 80, 119, 40, 14},
};

const TSliderDialogLayout Layouts[] = {
    {
        .For = &BlendSliders,
        .ClassName = "TForm3",
        .ClientSize = {341, 55},
        .Sliders = TopSlider,
        .Values = ValueUnder,
        .Apply = ApplyUnder,
        .Preview = PreviewUnder,
        .TakeBack = TakeBackUnder,
    },
    {
        .For = &NoiseSliders,
        .ClassName = "TForm5",
        .ClientSize = {341, 55},
        .Sliders = TopSlider,
        .Values = ValueUnder,
        .Apply = ApplyUnder,
        .Preview = {"Button2", 264, 27, 75, 25},
        .TakeBack = TakeBackUnder,
    },
    {
        .For = &SharpnessSliders,
        .ClassName = "TForm6",
        .ClientSize = {341, 55},
        .Sliders = TopSlider,
        .Values = ValueUnder,
        .Apply = ApplyUnder,
        .Preview = PreviewUnder,
        .TakeBack = TakeBackUnder,
    },
    {
        .For = &BrightnessSliders,
        .ClassName = "TForm7",
        .ClientSize = {341, 55},
        .Sliders = TopSlider,
        .Values = ValueUnder,
        .Apply = ApplyUnder,
        .Preview = PreviewUnder,
        .TakeBack = TakeBackUnder,
        .Errors = TDialogErrors::DropApplyAndStay,
    },
    {
        .For = &RgbSliders,
        .ClassName = "TForm8",
        .ClientSize = {RgbWidth, 196},
        .Vertical = true,
        .Sliders = RgbSliderPlaces,
        .Labels = RgbLabels,
        .Values = RgbValues,
        .Apply = {"Button1", RgbShift + 8, 136, 109, 25},
        .Preview = {"Button5", RgbShift + 7, 165, 109, 25},
        .TakeBack = {"Button4", RgbShift + 7, 165, 109, 25},
    },
    {
        .For = &BlurSliders,
        .ClassName = "TForm9",
        .ClientSize = {341, 56},
        .Sliders = TopSlider,
        .Values = ValueUnder,
        .Apply = ApplyUnder,
        .Preview = PreviewUnder,
        .TakeBack = TakeBackUnder,
        .Errors = TDialogErrors::DropApplyAndClose,
    },
};

} // namespace

const TSliderDialogLayout* DialogLayoutOf(const TEffectCommand& command) {
    if (!command.Dialog) return nullptr;
    for (const TSliderDialogLayout& layout : Layouts)
        if (layout.For == command.Dialog) return &layout;
    return nullptr;
}

} // namespace tavrix
