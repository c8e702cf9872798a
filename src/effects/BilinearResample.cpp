#include "BilinearResample.h"

#include "platform/Parallel.h"

#include <cstdint>

namespace tavrix {

void BilinearResample(TBitmap& source, TBitmap& destination) {
    source.SetPixelFormat(pf24bit);
    destination.SetPixelFormat(pf24bit);
    const int sw = source.Width(), sh = source.Height();
    const int dw = destination.Width(), dh = destination.Height();
    if (source.Empty() || destination.Empty()) return;

    // Steps from the last index, not the size, keep every position short of the last
    // row and column, so the right and lower neighbours always exist.
    const std::int64_t stepX = (std::int64_t(sw - 1) * 32768) / dw;
    const std::int64_t stepY = (std::int64_t(sh - 1) * 32768) / dh;
    const int nextColumn = sw > 1 ? 3 : 0;

    const auto rows = [&](int y0, int y1) {
        std::int64_t fy = stepY * y0;
        for (int y = y0; y < y1; ++y, fy += stepY) {
            const int sy = int(fy >> 15);
            const std::uint8_t* rowA = source.Row(sy);
            const std::uint8_t* rowB = source.Row(sh > 1 ? sy + 1 : sy);
            const int wy = int(fy & 0x7FFF);
            const int iwy = 32768 - wy;
            std::uint8_t* out = destination.Row(y);
            std::int64_t fx = 0;
            for (int x = 0; x < dw; ++x, fx += stepX) {
                const int wx = int(fx & 0x7FFF);
                const int w10 = (wx * iwy) >> 15;
                const int w00 = iwy - w10;
                const int w11 = (wx * wy) >> 15;
                const int w01 = wy - w11;
                const std::uint8_t* a = rowA + 3 * (fx >> 15);
                const std::uint8_t* b = rowB + 3 * (fx >> 15);
                const int a0 = a[0], a1 = a[1], a2 = a[2];
                const int b0 = b[0], b1 = b[1], b2 = b[2];
                std::uint8_t* q = out + 3 * std::size_t(x);
                // Red, green, blue: with one bitmap the right samples may be the pixel
                // being written, so each channel is read just before it is replaced.
                q[2] = std::uint8_t(
                    (a2 * w00 + a[nextColumn + 2] * w10 + b2 * w01 + b[nextColumn + 2] * w11) >>
                    15);
                q[1] = std::uint8_t(
                    (a1 * w00 + a[nextColumn + 1] * w10 + b1 * w01 + b[nextColumn + 1] * w11) >>
                    15);
                q[0] = std::uint8_t(
                    (a0 * w00 + a[nextColumn] * w10 + b0 * w01 + b[nextColumn] * w11) >> 15);
            }
        }
    };
    // Into another bitmap every row reads the source alone; onto itself a row reads
    // rows already rewritten, so the rows go in order.
    if (&source != &destination)
        ForEachBand(dh, DefaultBandRows, rows);
    else
        ForEachBandInOrder(dh, DefaultBandRows, rows);
}

} // namespace tavrix
