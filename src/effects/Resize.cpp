#include "Resize.h"

#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace tavrix {

namespace {

// Weights are fixed point with this many fraction bits, so that a row is summed in
// integers and gives the same bytes wherever it runs.
constexpr int WeightBits = 14;
constexpr int WeightOne = 1 << WeightBits;
// The rows between the two passes keep this many fraction bits of a channel value:
// far below a rounding step, and the overshoot of the Lanczos lobes still fits in
// 16 bits.
constexpr int MiddleBits = 6;

double Sinc(double x) {
    if (x == 0) return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Half the width of the kernel at scale 1.
double KernelRadius(TResampling resampling) {
    return resampling == TResampling::Lanczos ? 3.0 : 1.0;
}

double Kernel(TResampling resampling, double t) {
    t = std::fabs(t);
    if (resampling == TResampling::Lanczos) return t < 3 ? Sinc(t) * Sinc(t / 3) : 0;
    return t < 1 ? 1 - t : 0;
}

// The source pixels one result pixel along an axis is made of: First and the
// weights of First, First + 1, ...; pixels beyond the edge count as the edge pixel.
struct TTaps {
    int First = 0;
    int Count = 0;
    int Offset = 0; // into TAxis::Weights
};

struct TAxis {
    std::vector<TTaps> Taps;
    std::vector<std::int32_t> Weights;
};

TAxis MakeAxis(int from, int to, TResampling resampling) {
    TAxis axis;
    axis.Taps.resize(std::size_t(to));
    const double step = double(from) / to;
    // Shrinking widens the kernel by the factor, so that it still averages over every
    // source pixel that falls under a result pixel.
    const double widen = std::max(1.0, step);
    const double radius = KernelRadius(resampling) * widen;
    std::vector<double> real;
    for (int x = 0; x < to; ++x) {
        const double centre = (x + 0.5) * step - 0.5;
        const int lo = int(std::floor(centre - radius)) + 1;
        const int hi = int(std::ceil(centre + radius)) - 1;
        const int first = std::clamp(lo, 0, from - 1);
        const int last = std::clamp(hi, 0, from - 1);
        real.assign(std::size_t(last - first + 1), 0.0);
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            const double k = Kernel(resampling, (i - centre) / widen);
            real[std::size_t(std::clamp(i, 0, from - 1) - first)] += k;
            sum += k;
        }
        std::vector<std::int32_t> fixed;
        std::int32_t total = 0;
        for (const double k : real) {
            fixed.push_back(std::int32_t(std::lround(k / sum * WeightOne)));
            total += fixed.back();
        }
        // What the rounding lost goes to the largest weight, so a flat picture stays flat.
        *std::max_element(fixed.begin(), fixed.end()) += WeightOne - total;
        // Leading and trailing zero weights cost work and change nothing.
        std::size_t begin = 0, end = fixed.size();
        while (end - begin > 1 && fixed[begin] == 0)
            ++begin;
        while (end - begin > 1 && fixed[end - 1] == 0)
            --end;
        TTaps& taps = axis.Taps[std::size_t(x)];
        taps.First = first + int(begin);
        taps.Count = int(end - begin);
        taps.Offset = int(axis.Weights.size());
        axis.Weights.insert(axis.Weights.end(), fixed.begin() + std::ptrdiff_t(begin),
                            fixed.begin() + std::ptrdiff_t(end));
    }
    return axis;
}

TBitmap As24Bit(const TBitmap& picture) {
    TBitmap copy(picture);
    copy.SetPixelFormat(pf24bit);
    return copy;
}

TBitmap NewPicture(int width, int height) {
    TBitmap result = TBitmap::Unfilled(width, height, pf24bit);
    const std::size_t used = 3 * std::size_t(width);
    const std::size_t padding = std::size_t(result.RowStride()) - used;
    if (padding)
        for (int y = 0; y < height; ++y)
            std::memset(result.Row(y) + used, 0, padding);
    return result;
}

// Each result row: the source rows under it summed into one row of the source's
// width (the vertical pass), then that row resampled across (the horizontal pass).
void ResampleFiltered(const TBitmap& source, TBitmap& result, TResampling resampling) {
    const int sw = source.Width(), sh = source.Height();
    const int dw = result.Width(), dh = result.Height();
    const TAxis across = MakeAxis(sw, dw, resampling);
    const TAxis down = MakeAxis(sh, dh, resampling);
    const std::size_t values = 3 * std::size_t(sw);
    ForEachBand(dh, DefaultBandRows, [&](int y0, int y1) {
        std::vector<std::int32_t> sums(values);
        std::vector<std::int16_t> middle(values);
        for (int y = y0; y < y1; ++y) {
            const TTaps& rows = down.Taps[std::size_t(y)];
            const std::int32_t* wy = down.Weights.data() + rows.Offset;
            {
                const std::uint8_t* in = source.Row(rows.First);
                const std::int32_t w = wy[0];
                for (std::size_t k = 0; k < values; ++k)
                    sums[k] = w * in[k];
            }
            for (int j = 1; j < rows.Count; ++j) {
                const std::uint8_t* in = source.Row(rows.First + j);
                const std::int32_t w = wy[j];
                for (std::size_t k = 0; k < values; ++k)
                    sums[k] += w * in[k];
            }
            constexpr int shift = WeightBits - MiddleBits;
            for (std::size_t k = 0; k < values; ++k)
                middle[k] = std::int16_t((sums[k] + (1 << (shift - 1))) >> shift);

            std::uint8_t* out = result.Row(y);
            constexpr int outShift = WeightBits + MiddleBits;
            for (int x = 0; x < dw; ++x, out += 3) {
                const TTaps& taps = across.Taps[std::size_t(x)];
                const std::int32_t* wx = across.Weights.data() + taps.Offset;
                const std::int16_t* in = middle.data() + 3 * std::size_t(taps.First);
                std::int32_t b = 0, g = 0, r = 0;
                for (int i = 0; i < taps.Count; ++i, in += 3) {
                    b += wx[i] * in[0];
                    g += wx[i] * in[1];
                    r += wx[i] * in[2];
                }
                constexpr std::int32_t half = 1 << (outShift - 1);
                out[0] = std::uint8_t(std::clamp((b + half) >> outShift, 0, 255));
                out[1] = std::uint8_t(std::clamp((g + half) >> outShift, 0, 255));
                out[2] = std::uint8_t(std::clamp((r + half) >> outShift, 0, 255));
            }
        }
    });
}

// The source pixel whose centre is nearest each result pixel's centre.
std::vector<int> NearestIndexes(int from, int to) {
    std::vector<int> indexes(static_cast<std::size_t>(to));
    for (int x = 0; x < to; ++x)
        indexes[std::size_t(x)] = int(std::min<std::int64_t>(
            from - 1, (2 * std::int64_t(x) + 1) * from / (2 * std::int64_t(to))));
    return indexes;
}

void ResampleNearest(const TBitmap& source, TBitmap& result) {
    const std::vector<int> columns = NearestIndexes(source.Width(), result.Width());
    const std::vector<int> rows = NearestIndexes(source.Height(), result.Height());
    ForEachBand(result.Height(), DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* in = source.Row(rows[std::size_t(y)]);
            std::uint8_t* out = result.Row(y);
            for (const int x : columns) {
                const std::uint8_t* p = in + 3 * std::size_t(x);
                out[0] = p[0], out[1] = p[1], out[2] = p[2];
                out += 3;
            }
        }
    });
}

} // namespace

std::string_view ResamplingName(TResampling resampling) {
    switch (resampling) {
    case TResampling::Lanczos:
        return "lanczos";
    case TResampling::Bilinear:
        return "bilinear";
    case TResampling::Nearest:
        return "nearest";
    }
    return {};
}

std::optional<TResampling> ResamplingFromName(std::string_view name) {
    for (const TResampling r : {TResampling::Lanczos, TResampling::Bilinear, TResampling::Nearest})
        if (ResamplingName(r) == name) return r;
    return std::nullopt;
}

bool SizeWithinLimit(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= MaxBitmapSide && height <= MaxBitmapSide &&
           width * height <= MaxBitmapPixels;
}

void CheckResizeSize(std::int64_t width, std::int64_t height) {
    if (!SizeWithinLimit(width, height))
        throw EOutOfResources("cannot make a picture of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels: a picture has 1 to " +
                              std::to_string(MaxBitmapSide) + " pixels a side and at most " +
                              std::to_string(MaxBitmapPixels) + " pixels in all");
}

TBitmap Resized(const TBitmap& picture, int width, int height, TResampling resampling) {
    CheckResizeSize(width, height);
    TBitmap converted;
    const bool is24 = picture.PixelFormat() == pf24bit;
    if (!is24) converted = As24Bit(picture);
    const TBitmap& source = is24 ? picture : converted;
    TBitmap result = NewPicture(width, height);
    ExpectRows(height);
    if (resampling == TResampling::Nearest)
        ResampleNearest(source, result);
    else
        ResampleFiltered(source, result, resampling);
    return result;
}

} // namespace tavrix
