#include "BilinearResample.h"

#include "platform/Parallel.h"

#include <algorithm>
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

    // Pixels [x0, x1) of row y.
    const auto part = [&](int y, int x0, int x1) {
        const std::int64_t fy = stepY * y;
        const int sy = int(fy >> 15);
        const std::uint8_t* rowA = source.Row(sy);
        const std::uint8_t* rowB = source.Row(sh > 1 ? sy + 1 : sy);
        const int wy = int(fy & 0x7FFF);
        const int iwy = 32768 - wy;
        std::uint8_t* out = destination.Row(y);
        std::int64_t fx = stepX * x0;
        for (int x = x0; x < x1; ++x, fx += stepX) {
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
                (a2 * w00 + a[nextColumn + 2] * w10 + b2 * w01 + b[nextColumn + 2] * w11) >> 15);
            q[1] = std::uint8_t(
                (a1 * w00 + a[nextColumn + 1] * w10 + b1 * w01 + b[nextColumn + 1] * w11) >> 15);
            q[0] = std::uint8_t((a0 * w00 + a[nextColumn] * w10 + b0 * w01 + b[nextColumn] * w11) >>
                                15);
        }
    };
    // Into another bitmap every row reads the source alone.
    if (&source != &destination) {
        ForEachBand(dh, DefaultBandRows, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                part(y, 0, dw);
        });
        return;
    }
    // Onto itself (the same size), row y > 0 reads one or two rows above it, already
    // rewritten, and itself, each pixel at or left of its own place and the one right
    // of that, which only this row writes, after reading. Row 0 reads row 1 as it was,
    // so it goes first. The rest is cut into a left and a right strip, made in the
    // order (row, strip): the left strip of a row then needs only the start of the
    // right strip of the row above, and the two strips run at once a row apart, each
    // mostly reading the rows its own core wrote.
    part(0, 0, dw);
    if (dh == 1) return;
    const int strips = dw >= 512 ? 2 : 1;
    const int split = dw / strips;
    // The loop reports each strip as a row: the command's progress counts on them.
    ExpectRows(std::int64_t(dh - 1) * (strips - 1));
    ForEachRowInFront((dh - 1) * strips, dw, ThreadCount(), [&](int item, int, TRowFront& front) {
        const int y = item / strips + 1, strip = item % strips;
        const int x0 = strip * split, x1 = strip + 1 == strips ? dw : x0 + split;
        // The item of a row's strip that holds a column; row 0 is finished before the
        // others start.
        const auto stripOf = [&](int column) { return std::min(strips - 1, column / split); };
        const int sy = int((stepY * y) >> 15);
        const int first = int((stepX * x0) >> 15);
        const int last = std::min(sw - 1, int((stepX * (x1 - 1)) >> 15) + 1);
        for (const int r : {sy, sy + 1})
            if (r > 0 && r < y)
                for (int k = stripOf(first); k <= stripOf(last); ++k)
                    front.WaitFor((r - 1) * strips + k,
                                  std::min(last, k + 1 == strips ? dw - 1 : (k + 1) * split - 1));
        // The pixel left of the strip, in this row.
        if (x0 > 0) front.WaitFor(item - 1, x0 - 1);
        // Tells the rows below how far this strip has got, in the picture's columns.
        constexpr int Run = 256;
        for (int x = x0; x < x1; x += Run) {
            part(y, x, std::min(x1, x + Run));
            front.Publish(item, std::min(x1, x + Run));
        }
    });
}

} // namespace tavrix
