#include "Blur.h"

#include "PixelMath.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrix {

namespace {

// The sample row or column for position i of n at distance a. The near edge uses
// i itself; the far edge mirrors to n - i, which is one of 1..a. When n <= a that
// names n itself for i = 0, a row or column that does not exist: we take the last
// one, n - 1, instead. Every other index that would leave the picture (only a
// negative distance makes them) is likewise held to the nearest one inside.
int NearSample(std::int64_t i, std::int64_t a, std::int64_t n) {
    const std::int64_t s = i - a >= 0 ? i - a : i;
    return ClampIndex(s, int(n));
}

int FarSample(std::int64_t i, std::int64_t a, std::int64_t n) {
    const std::int64_t s = i + a < n ? i + a : n - i;
    return ClampIndex(s, int(n));
}

// A row whose samples all lie in other rows: nothing it reads changes while it is
// written, so the plain middle part is a straight vectorisable loop.
void BlurSpan(std::uint8_t* __restrict out, const std::uint8_t* __restrict up,
              const std::uint8_t* __restrict down, int begin, int end, int d) {
    for (int i = begin; i < end; ++i)
        out[i] = std::uint8_t((up[i - d] + up[i + d] + down[i - d] + down[i + d]) >> 2);
}

// Byte offsets of the left and right sample of every column, and the plain middle
// [plainBegin, plainEnd) whose columns sample x - distance and x + distance; the mean
// is symmetric, so the sign of the distance does not matter there.
struct TColumnSamples {
    TColumnSamples(int width, int distance)
        : left(static_cast<std::size_t>(width)), right(static_cast<std::size_t>(width)) {
        for (int x = 0; x < width; ++x) {
            left[std::size_t(x)] = 3 * NearSample(x, distance, width);
            right[std::size_t(x)] = 3 * FarSample(x, distance, width);
        }
        reach = int(std::min<std::int64_t>(std::llabs(std::int64_t(distance)), width));
        plainBegin = reach;
        plainEnd = std::max(reach, width - reach);
    }
    std::vector<int> left, right;
    int reach = 0, plainBegin = 0, plainEnd = 0;
};

// One row of a pass from its upper and lower sample rows; self says that one of them
// is the row itself.
void BlurRow(std::uint8_t* row, const std::uint8_t* up, const std::uint8_t* down, bool self,
             const TColumnSamples& c) {
    const int width = int(c.left.size());
    if (self) {
        // The row samples itself: strictly pixel by pixel, all four samples read
        // before the pixel is written.
        for (int x = 0; x < width; ++x) {
            const int l = c.left[std::size_t(x)], r = c.right[std::size_t(x)];
            std::uint8_t mean[3];
            for (int k = 0; k < 3; ++k)
                mean[k] = std::uint8_t((up[l + k] + down[l + k] + up[r + k] + down[r + k]) >> 2);
            std::uint8_t* p = row + 3 * x;
            p[0] = mean[0];
            p[1] = mean[1];
            p[2] = mean[2];
        }
        return;
    }
    const auto edgePixels = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
            const int l = c.left[std::size_t(x)], r = c.right[std::size_t(x)];
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] =
                    std::uint8_t((up[l + k] + down[l + k] + up[r + k] + down[r + k]) >> 2);
        }
    };
    edgePixels(0, c.plainBegin);
    BlurSpan(row, up, down, 3 * c.plainBegin, 3 * c.plainEnd, 3 * c.reach);
    edgePixels(c.plainEnd, width);
}

} // namespace

void BlurPass(TBitmap& bitmap, int distance) {
    if (distance == 0) return;
    bitmap.SetPixelFormat(pf24bit);
    const int width = bitmap.Width(), height = bitmap.Height();
    if (width == 0 || height == 0) return;
    const TColumnSamples columns(width, distance);
    for (int y = 0; y < height; ++y) {
        const int upper = NearSample(y, distance, height);
        const int lower = FarSample(y, distance, height);
        BlurRow(bitmap.Row(y), bitmap.Row(upper), bitmap.Row(lower), upper == y || lower == y,
                columns);
    }
}

void Blur(TBitmap& bitmap, int n) {
    constexpr int Distance = 3;
    if (n < 0) return;
    bitmap.SetPixelFormat(pf24bit);
    const int width = bitmap.Width(), height = bitmap.Height();
    if (width == 0 || height == 0) return;
    const int passes = n + 1;
    // In a picture of 2 * Distance rows or fewer the first and last rows are the
    // same rows; such a picture takes its passes one after another.
    if (height <= 2 * Distance || passes == 1) {
        for (int pass = 0; pass < passes; ++pass)
            BlurPass(bitmap, Distance);
        return;
    }

    // A pass rewrites row y from row y - 3 of the same pass and row y + 3 of the pass
    // before; rows 0-2 read themselves as well, and the last three rows read rows 3, 2
    // and 1 of their own pass. So chunk c of pass p may run as soon as chunk c - 1 of
    // pass p and chunk c + 1 of pass p - 1 are done, if rows 1-3 are kept aside as each
    // pass leaves them: the next pass overwrites them before this one reaches its last
    // rows. The passes then run down the picture together, each a chunk or two behind
    // the one before, and the rows are still in the cache when the next pass comes by.
    constexpr int ChunkRows = 8;
    static_assert(ChunkRows >= Distance);
    const TColumnSamples columns(width, Distance);
    const std::size_t rowBytes = 3 * std::size_t(width);
    std::vector<std::uint8_t> keptRows(std::size_t(passes) * Distance * rowBytes);
    const auto kept = [&](int pass, int row) {
        return &keptRows[(std::size_t(pass) * Distance + std::size_t(row - 1)) * rowBytes];
    };
    const auto runChunk = [&](int pass, int chunk) {
        const int y0 = chunk * ChunkRows, y1 = std::min(height, y0 + ChunkRows);
        for (int y = y0; y < y1; ++y) {
            const int upper = NearSample(y, Distance, height);
            const int lower = FarSample(y, Distance, height);
            std::uint8_t* row = bitmap.Row(y);
            const std::uint8_t* down = lower < y ? kept(pass, lower) : bitmap.Row(lower);
            BlurRow(row, bitmap.Row(upper), down, upper == y || lower == y, columns);
            if (y >= 1 && y <= Distance) std::memcpy(kept(pass, y), row, rowBytes);
        }
    };
    ForEachLaggingCell(passes, (height - 1) / ChunkRows + 1, runChunk);
}

} // namespace tavrix
