#pragma once
// Corrections of tone and colour: levels, curves, the automatic stretches and white
// balance. Each is three 256-entry tables, one per channel, built from its exact
// formula (and, for the automatic ones, from the picture's histogram), then applied
// at memory speed. The routines that take a bitmap make it pf24bit first.
#include "ByteTables.h"
#include "Histogram.h"
#include "platform/Bitmap.h"
#include "platform/Color.h"
#include "platform/Geometry.h"

#include <array>
#include <span>

namespace tavrix {

// Tables in the byte order of a row: blue, green, red.
using TChannelTables = std::array<TByteTable, 3>;

// Which channels a levels or curves correction touches.
enum class TToneChannel { All, Red, Green, Blue };

inline constexpr int MaxCurvePoints = 16;

// Input black 0..254, input white 1..255 above it, gamma 0.10..9.99 (1 keeps the
// middle), output black and white 0..255 in either order.
struct TLevels {
    int InBlack = 0;
    double Gamma = 1.0;
    int InWhite = 255;
    int OutBlack = 0;
    int OutWhite = 255;
    friend bool operator==(const TLevels&, const TLevels&) = default;
};

struct TCurvePoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TCurvePoint&, const TCurvePoint&) = default;
};

// Multipliers of the channels for white balance.
struct TChannelGains {
    long double Red = 1;
    long double Green = 1;
    long double Blue = 1;
};

TByteTable IdentityTable();

// v -> OB + (OW - OB) ((v - B) / (W - B))^(1 / G), the ratio clamped to 0..1,
// rounded to nearest with ties to even. Throws std::invalid_argument for values
// out of range.
TByteTable LevelsTable(const TLevels& levels);

// The monotone cubic (PCHIP, Fritsch-Carlson slopes) through points, at most
// MaxCurvePoints of them with X rising strictly in 0..255 and Y in 0..255; 0:0 and
// 255:255 are added where no point sits at X 0 or 255. Between two points the curve
// stays between their values, so it never overshoots and is monotone where the
// points are. Throws std::invalid_argument for points that break those rules.
TByteTable CurveTable(std::span<const TCurvePoint> points);

// table for the channel chosen, the identity for the others.
TChannelTables ForChannel(const TByteTable& table, TToneChannel channel);

// Each channel's bytes through its table, in the whole picture or in the part of
// area inside it; outside the area no byte changes.
void ApplyChannelTables(TBitmap& bitmap, const TChannelTables& tables);
void ApplyChannelTables(TBitmap& bitmap, const TChannelTables& tables, const TRect& area);

// Auto-levels: for each channel (row order), the input black and white that clip
// at most 0.5 % of its pixels at each end, never past the channel's own darkest and
// brightest values; a channel already spread that far, or of one value, keeps the
// identity.
std::array<TLevels, 3> AutoLevelsSettings(const THistogram& histogram);
// Auto-contrast: one input black and white for all channels, from the same rule over
// each pixel's darkest and brightest channel values, so greys stay grey.
TLevels AutoContrastSettings(const TExtremesHistogram& extremes);

// The eyedroppers of the levels dialog, on levels per channel (row order): a click on
// what should be black or white makes each channel's value there its input black or
// white (kept one apart from the other end); a click on what should be neutral grey
// gives each channel the gamma that carries its value there to the luminance of the
// clicked colour, as near as two decimals allow. A channel that cannot be moved that
// way (its value at or beyond an end) keeps its gamma.
std::array<TLevels, 3> PickBlackPoint(std::array<TLevels, 3> levels, TColor picked);
std::array<TLevels, 3> PickWhitePoint(std::array<TLevels, 3> levels, TColor picked);
std::array<TLevels, 3> PickGreyPoint(std::array<TLevels, 3> levels, TColor picked);

// Grey world: every channel scaled so that its mean, with its darkest and brightest
// 1 % of pixels left out, becomes the luminance of those means.
TChannelGains GreyWorldGains(const THistogram& histogram);
// The gains that make grey, of its own luminance, out of a colour that should have
// been neutral; a channel of 0 counts as 1.
TChannelGains GreyPickGains(TColor grey);
// Temperature -100..100 (warmer: more red, less blue) and tint -100..100 (towards
// magenta: less green), scaled so that a grey keeps its luminance.
TChannelGains TemperatureTintGains(int temperature, int tint);
// v -> v * gain, rounded to nearest, clamped.
TChannelTables GainTables(const TChannelGains& gains);

// An area that holds every picture: the part of it inside a picture is all of it.
inline constexpr TRect WholePicture{0, 0, MaxBitmapSide, MaxBitmapSide};

// The corrections, statistics included, on the part of area inside the picture. Inside
// it every pixel becomes what the correction makes of it on the whole picture, so the
// automatic ones take their statistics from the whole picture; outside no byte
// changes.
void Levels(TBitmap& bitmap, const TLevels& levels, TToneChannel channel = TToneChannel::All,
            const TRect& area = WholePicture);
void Curves(TBitmap& bitmap, std::span<const TCurvePoint> points,
            TToneChannel channel = TToneChannel::All, const TRect& area = WholePicture);
void AutoLevels(TBitmap& bitmap, const TRect& area = WholePicture);
void AutoContrast(TBitmap& bitmap, const TRect& area = WholePicture);
void AutoWhiteBalance(TBitmap& bitmap, const TRect& area = WholePicture);
void WhiteBalanceFromGrey(TBitmap& bitmap, TColor grey, const TRect& area = WholePicture);
void WhiteBalanceTemperature(TBitmap& bitmap, int temperature, int tint,
                             const TRect& area = WholePicture);

} // namespace tavrix
