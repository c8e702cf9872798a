#include "ColourEffects.h"

#include "PixelMath.h"
#include "RowIsa.h"
#include "platform/Parallel.h"
#include "platform/Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavrix {

std::uint8_t GrayscaleExtended(int red, int green, int blue) {
    // The weights are the extended values nearest to their decimals (0.3 a little
    // above, 0.59 and 0.11 a little below), and a sum that is a half in decimals
    // rounds by the sign of their errors: (0, 50, 0) gives 29, not 30.
    const long double v = 0.3L * red + 0.59L * green + 0.11L * blue;
    return std::uint8_t(std::nearbyint(v));
}

namespace {

// The row loops below vectorise only with byte shuffles wider than the x86-64
// baseline has, so they are built for every set and picked at run time.
TAVRIX_ROW_LOOP void SepiaRow(std::uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 3) {
        const unsigned m = (unsigned(p[0]) + p[1] + p[2]) / 3;
        p[0] = std::uint8_t(m);
        p[1] = std::uint8_t(std::min(m + 12, 255u));
        p[2] = std::uint8_t(std::min(m + 24, 255u));
    }
}

// The extended sum lies within 1e-16 of s / 100 for s = 30 R + 59 G + 11 B, and
// s / 100 is a whole hundredth, so the integer rounding (s + 50) / 100 is the exact
// answer unless s / 100 ends in .5. Those ties (about one colour in a hundred) go
// up or down by the errors of the extended weights and roundings, which no short
// integer formula follows, so each tie colour's answer is read from a table that the
// extended formula itself fills once.
//
// For given R and G, 11 B must be 50 - 30 R - 59 G modulo 100, and 11 is invertible
// modulo 100 (11 x 91 = 1001), so a tie has one B below 100 and its two successors:
// bit (R x 256 + G) x 3 + B / 100 of the table holds whether (R, G, B) rounds up.
class TGrayscaleTies {
public:
    TGrayscaleTies() {
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = FirstBlue(r, g); b < 256; b += 100) {
                    const int up = (30 * r + 59 * g + 11 * b + 50) / 100;
                    if (RoundsUp(r, g, b, up)) {
                        const std::size_t i = Index(r, g, b);
                        bits[i / 64] |= std::uint64_t(1) << (i % 64);
                    }
                }
    }

    // The grey of the tie colour (r, g, b) whose sum rounded up is `up`.
    std::uint8_t Settle(int r, int g, int b, int up) const {
        const std::size_t i = Index(r, g, b);
        return std::uint8_t(up - 1 + int(bits[i / 64] >> (i % 64) & 1));
    }

private:
    static int FirstBlue(int r, int g) { return ((50 - 30 * r - 59 * g) * 91 % 100 + 100) % 100; }
    static std::size_t Index(int r, int g, int b) {
        return std::size_t((r << 8 | g) * 3 + b / 100);
    }
    // The extended sum of a tie lies within 1e-16 of up - 0.5, so rounding it to the
    // nearest integer, ties to even, is a comparison with that half.
    static bool RoundsUp(int r, int g, int b, int up) {
        const long double v = 0.3L * r + 0.59L * g + 0.11L * b;
        const long double half = up - 0.5L;
        return v > half || (v == half && up % 2 == 0);
    }

    std::array<std::uint64_t, 256 * 256 * 3 / 64> bits{};
};

// Built on first use, about a millisecond; every thread reads it afterwards.
const TGrayscaleTies& GrayscaleTies() {
    static const TGrayscaleTies ties;
    return ties;
}

// Ties keep their old pixel here and are settled by SettleGrayscaleTies while the row
// is still in cache; ups[x] holds the rounding up of a tie (never 0, as s is then at
// least 50) and 0 elsewhere.
TAVRIX_ROW_LOOP void GrayscaleRowByIntegers(std::uint8_t* p, std::uint8_t* ups, int width) {
    for (int x = 0; x < width; ++x, p += 3) {
        // Read into locals first: the selects below then vectorise.
        const std::uint8_t b = p[0], g = p[1], r = p[2];
        // At most 25550: 16-bit lanes hold it.
        const std::uint16_t s = std::uint16_t(11u * b + 59u * g + 30u * r + 50u);
        const std::uint8_t v = std::uint8_t(s / 100u);
        const bool tie = s == std::uint16_t(100u * v);
        ups[x] = tie ? v : 0;
        p[0] = tie ? b : v;
        p[1] = tie ? g : v;
        p[2] = tie ? r : v;
    }
}

void SettleGrayscaleTies(std::uint8_t* p, const std::uint8_t* ups, int width,
                         const TGrayscaleTies& ties) {
    for (int x0 = 0; x0 < width; x0 += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, ups + x0, 8); // the buffer is padded to whole words
        if (word == 0) continue;
        for (int x = x0; x < x0 + 8 && x < width; ++x)
            if (ups[x]) {
                std::uint8_t* out = p + 3 * x;
                out[0] = out[1] = out[2] = ties.Settle(out[2], out[1], out[0], ups[x]);
            }
    }
}

#if defined(__x86_64__)
// GCC 12 takes the undefined upper lanes inside the intrinsics for uninitialised values.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The same 32 pixels at a time with byte permutes: blue and green side by side and red
// alone in 16-bit lanes weigh in with two multiply-adds, and the results go back to
// their three bytes the same way. Ties keep their old bytes and leave a mask per block;
// the blocks that have any are then listed sixteen at a time without a branch each, as a
// branch on ties that come and go with the picture is mispredicted too often.
// tieMasks holds width / 32 masks and tieBlocks 16 entries more.
TAVRIX_WIDE void GrayscaleRowWide(std::uint8_t* p, int width, const TGrayscaleTies& ties,
                                  std::uint32_t* tieMasks, std::int32_t* tieBlocks) {
    alignas(64) std::uint8_t blueGreen[64], red[64], spread[2][64];
    for (int k = 0; k < 32; ++k) {
        blueGreen[2 * k] = std::uint8_t(3 * k);
        blueGreen[2 * k + 1] = std::uint8_t(3 * k + 1);
        red[2 * k] = std::uint8_t(3 * k + 2);
        red[2 * k + 1] = 0;
    }
    // Byte i of the 96 written takes lane 2 (i / 3), the low byte of its pixel.
    for (int i = 0; i < 64; ++i) {
        spread[0][i] = std::uint8_t(2 * (i / 3));
        spread[1][i] = std::uint8_t(i < 32 ? 2 * ((64 + i) / 3) : 0);
    }
    const __m512i bgIndex = _mm512_load_si512(blueGreen), rIndex = _mm512_load_si512(red);
    const __m512i spread0 = _mm512_load_si512(spread[0]), spread1 = _mm512_load_si512(spread[1]);
    const __m512i bgWeights = _mm512_set1_epi16(short(11 | 59 << 8));
    const __m512i rWeights = _mm512_set1_epi16(30);
    const __m512i half = _mm512_set1_epi16(50), hundred = _mm512_set1_epi16(100);
    const __m512i divisor = _mm512_set1_epi16(5243); // s / 100 = ((s >> 2) * 5243) >> 17
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Plain loads and stores of the last 32 bytes: masked byte loads and stores cost
    // several times more on some processors.
    const int blocks = width / 32;
    std::uint8_t* q = p;
    for (int k = 0; k < blocks; ++k, q += 96) {
        const __m512i a = _mm512_loadu_si512(q);
        const __m512i b =
            _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 64)));
        const __m512i bg = _mm512_permutex2var_epi8(a, bgIndex, b);
        const __m512i r = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, a, rIndex, b);
        const __m512i s = _mm512_add_epi16(_mm512_add_epi16(_mm512_maddubs_epi16(bg, bgWeights),
                                                            _mm512_maddubs_epi16(r, rWeights)),
                                           half);
        const __m512i v =
            _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_srli_epi16(s, 2), divisor), 1);
        const __mmask32 tie = _mm512_cmpeq_epi16_mask(s, _mm512_mullo_epi16(v, hundred));
        tieMasks[k] = tie;
        const __m512i tied = _mm512_movm_epi16(tie);
        const __mmask64 keep0 = _mm512_movepi8_mask(_mm512_permutexvar_epi8(spread0, tied));
        const __mmask64 keep1 = _mm512_movepi8_mask(_mm512_permutexvar_epi8(spread1, tied));
        _mm512_storeu_si512(q,
                            _mm512_mask_blend_epi8(keep0, _mm512_permutexvar_epi8(spread0, v), a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 64),
                            _mm512_castsi512_si256(_mm512_mask_blend_epi8(
                                keep1, _mm512_permutexvar_epi8(spread1, v), b)));
    }
    int listed = 0;
    for (int k = 0; k < blocks; k += 16) {
        const __mmask16 present = __mmask16(blocks - k >= 16 ? 0xffff : (1u << (blocks - k)) - 1);
        const __mmask16 any = _mm512_test_epi32_mask(
            _mm512_maskz_loadu_epi32(present, tieMasks + k), _mm512_set1_epi32(-1));
        _mm512_storeu_si512(
            tieBlocks + listed,
            _mm512_maskz_compress_epi32(any, _mm512_add_epi32(lanes, _mm512_set1_epi32(k))));
        listed += __builtin_popcount(any);
    }
    for (int i = 0; i < listed; ++i) {
        const int k = tieBlocks[i];
        std::uint32_t m = tieMasks[k];
        do {
            std::uint8_t* out = p + 3 * (32 * k + __builtin_ctz(m));
            const int up = (30 * out[2] + 59 * out[1] + 11 * out[0] + 50) / 100;
            out[0] = out[1] = out[2] = ties.Settle(out[2], out[1], out[0], up);
            m &= m - 1;
        } while (m != 0);
    }
    for (int x = 32 * blocks; x < width; ++x, q += 3) {
        const int s = 30 * q[2] + 59 * q[1] + 11 * q[0] + 50;
        const int v = s / 100;
        q[0] = q[1] = q[2] = std::uint8_t(s == 100 * v ? ties.Settle(q[2], q[1], q[0], v) : v);
    }
}
#pragma GCC diagnostic pop
#endif

// One channel of MixWithColor for every old value. The result is limited to
// -1..256 before it becomes an integer, so that a weight far out of the usual range
// still ends in 0 or 255 instead of overflowing; NaN counts as 0.
std::array<std::uint8_t, 256> MixTable(int channel, double weight) {
    std::array<std::uint8_t, 256> table{};
    const long double w = weight;
    for (int old = 0; old < 256; ++old) {
        long double v = std::nearbyint((1.0L - w) * old + channel * w);
        if (!(v >= -1.0L)) v = -1.0L; // also NaN
        if (v > 256.0L) v = 256.0L;
        table[std::size_t(old)] = std::uint8_t(ClampByte(int(v)));
    }
    return table;
}

// A table that is ClampByte(slope * old + offset) for small integers, as it is for a
// whole weight such as that of "Красный цвет"; found by trying the line through the
// unclamped first two entries and checking all 256.
struct MixLine {
    int slope = 0, offset = 0;
    bool fits = false;
};

MixLine FindMixLine(const std::array<std::uint8_t, 256>& table, int channel, double weight) {
    const long double w = weight;
    const long double v0 = std::nearbyint((1.0L - w) * 0 + channel * w);
    const long double v1 = std::nearbyint((1.0L - w) * 1 + channel * w);
    MixLine line;
    if (!(std::fabs(v0) < 1e6L && std::fabs(v1) < 1e6L)) return line;
    line.offset = int(v0);
    line.slope = int(v1) - int(v0);
    for (int old = 0; old < 256; ++old)
        if (ClampByte(line.slope * old + line.offset) != table[std::size_t(old)]) return line;
    line.fits = true;
    return line;
}

// The picture as its own mask is passed as such, so that the loop is not split
// on a test of whether the two rows overlap.
template <bool SelfMasked>
[[gnu::always_inline]] inline void MixRowWithMask(std::uint8_t* p, const std::uint8_t* otherMask,
                                                  int width, MixLine red, MixLine green,
                                                  MixLine blue) {
    for (int x = 0; x < width; ++x, p += 3, otherMask += 3) {
        const std::uint8_t* mask = SelfMasked ? p : otherMask;
        const bool keep = (mask[0] & mask[1] & mask[2]) == 255;
        const int b = ClampByte(blue.slope * p[0] + blue.offset);
        const int g = ClampByte(green.slope * p[1] + green.offset);
        const int r = ClampByte(red.slope * p[2] + red.offset);
        p[0] = keep ? p[0] : std::uint8_t(b);
        p[1] = keep ? p[1] : std::uint8_t(g);
        p[2] = keep ? p[2] : std::uint8_t(r);
    }
}

TAVRIX_ROW_LOOP void MixRowByLines(std::uint8_t* p, const std::uint8_t* mask, int width,
                                   MixLine red, MixLine green, MixLine blue) {
    if (mask == p)
        MixRowWithMask<true>(p, mask, width, red, green, blue);
    else
        MixRowWithMask<false>(p, mask, width, red, green, blue);
}

} // namespace

// Both read nothing but the pixel they write, so they run on the rows where they lie.
void TskBmp::Sepia() {
    ForEachBand(Height, DefaultBandRows, [this](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            RunRowLoop<SepiaRow>(RowPointer(y), Width);
    });
}

void TskBmp::Grayscale() {
    const TGrayscaleTies& ties = GrayscaleTies();
    ForEachBand(Height, DefaultBandRows, [this, &ties](int y0, int y1) {
#if defined(__x86_64__)
        if (RowIsa() == TRowIsa::Wide) {
            std::vector<std::uint32_t> tieMasks(std::size_t(Width / 32));
            std::vector<std::int32_t> tieBlocks(std::size_t(Width / 32 + 16));
            for (int y = y0; y < y1; ++y)
                GrayscaleRowWide(RowPointer(y), Width, ties, tieMasks.data(), tieBlocks.data());
            return;
        }
#endif
        std::vector<std::uint8_t> ups(std::size_t(Width) + 8, 0);
        for (int y = y0; y < y1; ++y) {
            RunRowLoop<GrayscaleRowByIntegers>(RowPointer(y), ups.data(), Width);
            SettleGrayscaleTies(RowPointer(y), ups.data(), Width, ties);
        }
    });
}

void TskBmp::AddNoise(int amplitude) {
    // The generator is the cost here: three draws per pixel, red first, in order.
    // Every pixel takes the same number of draws, so each band starts its own copy
    // of the generator where the sequence reaches its first row.
    const int h = amplitude / 2;
    const std::uint64_t drawsPerRow = std::uint64_t(amplitude > 0 ? 3 : 0) * std::uint64_t(Width);
    const std::uint64_t start = detail::RandomState;
    ForEachBand(Height, DefaultBandRows, [&](int y0, int y1) {
        std::uint64_t state = RandomStateAfter(start, drawsPerRow * std::uint64_t(y0));
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = RowPointer(y);
            for (int x = 0; x < Width; ++x, p += 3) {
                int r = p[2] + RandomFrom(state, amplitude) - h;
                int g = p[1] + RandomFrom(state, amplitude) - h;
                int b = p[0] + RandomFrom(state, amplitude) - h;
                ClampRGB(r, g, b);
                p[0] = std::uint8_t(b);
                p[1] = std::uint8_t(g);
                p[2] = std::uint8_t(r);
            }
        }
    });
    detail::RandomState = RandomStateAfter(start, drawsPerRow * std::uint64_t(Height));
}

void TskBmp::MixWithColor(const TskBmp& mask, TColor color, double weight) {
    if (Width == 0 || Height == 0 || mask.Width != Width || mask.Height < Height) return;
    const TColor rgb = ColorToRGB(color);
    // Each new channel depends on its own old value alone, so three tables built with
    // the exact formula give the same bytes at a fraction of the cost.
    const auto red = MixTable(GetRValue(rgb), weight);
    const auto green = MixTable(GetGValue(rgb), weight);
    const auto blue = MixTable(GetBValue(rgb), weight);
    const MixLine redLine = FindMixLine(red, GetRValue(rgb), weight);
    const MixLine greenLine = FindMixLine(green, GetGValue(rgb), weight);
    const MixLine blueLine = FindMixLine(blue, GetBValue(rgb), weight);
    const bool byLines = redLine.fits && greenLine.fits && blueLine.fits;
    // A row reads its own pixels and its own mask row alone.
    ForEachBand(Height, DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = RowPointer(y);
            // When the mask is this bitmap, its pixel is read before the pixel changes.
            const std::uint8_t* m = mask.RowPointer(y);
            if (byLines) {
                RunRowLoop<MixRowByLines>(p, m, Width, redLine, greenLine, blueLine);
                continue;
            }
            for (int x = 0; x < Width; ++x, p += 3, m += 3) {
                if ((m[0] & m[1] & m[2]) == 255) continue;
                const std::uint8_t b = blue[p[0]], g = green[p[1]], r = red[p[2]];
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
    });
}

} // namespace tavrix
