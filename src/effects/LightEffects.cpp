#include "LightEffects.h"

#include "ByteTables.h"
#include "PixelMath.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tavrix {

using TExtended = long double;

int FlashCurve(int v) {
    const TExtended value = 255 * std::sin(TExtended(v) / 255 * Pi / 2);
    // Held as a double before rounding: v = 85 gives exactly 127.5 there, and 128.
    return int(std::nearbyint(double(value)));
}

void Flash(TBitmap& picture, int passes) {
    picture.SetPixelFormat(pf24bit);
    TByteTable curve;
    for (int v = 0; v < 256; ++v)
        curve[std::size_t(v)] = std::uint8_t(v);
    for (int pass = 0; pass < passes; ++pass) {
        bool changed = false;
        for (std::uint8_t& v : curve) {
            const auto next = std::uint8_t(FlashCurve(v));
            changed |= next != v;
            v = next;
        }
        if (!changed) break; // every further pass is the same
    }
    const std::size_t bytes = std::size_t(picture.Width()) * 3;
    ForEachBand(picture.Height(), DefaultBandRows, [&picture, &curve, bytes](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            MapBytes(picture.Row(y), bytes, curve);
    });
}

void Plasma(TBitmap& source, TBitmap& map, TBitmap& destination, long double amplitude,
            long double period) {
    if (!std::isfinite(amplitude) || !std::isfinite(period))
        throw std::invalid_argument("The plasma amplitude and period must be numbers");
    if (amplitude < 5) amplitude = 5;
    if (period < 10) period = 10;
    source.SetPixelFormat(pf24bit);
    map.SetPixelFormat(pf24bit);
    destination.SetPixelFormat(pf24bit);
    std::array<int, 256> columnOffset, rowOffset;
    for (int i = 0; i < 256; ++i) {
        const TExtended angle = i / period;
        columnOffset[std::size_t(i)] =
            int(ClampOffset(std::nearbyint(-amplitude * std::sin(angle))));
        rowOffset[std::size_t(i)] = int(ClampOffset(std::nearbyint(amplitude * std::cos(angle))));
    }
    const int sw = source.Width(), sh = source.Height();
    const int w = std::min(destination.Width(), map.Width());
    const int h = std::min(destination.Height(), map.Height());
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* mapRow = map.Row(y);
        std::uint8_t* out = destination.Row(y);
        for (int x = 0; x < w; ++x) {
            // With one bitmap this blue is the pixel's own, not yet replaced.
            const std::size_t i = mapRow[3 * x];
            const int sx = x + columnOffset[i];
            const int sy = y + rowOffset[i];
            if (sx < 0 || sx >= sw || sy < 0 || sy >= sh) continue;
            const std::uint8_t* p = source.Row(sy) + 3 * sx;
            std::uint8_t* q = out + 3 * x;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
}

void Relief(TBitmap& picture) {
    picture.SetPixelFormat(pf24bit);
    const int bytes = 3 * (picture.Width() - 3);
    const int h = picture.Height();
    if (bytes <= 0 || h < 2) return;
    // Row y is made from row y + 1 while that row is still unchanged. The last row of
    // a band reads the first row of the next band, which may change first: those
    // first rows are kept as they were.
    const int bands = (h - 1) / DefaultBandRows + 1;
    std::vector<std::uint8_t> firstRows(std::size_t(bands) * std::size_t(bytes));
    for (int band = 1; band < bands; ++band)
        std::memcpy(&firstRows[std::size_t(band) * std::size_t(bytes)],
                    picture.Row(band * DefaultBandRows) + 9, std::size_t(bytes));
    ForEachBand(h - 1, DefaultBandRows, [&picture, &firstRows, bytes](int y0, int y1) {
        // A local, because the byte stores could otherwise alias the captured count.
        const int n = bytes;
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* __restrict row = picture.Row(y);
            const std::uint8_t* __restrict below =
                y + 1 == y1 && y1 % DefaultBandRows == 0
                    ? &firstRows[std::size_t(y1 / DefaultBandRows) * std::size_t(n)]
                    : picture.Row(y + 1) + 9;
            for (int i = 0; i < n; ++i)
                row[i] = std::uint8_t((row[i] + (255 - below[i])) >> 1);
        }
    });
}

} // namespace tavrix
