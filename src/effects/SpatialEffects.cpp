#include "SpatialEffects.h"

#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tavrix {

void TskBmp::Mosaic(int blockSize) {
    // A block of one pixel, or less, is that pixel itself.
    if (blockSize <= 1) return;
    const std::size_t rowBytes = 3 * std::size_t(Width);
    // Only the top-left pixel of each block is read, and a block never writes the
    // top-left pixel of another, so filling a band's first row in place and copying
    // it down gives the same bytes as the block-by-block walk; the bands of blocks
    // share nothing and run at once.
    const std::int64_t n = blockSize;
    const int blockRows = int((Height - 1) / n + 1);
    const int blockRowsPerBand = int(std::max<std::int64_t>(1, DefaultBandRows / n));
    ForEachBand(blockRows, blockRowsPerBand, [&](int b0, int b1) {
        // 64-bit steps: a block size near the int limit must not wrap around.
        for (std::int64_t y0 = b0 * n; y0 < std::min<std::int64_t>(b1 * n, Height); y0 += n) {
            std::uint8_t* source = RowPointer(int(y0));
            for (std::int64_t x0 = 0; x0 < Width; x0 += n) {
                const std::uint8_t* first = source + 3 * x0;
                const std::int64_t xEnd = std::min<std::int64_t>(x0 + n, Width);
                for (std::int64_t x = x0 + 1; x < xEnd; ++x)
                    std::memcpy(source + 3 * x, first, 3);
            }
            const std::int64_t yEnd = std::min<std::int64_t>(y0 + n, Height);
            for (std::int64_t y = y0 + 1; y < yEnd; ++y)
                std::memcpy(RowPointer(int(y)), source, rowBytes);
        }
    });
}

void TskBmp::MirrorInto(TskBmp& destination) const {
    // A destination too small for the picture would be written beyond its end.
    if (destination.Width < Width || destination.Height < Height) return;
    const std::size_t rowBytes = 3 * std::size_t(Width);
    // Row by row from the top, as pixel by pixel would: with this bitmap as its own
    // destination the bottom half is written from the top half first, and its rows
    // are later copied back onto the rows that they already equal. So only the rows
    // above the middle are copied, each onto its own destination row, in any order.
    const int rows = &destination == this ? Height / 2 : Height;
    ForEachBand(rows, DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(destination.RowPointer(Height - 1 - y), RowPointer(y), rowBytes);
    });
}

namespace {

// One displacement of Wave: Round(t + k) for the integers k of the picture. Away
// from a half, adding k < 2^17 to t changes t by far less than its distance to the
// half (the sum's rounding error is below 2^-32 even for an amplitude of 2^31), so
// the rounding is Round(t) + k; near a half each sum is rounded as written.
class TWaveShift {
public:
    explicit TWaveShift(long double t)
        : t(t), whole(std::int64_t(std::nearbyint(t))),
          nearHalf(std::fabs(t - std::floor(t) - 0.5L) < 0x1p-20L) {}

    bool NearHalf() const { return nearHalf; }
    std::int64_t Source(int k) const {
        return nearHalf ? std::int64_t(std::nearbyint(t + k)) : whole + k;
    }

private:
    long double t;
    std::int64_t whole;
    bool nearHalf;
};

} // namespace

void TskBmp::Wave(int p, int q, int amplitude) {
    if (q == 0 || p == 0) return;
    const std::unique_ptr<TskBmp> copy = CreateCopy(*this);
    const long double a = amplitude;
    std::vector<TWaveShift> columns;
    columns.reserve(std::size_t(Width));
    for (int x = 0; x < Width; ++x)
        columns.emplace_back(std::sin(static_cast<long double>(x) / p) * a);
    // The common case of each column in plain integers, for the inner loop.
    std::vector<std::int64_t> columnWhole(static_cast<std::size_t>(Width));
    bool anyColumnNearHalf = false;
    for (int x = 0; x < Width; ++x) {
        columnWhole[std::size_t(x)] = columns[std::size_t(x)].Source(0);
        anyColumnNearHalf = anyColumnNearHalf || columns[std::size_t(x)].NearHalf();
    }
    // Every pixel is read from the copy, so the order of the visits does not matter:
    // bands of rows run at once, each from its top, which keeps the writes in the cache.
    ForEachBand(Height, DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TWaveShift row(std::sin(static_cast<long double>(y) / q) * a);
            std::uint8_t* out = RowPointer(y);
            if (!row.NearHalf() && !anyColumnNearHalf) {
                // Locals, because the byte stores could otherwise alias every member read.
                const std::int64_t rowWhole = row.Source(0);
                const std::int64_t* whole = columnWhole.data();
                const std::uint8_t* bits = copy->Bits;
                const std::size_t stride = std::size_t(copy->RowStride());
                const int width = Width, height = Height;
                for (int x = 0; x < width; ++x, out += 3) {
                    const int sx = ClampIndex(rowWhole + x, width);
                    const int sy = ClampIndex(whole[x] + y, height);
                    const std::uint8_t* from =
                        bits + std::size_t(sy) * stride + 3 * std::size_t(sx);
                    out[0] = from[0];
                    out[1] = from[1];
                    out[2] = from[2];
                }
                continue;
            }
            for (int x = 0; x < Width; ++x, out += 3) {
                const int sx = ClampIndex(row.Source(x), Width);
                const int sy = ClampIndex(columns[std::size_t(x)].Source(y), Height);
                std::memcpy(out, copy->RowPointer(sy) + 3 * std::size_t(sx), 3);
            }
        }
    });
}

namespace {

// DiagonalBlend's pixels x0 .. x1 - 1 of a row whose four neighbours lie in rows
// upper and lower, neither of them this row, at columns x - d and x + d.
template <bool SelfMasked>
TAVRIX_ROW_LOOP void BlendInterior(std::uint8_t* __restrict row, const std::uint8_t* otherMask,
                                   const std::uint8_t* __restrict upper,
                                   const std::uint8_t* __restrict lower, int x0, int x1, int d) {
    for (int x = x0; x < x1; ++x) {
        std::uint8_t* out = row + 3 * x;
        const std::uint8_t* m = SelfMasked ? out : otherMask + 3 * x;
        // Read into locals first: the selects below then vectorise.
        const std::uint8_t m0 = m[0], m1 = m[1], m2 = m[2];
        const std::uint8_t o0 = out[0], o1 = out[1], o2 = out[2];
        const bool keep = (m0 & m1 & m2) == 255;
        const std::uint8_t* ua = upper + 3 * (x - d);
        const std::uint8_t* la = lower + 3 * (x - d);
        const std::uint8_t* ub = upper + 3 * (x + d);
        const std::uint8_t* lb = lower + 3 * (x + d);
        // Sums of four bytes: a quarter of one is a byte already, with no clamp.
        const std::uint8_t blue = std::uint8_t((ua[0] + la[0] + ub[0] + lb[0]) >> 2);
        const std::uint8_t green = std::uint8_t((ua[1] + la[1] + ub[1] + lb[1]) >> 2);
        const std::uint8_t red = std::uint8_t((ua[2] + la[2] + ub[2] + lb[2]) >> 2);
        out[0] = keep ? o0 : blue;
        out[1] = keep ? o1 : green;
        out[2] = keep ? o2 : red;
    }
}

} // namespace

void TskBmp::DiagonalBlend(const TskBmp& mask, int distance) {
    // A negative distance would read rows and columns beyond the picture on both
    // sides; it is taken like 0.
    if (distance <= 0 || Width == 0 || Height == 0 || mask.Width != Width || mask.Height < Height)
        return;
    // Locals, because the byte stores could otherwise alias every member read.
    const int d = distance, width = Width, height = Height;
    const auto blendPixels = [&](std::uint8_t* row, const std::uint8_t* upper,
                                 const std::uint8_t* lower, const std::uint8_t* m, int x0, int x1) {
        for (int x = x0; x < x1; ++x) {
            // The mask is read before the pixel changes, also when it is this bitmap.
            const std::uint8_t* mp = m + 3 * x;
            if ((mp[0] & mp[1] & mp[2]) == 255) continue;
            const int a = d <= x ? x - d : x;
            const int b = d < width - x ? x + d : (x > 0 ? width - x : x);
            const std::uint8_t* ua = upper + 3 * a;
            const std::uint8_t* la = lower + 3 * a;
            const std::uint8_t* ub = upper + 3 * b;
            const std::uint8_t* lb = lower + 3 * b;
            int blue = (ua[0] + la[0] + ub[0] + lb[0]) / 4;
            int green = (ua[1] + la[1] + ub[1] + lb[1]) / 4;
            int red = (ua[2] + la[2] + ub[2] + lb[2]) / 4;
            ClampRGB(red, green, blue);
            std::uint8_t* out = row + 3 * x;
            out[0] = std::uint8_t(blue);
            out[1] = std::uint8_t(green);
            out[2] = std::uint8_t(red);
        }
    };
    const bool selfMasked = mask.Bits == Bits;
    const auto blendRow = [&](int y) {
        // Near the top the pixel's own row stands in for the upper one; near the
        // bottom row H - y, a row near the top. When d reaches the height, row 0 has
        // neither a row d below nor a row H - 0 inside the picture: its own row
        // stands in, as it does at the top. Columns follow the same rule.
        const int u = d <= y ? y - d : y;
        const int l = d < height - y ? y + d : (y > 0 ? height - y : y);
        std::uint8_t* row = RowPointer(y);
        // Rows u and l may be this very row, already changed left of x.
        const std::uint8_t* upper = RowPointer(u);
        const std::uint8_t* lower = RowPointer(l);
        const std::uint8_t* m = mask.RowPointer(y);
        if (u == y || l == y || width <= 2 * d) return blendPixels(row, upper, lower, m, 0, width);
        // Between the first and last d columns every pixel reads columns x - d and
        // x + d of two other rows: a loop with no reads of its own writes.
        blendPixels(row, upper, lower, m, 0, d);
        if (selfMasked)
            RunRowLoop<BlendInterior<true>>(row, m, upper, lower, d, width - d, d);
        else
            RunRowLoop<BlendInterior<false>>(row, m, upper, lower, d, width - d, d);
        blendPixels(row, upper, lower, m, width - d, width);
    };
    if (height <= 2 * d) {
        // Rows near the top are also rows near the bottom: strictly in order.
        for (int y = 0; y < height; ++y)
            blendRow(y);
        return;
    }
    // Above the last d rows, row y reads row y - d, already changed, and row y + d, not
    // yet: rows of one remainder mod d form a chain that reads no other chain, so the
    // chains run at once, each from the top. The last d rows read rows y - d and
    // H - y of the chains, finished by then, and never each other.
    ForEachBand(d, 1, [&](int c0, int c1) {
        for (int c = c0; c < c1; ++c)
            for (int y = c; y < height - d; y += d)
                blendRow(y);
    });
    ForEachBand(d, DefaultBandRows, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i)
            blendRow(height - d + i);
    });
}

} // namespace tavrix
