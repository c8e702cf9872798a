#include "EffectCommand.h"
#include "SliderValues.h"
#include "effects/BilinearResample.h"
#include "effects/Blur.h"
#include "effects/ColourEffects.h"
#include "effects/Convolution.h"
#include "effects/GeometricEffects.h"
#include "effects/LightEffects.h"
#include "effects/Resize.h"
#include "effects/SpatialEffects.h"
#include "effects/ToneEffects.h"
#include "effects/Transforms.h"
#include "effects/TskBmp.h"
#include "platform/Random.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace tavrix {

namespace {

// A correction row's routine: the picture made 24-bit, then the row's own kind of
// values. Values of another correction are a caller's mistake, never a silent
// other correction.
template <class T> void Correct(TBitmap& b, const TEffectArgs& a) {
    const T* values = std::get_if<T>(&a.Correction);
    if (!values) throw std::invalid_argument("the values belong to another correction");
    b.SetPixelFormat(pf24bit);
    ApplyCorrection(b, *values);
}

// --- The effects menu, in menu order -------------------------------------------------

const TEffectCommand Commands[] = {
    {.Control = "N22",
     .Caption = "Резкость",
     .Id = "sharpness",
     .Route = TEffectRoute::AllOrNothing,
     .Param = TEffectParam::Slider,
     .Dialog = &SharpnessSliders,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs& a) {
             b.SetPixelFormat(pf24bit);
             DiagonalSharpen(b, a.Positions[0]);
         }},
    {.Control = "N23",
     .Caption = "Смешивание",
     .Id = "blend",
     .Route = TEffectRoute::WorkingBitmap,
     .Param = TEffectParam::Slider,
     .Dialog = &BlendSliders,
     .Working = [](TskBmp& b, const TEffectArgs& a) { b.DiagonalBlend(b, a.Positions[0]); }},
    {.Control = "N4",
     .Caption = "Шум",
     .Id = "noise",
     .Route = TEffectRoute::WorkingBitmap,
     .Param = TEffectParam::Slider,
     .Dialog = &NoiseSliders,
     .Working = [](TskBmp& b, const TEffectArgs& a) { b.AddNoise(a.Positions[0]); }},
    {.Control = "N17",
     .Caption = "Яркость",
     .Id = "brightness",
     .Route = TEffectRoute::Picture,
     .Param = TEffectParam::Slider,
     .Dialog = &BrightnessSliders,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs& a) {
             AdjustBrightness(b, double(BrightnessSliders.ValueAt(a.Positions[0])));
         }},
    {.Control = "N27",
     .Caption = "Размытие",
     .Id = "blur",
     .Route = TEffectRoute::AllOrNothing,
     .Param = TEffectParam::Slider,
     .Dialog = &BlurSliders,
     .Bitmap = [](TBitmap& b, const TEffectArgs& a) { Blur(b, a.Positions[0]); }},
    {.Control = "N26",
     .Caption = "Волна",
     .Id = "wave",
     .Route = TEffectRoute::WorkingBitmap,
     .Working = [](TskBmp& b, const TEffectArgs&) { b.Wave(3, 3, 3); }},
    {.Control = "N24",
     .Caption = "Зеркало",
     .Id = "mirror",
     .Route = TEffectRoute::WorkingBitmap,
     .Working = [](TskBmp& b, const TEffectArgs&) { b.MirrorInto(b); }},
    {.Control = "N25",
     .Caption = "Мозаика",
     .Id = "mosaic",
     .Route = TEffectRoute::WorkingBitmap,
     .Working = [](TskBmp& b, const TEffectArgs&) { b.Mosaic(7); }},
    {.Control = "N28",
     .Caption = "Сепия",
     .Id = "sepia",
     .Route = TEffectRoute::WorkingBitmap,
     .Working = [](TskBmp& b, const TEffectArgs&) { b.Sepia(); }},
    {.Control = "N29",
     .Caption = "Обратить цвета",
     .Id = "invert",
     .Route = TEffectRoute::WorkingBitmap,
     .Working = [](TskBmp& b, const TEffectArgs&) { b.Invert(); }},
    {.Control = "N30",
     .Caption = "Черно-белое",
     .Id = "grayscale",
     .Route = TEffectRoute::WorkingBitmap,
     .Working = [](TskBmp& b, const TEffectArgs&) { b.Grayscale(); }},
    {.Control = "N9",
     .Caption = "Красный цвет",
     .Id = "red",
     .Route = TEffectRoute::WorkingBitmap,
     // Colour 10 is red 10; the weight 150 is a factor, not a percentage.
     .Working = [](TskBmp& b,
                   const TEffectArgs&) { b.MixWithColor(b, RGBColor(10, 0, 0), 150.0); }},
    {.Control = "N10",
     .Caption = "Разбрызгивание",
     .Id = "spray",
     .Route = TEffectRoute::Picture,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs&) {
             Randomize();
             Spray(b, 5, 5, clWhite);
         }},
    {.Control = "N11",
     .Caption = "Блоки",
     .Id = "blocks",
     .Route = TEffectRoute::Picture,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs&) {
             // A 25th of a side narrower than a pixel would be no block at all: a picture
             // under 25 pixels that way is cut into blocks one pixel across instead.
             const int blockWidth = std::max(1, b.Width() / 25);
             const int blockHeight = std::max(1, b.Height() / 25);
             Randomize();
             Blocks(b, blockWidth, blockHeight, 5, clWhite);
         }},
    {.Control = "N13",
     .Caption = "Поворот",
     .Id = "skew",
     .Route = TEffectRoute::Picture,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { Skew(b, clWhite, 7.151, -5.8); }},
    {.Control = "N14",
     .Caption = "Синусоидная волна",
     .Id = "sine-wave",
     .Route = TEffectRoute::Picture,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { SineWave(b, 5, 5, clWhite); }},
    {.Control = "LapLace1",
     .Caption = "Рельеф",
     .Id = "relief",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { Relief(b); }},
    {.Control = "N12",
     .Caption = "Выделение границ",
     .Id = "edges",
     .Route = TEffectRoute::AllOrNothing24Bit,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs&) {
             Convolve3x3({1, 1, 1, 1, -2, 1, -1, -1, -1}, b, 1);
         }},
    {.Control = "N16",
     .Caption = "Сглаживание",
     .Id = "smooth",
     .Route = TEffectRoute::AllOrNothing24Bit,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs&) {
             Convolve3x3({2, 2, 2, 2, 0, 2, 2, 2, 2}, b, 16);
         }},
    {.Control = "N15",
     .Caption = "Ночное видение",
     .Id = "night-vision",
     .Route = TEffectRoute::Picture,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { TwoColorMap(b, clLime, clBlack); }},
    {.Control = "V1",
     .Caption = "TV",
     .Id = "tv",
     .Route = TEffectRoute::Picture,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { TvLines(b, 1, 100); }},
    {.Control = "RGB1",
     .Caption = "RGB",
     .Id = "rgb",
     .Route = TEffectRoute::Picture,
     .Param = TEffectParam::Rgb,
     .Dialog = &RgbSliders,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs& a) {
             AdjustRgb(b, RgbSliders.ValueAt(a.Positions[0]), RgbSliders.ValueAt(a.Positions[1]),
                       RgbSliders.ValueAt(a.Positions[2]));
         }},
    {.Control = "N19",
     .Caption = "Затемнение",
     .Id = "darken",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { Darken(b, 70); }},
    {.Control = "N20",
     .Caption = "Осветление",
     .Id = "lighten",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { Lighten(b, 30); }},
    {.Control = "N1x41",
     .Caption = "Сияние",
     .Id = "glow",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { BilinearResample(b, b); }},
    {.Control = "N31",
     .Caption = "Осколки",
     .Id = "shards",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { Shards(b, b, 850); }},
    {.Control = "N32",
     .Caption = "Вспышка",
     .Id = "flash",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { Flash(b, 3); }},
    {.Control = "N41",
     .Caption = "Деление экрана",
     .Id = "split-screen",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { SplitScreen(b, b, 2); }},
    {.Control = "N44",
     .Caption = "Плазма",
     .Id = "plasma",
     .Route = TEffectRoute::AllOrNothing,
     .Bitmap = [](TBitmap& b, const TEffectArgs&) { Plasma(b, b, b, 10, 1); }},
    {.Control = "N42",
     .Caption = "Оттенок одного цвета",
     .Id = "tint",
     .Route = TEffectRoute::Picture,
     .Param = TEffectParam::Color,
     .Bitmap = [](TBitmap& b, const TEffectArgs& a) { TintOneColor(b, 190, a.Color); }},

    // --- The "Изображение" menu, in menu order -----------------------------------------
    //
    // For the window that builds this menu:
    // - Reshape rows run through TPictureDocument::RunCommand on the worker like an
    //   effect: one undo step, redo included, nothing without a picture. Their
    //   routines report the rows of the picture they make and add those to the
    //   expected rows themselves, so run them with RunWork(..., false), not by the
    //   picture's rows (a turn makes Width rows, a resize the new Height).
    // - "crop" takes TEffectArgs::Crop, a rectangle in picture pixels that must lie
    //   inside the picture (std::out_of_range otherwise); "Обрезать по выделению"
    //   gives it the selection, the "Обрезка..." dialog its own numbers.
    // - "resize" takes TEffectArgs::Resize; check a size the user types with
    //   SizeWithinLimit (effects/Resize.h) and state MaxBitmapSide and MaxBitmapPixels
    //   when it is refused. The result is always 24-bit.
    // - Window rows have no routine: the selection and the crop dialog are the
    //   window's own; RunCommand does nothing with them.
    // - Keys lists an item's shortcuts, the first one shown; SeparatorBefore puts a
    //   separator above the item.
    {.Control = "RotateRight1",
     .Caption = "Повернуть вправо на 90°",
     .Id = "rotate-right",
     .Route = TEffectRoute::Reshape,
     .JpegStep = TJpegStep::TurnRight,
     .Move = TPixelMove::TurnRight,
     .Menu = TMainMenu::Picture,
     .Keys = {"Ctrl+R"},
     .BatchName = "rotate",
     .BatchValue = "90"},
    {.Control = "RotateLeft1",
     .Caption = "Повернуть влево на 90°",
     .Id = "rotate-left",
     .Route = TEffectRoute::Reshape,
     .JpegStep = TJpegStep::TurnLeft,
     .Move = TPixelMove::TurnLeft,
     .Menu = TMainMenu::Picture,
     .Keys = {"Ctrl+Shift+R"},
     .BatchName = "rotate",
     .BatchValue = "270"},
    {.Control = "Rotate1801",
     .Caption = "Повернуть на 180°",
     .Id = "rotate-180",
     .Route = TEffectRoute::Reshape,
     .JpegStep = TJpegStep::TurnHalf,
     .Move = TPixelMove::TurnHalf,
     .Menu = TMainMenu::Picture,
     .BatchName = "rotate",
     .BatchValue = "180"},
    {.Control = "FlipHorizontal1",
     .Caption = "Отразить слева направо",
     .Id = "flip-horizontal",
     .Route = TEffectRoute::Reshape,
     .JpegStep = TJpegStep::FlipHorizontal,
     .Move = TPixelMove::FlipHorizontal,
     .Menu = TMainMenu::Picture,
     .BatchName = "flip",
     .BatchValue = "horizontal"},
    {.Control = "FlipVertical1",
     .Caption = "Отразить сверху вниз",
     .Id = "flip-vertical",
     .Route = TEffectRoute::Reshape,
     .JpegStep = TJpegStep::FlipVertical,
     .Move = TPixelMove::FlipVertical,
     .Menu = TMainMenu::Picture,
     .BatchName = "flip",
     .BatchValue = "vertical"},
    {.Control = "SelectAll1",
     .Caption = "Выделить всё",
     .Route = TEffectRoute::Window,
     .Menu = TMainMenu::Picture,
     .Keys = {"Ctrl+A"},
     .SeparatorBefore = true},
    {.Control = "SelectNone1",
     .Caption = "Снять выделение",
     .Route = TEffectRoute::Window,
     .Menu = TMainMenu::Picture,
     .Keys = {"Ctrl+Shift+A", "Esc"}},
    {.Control = "CropToSelection1",
     .Caption = "Обрезать по выделению",
     .Id = "crop",
     .Route = TEffectRoute::Reshape,
     .Param = TEffectParam::Crop,
     .Reshape = [](const TBitmap& b, const TEffectArgs& a) { return Cropped(b, a.Crop); },
     .JpegStep = TJpegStep::Crop,
     .Menu = TMainMenu::Picture,
     .Keys = {"Ctrl+Shift+X"}},
    {.Control = "CropDialog1",
     .Caption = "Обрезка...",
     .Route = TEffectRoute::Window,
     .Menu = TMainMenu::Picture},
    {.Control = "PictureSize1",
     .Caption = "Размер картинки...",
     .Id = "resize",
     .Route = TEffectRoute::Reshape,
     .Param = TEffectParam::Resize,
     .Reshape =
         [](const TBitmap& b, const TEffectArgs& a) {
             return Resized(b, a.Resize.Width, a.Resize.Height, a.Resize.Resampling);
         },
     .Menu = TMainMenu::Picture,
     .Keys = {"Ctrl+Shift+I"},
     .SeparatorBefore = true},

    // --- The "Коррекция" menu, in menu order ------------------------------------------
    //
    // Each correction runs on the picture itself, made 24-bit first, so that a
    // palette picture costs one undo step too; a stop brings the picture back whole.
    // The autos take nothing; the others take TEffectArgs::Correction of their own
    // kind, as ParseCorrection reads the batch form their Id names.
    {.Control = "AutoLevels1",
     .Caption = "Автоуровни",
     .Id = "auto-levels",
     .Route = TEffectRoute::Picture,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs&) {
             b.SetPixelFormat(pf24bit);
             AutoLevels(b);
         },
     .Menu = TMainMenu::Correction,
     .Keys = {"Ctrl+Shift+L"}},
    {.Control = "AutoContrast1",
     .Caption = "Автоконтраст",
     .Id = "auto-contrast",
     .Route = TEffectRoute::Picture,
     .Bitmap =
         [](TBitmap& b, const TEffectArgs&) {
             b.SetPixelFormat(pf24bit);
             AutoContrast(b);
         },
     .Menu = TMainMenu::Correction,
     .Keys = {"Ctrl+Alt+Shift+L"}},
    {.Control = "Levels1",
     .Caption = "Уровни...",
     .Id = "levels",
     .Route = TEffectRoute::Picture,
     .Param = TEffectParam::Correction,
     .Bitmap = Correct<TLevelsArgs>,
     .Menu = TMainMenu::Correction,
     .Keys = {"Ctrl+L"},
     .SeparatorBefore = true},
    {.Control = "Curves1",
     .Caption = "Кривые...",
     .Id = "curves",
     .Route = TEffectRoute::Picture,
     .Param = TEffectParam::Correction,
     .Bitmap = Correct<TCurvesArgs>,
     .Menu = TMainMenu::Correction,
     .Keys = {"Ctrl+M"}},
    {.Control = "HueSaturation1",
     .Caption = "Цветовой тон и насыщенность...",
     .Id = "hue-saturation",
     .Route = TEffectRoute::Picture,
     .Param = TEffectParam::Correction,
     .Bitmap = Correct<THueSaturation>,
     .Menu = TMainMenu::Correction,
     .Keys = {"Ctrl+U"},
     .SeparatorBefore = true},
    {.Control = "WhiteBalance1",
     .Caption = "Баланс белого...",
     .Id = "white-balance",
     .Route = TEffectRoute::Picture,
     .Param = TEffectParam::Correction,
     .Bitmap = Correct<TWhiteBalanceArgs>,
     .Menu = TMainMenu::Correction,
     .Keys = {"Ctrl+Shift+B"}},
    {.Control = "Histogram1",
     .Caption = "Гистограмма",
     .Route = TEffectRoute::Window,
     .Menu = TMainMenu::Correction,
     .Keys = {"Ctrl+H"},
     .SeparatorBefore = true,
     .Checkable = true},
};

// The rows of one menu, which stand together in the table in the order of the menus.
std::span<const TEffectCommand> MenuRows(TMainMenu menu) {
    const auto first = std::find_if(std::begin(Commands), std::end(Commands),
                                    [menu](const TEffectCommand& c) { return c.Menu == menu; });
    const auto last = std::find_if(first, std::end(Commands),
                                   [menu](const TEffectCommand& c) { return c.Menu != menu; });
    return {first, last};
}

} // namespace

std::span<const TEffectCommand> EffectCommands() {
    return MenuRows(TMainMenu::Effects);
}

std::span<const TEffectCommand> PictureCommands() {
    return MenuRows(TMainMenu::Picture);
}

std::span<const TEffectCommand> CorrectionCommands() {
    return MenuRows(TMainMenu::Correction);
}

const TEffectCommand* FindCommandById(std::string_view id) {
    if (id.empty()) return nullptr;
    for (const TEffectCommand& c : Commands)
        if (c.Id == id) return &c;
    return nullptr;
}

} // namespace tavrix
