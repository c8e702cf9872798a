#include "SliderValues.h"

#include <cstdlib>

namespace tavrix {

std::string PlainValue(int position) {
    return std::to_string(position);
}

std::string PixelsValue(int position) {
    std::string text = std::to_string(position);
    text.append(" пикс.");
    return text;
}

std::string SpreadValue(int position) {
    // The noise draws 0..amplitude-1 and takes away amplitude / 2 (integer halves).
    std::string text = "±";
    text.append(std::to_string(position / 2));
    return text;
}

std::string SignedPercent(int percent) {
    std::string text = percent > 0 ? "+" : percent < 0 ? "−" : "";
    text.append(std::to_string(std::abs(percent)));
    text.append(" %");
    return text;
}

std::string BrightnessValue(int position) {
    return SignedPercent(position - 30);
}

std::string ChannelValue(int position) {
    return SignedPercent(position - 100);
}

std::string PassesValue(int position) {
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

} // namespace tavrix
