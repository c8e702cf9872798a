#pragma once
#include "EffectCommand.h"

#include <string>

namespace tavrix {

// The sliders of the commands that have a dialog. The dialogs' layouts name these
// to say which dialog they draw.
extern const TSliderSpec SharpnessSliders;
extern const TSliderSpec BlendSliders;
extern const TSliderSpec NoiseSliders;
extern const TSliderSpec BrightnessSliders; // the value is a percentage, position 30 none
extern const TSliderSpec RgbSliders;        // the value is a percentage, the middle none
extern const TSliderSpec BlurSliders;

// "+N %", "−N %" (with a true minus sign), or "0 %".
std::string SignedPercent(int percent);

} // namespace tavrix
