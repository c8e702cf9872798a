#include "EffectCommand.h"
#include "effects/BilinearResample.h"
#include "effects/Blur.h"
#include "effects/Convolution.h"
#include "effects/GeometricEffects.h"
#include "effects/LightEffects.h"
#include "effects/ToneEffects.h"
#include "effects/TskBmp.h"
#include "platform/Random.h"

#include <algorithm>

namespace tavrix {

namespace {

using R = TEffectRoute;
using P = TEffectParam;

// Menu order. Fixed arguments live in the small adapters of each row.
const TEffectCommand Commands[] = {
    {"N22", "N22Click", "Резкость", "sharpness", R::Dialog, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs& a) {
         b.SetPixelFormat(pf24bit);
         DiagonalSharpen(b, a.Positions[0]);
     },
     P::Slider, 0, 100, 0, "TForm6"},
    {"N23", "N23Click", "Смешивание", "blend", R::Dialog, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs& a) { b.DiagonalBlend(b, a.Positions[0]); }, nullptr,
     P::Slider, 0, 25, 0, "TForm3"},
    {"N4", "N4Click", "Шум", "noise", R::Dialog, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs& a) { b.AddNoise(a.Positions[0]); }, nullptr, P::Slider, 100,
     200, 100, "TForm5"},
    {"N17", "N17Click", "Яркость", "brightness", R::Dialog, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs& a) { AdjustBrightness(b, double(a.Positions[0] - 30)); },
     P::Slider, 0, 199, 0, "TForm7"},
    {"N27", "N27Click", "Размытие", "blur", R::Dialog, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs& a) { Blur(b, a.Positions[0]); }, P::Slider, 0, 40, 0,
     "TForm9"},
    {"N26", "N26Click", "Волна", "wave", R::WorkingBitmap, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs&) { b.Wave(3, 3, 3); }},
    {"N24", "N24Click", "Зеркало", "mirror", R::WorkingBitmap, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs&) { b.MirrorInto(b); }},
    {"N25", "N25Click", "Мозаика", "mosaic", R::WorkingBitmap, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs&) { b.Mosaic(7); }},
    {"N28", "N28Click", "Сепия", "sepia", R::WorkingBitmap, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs&) { b.Sepia(); }},
    {"N29", "N29Click", "Обратить цвета", "invert", R::WorkingBitmap, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs&) { b.Invert(); }},
    {"N30", "N30Click", "Черно-белое", "grayscale", R::WorkingBitmap, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs&) { b.Grayscale(); }},
    {"N9", "N9Click", "Красный цвет", "red", R::WorkingBitmap, R::WorkingBitmap,
     // Colour 10 is red 10; the weight 150 is a factor, not a percentage.
     [](TskBmp& b, const TEffectArgs&) { b.MixWithColor(b, RGBColor(10, 0, 0), 150.0); }},
    {"N10", "N10Click", "Разбрызгивание", "spray", R::Picture, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs&) {
         Randomize();
         Spray(b, 5, 5, clWhite);
     }},
    {"N11", "N11Click", "Блоки", "blocks", R::Picture, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs&) {
         // A 25th of a side narrower than a pixel would be no block at all: a picture
         // under 25 pixels that way is cut into blocks one pixel across instead.
         const int blockWidth = std::max(1, b.Width() / 25);
         const int blockHeight = std::max(1, b.Height() / 25);
         Randomize();
         Blocks(b, blockWidth, blockHeight, 5, clWhite);
     }},
    {"N13", "N13Click", "Поворот", "skew", R::Picture, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs&) { Skew(b, clWhite, 7.151, -5.8); }},
    {"N14", "N14Click", "Синусоидная волна", "sine-wave", R::Picture, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs&) { SineWave(b, 5, 5, clWhite); }},
    {"LapLace1", "LapLace1Click", "Рельеф", "relief", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { Relief(b); }},
    {"N12", "N12Click", "Выделение границ", "edges", R::Convolution, R::Convolution, nullptr,
     [](TBitmap& b, const TEffectArgs&) {
         Convolve3x3({1, 1, 1, 1, -2, 1, -1, -1, -1}, b, 1);
     }},
    {"N16", "N16Click", "Сглаживание", "smooth", R::Convolution, R::Convolution, nullptr,
     [](TBitmap& b, const TEffectArgs&) {
         Convolve3x3({2, 2, 2, 2, 0, 2, 2, 2, 2}, b, 16);
     }},
    {"N15", "N15Click", "Ночное видение", "night-vision", R::Picture, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs&) { TwoColorMap(b, clLime, clBlack); }},
    {"V1", "V1Click", "TV", "tv", R::Picture, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs&) { TvLines(b, 1, 100); }},
    {"RGB1", "RGB1Click", "RGB", "rgb", R::Dialog, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs& a) {
         AdjustRgb(b, a.Positions[0] - 100, a.Positions[1] - 100, a.Positions[2] - 100);
     },
     P::Rgb, 0, 200, 100, "TForm8"},
    {"N19", "N19Click", "Затемнение", "darken", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { Darken(b, 70); }},
    {"N20", "N20Click", "Осветление", "lighten", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { Lighten(b, 30); }},
    {"N1x41", "N1x41Click", "Сияние", "glow", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { BilinearResample(b, b); }},
    {"N31", "N31Click", "Осколки", "shards", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { Shards(b, b, 850); }},
    {"N32", "N32Click", "Вспышка", "flash", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { Flash(b, 3); }},
    {"N41", "N41Click", "Деление экрана", "split-screen", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { SplitScreen(b, b, 2); }},
    {"N44", "N44Click", "Плазма", "plasma", R::Copy, R::Copy, nullptr,
     [](TBitmap& b, const TEffectArgs&) { Plasma(b, b, b, 10, 1); }},
    {"N42", "N42Click", "Оттенок одного цвета", "tint", R::Picture, R::Picture, nullptr,
     [](TBitmap& b, const TEffectArgs& a) { TintOneColor(b, 190, a.Color); }, P::Color},
};

} // namespace

std::span<const TEffectCommand> EffectCommands() {
    return Commands;
}

const TEffectCommand* FindCommandById(std::string_view id) {
    for (const TEffectCommand& c : Commands)
        if (c.Id == id) return &c;
    return nullptr;
}

const TEffectCommand* FindCommandByHandler(std::string_view handler) {
    for (const TEffectCommand& c : Commands)
        if (c.Handler == handler) return &c;
    return nullptr;
}

} // namespace tavrix
