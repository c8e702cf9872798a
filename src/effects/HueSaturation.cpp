#include "HueSaturation.h"

#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tavrix {

namespace {

// What every pixel of one call shares.
struct TChange {
    int Hue;              // degrees
    float LightScale;     // 2L' = 2L * LightScale + LightShift, in units of 255
    float LightShift;     //
    float SaturationGain; // 1 + N/100
};

// Rounds to nearest with ties to even, as std::nearbyint does in the default mode,
// for |x| < 2^22: adding 1.5 * 2^23 leaves no bits below the unit. Written out so
// that the loop vectorises on every instruction set.
TAVRIX_ROW_LOOP int RoundSmall(float x) {
    constexpr float Magic = 12582912.0f;
    return int((x + Magic) - Magic);
}

// One row held as three arrays of channel values, rewritten in place. Every step is
// plain arithmetic or a select between values already computed, so the loop runs on
// vectors.
TAVRIX_ROW_LOOP void ChangeRow(std::int32_t* __restrict red, std::int32_t* __restrict green,
                               std::int32_t* __restrict blue, int width, TChange c) {
    for (int x = 0; x < width; ++x) {
        const int r = red[x], g = green[x], b = blue[x];
        const int most = std::max(r, std::max(g, b)), least = std::min(r, std::min(g, b));
        const int chroma = most - least;
        // The hue in sixtieths of a degree of a circle of 360 * chroma, so that the
        // turn by whole degrees stays in integers.
        const int fromRed = g - b, fromGreen = 2 * chroma + b - r, fromBlue = 4 * chroma + r - g;
        int hue = r == most ? fromRed : (g == most ? fromGreen : fromBlue);
        const int circle = 360 * chroma, sixth = 60 * chroma;
        hue = 60 * hue + (hue < 0 ? circle : 0) + c.Hue * chroma;
        hue += hue < 0 ? circle : 0;
        hue -= hue >= circle ? circle : 0;
        const int sector = int(hue >= sixth) + int(hue >= 2 * sixth) + int(hue >= 3 * sixth) +
                           int(hue >= 4 * sixth) + int(hue >= 5 * sixth);
        const int along = hue - sector * sixth;

        // Twice the lightness, so that every value below stays in 0..510.
        const float sum = float(most + least);
        const float light = sum * c.LightScale + c.LightShift;
        const float room = std::min(sum, 510.0f - sum), newRoom = std::min(light, 510.0f - light);
        // The new chroma is the saturation times newRoom, the saturation being
        // chroma / room times the gain up to 1; the middle channel is along / sixth of
        // the new chroma. Both come from one division, by sixth where the saturation
        // reaches 1 and by 60 room elsewhere.
        const bool full = float(chroma) * c.SaturationGain >= room;
        const float inverse = 1.0f / std::max(60.0f * (full ? float(chroma) : room), 1.0f);
        const float newChroma =
            full ? newRoom : float(chroma) * c.SaturationGain * newRoom * 60.0f * inverse;
        const float low = (light - newChroma) * 0.5f, high = (light + newChroma) * 0.5f;
        const float part = float(along) * newRoom * (full ? 1.0f : c.SaturationGain) * inverse;
        // In the even sixths the middle channel rises from the lowest, in the odd ones
        // it falls from the highest.
        const float rising = low + part, falling = high - part;
        const float middle = (sector & 1) != 0 ? falling : rising;

        const int hi = std::min(std::max(RoundSmall(high), 0), 255);
        const int lo = std::min(std::max(RoundSmall(low), 0), 255);
        const int mid = std::min(std::max(RoundSmall(middle), 0), 255);
        // Which channel takes which value, through masks: selects of ints under
        // conditions of another width keep GCC from vectorising.
        const int up = hi - lo, across = mid - lo;
        const auto in = [sector](int a, int b) { return -(int(sector == a) + int(sector == b)); };
        red[x] = lo + (up & in(0, 5)) + (across & in(1, 4));
        green[x] = lo + (up & in(1, 2)) + (across & in(0, 3));
        blue[x] = lo + (up & in(3, 4)) + (across & in(2, 5));
    }
}

TAVRIX_ROW_LOOP void SplitRow(const std::uint8_t* p, int width, std::int32_t* red,
                              std::int32_t* green, std::int32_t* blue) {
    for (int x = 0; x < width; ++x) {
        blue[x] = p[3 * x];
        green[x] = p[3 * x + 1];
        red[x] = p[3 * x + 2];
    }
}

TAVRIX_ROW_LOOP void JoinRow(std::uint8_t* p, int width, const std::int32_t* red,
                             const std::int32_t* green, const std::int32_t* blue) {
    for (int x = 0; x < width; ++x) {
        p[3 * x] = std::uint8_t(blue[x]);
        p[3 * x + 1] = std::uint8_t(green[x]);
        p[3 * x + 2] = std::uint8_t(red[x]);
    }
}

void Require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(what);
}

} // namespace

void HueSaturation(TBitmap& bitmap, const THueSaturation& change, const TRect& area) {
    Require(change.Hue >= -180 && change.Hue <= 180, "hue is outside -180..180");
    Require(change.Saturation >= -100 && change.Saturation <= 100,
            "saturation is outside -100..100");
    Require(change.Lightness >= -100 && change.Lightness <= 100, "lightness is outside -100..100");
    bitmap.SetPixelFormat(pf24bit);
    const TRect r = IntersectRect(area, Rect(0, 0, bitmap.Width(), bitmap.Height()));
    if (r.IsEmpty() || change == THueSaturation{}) return;

    TChange c;
    c.Hue = change.Hue;
    const float l = float(change.Lightness) / 100;
    c.LightScale = change.Lightness >= 0 ? 1 - l : 1 + l;
    c.LightShift = change.Lightness >= 0 ? 510 * l : 0;
    c.SaturationGain = float(100 + change.Saturation) / 100;

    // Rows go through in pieces whose three arrays stay in the first-level cache.
    constexpr int Piece = 1024;
    ForEachBand(r.Height(), DefaultBandRows, [&](int y0, int y1) {
        std::vector<std::int32_t> channels(3 * std::size_t(Piece));
        std::int32_t* red = channels.data();
        std::int32_t* green = red + Piece;
        std::int32_t* blue = green + Piece;
        for (int y = y0; y < y1; ++y)
            for (int x = r.Left; x < r.Right; x += Piece) {
                const int width = std::min(Piece, r.Right - x);
                std::uint8_t* p = bitmap.Row(r.Top + y) + 3 * std::size_t(x);
                RunRowLoop<SplitRow>(static_cast<const std::uint8_t*>(p), width, red, green, blue);
                RunRowLoop<ChangeRow>(red, green, blue, width, c);
                RunRowLoop<JoinRow>(p, width, static_cast<const std::int32_t*>(red),
                                    static_cast<const std::int32_t*>(green),
                                    static_cast<const std::int32_t*>(blue));
            }
    });
}

void HueSaturation(TBitmap& bitmap, const THueSaturation& change) {
    HueSaturation(bitmap, change, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

} // namespace tavrix
