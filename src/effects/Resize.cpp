#include "Resize.h"

#include "PictureCopy.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    int Offset = 0;     // into TAxis::Weights
    int PairOffset = 0; // into TAxis::Pairs
};

struct TAxis {
    std::vector<TTaps> Taps;
    std::vector<std::int32_t> Weights;
    // The weights two by two as the 16-bit halves of one value, the second 0 after an
    // odd last one: what a multiply-add of 16-bit pairs takes.
    std::vector<std::int32_t> Pairs;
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
        taps.PairOffset = int(axis.Pairs.size());
        for (std::size_t i = begin; i < end; i += 2) {
            const std::uint32_t low = std::uint16_t(fixed[i]);
            const std::uint32_t high = i + 1 < end ? std::uint16_t(fixed[i + 1]) : 0;
            axis.Pairs.push_back(std::int32_t(low | high << 16));
        }
    }
    return axis;
}

TBitmap As24Bit(const TBitmap& picture) {
    TBitmap copy(picture);
    copy.SetPixelFormat(pf24bit);
    return copy;
}

// Values summed at once: a chunk's sums stay in the first-level cache while the
// taps go by.
constexpr std::size_t SumChunk = 2048;

// sums[k] (+)= weight x in[k]: apart, so that the loop vectorises without checks.
TAVRIX_ROW_LOOP void AddWeighted(std::int32_t* __restrict sums, const std::uint8_t* __restrict in,
                                 std::int32_t weight, std::size_t n, bool first) {
    if (first) {
        for (std::size_t k = 0; k < n; ++k)
            sums[k] = weight * in[k];
    } else {
        for (std::size_t k = 0; k < n; ++k)
            sums[k] += weight * in[k];
    }
}

// One result row's sum of source rows, values long: the vertical pass.
TAVRIX_ROW_LOOP void SumRows(const std::uint8_t* const* rows, const std::int32_t* weights,
                             int count, std::int16_t* middle, std::size_t values) {
    constexpr int shift = WeightBits - MiddleBits;
    std::int32_t sums[SumChunk];
    for (std::size_t k0 = 0; k0 < values; k0 += SumChunk) {
        const std::size_t n = std::min(SumChunk, values - k0);
        for (int j = 0; j < count; ++j)
            AddWeighted(sums, rows[j] + k0, weights[j], n, j == 0);
        std::int16_t* out = middle + k0;
        for (std::size_t k = 0; k < n; ++k)
            out[k] = std::int16_t((sums[k] + (1 << (shift - 1))) >> shift);
    }
}

// That row resampled across into the result row: the horizontal pass.
void SumAcross(const std::int16_t* middle, const TTaps* taps, const std::int32_t* weights,
               std::uint8_t* out, int width) {
    constexpr int outShift = WeightBits + MiddleBits;
    constexpr std::int32_t half = 1 << (outShift - 1);
    for (int x = 0; x < width; ++x, out += 3) {
        const std::int32_t* wx = weights + taps[x].Offset;
        const std::int16_t* in = middle + 3 * std::size_t(taps[x].First);
        std::int32_t b = 0, g = 0, r = 0;
        for (int i = 0; i < taps[x].Count; ++i, in += 3) {
            b += wx[i] * in[0];
            g += wx[i] * in[1];
            r += wx[i] * in[2];
        }
        out[0] = std::uint8_t(std::clamp((b + half) >> outShift, 0, 255));
        out[1] = std::uint8_t(std::clamp((g + half) >> outShift, 0, 255));
        out[2] = std::uint8_t(std::clamp((r + half) >> outShift, 0, 255));
    }
}

#if defined(__x86_64__)
// SumAcross two taps at a time: a pixel pair's channels side by side, multiplied by
// the pair of weights and added in one instruction. The same integers as SumAcross.
// middle holds at least 8 readable values beyond the last pixel.
TAVRIX_AVX2 void SumAcrossPairs(const std::int16_t* middle, const TTaps* taps,
                                const std::int32_t* pairs, std::uint8_t* out, int width) {
    constexpr int outShift = WeightBits + MiddleBits;
    // B0 G0 R0 B1 G1 R1 . . -> B0 B1 G0 G1 R0 R1 . .
    const __m128i order = _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, 12, 13, 14, 15);
    const __m128i half = _mm_set1_epi32(1 << (outShift - 1));
    for (int x = 0; x < width; ++x, out += 3) {
        const std::int16_t* in = middle + 3 * std::size_t(taps[x].First);
        const std::int32_t* w = pairs + taps[x].PairOffset;
        __m128i sums = _mm_setzero_si128();
        for (int p = 0; p < (taps[x].Count + 1) / 2; ++p, in += 6) {
            const __m128i v =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order);
            sums = _mm_add_epi32(sums, _mm_madd_epi16(v, _mm_set1_epi32(w[p])));
        }
        sums = _mm_srai_epi32(_mm_add_epi32(sums, half), outShift);
        // The packs saturate to 0..255, as the clamp does.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sums, sums), sums);
        const std::uint32_t bgr = std::uint32_t(_mm_cvtsi128_si32(bytes));
        out[0] = std::uint8_t(bgr);
        out[1] = std::uint8_t(bgr >> 8);
        out[2] = std::uint8_t(bgr >> 16);
    }
}
#endif

// Each result row: the source rows under it summed into one row of the source's
// width (the vertical pass), then that row resampled across (the horizontal pass).
void ResampleFiltered(const TBitmap& source, TBitmap& result, TResampling resampling) {
    const int sw = source.Width(), sh = source.Height();
    const int dw = result.Width(), dh = result.Height();
    const TAxis across = MakeAxis(sw, dw, resampling);
    const TAxis down = MakeAxis(sh, dh, resampling);
    const std::size_t values = 3 * std::size_t(sw);
    ForEachBand(dh, DefaultBandRows, [&](int y0, int y1) {
        // Zeros beyond the row for the pair loads of SumAcrossPairs.
        std::vector<std::int16_t> middle(values + 8);
        std::vector<const std::uint8_t*> rows;
        for (int y = y0; y < y1; ++y) {
            const TTaps& taps = down.Taps[std::size_t(y)];
            rows.clear();
            for (int j = 0; j < taps.Count; ++j)
                rows.push_back(source.Row(taps.First + j));
            RunRowLoop<SumRows>(static_cast<const std::uint8_t* const*>(rows.data()),
                                down.Weights.data() + taps.Offset, taps.Count, middle.data(),
                                values);
#if defined(__x86_64__)
            if (RowIsa() != TRowIsa::Base) {
                SumAcrossPairs(middle.data(), across.Taps.data(), across.Pairs.data(),
                               result.Row(y), dw);
                continue;
            }
#endif
            SumAcross(middle.data(), across.Taps.data(), across.Weights.data(), result.Row(y), dw);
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
        throw EOutOfResources(TFailure::SizeOverLimit,
                              {.Detail = std::to_string(width) + " x " + std::to_string(height)});
}

TBitmap Resized(const TBitmap& picture, int width, int height, TResampling resampling) {
    CheckResizeSize(width, height);
    TBitmap converted;
    const bool is24 = picture.PixelFormat() == pf24bit;
    if (!is24) converted = As24Bit(picture);
    const TBitmap& source = is24 ? picture : converted;
    TBitmap result = UnfilledPicture(width, height, pf24bit);
    ExpectRows(height);
    if (resampling == TResampling::Nearest)
        ResampleNearest(source, result);
    else
        ResampleFiltered(source, result, resampling);
    return result;
}

} // namespace tavrix
