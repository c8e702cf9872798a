#include "Convolution.h"

#include "PixelMath.h"
#include "platform/Canvas.h"
#include "platform/Parallel.h"
#include "platform/PixelMemory.h"
#include "platform/RowIsa.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace tavrix {

void CopyGraphicTo24Bit(TBitmap& target, const TBitmap& graphic) {
    target.SetWidth(graphic.Width());
    target.SetHeight(graphic.Height());
    target.SetPixelFormat(pf24bit);
    target.Canvas().Draw(0, 0, graphic);
}

namespace {

// The source with a one-pixel frame: the frame's edges wrap around to the opposite
// side of the picture, its corners repeat the nearest corner pixel. Kept in plain
// pixel memory rather than a TBitmap, so that a picture of the largest width still
// gets its two extra columns.
class TPaddedCopy {
public:
    explicit TPaddedCopy(const TBitmap& source)
        : width(source.Width()), height(source.Height()), stride(3 * (std::size_t(width) + 2)),
          memory(stride * (std::size_t(height) + 2), false) {
        const std::size_t rowBytes = 3 * std::size_t(width);
        ForEachBand(height + 2, DefaultBandRows, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                // Row 0 stands for the row above the top, which is the bottom row; row
                // H + 1 for the one below the bottom, which is the top row.
                const int sourceRow = j == 0 ? height - 1 : (j == height + 1 ? 0 : j - 1);
                const std::uint8_t* from = source.Row(sourceRow);
                std::uint8_t* to = Row(j);
                std::memcpy(to + 3, from, rowBytes);
                const bool frameRow = j == 0 || j == height + 1;
                // Left of column 0 is the last column, right of the last is column 0; at
                // the corners the frame repeats the corner pixel of the nearer row.
                const std::uint8_t* nearRow =
                    j == 0 ? source.Row(0) : (j == height + 1 ? source.Row(height - 1) : from);
                std::memcpy(to, frameRow ? nearRow : from + rowBytes - 3, 3);
                std::memcpy(to + 3 + rowBytes, frameRow ? nearRow + rowBytes - 3 : from, 3);
            }
        });
    }
    const std::uint8_t* Row(int j) const { return memory.Data() + std::size_t(j) * stride; }

private:
    std::uint8_t* Row(int j) { return memory.Data() + std::size_t(j) * stride; }
    int width, height;
    std::size_t stride;
    TPixelMemory memory;
};

enum class TDivision { None, Shift, Float };

// Sums wrap around as 32-bit integers; when the weights are small enough that no sum
// leaves -32768..32767, 16-bit lanes give the same values twice as fast.
template <class Sum, TDivision Division>
[[gnu::always_inline]] inline void ConvolveRows(const TKernel3x3& k, const TPaddedCopy& padded,
                                                TBitmap& bitmap, int y0, int y1, int shift,
                                                double divisor) {
    const int n = 3 * bitmap.Width();
    const Sum k0 = Sum(k[0]), k1 = Sum(k[1]), k2 = Sum(k[2]), k3 = Sum(k[3]), k4 = Sum(k[4]),
              k5 = Sum(k[5]), k6 = Sum(k[6]), k7 = Sum(k[7]), k8 = Sum(k[8]);
    using Signed =
        std::conditional_t<std::is_same_v<Sum, std::int16_t>, std::int16_t, std::int32_t>;
    for (int y = y0; y < y1; ++y) {
        // Channel i of the output row reads channel i of the three padded pixels above,
        // level with and below it, which lie 3 bytes apart.
        const std::uint8_t* __restrict t = padded.Row(y);
        const std::uint8_t* __restrict m = padded.Row(y + 1);
        const std::uint8_t* __restrict b = padded.Row(y + 2);
        std::uint8_t* __restrict out = bitmap.Row(y);
        for (int i = 0; i < n; ++i) {
            Signed v =
                Signed(Sum(k0 * t[i] + k1 * t[i + 3] + k2 * t[i + 6] + k3 * m[i] + k4 * m[i + 3] +
                           k5 * m[i + 6] + k6 * b[i] + k7 * b[i + 3] + k8 * b[i + 6]));
            // A negative sum ends at 0 whether its quotient is truncated toward zero or
            // rounded down, so a shift stands in for the division by a power of two.
            if constexpr (Division == TDivision::Shift) v = Signed(v >> shift);
            // |v| < 2^31 and divisor < 2^16: a quotient that is not whole lies at least
            // 2^-16 from an integer and the double division errs by less than 2^-21, so
            // truncating it gives the integer quotient exactly.
            if constexpr (Division == TDivision::Float) v = Signed(double(v) / divisor);
            out[i] = std::uint8_t(ClampByte(v));
        }
    }
}

template <class Sum>
[[gnu::always_inline]] inline void ConvolveWithDivisor(const TKernel3x3& k,
                                                       const TPaddedCopy& padded, TBitmap& bitmap,
                                                       int y0, int y1, std::uint16_t divisor) {
    if (divisor == 1)
        ConvolveRows<Sum, TDivision::None>(k, padded, bitmap, y0, y1, 0, 1.0);
    else if (std::has_single_bit(divisor))
        ConvolveRows<Sum, TDivision::Shift>(k, padded, bitmap, y0, y1, std::countr_zero(divisor),
                                            1.0);
    else
        ConvolveRows<Sum, TDivision::Float>(k, padded, bitmap, y0, y1, 0, divisor);
}

// Every variant of the row loop, built for each instruction set RunRowLoop picks from.
TAVRIX_ROW_LOOP void ConvolveBand(const TKernel3x3* k, const TPaddedCopy* padded, TBitmap* bitmap,
                                  int y0, int y1, bool narrowSums, std::uint16_t divisor) {
    if (narrowSums)
        ConvolveWithDivisor<std::int16_t>(*k, *padded, *bitmap, y0, y1, divisor);
    else
        ConvolveWithDivisor<std::uint32_t>(*k, *padded, *bitmap, y0, y1, divisor);
}

} // namespace

void Convolve3x3(const TKernel3x3& kernel, TBitmap& bitmap, std::uint16_t divisor) {
    if (divisor == 0) throw std::domain_error("Division by zero");
    if (bitmap.Empty()) return;
    if (bitmap.PixelFormat() != pf24bit) bitmap.SetPixelFormat(pf24bit);
    const TPaddedCopy padded(bitmap);
    std::int64_t weight = 0;
    for (int k : kernel)
        weight += k < 0 ? -std::int64_t(k) : k;
    const bool narrowSums = weight * 255 <= 32767;
    // Every output row reads the padded copy alone, so the bands are independent.
    ForEachBand(bitmap.Height(), DefaultBandRows, [&](int y0, int y1) {
        RunRowLoop<ConvolveBand>(&kernel, &padded, &bitmap, y0, y1, narrowSums, divisor);
    });
}

} // namespace tavrix
