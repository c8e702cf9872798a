#include "EffectCommand.h"

#include "effects/TskBmp.h"

namespace tavrix {

namespace {

using R = TEffectRoute;
using P = TEffectParam;

// Menu order. Fixed arguments live in the small adapters of each row.
const TEffectCommand Commands[] = {
    {"N22", "N22Click", "Резкость", "sharpness", R::Dialog, R::WorkingBitmap, nullptr, nullptr, P::Slider, 100, 200, 100, "TForm5"},
    {"N23", "N23Click", "Смешивание", "blend", R::Dialog, R::WorkingBitmap, nullptr, nullptr, P::Slider, 0, 25, 0, "TForm3"},
    {"N4", "N4Click", "Шум", "noise", R::Dialog, R::Copy, nullptr, nullptr, P::Slider, 0, 100, 0, "TForm6"},
    {"N17", "N17Click", "Яркость", "brightness", R::Dialog, R::Picture, nullptr, nullptr, P::Slider, 0, 199, 0, "TForm7"},
    {"N27", "N27Click", "Размытие", "blur", R::Dialog, R::Copy, nullptr, nullptr, P::Slider, 0, 40, 0, "TForm9"},
    {"N26", "N26Click", "Волна", "wave", R::WorkingBitmap, R::WorkingBitmap},
    {"N24", "N24Click", "Зеркало", "mirror", R::WorkingBitmap, R::WorkingBitmap},
    {"N25", "N25Click", "Мозаика", "mosaic", R::WorkingBitmap, R::WorkingBitmap},
    {"N28", "N28Click", "Сепия", "sepia", R::WorkingBitmap, R::WorkingBitmap},
    {"N29", "N29Click", "Обратить цвета", "invert", R::WorkingBitmap, R::WorkingBitmap,
     [](TskBmp& b, const TEffectArgs&) { b.Invert(); }},
    {"N30", "N30Click", "Черно-белое", "grayscale", R::WorkingBitmap, R::WorkingBitmap},
    {"N9", "N9Click", "Красный цвет", "red", R::WorkingBitmap, R::WorkingBitmap},
    {"N10", "N10Click", "Разбрызгивание", "spray", R::Picture, R::Picture},
    {"N11", "N11Click", "Блоки", "blocks", R::Picture, R::Picture},
    {"N13", "N13Click", "Поворот", "skew", R::Picture, R::Picture},
    {"N14", "N14Click", "Синусоидная волна", "sine-wave", R::Picture, R::Picture},
    {"LapLace1", "LapLace1Click", "Рельеф", "relief", R::Copy, R::Copy},
    {"N12", "N12Click", "Выделение границ", "edges", R::Convolution, R::Convolution},
    {"N16", "N16Click", "Сглаживание", "smooth", R::Convolution, R::Convolution},
    {"N15", "N15Click", "Ночное видение", "night-vision", R::Picture, R::Picture},
    {"V1", "V1Click", "TV", "tv", R::Picture, R::Picture},
    {"RGB1", "RGB1Click", "RGB", "rgb", R::Dialog, R::Picture, nullptr, nullptr, P::Rgb, 0, 200, 100, "TForm8"},
    {"N19", "N19Click", "Затемнение", "darken", R::Copy, R::Copy},
    {"N20", "N20Click", "Осветление", "lighten", R::Copy, R::Copy},
    {"N1x41", "N1x41Click", "Сияние", "glow", R::Copy, R::Copy},
    {"N31", "N31Click", "Осколки", "shards", R::Copy, R::Copy},
    {"N32", "N32Click", "Вспышка", "flash", R::Copy, R::Copy},
    {"N41", "N41Click", "Деление экрана", "split-screen", R::Copy, R::Copy},
    {"N44", "N44Click", "Плазма", "plasma", R::Copy, R::Copy},
    {"N42", "N42Click", "Оттенок одного цвета", "tint", R::Picture, R::Picture, nullptr, nullptr, P::Color},
};

} // namespace

std::span<const TEffectCommand> EffectCommands() { return Commands; }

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
