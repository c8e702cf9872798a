#include "Histogram.h"

#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <mutex>

namespace tavrix {

namespace {

// A band holds at most DefaultBandRows rows of at most MaxBitmapSide pixels, so its
// counts fit 32 bits and a band's tables stay small enough for the first-level cache.
static_assert(std::uint64_t(DefaultBandRows) * MaxBitmapSide < (std::uint64_t(1) << 32));

// Neighbouring pixels of a photo often share a value; counting the pixels in turn into
// four sets of tables keeps one increment from waiting on the one before it.
constexpr int SetCount = 4;

struct TBandCounts {
    std::uint32_t Sets[SetCount][4][256];
};

// Rows are counted in pieces: first every pixel's luminance of the piece, in a loop
// that runs on vectors, then the counts.
constexpr int Piece = 1024;

TAVRIX_ROW_LOOP void FindLuminances(const std::uint8_t* p, int width, std::uint8_t* lumas) {
    for (int x = 0; x < width; ++x)
        lumas[x] = std::uint8_t(Luminance(p[3 * x + 2], p[3 * x + 1], p[3 * x]));
}

template <bool WithLuminance> void CountRow(const std::uint8_t* row, int width, TBandCounts& c) {
    std::uint8_t lumas[Piece];
    for (int x0 = 0; x0 < width; x0 += Piece) {
        const std::uint8_t* p = row + 3 * x0;
        const int n = std::min(Piece, width - x0);
        if constexpr (WithLuminance) RunRowLoop<FindLuminances>(p, n, lumas);
        for (int x = 0; x < n; ++x) {
            std::uint32_t(*set)[256] = c.Sets[x % SetCount];
            ++set[0][p[3 * x]];
            ++set[1][p[3 * x + 1]];
            ++set[2][p[3 * x + 2]];
            if constexpr (WithLuminance) ++set[3][lumas[x]];
        }
    }
}

struct TExtremeCounts {
    std::uint32_t Sets[SetCount][2][256];
};

// Each pixel's darkest and brightest channel first, a piece of a row at a time, in a
// loop that runs on vectors; then the counts.
TAVRIX_ROW_LOOP void FindExtremes(const std::uint8_t* p, int width, std::uint8_t* lows,
                                  std::uint8_t* highs) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
        lows[x] = std::min(b, std::min(g, r));
        highs[x] = std::max(b, std::max(g, r));
    }
}

void CountExtremesRow(const std::uint8_t* row, int width, TExtremeCounts& c) {
    std::uint8_t lows[Piece], highs[Piece];
    for (int x0 = 0; x0 < width; x0 += Piece) {
        const std::uint8_t* p = row + 3 * x0;
        const int n = std::min(Piece, width - x0);
        RunRowLoop<FindExtremes>(p, n, lows, highs);
        for (int x = 0; x < n; ++x) {
            ++c.Sets[x % SetCount][0][lows[x]];
            ++c.Sets[x % SetCount][1][highs[x]];
        }
    }
}

// The part of area inside the picture; empty when they do not meet.
TRect Inside(const TBitmap& bitmap, const TRect& area) {
    return IntersectRect(area, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

// Runs count(row, width, band) over the bands of the area and adds each band's counts
// into total(band) under a lock. Sums of integers do not depend on their order, so
// the totals are the same on any number of threads.
template <typename Band, typename CountFn, typename AddFn>
void CountBands(const TBitmap& bitmap, const TRect& area, CountFn count, AddFn add) {
    if (bitmap.PixelFormat() != pf24bit) {
        TBitmap copy(bitmap);
        copy.SetPixelFormat(pf24bit);
        CountBands<Band>(copy, area, count, add);
        return;
    }
    const TRect r = Inside(bitmap, area);
    if (r.IsEmpty()) return;
    std::mutex mutex;
    ForEachBand(r.Height(), DefaultBandRows, [&](int y0, int y1) {
        Band band{};
        for (int y = y0; y < y1; ++y)
            count(bitmap.Row(r.Top + y) + 3 * r.Left, r.Width(), band);
        const std::lock_guard lock(mutex);
        add(band);
    });
}

template <bool WithLuminance> THistogram Histogram(const TBitmap& bitmap, const TRect& area) {
    THistogram h;
    CountBands<TBandCounts>(bitmap, area, CountRow<WithLuminance>, [&](const TBandCounts& band) {
        for (int set = 0; set < SetCount; ++set)
            for (std::size_t k = 0; k < 4; ++k)
                for (std::size_t v = 0; v < 256; ++v)
                    h.Counts[k][v] += band.Sets[set][k][v];
    });
    for (std::size_t v = 0; v < 256; ++v)
        h.Pixels += h.Counts[0][v];
    return h;
}

} // namespace

THistogram ComputeHistogram(const TBitmap& bitmap, const TRect& area) {
    return Histogram<true>(bitmap, area);
}

THistogram ComputeHistogram(const TBitmap& bitmap) {
    return ComputeHistogram(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

THistogram ComputeChannelHistogram(const TBitmap& bitmap, const TRect& area) {
    return Histogram<false>(bitmap, area);
}

THistogram ComputeChannelHistogram(const TBitmap& bitmap) {
    return ComputeChannelHistogram(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

TExtremesHistogram ComputeExtremesHistogram(const TBitmap& bitmap, const TRect& area) {
    TExtremesHistogram h;
    CountBands<TExtremeCounts>(bitmap, area, CountExtremesRow, [&](const TExtremeCounts& band) {
        for (int set = 0; set < SetCount; ++set)
            for (std::size_t v = 0; v < 256; ++v) {
                h.Darkest[v] += band.Sets[set][0][v];
                h.Brightest[v] += band.Sets[set][1][v];
            }
    });
    for (std::size_t v = 0; v < 256; ++v)
        h.Pixels += h.Darkest[v];
    return h;
}

TExtremesHistogram ComputeExtremesHistogram(const TBitmap& bitmap) {
    return ComputeExtremesHistogram(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

} // namespace tavrix
