#include "Transforms.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tavrix {

namespace {

// A pixel of N bytes, moved as one value.
template <int N> struct TPixelBytes { std::uint8_t Bytes[N]; };

// The picture in a whole-byte format: pf1bit and pf4bit widened to pf8bit, which
// keeps their palette and every index.
const TBitmap& WholeBytes(const TBitmap& picture, TBitmap& scratch) {
    const TPixelFormat format = picture.PixelFormat();
    if (format != pf1bit && format != pf4bit) return picture;
    scratch = picture;
    scratch.SetPixelFormat(pf8bit);
    return scratch;
}

// A picture of the source's format and palette whose rows the caller fills; the
// padding is cleared here, so that equal pictures are equal bytes.
TBitmap Unfilled(const TBitmap& source, int width, int height) {
    TBitmap result = TBitmap::Unfilled(width, height, source.PixelFormat());
    if (IsPaletteFormat(source.PixelFormat())) result.SetPalette(source.Palette());
    const std::size_t used =
        std::size_t(width) * std::size_t(BitsPerPixel(source.PixelFormat()) / 8);
    const std::size_t padding = std::size_t(result.RowStride()) - used;
    if (padding)
        for (int y = 0; y < height; ++y)
            std::memset(result.Row(y) + used, 0, padding);
    return result;
}

// The rows of result in bands, with the result's rows counted as the progress.
void ForEachResultBand(const TBitmap& result, const std::function<void(int y0, int y1)>& fn) {
    ExpectRows(result.Height());
    ForEachBand(result.Height(), DefaultBandRows, fn);
}

// Side of the square tiles a quarter turn walks: a tile's source and result rows
// stay in the first-level cache together.
constexpr int TurnTile = 32;

template <int N> void TurnQuarter(const TBitmap& source, TBitmap& result, bool clockwise) {
    using TPixel = TPixelBytes<N>;
    const int w = source.Width(), h = source.Height();
    // Result row y is source column y (clockwise) or w - 1 - y, read from the
    // bottom up (clockwise) or from the top down.
    ForEachResultBand(result, [&](int y0, int y1) {
        for (int x0 = 0; x0 < h; x0 += TurnTile) {
            const int x1 = std::min(h, x0 + TurnTile);
            for (int y = y0; y < y1; ++y) {
                const int column = clockwise ? y : w - 1 - y;
                auto* out = reinterpret_cast<TPixel*>(result.Row(y));
                for (int x = x0; x < x1; ++x) {
                    const int row = clockwise ? h - 1 - x : x;
                    out[x] = reinterpret_cast<const TPixel*>(source.Row(row))[column];
                }
            }
        }
    });
}

template <int N> void ReverseRow(const std::uint8_t* in, std::uint8_t* out, int w) {
    using TPixel = TPixelBytes<N>;
    const auto* from = reinterpret_cast<const TPixel*>(in) + w;
    auto* to = reinterpret_cast<TPixel*>(out);
    for (int x = 0; x < w; ++x)
        to[x] = *--from;
}

template <int N> void ReverseRows(const TBitmap& source, TBitmap& result, bool upsideDown) {
    const int h = source.Height();
    ForEachResultBand(result, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            ReverseRow<N>(source.Row(upsideDown ? h - 1 - y : y), result.Row(y), source.Width());
    });
}

template <class Fn> void ByPixelSize(const TBitmap& picture, Fn&& fn) {
    switch (BitsPerPixel(picture.PixelFormat())) {
    case 8:
        fn.template operator()<1>();
        break;
    case 16:
        fn.template operator()<2>();
        break;
    case 24:
        fn.template operator()<3>();
        break;
    default:
        fn.template operator()<4>();
        break;
    }
}

} // namespace

TBitmap Turned(const TBitmap& picture, TTurn turn) {
    TBitmap scratch;
    const TBitmap& source = WholeBytes(picture, scratch);
    const bool quarter = turn != TTurn::Half;
    TBitmap result = Unfilled(source, quarter ? source.Height() : source.Width(),
                              quarter ? source.Width() : source.Height());
    ByPixelSize(source, [&]<int N>() {
        if (quarter)
            TurnQuarter<N>(source, result, turn == TTurn::Right);
        else
            ReverseRows<N>(source, result, true);
    });
    return result;
}

TBitmap Flipped(const TBitmap& picture, TFlip flip) {
    TBitmap scratch;
    const TBitmap& source = WholeBytes(picture, scratch);
    TBitmap result = Unfilled(source, source.Width(), source.Height());
    if (flip == TFlip::Horizontal) {
        ByPixelSize(source, [&]<int N>() { ReverseRows<N>(source, result, false); });
    } else {
        const int h = source.Height();
        const std::size_t stride = std::size_t(source.RowStride());
        ForEachResultBand(result, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                std::memcpy(result.Row(y), source.Row(h - 1 - y), stride);
        });
    }
    return result;
}

TBitmap Cropped(const TBitmap& picture, const TRect& rect) {
    if (rect.IsEmpty() || rect.Left < 0 || rect.Top < 0 || rect.Right > picture.Width() ||
        rect.Bottom > picture.Height())
        throw std::out_of_range(
            "the rectangle " + std::to_string(rect.Width()) + "x" + std::to_string(rect.Height()) +
            "+" + std::to_string(rect.Left) + "+" + std::to_string(rect.Top) +
            " does not lie inside the picture, which is " + std::to_string(picture.Width()) + "x" +
            std::to_string(picture.Height()));
    TBitmap scratch;
    const TBitmap& source = WholeBytes(picture, scratch);
    TBitmap result = Unfilled(source, rect.Width(), rect.Height());
    const std::size_t bytes = std::size_t(BitsPerPixel(source.PixelFormat()) / 8);
    ForEachResultBand(result, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(result.Row(y), source.Row(rect.Top + y) + bytes * std::size_t(rect.Left),
                        bytes * std::size_t(rect.Width()));
    });
    return result;
}

} // namespace tavrix
