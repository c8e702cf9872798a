// "Осколки": every position turned about the centre and sampled bilinearly, in
// single precision as the look was made, over one bitmap that later pixels read
// again after earlier ones wrote it.
#include "LightEffects.h"
#include "PictureCopy.h"
#include "PixelMath.h"
#include "VectorMath.h"
#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavrix {

namespace {

// pi/2 as the single the turn is written with; it is not the extended value.
constexpr float HalfPiSingle = 1.5707964f;

using TExtended = long double;

// The float nearest an exact value, found from a double approximation of it that
// lies within 2^-50 of the exact value relative to it: unless the approximation
// falls that close to the midpoint between two floats, both round to the same
// float. Only then is the exact value worked out. This keeps every stored single
// exactly what the extended evaluation gives, at the cost of the double library.
template <class Exact> float RoundToFloat(double approx, Exact exact) {
    const float f = float(approx);
    if (f == 0 || !std::isfinite(f)) return float(exact());
    // The floats one step larger and one step smaller in magnitude.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const double outward = (double(f) + double(std::bit_cast<float>(bits + 1))) / 2;
    const double inward = (double(f) + double(std::bit_cast<float>(bits - 1))) / 2;
    const double tolerance = std::fabs(approx) * 0x1p-44;
    if (std::fabs(approx - outward) > tolerance && std::fabs(approx - inward) > tolerance) return f;
    return float(exact());
}

// The float every value within tolerance of approx rounds to, when they all round to
// one (rounding to nearest never reverses an order, so the two ends of the interval
// decide); else the float of the exact value. The tolerance must cover the errors of
// both approx and the extended evaluation, with room for the rounding of its ends.
template <class Exact> float RoundToFloatWithin(double approx, double tolerance, Exact exact) {
    const float low = float(approx - tolerance), high = float(approx + tolerance);
    if (low == high) return low;
    return float(exact());
}

// The turned offset of one position, and the arithmetic of the rest. The extended
// evaluation is the definition; the fast one gives the same singles in doubles: the
// differences and sums of two singles, and a single less its whole part, are
// rounded once to float from a double as from an extended value (a double holds
// more than twice a single's digits), and the radius and the angle go through a
// rounding that checks how close they come to the middle between two floats.
struct TExtendedTurn {
    using Real = TExtended;
    static float Radius(float dx, float dy) {
        return float(std::sqrt(TExtended(dx) * dx + TExtended(dy) * dy));
    }
    static float Turned(float angle, float r, int k) {
        return float(TExtended(angle) - TExtended(r) / k + TExtended(HalfPiSingle));
    }
    static float Angle(float x, float y) { return PolarAngle(x, y); }
    static void Offset(float m, float r, float& ox, float& oy) {
        ox = float(std::cos(TExtended(m)) * r);
        oy = float(std::sin(TExtended(m)) * r);
    }
};

struct TFastTurn {
    using Real = double;
    // dx and dy are halves of whole numbers below 2^16, so the sum of their squares
    // is exact in a double as in an extended value; only the root is rounded, within
    // half a unit of the last place in either.
    static float Radius(float dx, float dy) {
        const double root = std::sqrt(double(dx) * dx + double(dy) * dy);
        return RoundToFloatWithin(root, root * 0x1p-50,
                                  [&] { return TExtendedTurn::Radius(dx, dy); });
    }
    // Three roundings in either evaluation, each within half a unit of the largest
    // term; the sum may cancel, so the tolerance is measured against the terms.
    static float Turned(float angle, float r, int k) {
        const double q = double(r) / k;
        const double turned = double(angle) - q + double(HalfPiSingle);
        const double scale = std::fabs(double(angle)) + std::fabs(q) + 2;
        return RoundToFloatWithin(turned, scale * 0x1p-48,
                                  [&] { return TExtendedTurn::Turned(angle, r, k); });
    }
    static float Angle(float x, float y) {
        if (x == 0) return PolarAngle(x, y);
        double angle = std::atan(double(y) / double(x));
        if (x < 0) angle += std::numbers::pi;
        return RoundToFloat(angle, [&] { return PolarAngle(x, y); });
    }
    static void Offset(float m, float r, float& ox, float& oy) {
        const double c = std::cos(double(m)), s = std::sin(double(m));
        ox = RoundToFloat(c * double(r), [&] { return std::cos(TExtended(m)) * r; });
        oy = RoundToFloat(s * double(r), [&] { return std::sin(TExtended(m)) * r; });
    }
};

// The place one pixel samples, (dx, dy) from the centre (cx, cy). Every value is a
// single: the result of each expression is rounded to float where it is stored.
template <class Turn>
void TurnedPlace(float dx, float dy, float cx, float cy, int k, float& sx, float& sy) {
    using Real = typename Turn::Real;
    const float r = Turn::Radius(dx, dy);
    float ox = 0, oy = 0;
    if (r != 0) {
        const float m = Turn::Turned(Turn::Angle(dx, dy), r, k);
        Turn::Offset(m, r, ox, oy);
    }
    sx = float(Real(ox) + cx);
    sy = float(Real(oy) + cy);
}

// The same for a run of pixels of one row, several at a time: each step is worked
// out in doubles for the whole run, with the vector library's arctangent, sine and
// cosine, and rounded to float only where every value within a bound of the double
// rounds to the same float. The bounds are those of TFastTurn, which already cover
// errors of 2^-50 and more; the vector functions are within a few units in the last
// place of a double (2^-52 relative). A pixel where any step comes too near a
// rounding boundary is marked and placed again one at a time.
constexpr int RunLength = 256;

struct TTurnRun {
    alignas(64) double radius[RunLength], tangent[RunLength], arctangent[RunLength];
    alignas(64) double turned[RunLength]; // the angle of the place sampled
    alignas(64) double cosine[RunLength], sine[RunLength];
    alignas(64) float sx[RunLength], sy[RunLength]; // the place sampled
    alignas(64) unsigned char unsure[RunLength];
};

TAVRIX_ROW_LOOP void TurnRunStart(TTurnRun* run, int x0, int n, double cx, double dy) {
    for (int i = 0; i < n; ++i) {
        const double dx = (x0 + i) - cx; // a half of a whole number, exact
        const double root = std::sqrt(dx * dx + dy * dy);
        const float low = float(root - root * 0x1p-50), high = float(root + root * 0x1p-50);
        run->radius[i] = low;
        run->tangent[i] = dy / dx;
        // On the vertical axis the angle is a constant, not an arctangent.
        run->unsure[i] = (low != high) | (dx == 0);
    }
}

TAVRIX_ROW_LOOP void TurnRunMiddle(TTurnRun* run, int x0, int n, double cx, int k) {
    for (int i = 0; i < n; ++i) {
        const double dx = (x0 + i) - cx;
        const double angle = run->arctangent[i] + (dx < 0 ? std::numbers::pi : 0.0);
        const double angleBound = std::fabs(angle) * 0x1p-44;
        const float angleLow = float(angle - angleBound), angleHigh = float(angle + angleBound);
        const double q = run->radius[i] / k;
        const double turned = double(angleLow) - q + double(HalfPiSingle);
        const double bound = (std::fabs(double(angleLow)) + std::fabs(q) + 2) * 0x1p-48;
        const float low = float(turned - bound), high = float(turned + bound);
        run->turned[i] = low;
        run->unsure[i] |= (angleLow != angleHigh) | (low != high);
    }
}

TAVRIX_ROW_LOOP void TurnRunEnd(TTurnRun* run, int n, double cx, double cy) {
    for (int i = 0; i < n; ++i) {
        const double ox = run->cosine[i] * run->radius[i], oy = run->sine[i] * run->radius[i];
        const double xBound = std::fabs(ox) * 0x1p-44, yBound = std::fabs(oy) * 0x1p-44;
        const float xLow = float(ox - xBound), xHigh = float(ox + xBound);
        const float yLow = float(oy - yBound), yHigh = float(oy + yBound);
        run->sx[i] = float(double(xLow) + cx);
        run->sy[i] = float(double(yLow) + cy);
        run->unsure[i] |= (xLow != xHigh) | (yLow != yHigh) | (xLow == 0) | (yLow == 0);
    }
}

void FastPlaces(TTurnRun& run, int x0, int n, float cx, float cy, float dy, int k) {
    const int padded = VectorMathPadded(n);
    // The values past n are worked out too: give them something harmless.
    std::fill(run.tangent + n, run.tangent + padded, 0.0);
    RunRowLoop<TurnRunStart>(&run, x0, n, double(cx), double(dy));
    AtanOf(run.tangent, run.arctangent, padded);
    RunRowLoop<TurnRunMiddle>(&run, x0, n, double(cx), k);
    std::fill(run.turned + n, run.turned + padded, 0.0);
    CosOf(run.turned, run.cosine, padded);
    SinOf(run.turned, run.sine, padded);
    RunRowLoop<TurnRunEnd>(&run, n, double(cx), double(cy));
    for (int i = 0; i < n; ++i)
        if (run.unsure[i])
            TurnedPlace<TFastTurn>(float((x0 + i) - double(cx)), dy, cx, cy, k, run.sx[i],
                                   run.sy[i]);
}

// Where the pixels of a run sample: four pixels each, each read either as it ends
// up or as it was at the start, which is what one pass over one bitmap reads; and
// for the pixels of earlier rows read as they end up, the last column of each of the
// two rows that must have got that far first (-1 when none).
struct TSampleRun {
    alignas(64) std::int32_t column[RunLength], row[RunLength]; // the top left pixel
    alignas(64) float wx[2][RunLength], wy[2][RunLength];
    alignas(64) std::uintptr_t tap[4][RunLength]; // column ix or ix + 1, then row iy or iy + 1
    alignas(64) std::int32_t waitRow[2][RunLength], waitColumn[2][RunLength];
    alignas(64) unsigned char far[RunLength]; // wraps more than once
};

struct TShardsPicture {
    int w, h;
    std::size_t stride;
    const std::uint8_t* original; // the source as it was
    const std::uint8_t* written;  // the destination, for pixels already made
    bool inPlace;
};

// The weights and the top left pixel. A place off the picture wraps round, once here;
// a place further off is marked for the remainder below.
TAVRIX_ROW_LOOP void SampleWeights(const TTurnRun* run, TSampleRun* out, int n, int w, int h) {
    for (int i = 0; i < n; ++i) {
        const float sx = run->sx[i], sy = run->sy[i];
        const int ix = int(sx), iy = int(sy); // towards zero
        // sx less its whole part, exact in a double: the fraction above the whole
        // part gives the second weight, the one below it the first.
        const bool right = sx >= 0, down = sy >= 0;
        const float ax = float(right ? double(sx) - ix : ix - double(sx));
        const float ay = float(down ? double(sy) - iy : iy - double(sy));
        const float bx = float(1 - double(ax)), by = float(1 - double(ay));
        out->wx[1][i] = right ? ax : bx;
        out->wx[0][i] = right ? bx : ax;
        out->wy[1][i] = down ? ay : by;
        out->wy[0][i] = down ? by : ay;
        out->column[i] = ix < 0 ? (w - 1) + ix : (ix > w - 1 ? ix - w : ix);
        out->row[i] = iy < 0 ? (h - 1) + iy : (iy > h - 1 ? iy - h : iy);
        out->far[i] = (ix <= -w) | (ix >= 2 * w) | (iy <= -h) | (iy >= 2 * h);
    }
}

inline int WrapFar(int i, int size) {
    return i < 0 ? (size - 1) - (-i) % size : (i > size - 1 ? i % size : i);
}

// The four pixels, and which of them to wait for.
TAVRIX_ROW_LOOP void SampleTaps(TSampleRun* out, const TShardsPicture* p, int x0, int n, int y) {
    const std::uintptr_t original = reinterpret_cast<std::uintptr_t>(p->original);
    const std::uintptr_t written = reinterpret_cast<std::uintptr_t>(p->written);
    const auto stride = std::uint32_t(p->stride);
    const bool inPlace = p->inPlace;
    for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        const int column0 = out->column[i], row0 = out->row[i];
        const int column1 = column0 + 1 == p->w ? 0 : column0 + 1;
        const int row1 = row0 + 1 == p->h ? 0 : row0 + 1;
        // Rows above are made by now; this row up to this pixel; the rest not.
        const bool above0 = inPlace && row0 < y, above1 = inPlace && row1 < y;
        const bool here0 = inPlace && row0 == y, here1 = inPlace && row1 == y;
        const bool left0 = column0 < x, left1 = column1 < x;
        const std::uintptr_t start0 = std::uint64_t(std::uint32_t(row0)) * stride;
        const std::uintptr_t start1 = std::uint64_t(std::uint32_t(row1)) * stride;
        const std::uintptr_t across0 = 3 * std::uintptr_t(std::uint32_t(column0));
        const std::uintptr_t across1 = 3 * std::uintptr_t(std::uint32_t(column1));
        out->tap[0][i] = (above0 || (here0 && left0) ? written : original) + start0 + across0;
        out->tap[1][i] = (above1 || (here1 && left0) ? written : original) + start1 + across0;
        out->tap[2][i] = (above0 || (here0 && left1) ? written : original) + start0 + across1;
        out->tap[3][i] = (above1 || (here1 && left1) ? written : original) + start1 + across1;
        const int last = std::max(column0, column1);
        out->waitRow[0][i] = above0 ? row0 : -1;
        out->waitColumn[0][i] = above0 ? last : -1;
        out->waitRow[1][i] = above1 ? row1 : -1;
        out->waitColumn[1][i] = above1 ? last : -1;
    }
}

void SampleRun(const TTurnRun& run, TSampleRun& out, const TShardsPicture& p, int x0, int n,
               int y) {
    RunRowLoop<SampleWeights>(&run, &out, n, p.w, p.h);
    for (int i = 0; i < n; ++i)
        if (out.far[i]) {
            out.column[i] = WrapFar(int(run.sx[i]), p.w);
            out.row[i] = WrapFar(int(run.sy[i]), p.h);
        }
    RunRowLoop<SampleTaps>(&out, &p, x0, n, y);
}

inline const std::uint8_t* Tap(const TSampleRun& s, int t, int i) {
    return reinterpret_cast<const std::uint8_t*>(s.tap[t][i]);
}

// The four samples summed in single precision, each weight the extended product of
// two singles, as the look was made.
void ExactPixel(const TSampleRun& s, int n, std::uint8_t* q) {
    float sumB = 0, sumG = 0, sumR = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const std::uint8_t* p = Tap(s, 2 * i + j, n);
            const TExtended weight = TExtended(s.wx[i][n]) * s.wy[j][n];
            sumB = float(sumB + p[0] * weight);
            sumG = float(sumG + p[1] * weight);
            sumR = float(sumR + p[2] * weight);
        }
    q[0] = std::uint8_t(ClampByte(int(std::nearbyint(sumB))));
    q[1] = std::uint8_t(ClampByte(int(std::nearbyint(sumG))));
    q[2] = std::uint8_t(ClampByte(int(std::nearbyint(sumR))));
}

// The same sums in doubles, rounded once. The weights are non-negative and the sums
// below 256, so each of the four float roundings above moves a sum by at most 2^-16
// and the double ones by far less: where a double sum lies further than 2^-12 from
// the middle between two integers, both round to the same integer. Elsewhere, which
// is rare, the pixel is summed as above.
inline void FastPixel(const TSampleRun& s, int n, std::uint8_t* q) {
    const std::uint8_t* p00 = Tap(s, 0, n);
    const std::uint8_t* p01 = Tap(s, 1, n);
    const std::uint8_t* p10 = Tap(s, 2, n);
    const std::uint8_t* p11 = Tap(s, 3, n);
    // Products of two singles: exact in a double.
    const double w00 = double(s.wx[0][n]) * s.wy[0][n];
    const double w01 = double(s.wx[0][n]) * s.wy[1][n];
    const double w10 = double(s.wx[1][n]) * s.wy[0][n];
    const double w11 = double(s.wx[1][n]) * s.wy[1][n];
    // Adding and taking away 1.5 * 2^52 rounds a double below 2^51 to an integer,
    // ties to even, in the default rounding mode, without a library call.
    constexpr double Shift = 0x1.8p52, Margin = 0.5 - 0x1p-12;
    int v[3];
    for (int c = 0; c < 3; ++c) {
        const double sum = p00[c] * w00 + p01[c] * w01 + p10[c] * w10 + p11[c] * w11;
        const double whole = (sum + Shift) - Shift;
        if (!(std::fabs(sum - whole) < Margin)) return ExactPixel(s, n, q);
        v[c] = int(whole);
    }
    q[0] = std::uint8_t(ClampByte(v[0]));
    q[1] = std::uint8_t(ClampByte(v[1]));
    q[2] = std::uint8_t(ClampByte(v[2]));
}

void FastPixels(const TSampleRun& s, int n, std::uint8_t* out) {
    for (int i = 0; i < n; ++i)
        FastPixel(s, i, out + 3 * i);
}

#if defined(__x86_64__)
// The same with the three channels of a pixel side by side in one vector: each lane
// is worked out as above, in the same order, so it gives the same double.
TAVRIX_AVX2 inline __m256d Channels(const std::uint8_t* p) {
    std::uint16_t low;
    std::memcpy(&low, p, 2); // three bytes, not four: the last pixel may end the block
    const int bytes = low | p[2] << 16;
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

TAVRIX_AVX2 void FastPixelsAvx2(const TSampleRun& s, int n, std::uint8_t* out) {
    const __m256d shift = _mm256_set1_pd(0x1.8p52), margin = _mm256_set1_pd(0.5 - 0x1p-12);
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (int i = 0; i < n; ++i) {
        std::uint8_t* q = out + 3 * i;
        const double wx0 = s.wx[0][i], wx1 = s.wx[1][i];
        const double wy0 = s.wy[0][i], wy1 = s.wy[1][i];
        __m256d sum = _mm256_mul_pd(Channels(Tap(s, 0, i)), _mm256_set1_pd(wx0 * wy0));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(Channels(Tap(s, 1, i)), _mm256_set1_pd(wx0 * wy1)));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(Channels(Tap(s, 2, i)), _mm256_set1_pd(wx1 * wy0)));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(Channels(Tap(s, 3, i)), _mm256_set1_pd(wx1 * wy1)));
        const __m256d whole = _mm256_sub_pd(_mm256_add_pd(sum, shift), shift);
        const __m256d off = _mm256_andnot_pd(sign, _mm256_sub_pd(sum, whole));
        if (_mm256_movemask_pd(_mm256_cmp_pd(off, margin, _CMP_LT_OQ)) != 0xF) {
            ExactPixel(s, i, q);
            continue;
        }
        // Whole numbers from 0 to 255 and a fourth lane of 0: saturating packs give
        // the bytes (and the clamp the scalar code makes).
        const __m128i v = _mm256_cvtpd_epi32(whole);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(v, v), v));
        const auto low = std::uint16_t(bytes);
        std::memcpy(q, &low, 2);
        q[2] = std::uint8_t(bytes >> 16);
    }
}
#endif

// Makes the pixels of a run from their samples, in order: a pixel may read the one
// just made before it.
void MakeRun(const TSampleRun& s, int n, std::uint8_t* out) {
#if defined(__x86_64__)
    if (RowIsa() != TRowIsa::Base) return FastPixelsAvx2(s, n, out);
#endif
    FastPixels(s, n, out);
}

template <class Turn> void ShardsWith(TBitmap& source, TBitmap& destination, int k) {
    if (k == 0) throw std::invalid_argument("The shard distance must not be zero");
    source.SetPixelFormat(pf24bit);
    const int w = source.Width(), h = source.Height();
    const bool inPlace = &destination == &source;
    if (!inPlace) {
        destination.SetPixelFormat(pf24bit);
        destination.SetSize(w, h);
    }
    if (source.Empty()) return;
    const float cx = float(TExtended(w - 1) / 2);
    const float cy = float(TExtended(h - 1) / 2);
    // Rows are made at once on several threads, so the pixels a row reads as they
    // were come from a copy of the source taken first; those it reads as they end up
    // come from the destination, once their rows have got that far.
    const TBitmap copy = inPlace ? PictureCopy(source) : TBitmap();
    const TShardsPicture picture{w,
                                 h,
                                 std::size_t(source.RowStride()),
                                 inPlace ? copy.Row(0) : source.Row(0),
                                 destination.Row(0),
                                 inPlace};
    // A run of pixels is placed, sampled and made before the next, while its
    // scratch is in the nearest cache.
    struct TRunWork {
        TTurnRun run;
        TSampleRun samples;
    };
    const int slots = ThreadCount();
    std::vector<std::unique_ptr<TRunWork>> work(static_cast<std::size_t>(slots));
    ForEachRowInFront(h, w, slots, [&](int y, int slot, TRowFront& front) {
        std::unique_ptr<TRunWork>& mine = work[std::size_t(slot)];
        if (!mine) mine = std::make_unique<TRunWork>();
        TTurnRun& run = mine->run;
        TSampleRun& samples = mine->samples;
        const float dy = float(y - typename Turn::Real(cy));
        std::uint8_t* out = destination.Row(y);
        for (int x0 = 0; x0 < w; x0 += RunLength) {
            const int n = std::min(RunLength, w - x0);
            if constexpr (std::is_same_v<Turn, TFastTurn>) {
                FastPlaces(run, x0, n, cx, cy, dy, k);
            } else {
                for (int i = 0; i < n; ++i)
                    TurnedPlace<Turn>(float((x0 + i) - TExtended(cx)), dy, cx, cy, k, run.sx[i],
                                      run.sy[i]);
            }
            SampleRun(run, samples, picture, x0, n, y);
            // The pixels of earlier rows the run reads must be made first.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < 2; ++j)
                    if (samples.waitRow[j][i] >= 0)
                        front.WaitFor(samples.waitRow[j][i], samples.waitColumn[j][i]);
            if constexpr (std::is_same_v<Turn, TFastTurn>) {
                MakeRun(samples, n, out + 3 * x0);
            } else {
                for (int i = 0; i < n; ++i)
                    ExactPixel(samples, i, out + 3 * (x0 + i));
            }
            // Tells the rows below how far this one has got.
            front.Publish(y, x0 + n);
        }
    });
}

} // namespace

float PolarAngle(float x, float y) {
    if (x == 0) return y > 0 ? HalfPiSingle : -HalfPiSingle;
    TExtended angle = std::atan(TExtended(y) / x);
    if (x < 0) angle += Pi;
    return float(angle);
}

void Shards(TBitmap& source, TBitmap& destination, int k) {
    ShardsWith<TFastTurn>(source, destination, k);
}

void ShardsExtended(TBitmap& source, TBitmap& destination, int k) {
    ShardsWith<TExtendedTurn>(source, destination, k);
}

} // namespace tavrix
