/*
 * Keeps a picture as a stack of ever smaller 24-bit levels, so that drawing can read from the one
 * nearest the size wanted. Build lays out sizes and memory, then hands over to Update, which fills
 * level 0 unless it is borrowed and derives each further level from the one before. Update falls
 * back to Build when the picture no longer matches the layout; Build sets that layout before
 * calling Update, so the two do not loop.
 */
#include "ViewPyramid.h"

#include "platform/Parallel.h"
#include "platform/PixelRows.h"

#include <algorithm>

namespace tavrix {

namespace {

std::ptrdiff_t Stride24(int width) {
    // Rounds the row up to a multiple of four bytes: 5 pixels take 15 bytes and get 16.
    return (std::ptrdiff_t(width) * 3 + 3) & ~std::ptrdiff_t(3);
}

// Output row of the halving from one or two source rows; width is the source's.
void HalveRow(const std::uint8_t* a, const std::uint8_t* b, int width, std::uint8_t* out) {
    const int pairs = width / 2;
    if (b) {
        for (int x = 0; x < pairs; ++x, a += 6, b += 6, out += 3) {
            // Adding 2 before the shift rounds halves up: 1, 1, 0 and 0 sum to 2 and give 1.
            out[0] = std::uint8_t((a[0] + a[3] + b[0] + b[3] + 2) >> 2);
            out[1] = std::uint8_t((a[1] + a[4] + b[1] + b[4] + 2) >> 2);
            out[2] = std::uint8_t((a[2] + a[5] + b[2] + b[5] + 2) >> 2);
        }
        // The loop has left a, b and out just past the last pair, so index c addresses the odd
        // last column.
        if (width & 1)
            for (int c = 0; c < 3; ++c)
                out[c] = std::uint8_t((a[c] + b[c] + 1) >> 1);
    } else {
        for (int x = 0; x < pairs; ++x, a += 6, out += 3) {
            out[0] = std::uint8_t((a[0] + a[3] + 1) >> 1);
            out[1] = std::uint8_t((a[1] + a[4] + 1) >> 1);
            out[2] = std::uint8_t((a[2] + a[5] + 1) >> 1);
        }
        if (width & 1)
            for (int c = 0; c < 3; ++c)
                out[c] = a[c];
    }
}

} // namespace

void TViewPyramid::Clear() {
    levels.clear();
    memory.clear();
    transform = {};
    borrowed = false;
}

void TViewPyramid::Build(const TBitmap& picture, TRowTransform rowTransform) {
    transform = std::move(rowTransform);
    format = picture.PixelFormat();
    if (picture.Empty()) {
        levels.clear();
        memory.clear();
        borrowed = false;
        return;
    }
    // The sizes first, keeping the memory of levels that stay the same size: the
    // first touch of fresh pages costs more than the halving itself.
    std::vector<TLevel> sizes;
    int width = picture.Width();
    int height = picture.Height();
    for (;;) {
        sizes.push_back({width, height, Stride24(width), nullptr});
        if (width == 1 && height == 1) break;
        // Rounding up keeps an odd last column or row: 5x3 goes to 3x2, 2x1 and 1x1, and a side of
        // 1 stays 1.
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    borrowed = format == pf24bit && !transform;
    memory.resize(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::size_t bytes = std::size_t(sizes[k].Stride) * std::size_t(sizes[k].Height);
        if (k == 0 && borrowed) {
            // Drops a copy kept from an earlier build; level 0 then points into the picture and
            // takes the picture's own stride.
            memory[0] = TPixelMemory();
            sizes[0].Stride = picture.RowStride();
            sizes[0].Rows = picture.Row(0);
            continue;
        }
        if (memory[k].Size() != bytes) memory[k] = TPixelMemory(bytes, false);
        sizes[k].Rows = memory[k].Data();
    }
    levels = std::move(sizes);
    Update(picture, 0, picture.Height());
}

void TViewPyramid::Update(const TBitmap& picture, int firstRow, int endRow) {
    if (levels.empty() || picture.Width() != levels[0].Width ||
        picture.Height() != levels[0].Height || picture.PixelFormat() != format ||
        (borrowed && picture.Row(0) != levels[0].Rows)) {
        // The stored transform goes back in by value, so Build can assign it to the member again.
        Build(picture, std::move(transform));
        return;
    }
    // The view's own work: neither counted in a command's progress nor stopped by it.
    const TWorkScope unstoppable(nullptr);
    int y0 = std::clamp(firstRow, 0, picture.Height());
    int y1 = std::clamp(endRow, y0, picture.Height());
    if (y0 == y1) return;
    if (!borrowed)
        ForEachBand(y1 - y0, DefaultBandRows,
                    [&](int b0, int b1) { MakeLevel0Rows(picture, y0 + b0, y0 + b1); });
    for (int k = 1; k < Levels(); ++k) {
        // Widens the range to every row it reaches: [5, 8) of level 0 touches [2, 4) of level 1
        // and [1, 2) of level 2.
        y0 /= 2;
        y1 = std::min((y1 + 1) / 2, levels[std::size_t(k)].Height);
        ForEachBand(y1 - y0, DefaultBandRows,
                    [&](int b0, int b1) { MakeRows(k, y0 + b0, y0 + b1); });
    }
}

void TViewPyramid::MakeLevel0Rows(const TBitmap& picture, int y0, int y1) {
    const TLevel& level = levels[0];
    std::uint8_t* const rows = memory[0].Data();
    for (int y = y0; y < y1; ++y)
        ReadRow24(picture, y, 0, level.Width, rows + y * level.Stride);
    // The rows have just been read afresh from the picture, so repeated updates do not apply the
    // transform twice.
    if (transform) transform(rows + y0 * level.Stride, level.Stride, level.Width, y1 - y0);
}

void TViewPyramid::MakeRows(int index, int y0, int y1) {
    const TLevel& from = levels[std::size_t(index - 1)];
    std::uint8_t* const rows = memory[std::size_t(index)].Data();
    const std::ptrdiff_t stride = levels[std::size_t(index)].Stride;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* a = from.Rows + 2 * y * from.Stride;
        const std::uint8_t* b = 2 * y + 1 < from.Height ? a + from.Stride : nullptr;
        HalveRow(a, b, from.Width, rows + y * stride);
    }
}

int TViewPyramid::LevelFor(int width, int height) const {
    int best = 0;
    for (int k = 1; k < Levels(); ++k) {
        // Sizes never grow along the chain, so the first level too small ends the search: with
        // 800x600, 400x300 and 200x150, a request for 300x200 gets 400x300.
        if (levels[std::size_t(k)].Width < width || levels[std::size_t(k)].Height < height) break;
        best = k;
    }
    return best;
}

std::size_t TViewPyramid::OwnedBytes() const {
    std::size_t bytes = 0;
    for (const TPixelMemory& m : memory)
        bytes += m.Size();
    return bytes;
}

} // namespace tavrix
