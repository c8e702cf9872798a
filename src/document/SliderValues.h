#pragma once
#include <string>

namespace tavrix {

// What a dialog's slider means at a position, in the words its tooltip shows while
// the slider moves. Each dialog row names the one that fits its effect.

// The position itself: "42".
std::string PlainValue(int position);
// A distance: "5 пикс.".
std::string PixelsValue(int position);
// Noise of amplitude position spreads half of it either way: "±50".
std::string SpreadValue(int position);
// Brightness in percent, position 30 being no change: "+15 %", "−30 %", "0 %".
std::string BrightnessValue(int position);
// A channel's change in percent, the middle being none: "+40 %", "−100 %".
std::string ChannelValue(int position);
// Blur makes one pass more than its position: "1 проход", "2 прохода", "5 проходов".
std::string PassesValue(int position);

// "+N %", "−N %" (with a true minus sign), or "0 %".
std::string SignedPercent(int percent);

} // namespace tavrix
