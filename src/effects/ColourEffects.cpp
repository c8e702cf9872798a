#include "ColourEffects.h"

#include "PixelMath.h"
#include "platform/Parallel.h"
#include "platform/Random.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrix {

namespace {

// The row loops below vectorise only with byte shuffles wider than the x86-64
// baseline has, so they are built for every set and picked at run time.
TAVRIX_ROW_LOOP void SepiaRow(std::uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 3) {
        const unsigned m = (unsigned(p[0]) + p[1] + p[2]) / 3;
        p[0] = std::uint8_t(m);
        p[1] = std::uint8_t(std::min(m + 12, 255u));
        p[2] = std::uint8_t(std::min(m + 24, 255u));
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

// A table that is ClampByte(slope * old + offset) for small integers, as it is for a
// whole weight such as that of "Красный цвет"; found by trying the line through the
// unclamped first two entries and checking all 256.
struct TMixLine {
    int slope = 0, offset = 0;
    bool fits = false;
};

TMixLine FindMixLine(const std::array<std::uint8_t, 256>& table, int channel, double weight) {
    const long double w = weight;
    const long double v0 = std::nearbyint((1.0L - w) * 0 + channel * w);
    const long double v1 = std::nearbyint((1.0L - w) * 1 + channel * w);
    TMixLine line;
    if (!(std::fabs(v0) < 1e6L && std::fabs(v1) < 1e6L)) return line;
    line.offset = int(v0);
    line.slope = int(v1) - int(v0);
    for (int old = 0; old < 256; ++old)
        if (ClampByte(line.slope * old + line.offset) != table[std::size_t(old)]) return line;
    line.fits = true;
    return line;
}

// The picture as its own mask is passed as such, so that the loop is not split
// on a test of whether the two rows overlap.
template <bool SelfMasked>
[[gnu::always_inline]] inline void MixRowWithMask(std::uint8_t* p, const std::uint8_t* otherMask,
                                                  int width, TMixLine red, TMixLine green,
                                                  TMixLine blue) {
    for (int x = 0; x < width; ++x, p += 3, otherMask += 3) {
        const std::uint8_t* mask = SelfMasked ? p : otherMask;
        const bool keep = (mask[0] & mask[1] & mask[2]) == 255;
        const int b = ClampByte(blue.slope * p[0] + blue.offset);
        const int g = ClampByte(green.slope * p[1] + green.offset);
        const int r = ClampByte(red.slope * p[2] + red.offset);
        p[0] = keep ? p[0] : std::uint8_t(b);
        p[1] = keep ? p[1] : std::uint8_t(g);
        p[2] = keep ? p[2] : std::uint8_t(r);
    }
}

TAVRIX_ROW_LOOP void MixRowByLines(std::uint8_t* p, const std::uint8_t* mask, int width,
                                   TMixLine red, TMixLine green, TMixLine blue) {
    if (mask == p)
        MixRowWithMask<true>(p, mask, width, red, green, blue);
    else
        MixRowWithMask<false>(p, mask, width, red, green, blue);
}

} // namespace

// Reads nothing but the pixel it writes, so it runs on the rows where they lie.
void TskBmp::Sepia() {
    ForEachBand(Height, DefaultBandRows, [this](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            RunRowLoop<SepiaRow>(RowPointer(y), Width);
    });
}

void TskBmp::AddNoise(int amplitude) {
    // The generator is the cost here: three draws per pixel, red first, in order.
    // Every pixel takes the same number of draws, so each band starts its own copy
    // of the generator where the sequence reaches its first row.
    const int h = amplitude / 2;
    const std::uint64_t drawsPerRow = std::uint64_t(amplitude > 0 ? 3 : 0) * std::uint64_t(Width);
    const std::uint64_t start = detail::RandomState;
    ForEachBand(Height, DefaultBandRows, [&](int y0, int y1) {
        std::uint64_t state = RandomStateAfter(start, drawsPerRow * std::uint64_t(y0));
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = RowPointer(y);
            for (int x = 0; x < Width; ++x, p += 3) {
                int r = p[2] + RandomFrom(state, amplitude) - h;
                int g = p[1] + RandomFrom(state, amplitude) - h;
                int b = p[0] + RandomFrom(state, amplitude) - h;
                ClampRGB(r, g, b);
                p[0] = std::uint8_t(b);
                p[1] = std::uint8_t(g);
                p[2] = std::uint8_t(r);
            }
        }
    });
    detail::RandomState = RandomStateAfter(start, drawsPerRow * std::uint64_t(Height));
}

void TskBmp::MixWithColor(const TskBmp& mask, TColor color, double weight) {
    if (Width == 0 || Height == 0 || mask.Width != Width || mask.Height < Height) return;
    const TColor rgb = ColorToRGB(color);
    // Each new channel depends on its own old value alone, so three tables built with
    // the exact formula give the same bytes at a fraction of the cost.
    const auto red = MixTable(GetRValue(rgb), weight);
    const auto green = MixTable(GetGValue(rgb), weight);
    const auto blue = MixTable(GetBValue(rgb), weight);
    const TMixLine redLine = FindMixLine(red, GetRValue(rgb), weight);
    const TMixLine greenLine = FindMixLine(green, GetGValue(rgb), weight);
    const TMixLine blueLine = FindMixLine(blue, GetBValue(rgb), weight);
    const bool byLines = redLine.fits && greenLine.fits && blueLine.fits;
    // A row reads its own pixels and its own mask row alone.
    ForEachBand(Height, DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = RowPointer(y);
            // When the mask is this bitmap, its pixel is read before the pixel changes.
            const std::uint8_t* m = mask.RowPointer(y);
            if (byLines) {
                RunRowLoop<MixRowByLines>(p, m, Width, redLine, greenLine, blueLine);
                continue;
            }
            for (int x = 0; x < Width; ++x, p += 3, m += 3) {
                if ((m[0] & m[1] & m[2]) == 255) continue;
                const std::uint8_t b = blue[p[0]], g = green[p[1]], r = red[p[2]];
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
    });
}

} // namespace tavrix
