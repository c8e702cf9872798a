#include "Transforms.h"

#include "PictureCopy.h"
#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// A picture of the source's format and palette whose rows the caller fills.
TBitmap Unfilled(const TBitmap& source, int width, int height) {
    TBitmap result = UnfilledPicture(width, height, source.PixelFormat());
    if (IsPaletteFormat(source.PixelFormat())) result.SetPalette(source.Palette());
    return result;
}

// The rows of result in bands, with the result's rows counted as the progress.
void ForEachResultBand(const TBitmap& result, const std::function<void(int y0, int y1)>& fn) {
    ExpectRows(result.Height());
    ForEachBand(result.Height(), DefaultBandRows, fn);
}

// A quarter turn writes its result rows four at a time from end to end, so that each
// result line is filled while it is still in the first-level cache. The source lines
// those four rows read are used again by the next four: a band of a few groups keeps
// them in the second-level cache, which holds a whole source column's lines.
constexpr int TurnBandRows = 16;

// What a band of a quarter turn needs to know. Result pixel (x, y) is source pixel
// (y, h - 1 - x) clockwise, else (w - 1 - y, x): result row y walks a source column
// with a fixed step, from origin + N column(y).
struct TTurnPlan {
    const std::uint8_t* Origin;
    std::ptrdiff_t Step;
    int Width, Height; // the source's
    bool Clockwise;
    TBitmap* Result;
    int Column(int y) const { return Clockwise ? y : Width - 1 - y; }
};

// Result rows [y, y + rows), columns [x, x1), pixel by pixel.
template <int N>
inline __attribute__((always_inline)) void TurnPixels(const TTurnPlan& p, int y, int rows, int x,
                                                      int x1) {
    for (int j = 0; j < rows; ++j) {
        const std::uint8_t* in = p.Origin + N * std::ptrdiff_t(p.Column(y + j)) + x * p.Step;
        std::uint8_t* out = p.Result->Row(y + j) + N * std::ptrdiff_t(x);
        for (int i = x; i < x1; ++i, in += p.Step, out += N)
            std::memcpy(out, in, N);
    }
}

// The rows of a band four at a time.
template <int N> void TurnBand(const TTurnPlan& p, int y0, int y1) {
    for (int y = y0; y < y1; y += 4)
        TurnPixels<N>(p, y, std::min(4, y1 - y), 0, p.Height);
}

#if defined(__x86_64__)
// TurnBand for 24 bits, four by four pixels through registers: each pixel widened to
// 32 bits, the block transposed, narrowed again. A block's 16-byte loads and stores
// reach a pixel and a byte past its four, so blocks run only where that stays in the
// row, and where what a store spills over is written again later in the row.
TAVRIX_AVX2 void TurnBand24(const TTurnPlan& p, int y0, int y1) {
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const int h = p.Height;
    // Anticlockwise, the rows run up the band, so that each source row is still
    // read left to right.
    const int groups = (y1 - y0 + 3) / 4;
    for (int g = 0; g < groups; ++g) {
        const int y = y0 + 4 * (p.Clockwise ? g : groups - 1 - g);
        const int rows = std::min(4, y1 - y);
        // The block's four source columns start here, left to right.
        const int left = p.Clockwise ? y : p.Width - 4 - y;
        int x = 0;
        if (rows == 4 && left >= 0 && left + 6 <= p.Width) {
            // Source pixel (i, j) of a block is result column x + i of out[j].
            const std::uint8_t* base = p.Origin + 3 * std::ptrdiff_t(left);
            std::uint8_t* const out[4] = {
                p.Result->Row(p.Clockwise ? y : y + 3), p.Result->Row(p.Clockwise ? y + 1 : y + 2),
                p.Result->Row(p.Clockwise ? y + 2 : y + 1), p.Result->Row(p.Clockwise ? y + 3 : y)};
            for (; x + 6 <= h; x += 4) {
                __m128i r[4];
                for (int i = 0; i < 4; ++i)
                    r[i] = _mm_shuffle_epi8(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + (x + i) * p.Step)),
                        widen);
                const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]);
                const __m128i t1 = _mm_unpacklo_epi32(r[2], r[3]);
                const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]);
                const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]);
                const __m128i o[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                      _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
                for (int j = 0; j < 4; ++j)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[j] + 3 * std::ptrdiff_t(x)),
                                     _mm_shuffle_epi8(o[j], narrow));
            }
        }
        TurnPixels<3>(p, y, rows, x, h);
    }
}
#endif

template <int N> void TurnQuarter(const TBitmap& source, TBitmap& result, bool clockwise) {
    const int h = source.Height();
    const std::ptrdiff_t stride = h > 1 ? source.Row(1) - source.Row(0) : 0;
    const TTurnPlan plan{source.Row(clockwise ? h - 1 : 0),
                         clockwise ? -stride : stride,
                         source.Width(),
                         h,
                         clockwise,
                         &result};
    ExpectRows(result.Height());
    ForEachBand(result.Height(), TurnBandRows, [&](int y0, int y1) {
#if defined(__x86_64__)
        if (N == 3 && RowIsa() != TRowIsa::Base) return TurnBand24(plan, y0, y1);
#endif
        TurnBand<N>(plan, y0, y1);
    });
}

template <int N> void ReverseRow(const std::uint8_t* in, std::uint8_t* out, int w) {
    using TPixel = TPixelBytes<N>;
    const auto* from = reinterpret_cast<const TPixel*>(in) + w;
    auto* to = reinterpret_cast<TPixel*>(out);
    for (int x = 0; x < w; ++x)
        to[x] = *--from;
}

#if defined(__x86_64__)
// ReverseRow for 24 bits, four pixels a shuffle. Each load ends where its four pixels
// end and each store spills a pixel and a byte past its four, so the shuffles stop
// six pixels before either end of the row and the plain loop does the rest.
TAVRIX_AVX2 void ReverseRow24(const std::uint8_t* in, std::uint8_t* out, int w) {
    // Bytes 4..15 hold source pixels s, s + 1, s + 2, s + 3: put them last to first.
    const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= w; x += 4) {
        const std::uint8_t* block = in + 3 * std::ptrdiff_t(w - 4 - x) - 4;
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + 3 * std::ptrdiff_t(x)),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), order));
    }
    for (; x < w; ++x)
        std::memcpy(out + 3 * std::ptrdiff_t(x), in + 3 * std::ptrdiff_t(w - 1 - x), 3);
}
#endif

template <int N> void ReverseRows(const TBitmap& source, TBitmap& result, bool upsideDown) {
    const int h = source.Height();
    [[maybe_unused]] const bool shuffles = N == 3 && RowIsa() != TRowIsa::Base;
    ForEachResultBand(result, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* in = source.Row(upsideDown ? h - 1 - y : y);
#if defined(__x86_64__)
            if (shuffles) {
                ReverseRow24(in, result.Row(y), source.Width());
                continue;
            }
#endif
            ReverseRow<N>(in, result.Row(y), source.Width());
        }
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

TPixelMove Inverse(TPixelMove move) {
    switch (move) {
    case TPixelMove::TurnRight:
        return TPixelMove::TurnLeft;
    case TPixelMove::TurnLeft:
        return TPixelMove::TurnRight;
    case TPixelMove::TurnHalf:
    case TPixelMove::FlipHorizontal:
    case TPixelMove::FlipVertical:
        return move;
    }
    return move;
}

TBitmap Moved(const TBitmap& picture, TPixelMove move) {
    switch (move) {
    case TPixelMove::TurnRight:
        return Turned(picture, TTurn::Right);
    case TPixelMove::TurnLeft:
        return Turned(picture, TTurn::Left);
    case TPixelMove::TurnHalf:
        return Turned(picture, TTurn::Half);
    case TPixelMove::FlipHorizontal:
        return Flipped(picture, TFlip::Horizontal);
    case TPixelMove::FlipVertical:
        return Flipped(picture, TFlip::Vertical);
    }
    throw std::invalid_argument("no such move");
}

bool MovesBackExactly(const TBitmap& picture) {
    const TPixelFormat format = picture.PixelFormat();
    if (format == pf1bit || format == pf4bit) return false;
    // A move writes its row padding as zeros; padding that holds anything else would
    // not come back. A row or so of reads: the rows' ends only.
    const std::size_t used = std::size_t(picture.Width()) * std::size_t(BitsPerPixel(format) / 8);
    const std::size_t padding = std::size_t(picture.RowStride()) - used;
    if (padding)
        for (int y = 0; y < picture.Height(); ++y)
            for (std::size_t i = 0; i < padding; ++i)
                if (picture.Row(y)[used + i] != 0) return false;
    return true;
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
