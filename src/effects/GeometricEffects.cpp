#include "GeometricEffects.h"

#include "BilinearResample.h"
#include "PictureCopy.h"
#include "PixelMath.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tavrix {

namespace {

void FillBackground(TBitmap& picture, TColor colour) {
    TCanvas& canvas = picture.Canvas();
    canvas.Brush.Color = colour;
    canvas.FillRect(Rect(0, 0, picture.Width(), picture.Height()));
}

// Pixels [0, count) of source placed at column offset of a row width pixels wide,
// whatever falls outside the row dropped.
void PlaceRun(std::uint8_t* row, int width, std::int64_t offset, const std::uint8_t* source,
              int count) {
    const std::int64_t first = std::max<std::int64_t>(0, -offset);
    const std::int64_t last = std::min<std::int64_t>(count, width - offset);
    if (last > first)
        std::memcpy(row + 3 * (offset + first), source + 3 * first,
                    std::size_t(3 * (last - first)));
}

std::int64_t JitterFrom(std::uint64_t& state, std::int64_t v, int n) {
    // The side is drawn first, the distance second; both draws are made before the
    // choice so that it needs no branch, which a coin toss would mispredict half the
    // time.
    const bool back = RandomFrom(state, 2) != 0;
    const int distance = RandomFrom(state, n);
    return back ? v - distance : v + distance;
}

} // namespace

std::int64_t RandomJitter(std::int64_t v, int n) {
    return JitterFrom(detail::RandomState, v, n);
}

void SineWave(TBitmap& picture, int amplitude, int frequency, TColor colour) {
    picture.SetPixelFormat(pf24bit);
    if (picture.Empty()) return;
    const int w = picture.Width();
    TBitmap background(w, 1, pf24bit);
    FillBackground(background, colour);
    // A row moves within itself, so it needs a copy of itself alone.
    ForEachBand(picture.Height(), DefaultBandRows, [&](int y0, int y1) {
        std::vector<std::uint8_t> src(3 * std::size_t(w));
        for (int y = y0; y < y1; ++y) {
            const long double angle = static_cast<long double>(y) * Pi / 180 * frequency;
            const std::int64_t s = ClampOffset(std::nearbyint(amplitude * std::sin(angle)));
            std::uint8_t* dst = picture.Row(y);
            std::memcpy(src.data(), dst, src.size());
            std::memcpy(dst, background.Row(0), src.size());
            // Each pixel goes to column x + s clamped to the row, left to right, so the
            // edge column keeps the last pixel that piled up on it.
            if (s >= 0) {
                PlaceRun(dst, w, s, src.data(), w);
                std::memcpy(dst + 3 * (w - 1), &src[3 * std::size_t(w - 1)], 3);
            } else {
                const std::int64_t m = -s;
                if (m < w)
                    PlaceRun(dst, w, s, src.data(), w);
                else
                    std::memcpy(dst, &src[3 * std::size_t(w - 1)], 3);
            }
        }
    });
}

void Skew(TBitmap& picture, TColor colour, double hAngle, double vAngle) {
    if (!std::isfinite(hAngle) || !std::isfinite(vAngle))
        throw std::invalid_argument("The skew angle is not a number");
    if (picture.Empty()) return;
    const int w = picture.Width(), h = picture.Height();
    const double th = std::tan(static_cast<long double>(hAngle) * Pi / 180);
    const double tv = std::tan(static_cast<long double>(vAngle) * Pi / 180);

    // Both grown sizes are known before any pixel moves, so a result too large for a
    // bitmap is refused with the picture untouched.
    const std::int64_t grownW =
        hAngle != 0 ? w + std::abs(ClampOffset(std::nearbyint(h * static_cast<long double>(th))))
                    : w;
    const std::int64_t grownH =
        vAngle != 0
            ? h + std::abs(ClampOffset(std::nearbyint(grownW * static_cast<long double>(tv))))
            : h;
    CheckBitmapSize(grownW, grownH);

    TBitmap copy(picture);
    copy.SetPixelFormat(pf24bit);
    // Every pixel lands on a place of its own, so each band of the sheared picture is
    // filled and then takes the pixels that land on it, whatever the order.
    const auto backgroundRow = [&](int width) {
        TBitmap row(width, 1, pf24bit);
        FillBackground(row, colour);
        return row;
    };
    if (hAngle != 0) {
        TBitmap sheared(int(grownW), h, pf24bit);
        const TBitmap background = backgroundRow(int(grownW));
        ForEachBand(h, DefaultBandRows, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                std::memcpy(sheared.Row(y), background.Row(0), 3 * std::size_t(grownW));
                const std::int64_t offset =
                    th > 0 ? ClampOffset(std::nearbyint(th * static_cast<long double>(h - y)))
                           : -ClampOffset(std::nearbyint(th * static_cast<long double>(y)));
                PlaceRun(sheared.Row(y), int(grownW), offset, copy.Row(y), w);
            }
        });
        // The vertical pass reads the result of this one.
        copy.Swap(sheared);
    }
    if (vAngle != 0) {
        const int cw = copy.Width();
        TBitmap sheared(cw, int(grownH), pf24bit);
        const TBitmap background = backgroundRow(cw);
        // Runs of columns that share an offset move row by row: the same result as
        // column by column, cache-friendly.
        struct Run {
            int x0, x1;
            std::int64_t offset;
        };
        std::vector<Run> runs;
        for (int x0 = 0; x0 < cw;) {
            const auto offsetOf = [&](int x) {
                return tv > 0 ? ClampOffset(std::nearbyint(tv * static_cast<long double>(cw - x)))
                              : -ClampOffset(std::nearbyint(tv * static_cast<long double>(x)));
            };
            const std::int64_t offset = offsetOf(x0);
            int x1 = x0 + 1;
            while (x1 < cw && offsetOf(x1) == offset)
                ++x1;
            runs.push_back({x0, x1, offset});
            x0 = x1;
        }
        ForEachBand(int(grownH), DefaultBandRows, [&](int y0, int y1) {
            for (int ty = y0; ty < y1; ++ty) {
                std::uint8_t* out = sheared.Row(ty);
                std::memcpy(out, background.Row(0), 3 * std::size_t(cw));
                for (const Run& run : runs) {
                    const std::int64_t y = ty - run.offset;
                    if (y >= 0 && y < h)
                        std::memcpy(out + 3 * run.x0, copy.Row(int(y)) + 3 * run.x0,
                                    std::size_t(3 * (run.x1 - run.x0)));
                }
            }
        });
        copy.Swap(sheared);
    }
    picture.Swap(copy);
}

namespace {

// Where each block of a picture lands, drawn first in the order the blocks are laid:
// column by column, the row before the column of each block. Block b = i x
// (rows + 1) + k is the one from column i and row k.
struct TBlockLandings {
    int blockWidth = 0, blockHeight = 0;
    int columns = 0, rows = 0; // the last column and row of blocks
    std::vector<std::int64_t> x, y;
};

TBlockLandings DrawBlockLandings(int w, int h, int blockWidth, int blockHeight, int jitter) {
    TBlockLandings lands{blockWidth, blockHeight, (w - 1) / blockWidth, (h - 1) / blockHeight,
                         {},         {}};
    const std::size_t count = std::size_t(lands.columns + 1) * std::size_t(lands.rows + 1);
    lands.x.resize(count);
    lands.y.resize(count);
    for (std::size_t i = 0, b = 0; i <= std::size_t(lands.columns); ++i)
        for (int k = 0; k <= lands.rows; ++k, ++b) {
            lands.y[b] = RandomJitter(std::int64_t(blockHeight) * k, jitter);
            lands.x[b] = RandomJitter(std::int64_t(blockWidth) * std::int64_t(i), jitter);
        }
    return lands;
}

// Through the canvas, which matches each colour to the palette and keeps to the clip.
void LayBlocksOnCanvas(TBitmap& picture, const TBlockLandings& lands, TColor colour) {
    const int w = picture.Width(), h = picture.Height();
    const int bw = lands.blockWidth, bh = lands.blockHeight;
    TBitmap copy(picture);
    FillBackground(picture, colour);
    for (std::size_t i = 0, b = 0; i <= std::size_t(lands.columns); ++i)
        for (int k = 0; k <= lands.rows; ++k, ++b) {
            const std::int64_t x = lands.x[b], y = lands.y[b];
            if (x <= -bw || x >= w || y <= -bh || y >= h) continue;
            picture.Canvas().CopyRect(Bounds(int(x), int(y), bw, bh), copy.Canvas(),
                                      Bounds(bw * int(i), bh * k, bw, bh));
        }
}

// The blocks are laid on a new picture that then takes the place of the old, which
// stays unchanged as their source: the pixels are read and written once instead of
// being copied, filled and then covered. The row padding goes along as it was.
void LayBlocksOnRows(TBitmap& picture, const TBlockLandings& lands, int jitter, TColor colour) {
    const int w = picture.Width(), h = picture.Height();
    const int blockWidth = lands.blockWidth, blockHeight = lands.blockHeight;
    const std::size_t columnBlocks = std::size_t(lands.rows) + 1;
    TBitmap laid = TBitmap::Unfilled(w, h, pf24bit);
    laid.SetPalette(picture.Palette());
    TBitmap background(w, 1, pf24bit);
    FillBackground(background, colour);
    const std::size_t rowBytes = 3 * std::size_t(w);
    const std::size_t padding = std::size_t(picture.RowStride()) - rowBytes;
    // A block lands at most reach pixels from its place.
    const std::int64_t reach = std::max(0, jitter);
    // The part of a block that lands on a band: rows [top, bottom) and columns
    // [left, right) of the new picture, taken from the old one shifted by (dx, dy).
    struct Piece {
        std::int64_t left, right, top, bottom, dx, dy;
    };
    // Each band of rows is filled and then takes the part of every block that lands
    // on it, in the order the blocks are laid, so a later block covers an earlier one
    // there just as it does on the whole picture.
    ForEachBand(h, DefaultBandRows, [&](int y0, int y1) {
        std::vector<Piece> pieces;
        const std::int64_t kLo = std::max<std::int64_t>(0, (y0 - reach) / blockHeight - 1);
        const std::int64_t kHi = std::min<std::int64_t>(lands.rows, (y1 + reach) / blockHeight + 1);
        for (std::int64_t i = 0; i <= lands.columns; ++i)
            for (std::int64_t k = kLo; k <= kHi; ++k) {
                const std::size_t b = std::size_t(i) * columnBlocks + std::size_t(k);
                const std::int64_t x = lands.x[b], y = lands.y[b];
                // The part of the block inside the band and the picture whose source
                // lies inside the picture too.
                const std::int64_t sx0 = blockWidth * i, sy0 = blockHeight * k;
                const std::int64_t left = std::max<std::int64_t>(x, 0);
                const std::int64_t right = std::min({x + blockWidth, std::int64_t(w), w - sx0 + x});
                const std::int64_t top = std::max<std::int64_t>(y, y0);
                const std::int64_t bottom =
                    std::min({y + blockHeight, std::int64_t(y1), h - sy0 + y});
                if (left < right && top < bottom)
                    pieces.push_back({left, right, top, bottom, sx0 - x, sy0 - y});
            }
        // A few rows at a time, so that the filled rows are still in cache when the
        // blocks land on them.
        for (int s0 = y0; s0 < y1; s0 += 8) {
            const int s1 = std::min(y1, s0 + 8);
            for (int ty = s0; ty < s1; ++ty) {
                std::memcpy(laid.Row(ty), background.Row(0), rowBytes);
                std::memcpy(laid.Row(ty) + rowBytes, picture.Row(ty) + rowBytes, padding);
            }
            for (const Piece& piece : pieces)
                for (std::int64_t ty = std::max<std::int64_t>(piece.top, s0),
                                  end = std::min<std::int64_t>(piece.bottom, s1);
                     ty < end; ++ty)
                    std::memcpy(laid.Row(int(ty)) + 3 * piece.left,
                                picture.Row(int(ty + piece.dy)) + 3 * (piece.left + piece.dx),
                                std::size_t(3 * (piece.right - piece.left)));
        }
    });
    picture.Swap(laid);
}

} // namespace

void Blocks(TBitmap& picture, int blockWidth, int blockHeight, int jitter, TColor colour) {
    if (blockWidth < 1 || blockHeight < 1)
        throw std::invalid_argument("The block size must be at least one pixel");
    if (picture.Empty()) return;
    const int w = picture.Width(), h = picture.Height();
    const TBlockLandings lands = DrawBlockLandings(w, h, blockWidth, blockHeight, jitter);
    const TRegion clip = picture.Canvas().ClipRegion();
    if (picture.PixelFormat() == pf24bit && clip.Rects().size() == 1 &&
        clip.Bounds() == Rect(0, 0, w, h))
        LayBlocksOnRows(picture, lands, jitter, colour);
    else
        LayBlocksOnCanvas(picture, lands, colour);
}

void Spray(TBitmap& picture, int a, int b, TColor colour) {
    picture.SetPixelFormat(pf24bit);
    if (picture.Empty()) return;
    const int w = picture.Width(), h = picture.Height();
    // The swaps read the picture as it was.
    const TBitmap copy = PictureCopy(picture);
    TBitmap background(w, 1, pf24bit);
    FillBackground(background, colour);

    // Every pixel takes the same number of draws, so any row's draws can be had
    // without drawing the rows before it.
    const std::uint64_t drawsPerRow =
        std::uint64_t(w) * std::uint64_t((a > 0 ? 2 : 1) + (b > 0 ? 2 : 1));
    const std::uint64_t start = detail::RandomState;
    const auto fill = [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y)
            std::memcpy(picture.Row(y), background.Row(0), 3 * std::size_t(w));
    };
    // The pixels of rows [y0, y1) in order, each swap written only where it lands in
    // rows [lo, hi). A later swap onto the same pixel wins, as it does in one pass.
    const auto swapRows = [&](int y0, int y1, int lo, int hi) {
        std::uint64_t state = RandomStateAfter(start, drawsPerRow * std::uint64_t(y0));
        for (int y = y0; y < y1; ++y) {
            const bool rowInside = y >= lo && y < hi;
            for (int x = 0; x < w; ++x) {
                const std::int64_t px = JitterFrom(state, x, a);
                const std::int64_t py = JitterFrom(state, y, b);
                // The last row and column are never partners: a picture one pixel wide
                // or high therefore ends up all background.
                if (px < 0 || px >= w - 1 || py < 0 || py >= h - 1) continue;
                if (rowInside) std::memcpy(picture.Row(y) + 3 * x, copy.Row(int(py)) + 3 * px, 3);
                if (py >= lo && py < hi)
                    std::memcpy(picture.Row(int(py)) + 3 * px, copy.Row(y) + 3 * x, 3);
            }
        }
    };

    // A partner lies at most reach rows away. Rows more than reach inside a band are
    // written only by swaps of that band's own rows; the seam of 2 reach rows about a
    // band boundary is written by the swaps of the 4 reach rows about it, and is
    // finished afterwards from those alone, in their order.
    constexpr int BandRows = 256;
    const int reach = b > 1 ? b - 1 : 0;
    if (ThreadCount() == 1 || 2 * std::int64_t(reach) > BandRows) {
        ForEachBand(h, BandRows, fill);
        ForEachBandInOrder(h, BandRows, [&](int y0, int y1) { swapRows(y0, y1, 0, h); });
    } else {
        ForEachBand(h, BandRows, [&](int y0, int y1) {
            const int lo = y0 == 0 ? 0 : y0 + reach;
            const int hi = y1 == h ? h : y1 - reach;
            if (lo >= hi) return;
            fill(lo, hi);
            swapRows(y0, y1, lo, hi);
        });
        const int seams = (h - 1) / BandRows;
        ForEachBand(seams, 1, [&](int first, int last) {
            for (int seam = first; seam < last; ++seam) {
                const int y = (seam + 1) * BandRows;
                const int lo = std::max(0, y - reach), hi = std::min(h, y + reach);
                fill(lo, hi);
                swapRows(std::max(0, y - 2 * reach), std::min(h, y + 2 * reach), lo, hi);
            }
        });
    }
    detail::RandomState = RandomStateAfter(start, drawsPerRow * std::uint64_t(h));
}

void SplitScreen(TBitmap& source, TBitmap& destination, int n) {
    const int w = source.Width(), h = source.Height();
    if (&source != &destination) {
        destination.SetSize(w, h);
        destination.Canvas().Draw(0, 0, source);
    }
    if (n <= 0 || w / n < 5 || h / n < 5) return;
    const int tw = w / n, th = h / n;
    TBitmap tile(tw, th, pf24bit);
    BilinearResample(source, tile);
    const TRegion clip = destination.Canvas().ClipRegion();
    if (destination.PixelFormat() == pf24bit && clip.Rects().size() == 1 &&
        clip.Bounds() == Rect(0, 0, w, h)) {
        // The tiles lie side by side inside the picture: each row of the tiled part is
        // its tile row n times over.
        ForEachBand(n * th, DefaultBandRows, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* from = tile.Row(y % th);
                std::uint8_t* to = destination.Row(y);
                for (int f = 0; f < n; ++f)
                    std::memcpy(to + 3 * std::size_t(f) * std::size_t(tw), from,
                                3 * std::size_t(tw));
            }
        });
        return;
    }
    for (int d = 0; d < n; ++d)
        for (int f = 0; f < n; ++f)
            destination.Canvas().Draw(f * tw, d * th, tile);
}

} // namespace tavrix
