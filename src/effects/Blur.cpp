#include "Blur.h"

#include "PixelMath.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

} // namespace

void BlurPass(TBitmap& bitmap, int distance) {
    if (distance == 0) return;
    bitmap.SetPixelFormat(pf24bit);
    const int width = bitmap.Width(), height = bitmap.Height();
    if (width == 0 || height == 0) return;

    // Byte offsets of the left and right sample of every column.
    std::vector<int> left(static_cast<std::size_t>(width)), right(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        left[std::size_t(x)] = 3 * NearSample(x, distance, width);
        right[std::size_t(x)] = 3 * FarSample(x, distance, width);
    }
    // Columns [plainBegin, plainEnd) sample x - distance and x + distance; the mean is
    // symmetric, so the sign of the distance does not matter there.
    const int reach = int(std::min<std::int64_t>(std::llabs(std::int64_t(distance)), width));
    const int plainBegin = reach, plainEnd = std::max(reach, width - reach);

    for (int y = 0; y < height; ++y) {
        const int upper = NearSample(y, distance, height);
        const int lower = FarSample(y, distance, height);
        std::uint8_t* row = bitmap.Row(y);
        const std::uint8_t* up = bitmap.Row(upper);
        const std::uint8_t* down = bitmap.Row(lower);
        if (upper == y || lower == y) {
            // The row samples itself: strictly pixel by pixel, all four samples read
            // before the pixel is written.
            for (int x = 0; x < width; ++x) {
                const int l = left[std::size_t(x)], r = right[std::size_t(x)];
                std::uint8_t mean[3];
                for (int k = 0; k < 3; ++k)
                    mean[k] =
                        std::uint8_t((up[l + k] + down[l + k] + up[r + k] + down[r + k]) >> 2);
                std::uint8_t* p = row + 3 * x;
                p[0] = mean[0];
                p[1] = mean[1];
                p[2] = mean[2];
            }
            continue;
        }
        const auto edgePixels = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                const int l = left[std::size_t(x)], r = right[std::size_t(x)];
                for (int k = 0; k < 3; ++k)
                    row[3 * x + k] =
                        std::uint8_t((up[l + k] + down[l + k] + up[r + k] + down[r + k]) >> 2);
            }
        };
        edgePixels(0, plainBegin);
        BlurSpan(row, up, down, 3 * plainBegin, 3 * plainEnd, 3 * reach);
        edgePixels(plainEnd, width);
    }
}

void Blur(TBitmap& bitmap, int n) {
    for (int pass = 0; pass <= n; ++pass)
        BlurPass(bitmap, 3);
}

} // namespace tavrix
