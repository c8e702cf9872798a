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

template <bool WithLuminance>
TAVRIX_ROW_LOOP void CountPixel(const std::uint8_t* p, std::uint32_t (*set)[256]) {
    ++set[0][p[0]];
    ++set[1][p[1]];
    ++set[2][p[2]];
    if constexpr (WithLuminance) ++set[3][Luminance(p[2], p[1], p[0])];
}

template <bool WithLuminance> void CountRow(const std::uint8_t* p, int width, TBandCounts& c) {
    int x = 0;
    for (; x + SetCount <= width; x += SetCount, p += 3 * SetCount)
        for (int k = 0; k < SetCount; ++k)
            CountPixel<WithLuminance>(p + 3 * k, c.Sets[k]);
    for (; x < width; ++x, p += 3)
        CountPixel<WithLuminance>(p, c.Sets[0]);
}

struct TExtremeCounts {
    std::uint32_t Sets[2][2][256];
};

void CountExtremesRow(const std::uint8_t* p, int width, TExtremeCounts& c) {
    for (int x = 0; x < width; ++x, p += 3) {
        const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
        ++c.Sets[x & 1][0][low];
        ++c.Sets[x & 1][1][high];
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
        for (int set = 0; set < 2; ++set)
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
