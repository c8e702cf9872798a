#include "ToneEffects.h"

#include "ByteTables.h"
#include "PixelMath.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tavrix {

namespace {

using Table = TByteTable;

template <typename Formula> Table MakeTable(Formula formula) {
    Table table;
    for (int v = 0; v < 256; ++v)
        table[std::size_t(v)] = formula(v);
    return table;
}

void ApplyTable(TBitmap& bitmap, const Table& table) {
    const std::size_t count = std::size_t(bitmap.Width()) * 3;
    ForEachBand(bitmap.Height(), DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            MapBytes(bitmap.Row(y), count, table);
    });
}

void ApplyTables(TBitmap& bitmap, const std::array<Table, 3>& tables) {
    const std::size_t count = std::size_t(bitmap.Width()) * 3;
    ForEachBand(bitmap.Height(), DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            MapPixelBytes(bitmap.Row(y), count, tables);
    });
}

// Channels of a TColor in the byte order of a row: blue, green, red.
std::array<int, 3> RowOrder(TColor color) {
    return {GetBValue(color), GetGValue(color), GetRValue(color)};
}

} // namespace

void TwoColorMap(TBitmap& bitmap, TColor from, TColor to) {
    bitmap.SetPixelFormat(pf24bit);
    const std::array<int, 3> f = RowOrder(from), t = RowOrder(to);
    std::array<Table, 3> tables;
    for (std::size_t k = 0; k < 3; ++k)
        tables[k] = MakeTable([&](int v) {
            return ClampTrunc(static_cast<long double>(v) / 255 * (t[k] - f[k]) + f[k]);
        });
    ApplyTables(bitmap, tables);
}

void AdjustBrightness(TBitmap& bitmap, double percent) {
    bitmap.SetPixelFormat(pf24bit);
    const long double p = percent;
    ApplyTable(bitmap, MakeTable([p](int v) {
                   return ClampTrunc(static_cast<long double>(v) / 100 * p + v);
               }));
}

void TvLines(TBitmap& bitmap, int bandHeight, int percent) {
    if (bandHeight == 0) throw std::invalid_argument("Division by zero");
    bitmap.SetPixelFormat(pf24bit);
    const Table dark = MakeTable(
        [percent](int v) { return ClampTrunc(v - static_cast<long double>(v) / 100 * percent); });
    const std::size_t count = std::size_t(bitmap.Width()) * 3;
    ForEachBand(bitmap.Height(), DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            if ((y / bandHeight) % 2 == 0) MapBytes(bitmap.Row(y), count, dark);
    });
}

void AdjustRgb(TBitmap& bitmap, int redPercent, int greenPercent, int bluePercent) {
    bitmap.SetPixelFormat(pf24bit);
    const std::array<int, 3> percents{bluePercent, greenPercent, redPercent};
    std::array<Table, 3> tables;
    for (std::size_t k = 0; k < 3; ++k)
        tables[k] = MakeTable([p = percents[k]](int v) {
            return ClampTrunc(v - static_cast<long double>(v) / 100 * p);
        });
    ApplyTables(bitmap, tables);
}

// The products are taken in 64 bits so that no amount overflows.
void Lighten(TBitmap& bitmap, int amount) {
    bitmap.SetPixelFormat(pf24bit);
    ApplyTable(bitmap, MakeTable([amount](int v) {
                   return std::uint8_t(ClampByte(v + std::int64_t(amount) * (255 - v) / 255));
               }));
}

void Darken(TBitmap& bitmap, int amount) {
    bitmap.SetPixelFormat(pf24bit);
    ApplyTable(bitmap, MakeTable([amount](int v) {
                   return std::uint8_t(ClampByte(v - std::int64_t(amount) * v / 255));
               }));
}

void TintOneColor(TBitmap& bitmap, std::uint8_t weight, TColor color) {
    bitmap.SetPixelFormat(pf24bit);
    // s and t are held as doubles; the sum is formed in extended precision.
    const double s = static_cast<long double>(weight) / 200;
    const std::array<int, 3> c = RowOrder(color);
    std::array<Table, 3> tables;
    for (std::size_t k = 0; k < 3; ++k) {
        const double t = (1.275L - s) * c[k];
        tables[k] =
            MakeTable([s, t](int v) { return ClampRound(v * static_cast<long double>(s) + t); });
    }
    ApplyTables(bitmap, tables);
}

namespace {

// One channel of DiagonalSharpen: centre weight 4a + 128, -a at the four corners.
inline std::uint8_t Sharpen(int centreWeight, int a, int centre, int corners) {
    return std::uint8_t(ClampByte((centreWeight * centre - a * corners) / 128));
}

} // namespace

void DiagonalSharpen(TBitmap& bitmap, int strength) {
    // Reading another format's rows as 24-bit ones would run past their end.
    bitmap.SetPixelFormat(pf24bit);
    const int width = bitmap.Width(), height = bitmap.Height();
    // The sum is 128 c + a (4 c - corners): once |a| passes a million any nonzero
    // difference already clamps to 0 or 255, so limiting a there changes no byte and
    // keeps the sums inside an int.
    const int a = std::clamp(strength, -1000000, 1000000);
    const int centreWeight = 4 * a + 128;
    TBitmap result(bitmap);

    // Row 0 and column 0 count as outside the neighbourhood, the last row and column
    // as inside; an outside neighbour is replaced by the pixel itself.
    const auto rowInside = [height](int y) { return y >= 1 && y <= height - 1; };
    const auto colInside = [width](int x) { return x >= 1 && x <= width - 1; };

    // Any pixel, with every neighbour tested.
    const auto slowPixel = [&](int x, int y) {
        const std::uint8_t* centre = bitmap.Row(y) + 3 * x;
        const std::uint8_t* corner[4];
        int n = 0;
        for (int dy = -1; dy <= 1; dy += 2)
            for (int dx = -1; dx <= 1; dx += 2)
                corner[n++] = rowInside(y + dy) && colInside(x + dx)
                                  ? bitmap.Row(y + dy) + 3 * (x + dx)
                                  : centre;
        std::uint8_t* out = result.Row(y) + 3 * x;
        for (int k = 0; k < 3; ++k)
            out[k] = Sharpen(centreWeight, a, centre[k],
                             corner[0][k] + corner[1][k] + corner[2][k] + corner[3][k]);
    };

    ForEachBand(height, DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (!(rowInside(y - 1) && rowInside(y + 1))) {
                for (int x = 0; x < width; ++x)
                    slowPixel(x, y);
                continue;
            }
            // Columns 2 .. width - 2 have all four corners inside.
            const int first = 2, last = width - 2;
            for (int x = 0; x < first && x < width; ++x)
                slowPixel(x, y);
            if (first <= last) {
                const std::uint8_t* up = bitmap.Row(y - 1);
                const std::uint8_t* mid = bitmap.Row(y);
                const std::uint8_t* down = bitmap.Row(y + 1);
                std::uint8_t* out = result.Row(y);
                // (128 c + a d) div 128 and c + floor(a d / 128) differ only where the
                // sum is negative, and both clamp to 0 there; the second form needs one
                // multiplication per byte instead of two.
                for (int i = 3 * first; i < 3 * (last + 1); ++i) {
                    const int d = 4 * mid[i] - (up[i - 3] + up[i + 3] + down[i - 3] + down[i + 3]);
                    out[i] = std::uint8_t(ClampByte(mid[i] + ((a * d) >> 7)));
                }
            }
            for (int x = last + 1 > first ? last + 1 : first; x < width; ++x)
                slowPixel(x, y);
        }
    });
    bitmap.Swap(result);
}

} // namespace tavrix
