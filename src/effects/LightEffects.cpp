#include "LightEffects.h"

#include "ByteTables.h"
#include "PixelMath.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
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
    static constexpr bool SumsInDoubles = false;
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
    static constexpr bool SumsInDoubles = true;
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

} // namespace

float PolarAngle(float x, float y) {
    if (x == 0) return y > 0 ? HalfPiSingle : -HalfPiSingle;
    Wide angle = std::atan(Wide(y) / x);
    if (x < 0) angle += Pi;
    return float(angle);
}

template <class Turn> static void ShardsWith(TBitmap& source, TBitmap& destination, int k) {
    if (k == 0) throw std::invalid_argument("The shard distance must not be zero");
    source.SetPixelFormat(pf24bit);
    const int w = source.Width(), h = source.Height();
    if (&destination != &source) {
        destination.SetPixelFormat(pf24bit);
        destination.SetSize(w, h);
    }
    if (source.Empty()) return;
    // Where each pixel samples depends on its place alone; the samples themselves are
    // read in order, because with one bitmap they may already be written.
    struct Sample {
        std::int32_t column[2], row[2];
        float wx[2], wy[2];
    };
    // Every value below is a single: the extended result of each expression is
    // rounded to float where it is stored, as the look of the effect was made.
    using Real = typename Turn::Real;
    const float cx = float(Wide(w - 1) / 2);
    const float cy = float(Wide(h - 1) / 2);
    const auto place = [&](int y, Sample* sample) {
        const float dy = float(y - Real(cy));
        for (int x = 0; x < w; ++x, ++sample) {
            const float dx = float(x - Real(cx));
            const float r = Turn::Radius(dx, dy);
            float ox = 0, oy = 0;
            if (r != 0) {
                const float m = Turn::Turned(Turn::Angle(dx, dy), r, k);
                Turn::Offset(m, r, ox, oy);
            }
            const float sx = float(Real(ox) + cx);
            const float sy = float(Real(oy) + cy);
            int ix = int(std::trunc(sx));
            int iy = int(std::trunc(sy));
            float* wx = sample->wx;
            float* wy = sample->wy;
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
            sample->column[0] = 3 * ix;
            sample->column[1] = ix + 1 == w ? 0 : 3 * (ix + 1);
            sample->row[0] = iy;
            sample->row[1] = iy + 1 == h ? 0 : iy + 1;
        }
    };
    // Read now: with one bitmap, rows and pixels already written are sampled again,
    // which is what breaks the picture into shards.
    const auto exactPixel = [&](const Sample* sample, std::uint8_t* q) {
        float sumB = 0, sumG = 0, sumR = 0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const std::uint8_t* p = source.Row(sample->row[j]) + sample->column[i];
                const Wide weight = Wide(sample->wx[i]) * sample->wy[j];
                sumB = float(sumB + p[0] * weight);
                sumG = float(sumG + p[1] * weight);
                sumR = float(sumR + p[2] * weight);
            }
        q[0] = std::uint8_t(ClampByte(int(std::nearbyint(sumB))));
        q[1] = std::uint8_t(ClampByte(int(std::nearbyint(sumG))));
        q[2] = std::uint8_t(ClampByte(int(std::nearbyint(sumR))));
    };
    // The same sums in doubles, rounded once. The weights are non-negative and the
    // sums below 256, so each of the four float roundings above moves a sum by at most
    // 2^-16 and the double ones by far less: where a double sum lies further than
    // 2^-12 from the middle between two integers, both round to the same integer.
    // Elsewhere, which is rare, the pixel is summed as above.
    const auto fastPixel = [&](const Sample* sample, std::uint8_t* q) {
        const std::uint8_t* p00 = source.Row(sample->row[0]) + sample->column[0];
        const std::uint8_t* p01 = source.Row(sample->row[1]) + sample->column[0];
        const std::uint8_t* p10 = source.Row(sample->row[0]) + sample->column[1];
        const std::uint8_t* p11 = source.Row(sample->row[1]) + sample->column[1];
        // Products of two singles: exact in a double.
        const double w00 = double(sample->wx[0]) * sample->wy[0];
        const double w01 = double(sample->wx[0]) * sample->wy[1];
        const double w10 = double(sample->wx[1]) * sample->wy[0];
        const double w11 = double(sample->wx[1]) * sample->wy[1];
        // Adding and taking away 1.5 * 2^52 rounds a double below 2^51 to an integer,
        // ties to even, in the default rounding mode, without a library call.
        constexpr double Shift = 0x1.8p52, Margin = 0.5 - 0x1p-12;
        int v[3];
        for (int c = 0; c < 3; ++c) {
            const double sum = p00[c] * w00 + p01[c] * w01 + p10[c] * w10 + p11[c] * w11;
            const double whole = (sum + Shift) - Shift;
            if (!(std::fabs(sum - whole) < Margin)) return exactPixel(sample, q);
            v[c] = int(whole);
        }
        q[0] = std::uint8_t(ClampByte(v[0]));
        q[1] = std::uint8_t(ClampByte(v[1]));
        q[2] = std::uint8_t(ClampByte(v[2]));
    };
    const auto gather = [&](int y, const Sample* sample) {
        std::uint8_t* out = destination.Row(y);
        for (int x = 0; x < w; ++x, ++sample)
            if constexpr (Turn::SumsInDoubles)
                fastPixel(sample, out + 3 * x);
            else
                exactPixel(sample, out + 3 * x);
    };
    constexpr int BandRows = 8;
    const int slots = PreparedSlots();
    std::vector<std::vector<Sample>> samples(static_cast<std::size_t>(slots));
    ForEachBandPrepared(
        h, BandRows, slots,
        [&](int y0, int y1, int slot) {
            std::vector<Sample>& band = samples[std::size_t(slot)];
            band.resize(std::size_t(BandRows) * std::size_t(w));
            for (int y = y0; y < y1; ++y)
                place(y, &band[std::size_t(y - y0) * std::size_t(w)]);
        },
        [&](int y0, int y1, int slot) {
            const std::vector<Sample>& band = samples[std::size_t(slot)];
            for (int y = y0; y < y1; ++y)
                gather(y, &band[std::size_t(y - y0) * std::size_t(w)]);
        });
}

void Shards(TBitmap& source, TBitmap& destination, int k) {
    ShardsWith<FastTurn>(source, destination, k);
}

void ShardsExtended(TBitmap& source, TBitmap& destination, int k) {
    ShardsWith<ExtendedTurn>(source, destination, k);
}

int FlashCurve(int v) {
    const Wide value = 255 * std::sin(Wide(v) / 255 * Pi / 2);
    // Held as a double before rounding: v = 85 gives exactly 127.5 there, and 128.
    return int(std::nearbyint(double(value)));
}

void Flash(TBitmap& picture, int passes) {
    picture.SetPixelFormat(pf24bit);
    TByteTable curve;
    for (int v = 0; v < 256; ++v)
        curve[std::size_t(v)] = std::uint8_t(v);
    for (int pass = 0; pass < passes; ++pass) {
        bool changed = false;
        for (std::uint8_t& v : curve) {
            const auto next = std::uint8_t(FlashCurve(v));
            changed |= next != v;
            v = next;
        }
        if (!changed) break; // every further pass is the same
    }
    const std::size_t bytes = std::size_t(picture.Width()) * 3;
    ForEachBand(picture.Height(), DefaultBandRows, [&picture, &curve, bytes](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            MapBytes(picture.Row(y), bytes, curve);
    });
}

void Plasma(TBitmap& source, TBitmap& map, TBitmap& destination, long double amplitude,
            long double period) {
    if (!std::isfinite(amplitude) || !std::isfinite(period))
        throw std::invalid_argument("The plasma amplitude and period must be numbers");
    if (amplitude < 5) amplitude = 5;
    if (period < 10) period = 10;
    source.SetPixelFormat(pf24bit);
    map.SetPixelFormat(pf24bit);
    destination.SetPixelFormat(pf24bit);
    std::array<int, 256> columnOffset, rowOffset;
    for (int i = 0; i < 256; ++i) {
        const Wide angle = i / period;
        columnOffset[std::size_t(i)] =
            int(ClampOffset(std::nearbyint(-amplitude * std::sin(angle))));
        rowOffset[std::size_t(i)] = int(ClampOffset(std::nearbyint(amplitude * std::cos(angle))));
    }
    const int sw = source.Width(), sh = source.Height();
    const int w = std::min(destination.Width(), map.Width());
    const int h = std::min(destination.Height(), map.Height());
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* mapRow = map.Row(y);
        std::uint8_t* out = destination.Row(y);
        for (int x = 0; x < w; ++x) {
            // With one bitmap this blue is the pixel's own, not yet replaced.
            const std::size_t i = mapRow[3 * x];
            const int sx = x + columnOffset[i];
            const int sy = y + rowOffset[i];
            if (sx < 0 || sx >= sw || sy < 0 || sy >= sh) continue;
            const std::uint8_t* p = source.Row(sy) + 3 * sx;
            std::uint8_t* q = out + 3 * x;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
}

void Relief(TBitmap& picture) {
    picture.SetPixelFormat(pf24bit);
    const int bytes = 3 * (picture.Width() - 3);
    const int h = picture.Height();
    if (bytes <= 0 || h < 2) return;
    // Row y is made from row y + 1 while that row is still unchanged. The last row of
    // a band reads the first row of the next band, which may change first: those
    // first rows are kept as they were.
    const int bands = (h - 1) / DefaultBandRows + 1;
    std::vector<std::uint8_t> firstRows(std::size_t(bands) * std::size_t(bytes));
    for (int band = 1; band < bands; ++band)
        std::memcpy(&firstRows[std::size_t(band) * std::size_t(bytes)],
                    picture.Row(band * DefaultBandRows) + 9, std::size_t(bytes));
    ForEachBand(h - 1, DefaultBandRows, [&picture, &firstRows, bytes](int y0, int y1) {
        // A local, because the byte stores could otherwise alias the captured count.
        const int n = bytes;
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* __restrict row = picture.Row(y);
            const std::uint8_t* __restrict below =
                y + 1 == y1 && y1 % DefaultBandRows == 0
                    ? &firstRows[std::size_t(y1 / DefaultBandRows) * std::size_t(n)]
                    : picture.Row(y + 1) + 9;
            for (int i = 0; i < n; ++i)
                row[i] = std::uint8_t((row[i] + (255 - below[i])) >> 1);
        }
    });
}

} // namespace tavrix
