// "Осколки": every position turned about the centre and sampled bilinearly, in
// single precision as the look was made, over one bitmap that later pixels read
// again after earlier ones wrote it.
#include "LightEffects.h"
#include "PixelMath.h"
#include "RowIsa.h"
#include "VectorMath.h"
#include "platform/Parallel.h"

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

namespace tavrix {

namespace {

// pi/2 as the single the turn is written with; it is not the extended value.
constexpr float HalfPiSingle = 1.5707964f;

using Wide = long double;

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
struct ExtendedTurn {
    using Real = Wide;
    static float Radius(float dx, float dy) {
        return float(std::sqrt(Wide(dx) * dx + Wide(dy) * dy));
    }
    static float Turned(float angle, float r, int k) {
        return float(Wide(angle) - Wide(r) / k + Wide(HalfPiSingle));
    }
    static float Angle(float x, float y) { return PolarAngle(x, y); }
    static void Offset(float m, float r, float& ox, float& oy) {
        ox = float(std::cos(Wide(m)) * r);
        oy = float(std::sin(Wide(m)) * r);
    }
};

struct FastTurn {
    using Real = double;
    // dx and dy are halves of whole numbers below 2^16, so the sum of their squares
    // is exact in a double as in an extended value; only the root is rounded, within
    // half a unit of the last place in either.
    static float Radius(float dx, float dy) {
        const double root = std::sqrt(double(dx) * dx + double(dy) * dy);
        return RoundToFloatWithin(root, root * 0x1p-50,
                                  [&] { return ExtendedTurn::Radius(dx, dy); });
    }
    // Three roundings in either evaluation, each within half a unit of the largest
    // term; the sum may cancel, so the tolerance is measured against the terms.
    static float Turned(float angle, float r, int k) {
        const double q = double(r) / k;
        const double turned = double(angle) - q + double(HalfPiSingle);
        const double scale = std::fabs(double(angle)) + std::fabs(q) + 2;
        return RoundToFloatWithin(turned, scale * 0x1p-48,
                                  [&] { return ExtendedTurn::Turned(angle, r, k); });
    }
    static float Angle(float x, float y) {
        if (x == 0) return PolarAngle(x, y);
        double angle = std::atan(double(y) / double(x));
        if (x < 0) angle += std::numbers::pi;
        return RoundToFloat(angle, [&] { return PolarAngle(x, y); });
    }
    static void Offset(float m, float r, float& ox, float& oy) {
        const double c = std::cos(double(m)), s = std::sin(double(m));
        ox = RoundToFloat(c * double(r), [&] { return std::cos(Wide(m)) * r; });
        oy = RoundToFloat(s * double(r), [&] { return std::sin(Wide(m)) * r; });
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
// rounds to the same float. The bounds are those of FastTurn, which already cover
// errors of 2^-50 and more; the vector functions are within a few units in the last
// place of a double (2^-52 relative). A pixel where any step comes too near a
// rounding boundary is marked and placed again one at a time.
constexpr int RunLength = 256;

struct TTurnRun {
    alignas(64) double t[RunLength], r[RunLength], a[RunLength], m[RunLength];
    alignas(64) double c[RunLength], s[RunLength];
    alignas(64) float sx[RunLength], sy[RunLength];
    alignas(64) unsigned char unsure[RunLength];
};

TAVRIX_ROW_LOOP void TurnRunStart(TTurnRun* run, int x0, int n, double cx, double dy) {
    for (int i = 0; i < n; ++i) {
        const double dx = (x0 + i) - cx; // a half of a whole number, exact
        const double root = std::sqrt(dx * dx + dy * dy);
        const float low = float(root - root * 0x1p-50), high = float(root + root * 0x1p-50);
        run->r[i] = low;
        run->t[i] = dy / dx;
        // On the vertical axis the angle is a constant, not an arctangent.
        run->unsure[i] = (low != high) | (dx == 0);
    }
}

TAVRIX_ROW_LOOP void TurnRunMiddle(TTurnRun* run, int x0, int n, double cx, int k) {
    for (int i = 0; i < n; ++i) {
        const double dx = (x0 + i) - cx;
        const double angle = run->a[i] + (dx < 0 ? std::numbers::pi : 0.0);
        const double angleBound = std::fabs(angle) * 0x1p-44;
        const float angleLow = float(angle - angleBound), angleHigh = float(angle + angleBound);
        const double q = run->r[i] / k;
        const double turned = double(angleLow) - q + double(HalfPiSingle);
        const double bound = (std::fabs(double(angleLow)) + std::fabs(q) + 2) * 0x1p-48;
        const float low = float(turned - bound), high = float(turned + bound);
        run->m[i] = low;
        run->unsure[i] |= (angleLow != angleHigh) | (low != high);
    }
}

TAVRIX_ROW_LOOP void TurnRunEnd(TTurnRun* run, int n, double cx, double cy) {
    for (int i = 0; i < n; ++i) {
        const double ox = run->c[i] * run->r[i], oy = run->s[i] * run->r[i];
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
    std::fill(run.t + n, run.t + padded, 0.0);
    RunRowLoop<TurnRunStart>(&run, x0, n, double(cx), double(dy));
    AtanOf(run.t, run.a, padded);
    RunRowLoop<TurnRunMiddle>(&run, x0, n, double(cx), k);
    std::fill(run.m + n, run.m + padded, 0.0);
    CosOf(run.m, run.c, padded);
    SinOf(run.m, run.s, padded);
    RunRowLoop<TurnRunEnd>(&run, n, double(cx), double(cy));
    for (int i = 0; i < n; ++i)
        if (run.unsure[i])
            TurnedPlace<FastTurn>(float((x0 + i) - double(cx)), dy, cx, cy, k, run.sx[i],
                                  run.sy[i]);
}

// Where a pixel samples: four pixels, each read either as the pixel ends up or as it
// was at the start, which is what one pass over one bitmap reads; and for the pixels
// of earlier rows read as they end up, the last column of each of the two rows that
// must be finished first (-1 when none).
struct Sample {
    const std::uint8_t* tap[4]; // column ix or ix + 1, then row iy or iy + 1
    float wx[2], wy[2];
    std::int32_t waitRow[2], waitColumn[2];
};

struct TShardsPicture {
    int w, h;
    std::size_t stride;
    const std::uint8_t* original; // the source as it was
    const std::uint8_t* written;  // the destination, for pixels already made
    bool inPlace;
};

void SampleFrom(const TShardsPicture& p, int x, int y, float sx, float sy, Sample& sample) {
    using Real = double;
    const int w = p.w, h = p.h;
    int ix = int(std::trunc(sx));
    int iy = int(std::trunc(sy));
    float* wx = sample.wx;
    float* wy = sample.wy;
    if (sy >= 0) {
        wy[1] = float(Real(sy) - iy);
        wy[0] = float(1 - Real(wy[1]));
    } else {
        wy[0] = float(iy - Real(sy));
        wy[1] = float(1 - Real(wy[0]));
    }
    if (sx >= 0) {
        wx[1] = float(Real(sx) - ix);
        wx[0] = float(1 - Real(wx[1]));
    } else {
        wx[0] = float(ix - Real(sx));
        wx[1] = float(1 - Real(wx[0]));
    }
    if (ix < 0)
        ix = (w - 1) - (-ix) % w;
    else if (ix > w - 1)
        ix %= w;
    if (iy < 0)
        iy = (h - 1) - (-iy) % h;
    else if (iy > h - 1)
        iy %= h;
    const int columns[2] = {ix, ix + 1 == w ? 0 : ix + 1};
    const int rows[2] = {iy, iy + 1 == h ? 0 : iy + 1};
    for (int j = 0; j < 2; ++j) {
        sample.waitRow[j] = -1;
        sample.waitColumn[j] = -1;
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const int row = rows[j], column = columns[i];
            // A pixel before this one has been written by now; this one and those after
            // it have not.
            const bool made = p.inPlace && (row < y || (row == y && column < x));
            const std::size_t offset = std::size_t(row) * p.stride + 3 * std::size_t(column);
            sample.tap[2 * i + j] = (made ? p.written : p.original) + offset;
            if (made && row < y) {
                sample.waitRow[j] = row;
                sample.waitColumn[j] = std::max(sample.waitColumn[j], column);
            }
        }
}

// The four samples summed in single precision, each weight the extended product of
// two singles, as the look was made.
void ExactPixel(const Sample& sample, std::uint8_t* q) {
    float sumB = 0, sumG = 0, sumR = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const std::uint8_t* p = sample.tap[2 * i + j];
            const Wide weight = Wide(sample.wx[i]) * sample.wy[j];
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
inline void FastPixel(const Sample& sample, std::uint8_t* q) {
    const std::uint8_t* p00 = sample.tap[0];
    const std::uint8_t* p01 = sample.tap[1];
    const std::uint8_t* p10 = sample.tap[2];
    const std::uint8_t* p11 = sample.tap[3];
    // Products of two singles: exact in a double.
    const double w00 = double(sample.wx[0]) * sample.wy[0];
    const double w01 = double(sample.wx[0]) * sample.wy[1];
    const double w10 = double(sample.wx[1]) * sample.wy[0];
    const double w11 = double(sample.wx[1]) * sample.wy[1];
    // Adding and taking away 1.5 * 2^52 rounds a double below 2^51 to an integer,
    // ties to even, in the default rounding mode, without a library call.
    constexpr double Shift = 0x1.8p52, Margin = 0.5 - 0x1p-12;
    int v[3];
    for (int c = 0; c < 3; ++c) {
        const double sum = p00[c] * w00 + p01[c] * w01 + p10[c] * w10 + p11[c] * w11;
        const double whole = (sum + Shift) - Shift;
        if (!(std::fabs(sum - whole) < Margin)) return ExactPixel(sample, q);
        v[c] = int(whole);
    }
    q[0] = std::uint8_t(ClampByte(v[0]));
    q[1] = std::uint8_t(ClampByte(v[1]));
    q[2] = std::uint8_t(ClampByte(v[2]));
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
    const float cx = float(Wide(w - 1) / 2);
    const float cy = float(Wide(h - 1) / 2);
    // Rows are made at once on several threads, so the pixels a row reads as they
    // were come from a copy of the source taken first; those it reads as they end up
    // come from the destination, once their rows have got that far.
    const std::size_t stride = std::size_t(source.RowStride());
    std::unique_ptr<std::uint8_t[]> copy;
    if (inPlace) {
        copy.reset(new std::uint8_t[stride * std::size_t(h)]);
        ForEachBand(h, DefaultBandRows, [&](int y0, int y1) {
            std::memcpy(&copy[std::size_t(y0) * stride], source.Row(y0),
                        std::size_t(y1 - y0) * stride);
        });
    }
    const TShardsPicture picture{
        w, h, stride, inPlace ? copy.get() : source.Row(0), destination.Row(0), inPlace};
    struct TRowWork {
        std::vector<Sample> samples;
        TTurnRun run;
    };
    const int slots = ThreadCount();
    std::vector<std::unique_ptr<TRowWork>> work(static_cast<std::size_t>(slots));
    // How often a row tells the rows below how far it has got.
    constexpr int PublishEvery = 64;
    ForEachRowInFront(h, w, slots, [&](int y, int slot, TRowFront& front) {
        std::unique_ptr<TRowWork>& mine = work[std::size_t(slot)];
        if (!mine) mine = std::make_unique<TRowWork>();
        std::vector<Sample>& samples = mine->samples;
        samples.resize(std::size_t(w));
        const float dy = float(y - typename Turn::Real(cy));
        for (int x0 = 0; x0 < w; x0 += RunLength) {
            const int n = std::min(RunLength, w - x0);
            TTurnRun& run = mine->run;
            if constexpr (std::is_same_v<Turn, FastTurn>) {
                FastPlaces(run, x0, n, cx, cy, dy, k);
            } else {
                for (int i = 0; i < n; ++i)
                    TurnedPlace<Turn>(float((x0 + i) - Wide(cx)), dy, cx, cy, k, run.sx[i],
                                      run.sy[i]);
            }
            for (int i = 0; i < n; ++i)
                SampleFrom(picture, x0 + i, y, run.sx[i], run.sy[i], samples[std::size_t(x0 + i)]);
        }
        std::uint8_t* out = destination.Row(y);
        for (int x = 0; x < w; ++x) {
            const Sample& sample = samples[std::size_t(x)];
            for (int j = 0; j < 2; ++j)
                if (sample.waitRow[j] >= 0) front.WaitFor(sample.waitRow[j], sample.waitColumn[j]);
            if constexpr (std::is_same_v<Turn, FastTurn>)
                FastPixel(sample, out + 3 * x);
            else
                ExactPixel(sample, out + 3 * x);
            if ((x + 1) % PublishEvery == 0) front.Publish(y, x + 1);
        }
    });
}

} // namespace

float PolarAngle(float x, float y) {
    if (x == 0) return y > 0 ? HalfPiSingle : -HalfPiSingle;
    Wide angle = std::atan(Wide(y) / x);
    if (x < 0) angle += Pi;
    return float(angle);
}

void Shards(TBitmap& source, TBitmap& destination, int k) {
    ShardsWith<FastTurn>(source, destination, k);
}

void ShardsExtended(TBitmap& source, TBitmap& destination, int k) {
    ShardsWith<ExtendedTurn>(source, destination, k);
}

} // namespace tavrix
