// The geometric and light effects against slow, literal per-pixel references.
// Each reference reads and writes one pixel at a time in the order the effect is
// defined by, in the precision it is defined in, with no table and no shortcut, so
// that a fast path that drifts by one byte at a rounding boundary shows up here.
#include "effects/BilinearResample.h"
#include "effects/GeometricEffects.h"
#include "effects/LightEffects.h"
#include "platform/Bitmap.h"
#include "platform/Random.h"
#include "support/TestPictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace tavrix;

namespace {

// The angles are worked out in long double and rounded down to float or double just where an
// effect's definition does so.
constexpr long double Pi = 3.141592653589793238462643383279502884L;

// Gives the three bytes of a pixel, blue first. It assumes 24 bits per pixel, so callers convert
// the bitmap before using it.
std::uint8_t* At(TBitmap& b, int x, int y) {
    return b.Row(y) + 3 * std::size_t(x);
}

// Goes through SetPixel and so does not depend on the pixel format, which RefBlocks needs because
// it does not convert its picture.
void FillRef(TBitmap& b, TColor colour) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.SetPixel(x, y, colour);
}

// ------------------------------------------------------------------ references

std::int64_t RefJitter(std::int64_t v, int n) {
    // Two draws per call, first the side and then the distance. The order is part of the result:
    // swapping them or leaving one out would shift the values that later calls get from the same
    // seed.
    if (Random(2) != 0) return v - Random(n);
    return v + Random(n);
}

void RefSineWave(TBitmap& pic, int a, int f, TColor colour) {
    pic.SetPixelFormat(pf24bit);
    // Reads come from this copy, because pic is filled with the background before anything is
    // moved.
    const TBitmap copy = pic;
    FillRef(pic, colour);
    const int w = pic.Width();
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < w; ++x) {
            // The row number times f is an angle in degrees. With a = 5 and f = 5, row 18 is at 90
            // degrees and moves 5 pixels to the right.
            const long double angle = (long double)y * Pi / 180 * f;
            long long target = x + (long long)std::nearbyint((long double)a * std::sin(angle));
            // Targets past an edge pile up on the edge column, where the last write stays. In a
            // row 9 wide moved by 5, x = 3 to 8 all land on column 8, which ends with source pixel
            // 8, and columns 0 to 4 keep the fill colour.
            if (target < 0) target = 0;
            if (target > w - 1) target = w - 1;
            std::memcpy(At(pic, int(target), y), copy.Row(y) + 3 * x, 3);
        }
}

// Two shears one after the other: the first moves rows sideways and widens the picture, the second
// moves the columns of that result and makes it taller. An angle of 0 skips its step, and with
// both at 0 only the pixel format can change.
void RefSkew(TBitmap& pic, TColor colour, double h, double v) {
    pic.SetPixelFormat(pf24bit);
    TBitmap copy = pic;
    const int w = pic.Width(), ht = pic.Height();
    int wNew = w;
    if (h != 0) {
        // The tangent is rounded to double here and multiplied in long double afterwards. Keeping
        // it in long double could move an offset that lies close to a half.
        const double t = double(std::tan((long double)h * Pi / 180));
        const long long d = (long long)std::nearbyint((long double)ht * t);
        wNew = int(w + std::llabs(d));
        pic = TBitmap(wNew, ht);
        FillRef(pic, colour);
        for (int y = 0; y < ht; ++y) {
            // A positive angle moves the top row furthest, a negative one the bottom row, and the
            // offset is not negative in either case. For height 100 and 7.151 degrees, t is about
            // 0.12546: row 0 moves by 12.546, rounded to 13, and row 99 by 0.125, rounded to 0.
            const long long off = t > 0 ? (long long)std::nearbyint((long double)t * (ht - y))
                                        : -(long long)std::nearbyint((long double)t * y);
            for (int x = 0; x < w; ++x)
                if (off + x >= 0 && off + x < wNew)
                    std::memcpy(At(pic, int(off + x), y), copy.Row(y) + 3 * x, 3);
        }
        // The second shear has to read the widened picture, not the input.
        copy = pic;
    }
    if (v != 0) {
        const double t = double(std::tan((long double)v * Pi / 180));
        // The extra height comes from the new width. A 100 x 100 picture is 113 wide by now, and
        // 113 * 0.10158 = 11.48 adds 11 rows for -5.8 degrees; the old width would add 10.
        const long long d = (long long)std::nearbyint((long double)wNew * t);
        const int hNew = int(ht + std::llabs(d));
        pic = TBitmap(wNew, hNew);
        FillRef(pic, colour);
        for (int x = 0; x < wNew; ++x)
            for (int y = 0; y < ht; ++y) {
                const long long off = t > 0 ? (long long)std::nearbyint((long double)t * (wNew - x))
                                            : -(long long)std::nearbyint((long double)t * x);
                if (y + off >= 0 && y + off < hNew)
                    std::memcpy(At(pic, x, int(y + off)), copy.Row(y) + 3 * x, 3);
            }
    }
}

// Works through Pixel/SetPixel: Blocks draws through the canvas in any format.
void RefBlocks(TBitmap& pic, int bw, int bh, int j, TColor colour) {
    // The blocks are cut from this copy, so one that has been moved onto another's place does not
    // change what is drawn later.
    const TBitmap copy = pic;
    FillRef(pic, colour);
    const int w = pic.Width(), h = pic.Height();
    // Index of the last block, counted from zero. A width of 17 in blocks of 7 gives 16 / 7 = 2,
    // so three blocks with the last one cut off; a width of 14 gives 1 and no empty third block.
    const int nx = (w - 1) / bw, ny = (h - 1) / bh;
    // Columns outside, rows inside. Blocks may overlap after their jitter and the later one covers
    // the earlier, so the loop order decides pixels as well as draws.
    for (int i = 0; i <= nx; ++i)
        for (int k = 0; k <= ny; ++k) {
            // The vertical jitter is drawn before the horizontal one; exchanging these two lines
            // would hand each block the other axis's numbers.
            const std::int64_t y0 = RefJitter(std::int64_t(bh) * k, j);
            const std::int64_t x0 = RefJitter(std::int64_t(bw) * i, j);
            for (int dy = 0; dy < bh; ++dy)
                for (int dx = 0; dx < bw; ++dx) {
                    const int sx = bw * i + dx, sy = bh * k + dy;
                    const std::int64_t tx = x0 + dx, ty = y0 + dy;
                    // A source copy reads nothing outside the copy and writes nothing
                    // outside the picture.
                    if (sx < w && sy < h && tx >= 0 && tx < w && ty >= 0 && ty < h)
                        pic.SetPixel(int(tx), int(ty), copy.Pixel(sx, sy));
                }
        }
}

// Each pixel trades places with one picked at random nearby. Both halves of the trade read from
// the copy, so a later trade can overwrite an earlier one and some source pixels may appear twice
// or not at all.
void RefSpray(TBitmap& pic, int a, int b, TColor colour) {
    pic.SetPixelFormat(pf24bit);
    const TBitmap copy = pic;
    FillRef(pic, colour);
    const int w = pic.Width(), h = pic.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both positions are drawn before the bounds are looked at, so a rejected pixel uses
            // up as many draws as an accepted one and the sequence stays in step.
            const std::int64_t px = RefJitter(x, a);
            const std::int64_t py = RefJitter(y, b);
            // The limits leave out the last column and the last row as partners. A picture one
            // pixel wide or high therefore makes no trade and ends up in the fill colour.
            if (px >= 0 && px < w - 1 && py >= 0 && py < h - 1) {
                std::memcpy(At(pic, x, y), copy.Row(int(py)) + 3 * px, 3);
                std::memcpy(At(pic, int(px), int(py)), copy.Row(y) + 3 * x, 3);
            }
        }
}

// Works in fixed point with 15 fraction bits, 32768 standing for one pixel. The bitmaps may be the
// same one, and then later pixels read values already written; the order from top left is part of
// the result.
void RefBilinear(TBitmap& src, TBitmap& dst) {
    src.SetPixelFormat(pf24bit);
    dst.SetPixelFormat(pf24bit);
    const std::int64_t ws = src.Width(), hs = src.Height();
    const std::int64_t wd = dst.Width(), hd = dst.Height();
    // Dividing by the target size, not by that size less one, keeps the last position short of the
    // last source pixel. Two pixels onto two give a step of 16384, so positions 0 and 0.5.
    const std::int64_t sxStep = ((ws - 1) * 32768) / wd, syStep = ((hs - 1) * 32768) / hd;
    std::int64_t fy = 0;
    for (int y = 0; y < hd; ++y, fy += syStep) {
        const int rowA = int(fy >> 15);
        // With more than one source row, rowA is at most hs - 2 and the row after it exists. A
        // single row serves as its own neighbour, and the columns are treated the same way below.
        const int rowB = hs == 1 ? rowA : rowA + 1;
        const std::int64_t wy = fy & 0x7FFF, iwy = 32768 - wy;
        std::int64_t fx = 0;
        for (int x = 0; x < wd; ++x, fx += sxStep) {
            const int sx = int(fx >> 15);
            const int sx1 = ws == 1 ? sx : sx + 1;
            const std::int64_t wx = fx & 0x7FFF;
            // The second weight of each pair is found by subtraction, so w00 + w10 is iwy, w01 +
            // w11 is wy and the four total exactly 32768. An equal colour in all four pixels thus
            // comes out unchanged despite the shifts.
            const std::int64_t w10 = (wx * iwy) >> 15, w00 = iwy - w10;
            const std::int64_t w11 = (wx * wy) >> 15, w01 = wy - w11;
            std::uint8_t a0[3], b0[3];
            std::memcpy(a0, At(src, sx, rowA), 3);
            std::memcpy(b0, At(src, sx, rowB), 3);
            for (int c : {2, 1, 0}) {
                const std::int64_t a1 = At(src, sx1, rowA)[c];
                const std::int64_t b1 = At(src, sx1, rowB)[c];
                At(dst, x, y)[c] =
                    std::uint8_t((a0[c] * w00 + a1 * w10 + b0[c] * w01 + b1 * w11) >> 15);
            }
        }
    }
}

// Covers dst with n by n shrunken copies of src. A separate dst first takes the size and pixels of
// src, so it holds a plain copy wherever no tile is drawn.
void RefSplitScreen(TBitmap& src, TBitmap& dst, int n) {
    const int w = src.Width(), h = src.Height();
    if (&src != &dst) {
        dst.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dst.SetPixel(x, y, src.Pixel(x, y));
    }
    // The test for n comes first because the others divide by it. Tiles under 5 pixels on a side
    // are not drawn: 17 x 13 with n = 3 would give 5 x 4 and stays a plain copy.
    if (n <= 0 || w / n < 5 || h / n < 5) return;
    const int tw = w / n, th = h / n;
    TBitmap tile(tw, th);
    // The tile is finished before dst is touched, which lets src and dst be the same bitmap.
    RefBilinear(src, tile);
    // The tile size is rounded down, so a strip at the right and bottom can stay as it was: 17 x
    // 13 with n = 2 has tiles of 8 x 6 covering 16 x 12.
    for (int d = 0; d < n; ++d)
        for (int f = 0; f < n; ++f)
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x)
                    dst.SetPixel(f * tw + x, d * th + y, tile.Pixel(x, y));
}

float RefPolarAngle(float x, float y) {
    // Handled apart because the division below needs x to be nonzero; -0.0 compares equal to 0 and
    // comes here too. A y of zero gives the negative angle.
    if (x == 0) return y > 0 ? float(Pi / 2) : -float(Pi / 2);
    long double r = std::atan((long double)y / x);
    // The result runs from -pi/2 up to 3 pi/2 and is not brought back into -pi to pi. The float
    // rounding comes after this addition, once.
    if (x < 0) r += Pi;
    return float(r);
}

void RefShards(TBitmap& src, TBitmap& dst, int k) {
    src.SetPixelFormat(pf24bit);
    const int w = src.Width(), h = src.Height();
    if (&src != &dst) {
        dst.SetPixelFormat(pf24bit);
        dst.SetSize(w, h);
    }
    // The centre lies between pixels when a side is even: a width of 4 gives 1.5.
    const float cx = float((long double)(w - 1) / 2), cy = float((long double)(h - 1) / 2);
    const long double quarter = float(Pi / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x - (long double)cx), dy = float(y - (long double)cy);
            // The casts to float in this function are steps of the calculation, not tidying. Each
            // can move a sample by a last place, and a colour near a half then rounds to another
            // byte.
            const float r = float(std::sqrt((long double)dx * dx + (long double)dy * dy));
            float ox = 0, oy = 0;
            if (r != 0) {
                // The position's own angle, less the radius over k, plus a quarter turn. Distance
                // from the centre thus changes the turn, and a negative k reverses that part of
                // it.
                const float m =
                    float((long double)RefPolarAngle(dx, dy) - (long double)r / k + quarter);
                ox = float(std::cos((long double)m) * r);
                oy = float(std::sin((long double)m) * r);
            }
            const float sx = float((long double)ox + cx), sy = float((long double)oy + cy);
            // trunc goes towards zero, so a position of -0.25 has the whole part 0 and not -1.
            long long ix = (long long)std::trunc(sx), iy = (long long)std::trunc(sy);
            float wx[2], wy[2];
            if (sy >= 0) {
                wy[1] = float(sy - (long double)iy);
                wy[0] = float(1 - (long double)wy[1]);
            } else {
                // Below zero the pair is filled the other way round: -0.25 gives weight 0.25 to
                // column 0 and 0.75 to column 1.
                wy[0] = float(iy - (long double)sy);
                wy[1] = float(1 - (long double)wy[0]);
            }
            if (sx >= 0) {
                wx[1] = float(sx - (long double)ix);
                wx[0] = float(1 - (long double)wx[1]);
            } else {
                wx[0] = float(ix - (long double)sx);
                wx[1] = float(1 - (long double)wx[0]);
            }
            // Positions outside come back in from the other side. With a width of 9, -2 becomes 8
            // - 2 = 6, -9 becomes 8, and 10 becomes 1.
            if (ix < 0)
                ix = (w - 1) - ((-ix) % w);
            else if (ix > w - 1)
                ix = ix % w;
            if (iy < 0)
                iy = (h - 1) - ((-iy) % h);
            else if (iy > h - 1)
                iy = iy % h;
            // The sum is rounded to float after each term, so the order of the terms, columns
            // outside and rows inside, is part of the result.
            float sum[3] = {0, 0, 0};
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    // The neighbour after the last row or column is the first one, which also
                    // keeps a picture one pixel wide or high within its data.
                    const long long row = iy + j == h ? 0 : iy + j;
                    const long long col = ix + i == w ? 0 : ix + i;
                    const std::uint8_t* p = At(src, int(col), int(row));
                    for (int c = 0; c < 3; ++c)
                        sum[c] = float((long double)sum[c] +
                                       p[c] * ((long double)wx[i] * (long double)wy[j]));
                }
            for (int c = 0; c < 3; ++c)
                At(dst, x, y)[c] = std::uint8_t(std::nearbyint(sum[c]));
        }
}

int RefFlashCurve(int v) {
    const long double angle = (long double)v / 255 * Pi / 2;
    // The product is rounded to double before it becomes an integer. For 85 the angle is 30
    // degrees and the double is exactly 127.5, which goes to the even 128; a long double a hair
    // below would give 127.
    return int(std::nearbyint(double(255 * std::sin(angle))));
}

void RefFlash(TBitmap& pic, int passes) {
    pic.SetPixelFormat(pf24bit);
    // A pass reads the bytes the pass before it rounded, so the passes cannot be folded into one
    // evaluation without rounding in between.
    for (int n = 0; n < passes; ++n)
        for (int y = 0; y < pic.Height(); ++y)
            for (int x = 0; x < 3 * pic.Width(); ++x)
                pic.Row(y)[x] = std::uint8_t(RefFlashCurve(pic.Row(y)[x]));
}

void RefPlasma(TBitmap& src, TBitmap& map, TBitmap& dst, long double a, long double d) {
    src.SetPixelFormat(pf24bit);
    map.SetPixelFormat(pf24bit);
    dst.SetPixelFormat(pf24bit);
    // Raised here and not refused, so A = 3 with D = 2 gives the same picture as A = 5 with D =
    // 10.
    if (a < 5) a = 5;
    if (d < 10) d = 10;
    // Where the map is smaller than the destination, the pixels it does not cover
    // are left as they are.
    for (int y = 0; y < std::min(dst.Height(), map.Height()); ++y)
        for (int x = 0; x < std::min(dst.Width(), map.Width()); ++x) {
            // A write goes to the visited pixel alone, so even in place the map's blue is read
            // before it can change. Source samples above or to the left, however, may already be
            // new values.
            const int i = At(map, x, y)[0];
            const long double angle = i / d;
            const long long px = x + (long long)std::nearbyint(-a * std::sin(angle));
            const long long py = y + (long long)std::nearbyint(a * std::cos(angle));
            if (px >= 0 && px < src.Width() && py >= 0 && py < src.Height()) {
                // The three bytes pass through p, so neither memcpy copies within one bitmap when
                // src and dst are the same.
                std::uint8_t p[3];
                std::memcpy(p, At(src, int(px), int(py)), 3);
                std::memcpy(At(dst, x, y), p, 3);
            }
        }
}

void RefRelief(TBitmap& pic) {
    pic.SetPixelFormat(pf24bit);
    // Rows are done from the top and the partner is in the next row, so it still holds its input
    // value and no copy is needed. The sum is at most 255 + 255, which halves to a value that fits
    // a byte.
    for (int y = 0; y + 1 < pic.Height(); ++y)
        for (int x = 0; x + 3 < pic.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                At(pic, x, y)[c] =
                    std::uint8_t((At(pic, x, y)[c] + (255 - At(pic, x + 3, y + 1)[c])) >> 1);
}

// ------------------------------------------------------------------- harness

// Noise of its own for every size, in the given format.
TBitmap Noise(int w, int h, unsigned salt, TPixelFormat format = pf24bit) {
    // The unsigned factors may wrap round, which is well defined and harmless for a seed. Size and
    // salt fix the picture, so two calls with the same arguments must agree; the paired cases
    // below depend on it.
    TBitmap b = test::Noise(w, h, unsigned(w) * 7919u + unsigned(h) * 104729u + salt);
    b.SetPixelFormat(format);
    return b;
}

std::string FirstDifference(const TBitmap& got, const TBitmap& want) {
    std::ostringstream s;
    // The sizes have to agree before pixels are compared, since the loops run over the size of got
    // and would read past a smaller want.
    if (got.Width() != want.Width() || got.Height() != want.Height()) {
        s << "size " << got.Width() << "x" << got.Height() << ", expected " << want.Width() << "x"
          << want.Height();
        return s.str();
    }
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x)
            if (got.Pixel(x, y) != want.Pixel(x, y)) {
                const auto rgb = [](TColor c) {
                    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
                           std::to_string(GetBValue(c));
                };
                s << "first difference at (" << x << ", " << y << "): R,G,B "
                  << rgb(got.Pixel(x, y)) << ", expected " << rgb(want.Pixel(x, y));
                return s.str();
            }
    // An empty string stands for equal pictures. Colours are compared through Pixel, so a
    // difference in pixel format alone is not reported.
    return {};
}

using Effect = std::function<void(TBitmap&)>;

// One call to check and its reference. Both functions take the input in the bitmap they are given
// and leave the result there, whatever other bitmaps they use on the way.
struct Case {
    std::string routine;
    std::string args;
    Effect real;
    Effect ref;
    // Cases that use the random generator are run with both seeds, the others with the first.
    bool drawsRandom = false;
};

std::string Str(long double v) {
    std::ostringstream s;
    // Stream output drops trailing zeros, so labels read 7.151 where std::to_string would give
    // 7.151000.
    s << double(v);
    return s.str();
}

// Builds the list without running anything. The lambdas capture their arguments by value because
// they are called long after the loop variables are gone.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The commands' arguments first in every group.
    for (const auto& wave : std::vector<std::pair<int, int>>{
             {5, 5}, {0, 5}, {1, 1}, {3, 30}, {20, 7}, {-4, 13}, {7, -90}, {6, 6}}) {
        const int a = wave.first, f = wave.second;
        cases.push_back({"SineWave", std::to_string(a) + ", " + std::to_string(f),
                         [a, f](TBitmap& b) { SineWave(b, a, f, clWhite); },
                         [a, f](TBitmap& b) { RefSineWave(b, a, f, clWhite); }});
    }
    cases.push_back({"SineWave", "5, 5, colour 0x123456",
                     [](TBitmap& b) { SineWave(b, 5, 5, 0x123456); },
                     [](TBitmap& b) { RefSineWave(b, 5, 5, 0x123456); }});

    for (const auto& angles : std::vector<std::pair<double, double>>{
             {7.151, -5.8}, {0, 0}, {10, 0}, {0, 10}, {-20, 15}, {45, -30}, {3.3, 2.2}, {-1, -1}}) {
        const double h = angles.first, v = angles.second;
        cases.push_back({"Skew", Str(h) + ", " + Str(v),
                         [h, v](TBitmap& b) { Skew(b, 0x00A0B0C0, h, v); },
                         [h, v](TBitmap& b) { RefSkew(b, 0x00A0B0C0, h, v); }});
    }

    cases.push_back(
        {"Blocks", "width/25, height/25 (at least 1), 5",
         [](TBitmap& b) {
             // Below 25 pixels the division gives 0, which cannot be a block size: RefBlocks
             // divides by it. The larger of that and 1 is used in both versions.
             Blocks(b, std::max(1, b.Width() / 25), std::max(1, b.Height() / 25), 5, clWhite);
         },
         [](TBitmap& b) {
             RefBlocks(b, std::max(1, b.Width() / 25), std::max(1, b.Height() / 25), 5, clWhite);
         },
         true});
    // The last two sets go to extremes: a block of 40 x 40 is larger than many of the pictures,
    // and a jitter of 100 can throw whole blocks outside.
    for (const std::array<int, 3>& blocks : std::vector<std::array<int, 3>>{
             {1, 1, 1}, {3, 2, 4}, {7, 5, 2}, {4, 9, 12}, {40, 40, 3}, {1, 6, 100}}) {
        const int bw = blocks[0], bh = blocks[1], j = blocks[2];
        cases.push_back({"Blocks",
                         std::to_string(bw) + ", " + std::to_string(bh) + ", " + std::to_string(j),
                         [bw, bh, j](TBitmap& b) { Blocks(b, bw, bh, j, 0x0080FF00); },
                         [bw, bh, j](TBitmap& b) { RefBlocks(b, bw, bh, j, 0x0080FF00); }, true});
    }

    for (const auto& spray :
         std::vector<std::pair<int, int>>{{5, 5}, {1, 1}, {2, 3}, {10, 1}, {1, 7}}) {
        const int a = spray.first, bb = spray.second;
        cases.push_back({"Spray", std::to_string(a) + ", " + std::to_string(bb),
                         [a, bb](TBitmap& b) { Spray(b, a, bb, clWhite); },
                         [a, bb](TBitmap& b) { RefSpray(b, a, bb, clWhite); }, true});
    }

    // 0 and -1 leave the picture undivided. n = 1 is not a plain copy, since the resampling step
    // for a tile of full size is a little under one pixel.
    for (int n : {2, 1, 3, 4, 0, -1}) {
        cases.push_back({"SplitScreen", "in place, n = " + std::to_string(n),
                         [n](TBitmap& b) { SplitScreen(b, b, n); },
                         [n](TBitmap& b) { RefSplitScreen(b, b, n); }});
        cases.push_back({"SplitScreen", "into another bitmap, n = " + std::to_string(n),
                         [n](TBitmap& b) {
                             // The destination starts with another size and contents of its own,
                             // so a missed resize or a pixel left unwritten shows in the
                             // comparison.
                             TBitmap dst = Noise(3, 4, 9);
                             SplitScreen(b, dst, n);
                             b = dst;
                         },
                         [n](TBitmap& b) {
                             TBitmap dst = Noise(3, 4, 9);
                             RefSplitScreen(b, dst, n);
                             b = dst;
                         }});
    }

    cases.push_back({"BilinearResample", "in place (glow)",
                     [](TBitmap& b) { BilinearResample(b, b); },
                     [](TBitmap& b) { RefBilinear(b, b); }});
    // The targets go from a single pixel to 90 x 70, so the same inputs are both shrunk and
    // enlarged, and 1 x 9 and 40 x 3 change the two directions by different factors.
    for (const auto& size :
         std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {1, 9}, {40, 3}, {13, 31}, {90, 70}}) {
        const int dw = size.first, dh = size.second;
        cases.push_back({"BilinearResample",
                         "into " + std::to_string(dw) + "x" + std::to_string(dh),
                         [dw, dh](TBitmap& b) {
                             TBitmap dst = Noise(dw, dh, 3);
                             BilinearResample(b, dst);
                             b = dst;
                         },
                         [dw, dh](TBitmap& b) {
                             TBitmap dst = Noise(dw, dh, 3);
                             RefBilinear(b, dst);
                             b = dst;
                         }});
    }

    // Small values wind the picture up within a few pixels, 100000 is close to a plain quarter
    // turn, and -50 turns the fall-off the other way.
    for (int k : {850, 1, 7, 40, 100, -50, 100000}) {
        cases.push_back({"Shards", "in place, k = " + std::to_string(k),
                         [k](TBitmap& b) { Shards(b, b, k); },
                         [k](TBitmap& b) { RefShards(b, b, k); }});
    }
    for (int k : {850, 3}) {
        cases.push_back({"Shards", "into another bitmap, k = " + std::to_string(k),
                         [k](TBitmap& b) {
                             TBitmap dst = Noise(2, 2, 5);
                             Shards(b, dst, k);
                             b = dst;
                         },
                         [k](TBitmap& b) {
                             TBitmap dst = Noise(2, 2, 5);
                             RefShards(b, dst, k);
                             b = dst;
                         }});
        // Held to the same reference as Shards, so the slow and the fast evaluation are each tied
        // to it and not just to one another.
        cases.push_back({"ShardsExtended", "in place, k = " + std::to_string(k),
                         [k](TBitmap& b) { ShardsExtended(b, b, k); },
                         [k](TBitmap& b) { RefShards(b, b, k); }});
    }

    for (int n : {3, 0, 1, 2})
        cases.push_back({"Flash", std::to_string(n) + " passes", [n](TBitmap& b) { Flash(b, n); },
                         [n](TBitmap& b) { RefFlash(b, n); }});

    // {3, 2} lies below both minimums. With an amplitude of 12.5, blue 0 asks for exactly 12.5
    // rows and must take the even 12.
    for (const auto& plasma : std::vector<std::pair<long double, long double>>{
             {10, 1}, {5, 10}, {3, 2}, {20, 40.5L}, {7.3L, 12.25L}, {12.5L, 10}, {6, 1000}}) {
        const long double a = plasma.first, d = plasma.second;
        cases.push_back({"Plasma", "in place, A = " + Str(a) + ", D = " + Str(d),
                         [a, d](TBitmap& b) { Plasma(b, b, b, a, d); },
                         [a, d](TBitmap& b) { RefPlasma(b, b, b, a, d); }});
    }
    cases.push_back({"Plasma", "separate source and map, A = 10, D = 1",
                     [](TBitmap& b) {
                         // The real call and its reference each build their own source and map,
                         // with equal arguments, because both calls may convert the bitmaps they
                         // are given.
                         TBitmap src = Noise(b.Width(), b.Height(), 11);
                         TBitmap map = Noise(b.Width(), b.Height(), 12);
                         Plasma(src, map, b, 10, 1);
                     },
                     [](TBitmap& b) {
                         TBitmap src = Noise(b.Width(), b.Height(), 11);
                         TBitmap map = Noise(b.Width(), b.Height(), 12);
                         RefPlasma(src, map, b, 10, 1);
                     }});
    cases.push_back({"Plasma", "smaller map, other-sized source, A = 10, D = 1",
                     [](TBitmap& b) {
                         // The map is two columns narrower than the picture where it can be, so
                         // the columns it does not cover must stay as they were. The std::max
                         // calls keep a picture of at least one pixel for the smallest sizes.
                         TBitmap src = Noise(b.Width() + 4, std::max(1, b.Height() - 3), 13);
                         TBitmap map = Noise(std::max(1, b.Width() - 2), b.Height() + 1, 14);
                         Plasma(src, map, b, 10, 1);
                     },
                     [](TBitmap& b) {
                         TBitmap src = Noise(b.Width() + 4, std::max(1, b.Height() - 3), 13);
                         TBitmap map = Noise(std::max(1, b.Width() - 2), b.Height() + 1, 14);
                         RefPlasma(src, map, b, 10, 1);
                     }});

    cases.push_back(
        {"Relief", "", [](TBitmap& b) { Relief(b); }, [](TBitmap& b) { RefRelief(b); }});
    return cases;
}

struct Size {
    int w, h;
    TPixelFormat format;
};
// Single pixels, single rows and columns and odd sizes reach the edge rules; the two 32-bit
// entries make the effects start from a format in which a pixel is not three bytes.
constexpr Size Sizes[] = {{1, 1, pf24bit},    {1, 9, pf24bit},    {9, 1, pf24bit},
                          {2, 3, pf24bit},    {5, 7, pf24bit},    {17, 13, pf24bit},
                          {64, 33, pf24bit},  {101, 77, pf24bit}, {257, 19, pf24bit},
                          {23, 260, pf24bit}, {17, 13, pf32bit},  {26, 11, pf32bit}};

TEST(ReferenceGeometric, EveryEffectGivesTheBytesOfItsLiteralReference) {
    for (const Case& c : Cases())
        for (const Size& s : Sizes)
            for (std::uint32_t seed : {1u, 77u}) {
                if (!c.drawsRandom && seed != 1u) continue;
                const TBitmap input = Noise(s.w, s.h, seed, s.format);
                TBitmap got = input, want = input;
                RandSeed(seed);
                c.real(got);
                // The generator's state is global and the reference is about to seed it again, so
                // it is kept now.
                const std::uint64_t realState = detail::RandomState;
                RandSeed(seed);
                c.ref(want);
                const std::string where = c.routine + "(" + c.args + ") on " + std::to_string(s.w) +
                                          "x" + std::to_string(s.h) +
                                          (s.format == pf32bit ? " pf32bit" : "") +
                                          (c.drawsRandom ? ", seed " + std::to_string(seed) : "");
                const std::string diff = FirstDifference(got, want);
                EXPECT_TRUE(diff.empty()) << where << ": " << diff;
                // Equal pictures are not enough: an effect that drew once too often would change
                // the random numbers of whatever runs after it. Cases without draws must leave the
                // seeded state alone.
                EXPECT_EQ(realState, detail::RandomState)
                    << where << ": a different number of draws";
            }
}

TEST(ReferenceGeometric, ScalarRoutinesMatchTheirReferences) {
    for (int v = 0; v <= 255; ++v)
        EXPECT_EQ(FlashCurve(v), RefFlashCurve(v)) << "FlashCurve(" << v << ")";

    std::vector<float> coords;
    // Steps of a half from -6 to 6, with 0 among them, so the pairs below reach both axes and the
    // four quadrants.
    for (int i = -12; i <= 12; ++i)
        coords.push_back(i * 0.5f);
    for (float f : {1e-6f, -3.3f, 7.77f, 123.456f, -0.001f, 1024.5f, -0.0f})
        coords.push_back(f);
    for (float x : coords)
        for (float y : coords) {
            const float got = PolarAngle(x, y), want = RefPolarAngle(x, y);
            // Compares bits, because == takes 0.0 and -0.0 as equal. For x = 1 and y = -0.0 the
            // result must be -0.0.
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << "PolarAngle(" << x << ", " << y << ") = " << got << ", expected " << want;
        }

    // The largest int checks the range of the draw, and a position of 2 to the 40th shows any step
    // that narrows it to 32 bits.
    for (int n : {1, 2, 5, 1000, 2147483647})
        for (std::int64_t v :
             {std::int64_t(0), std::int64_t(7), std::int64_t(-3), std::int64_t(1) << 40}) {
            // Seeding again before the second run gives both functions the same numbers; 40 calls
            // in a row would expose a draw missing from one of them.
            RandSeed(std::uint32_t(n));
            std::vector<std::int64_t> got, want;
            for (int i = 0; i < 40; ++i)
                got.push_back(RandomJitter(v, n));
            RandSeed(std::uint32_t(n));
            for (int i = 0; i < 40; ++i)
                want.push_back(RefJitter(v, n));
            EXPECT_EQ(got, want) << "RandomJitter(" << v << ", " << n << ")";
        }
}

// The references themselves reproduce the worked examples, so that an agreement
// above is agreement with the intended result and not a shared misreading.
TEST(ReferenceGeometric, ReferencesReproduceTheWorkedExamples) {
    TBitmap glow(2, 2);
    const std::uint8_t old[4] = {0, 100, 200, 40};
    for (int i = 0; i < 4; ++i)
        std::memset(At(glow, i % 2, i / 2), old[i], 3);
    // In place each pixel sees those done before it. The last one averages 0, the new 50, the new
    // 100 and the old 40: 190 / 4 = 47.5, cut to 47. Reading an untouched copy would give 85.
    RefBilinear(glow, glow);
    EXPECT_EQ(At(glow, 0, 0)[0], 0);
    EXPECT_EQ(At(glow, 1, 0)[0], 50);
    EXPECT_EQ(At(glow, 0, 1)[0], 100);
    EXPECT_EQ(At(glow, 1, 1)[0], 47);

    for (auto [v, want] : std::vector<std::pair<int, int>>{
             {0, 0}, {255, 255}, {1, 2}, {10, 16}, {85, 128}, {128, 181}})
        EXPECT_EQ(RefFlashCurve(v), want) << v;
    for (auto [v, want] : std::vector<std::pair<int, int>>{
             {1, 5}, {10, 39}, {32, 116}, {64, 199}, {85, 229}, {128, 252}, {156, 255}})
        EXPECT_EQ(RefFlashCurve(RefFlashCurve(RefFlashCurve(v))), want) << v;

    // The last two numbers are the size after both shears; a single pixel grows by less than half
    // a pixel each way and stays 1 x 1.
    for (auto [w, h, ww, wh] : std::vector<std::tuple<int, int, int, int>>{
             {100, 100, 113, 111}, {640, 480, 700, 551}, {1, 1, 1, 1}}) {
        TBitmap b(w, h);
        RefSkew(b, clWhite, 7.151, -5.8);
        EXPECT_EQ(b.Width(), ww);
        EXPECT_EQ(b.Height(), wh);
    }

    EXPECT_EQ(RefPolarAngle(0, 1), 1.5707964f);
    // Plasma's offsets for the command's arguments: blue 0 looks 10 rows down,
    // 16 ten columns left, 31 ten rows up, 128 two left and ten down.
    for (auto [blue, dx, dy] : std::vector<std::tuple<int, int, int>>{
             {0, 0, 10}, {16, -10, 0}, {31, 0, -10}, {128, -2, 10}}) {
        TBitmap b(30, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                // Green and red carry the pixel's own column and row, so the colour found at (15,
                // 15) afterwards tells where it was fetched from. Offsets of ten stay inside the
                // 30 x 30 picture from there.
                At(b, x, y)[0] = std::uint8_t(blue);
                At(b, x, y)[1] = std::uint8_t(x);
                At(b, x, y)[2] = std::uint8_t(y);
            }
        // A separate source keeps the coordinates intact while b is being written.
        TBitmap src = b;
        RefPlasma(src, src, b, 10, 1);
        EXPECT_EQ(At(b, 15, 15)[1], 15 + dx) << blue;
        EXPECT_EQ(At(b, 15, 15)[2], 15 + dy) << blue;
    }
}

} // namespace
