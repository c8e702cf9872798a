#include "ColourEffects.h"

#include "ClampByte.h"
#include "TskBmp.h"

#include "platform/Random.h"

#include <array>
#include <cmath>

namespace tavrix {

std::uint8_t GrayscaleExtended(int red, int green, int blue) {
    // The weights are the extended values nearest to their decimals (0.3 a little
    // above, 0.59 and 0.11 a little below), and a sum that is a half in decimals
    // rounds by the sign of their errors: (0, 50, 0) gives 29, not 30.
    const long double v = 0.3L * red + 0.59L * green + 0.11L * blue;
    return std::uint8_t(std::nearbyint(v));
}

void TskBmp::Sepia() {
    RowBufferPass([](std::uint8_t* p) {
        const unsigned m = (unsigned(p[0]) + p[1] + p[2]) / 3;
        p[0] = std::uint8_t(m);
        p[1] = std::uint8_t(m + 12 > 255 ? 255 : m + 12);
        p[2] = std::uint8_t(m + 24 > 255 ? 255 : m + 24);
    });
}

namespace {

// The extended sum lies within 1e-16 of s / 100 for s = 30 R + 59 G + 11 B, and
// s / 100 is a whole hundredth, so the integer rounding (s + 50) / 100 is the exact
// answer unless s / 100 ends in .5. Those ties (about one colour in a hundred) are
// flagged and evaluated in extended precision afterwards.
// Returns whether the row held a tie.
bool GrayscaleRowByIntegers(std::uint8_t* p, int width) {
    unsigned ties = 0;
    for (int x = 0; x < width; ++x, p += 3) {
        const unsigned s = 11u * p[0] + 59u * p[1] + 30u * p[2] + 50u;
        const unsigned v = s / 100u;
        ties |= unsigned(s == 100u * v);
        p[0] = p[1] = p[2] = std::uint8_t(v);
    }
    return ties != 0;
}

void MendGrayscaleTies(std::uint8_t* p, const std::uint8_t* old, int width) {
    for (int x = 0; x < width; ++x, p += 3, old += 3) {
        const unsigned s = 11u * old[0] + 59u * old[1] + 30u * old[2];
        if (s % 100u == 50u) p[0] = p[1] = p[2] = GrayscaleExtended(old[2], old[1], old[0]);
    }
}

// One channel of MixWithColor for every old value. The result is limited to
// -1..256 before it becomes an integer, so that a weight far out of the usual range
// still ends in 0 or 255 instead of overflowing; NaN counts as 0.
std::array<std::uint8_t, 256> MixTable(int channel, double weight) {
    std::array<std::uint8_t, 256> table{};
    const long double w = weight;
    for (int old = 0; old < 256; ++old) {
        long double v = std::nearbyint((1.0L - w) * old + channel * w);
        if (!(v >= -1.0L)) v = -1.0L; // also NaN
        if (v > 256.0L) v = 256.0L;
        table[std::size_t(old)] = std::uint8_t(ClampByte(int(v)));
    }
    return table;
}

} // namespace

void TskBmp::Grayscale() {
    RowBufferRowPass([this](std::uint8_t* row, const std::uint8_t* old) {
        if (GrayscaleRowByIntegers(row, Width)) MendGrayscaleTies(row, old, Width);
    });
}

void TskBmp::AddNoise(int amplitude) {
    const int h = amplitude / 2;
    RowBufferPass([amplitude, h](std::uint8_t* p) {
        int r = p[2] + Random(amplitude) - h;
        int g = p[1] + Random(amplitude) - h;
        int b = p[0] + Random(amplitude) - h;
        ClampRGB(r, g, b);
        p[0] = std::uint8_t(b);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(r);
    });
}

void TskBmp::MixWithColor(const TskBmp& mask, TColor color, double weight) {
    if (Width == 0 || Height == 0 || mask.Width != Width || mask.Height < Height) return;
    const TColor rgb = ColorToRGB(color);
    // Each new channel depends on its own old value alone, so three tables built with
    // the exact formula give the same bytes at a fraction of the cost.
    const auto red = MixTable(GetRValue(rgb), weight);
    const auto green = MixTable(GetGValue(rgb), weight);
    const auto blue = MixTable(GetBValue(rgb), weight);
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = RowPointer(y);
        // When the mask is this bitmap, its pixel is read before the pixel changes.
        const std::uint8_t* m = mask.RowPointer(y);
        for (int x = 0; x < Width; ++x, p += 3, m += 3) {
            if ((m[0] & m[1] & m[2]) == 255) continue;
            const std::uint8_t b = blue[p[0]], g = green[p[1]], r = red[p[2]];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

} // namespace tavrix
