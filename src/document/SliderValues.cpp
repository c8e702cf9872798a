#include "SliderValues.h"

#include <cstdlib>

namespace tavrix {

namespace {

std::string Plain(int value) {
    return std::to_string(value);
}

std::string Pixels(int distance) {
    std::string text = std::to_string(distance);
    text.append(" пикс.");
    return text;
}

// The noise draws 0..amplitude-1 and takes away amplitude / 2 (integer halves), so
// it spreads half of it either way.
std::string Spread(int amplitude) {
    std::string text = "±";
    text.append(std::to_string(amplitude / 2));
    return text;
}

// Blur makes one pass more than its slider's position.
std::string Passes(int position) {
    const int passes = position + 1;
    const int lastTwo = passes % 100, last = passes % 10;
    const char* word = "проходов";
    if (last == 1 && lastTwo != 11)
        word = "проход";
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = "прохода";
    std::string text = std::to_string(passes);
    text.append(" ");
    text.append(word);
    return text;
}

} // namespace

std::string SignedPercent(int percent) {
    std::string text = percent > 0 ? "+" : percent < 0 ? "−" : "";
    text.append(std::to_string(std::abs(percent)));
    text.append(" %");
    return text;
}

const TSliderSpec SharpnessSliders{.Range = {.Min = 0, .Max = 100, .Start = 0}, .Words = Plain};

const TSliderSpec BlendSliders{.Range = {.Min = 0, .Max = 25, .Start = 0}, .Words = Pixels};

const TSliderSpec NoiseSliders{.Range = {.Min = 100, .Max = 200, .Start = 100}, .Words = Spread};

// Position 0 is -30 %: the slider starts by darkening.
const TSliderSpec BrightnessSliders{.Range = {.Min = 0, .Max = 199, .Start = 0},
                                    .Value = [](int position) { return position - 30; },
                                    .Words = SignedPercent};

// Every thumb starts in the middle, at no change.
const TSliderSpec RgbSliders{.Range = {.Min = 0, .Max = 200, .Start = 100},
                             .Value = [](int position) { return position - 100; },
                             .Words = SignedPercent};

const TSliderSpec BlurSliders{.Range = {.Min = 0, .Max = 40, .Start = 0}, .Words = Passes};

} // namespace tavrix
