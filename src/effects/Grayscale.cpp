// "Черно-белое": the grey of every pixel by the extended-precision weights, with the
// ties between two greys settled exactly in whole numbers.
#include "ColourEffects.h"
#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The extended sum lies within 1e-16 of s / 100 for s = 30 R + 59 G + 11 B, and
// s / 100 is a whole hundredth, so the integer rounding (s + 50) / 100 is the exact
// answer unless s / 100 ends in .5. Those ties (about one colour in a hundred) go
// up or down by the errors of the extended weights and of the five roundings, which
// TGrayscaleTies follows exactly in 64-bit integers.
//
// Every value is kept in units of 2^-67, the finest step of any of them, and only
// modulo 2^64. That is enough: a rounding to a step of 2^d units needs the low d + 1
// bits alone, and the answer is the sign of the sum less up - 0.5, which is
// (2 up - 1) x 2^66 units and so 0 modulo 2^64, while the difference itself is far
// below 2^63 units. The exponent of each rounded value is that of its decimal
// counterpart, which lies far from a power of two, except for 0.3 R + 0.59 G: where
// that is a power of two exactly, the sign of the error decides. The exhaustive test
// compares every colour with the extended formula.
class TGrayscaleTies {
public:
    // The grey of the tie colour (r, g, b) whose sum rounded up is `up`.
    static std::uint8_t Settle(int r, int g, int b, int up) {
        if constexpr (std::numeric_limits<long double>::digits != 64) {
            const long double v = 0.3L * r + 0.59L * g + 0.11L * b;
            return std::uint8_t(std::nearbyint(v));
        } else {
            // The products, each rounded to 64 bits: a step of 2^(e + 2) units of 2^-65
            // for 0.3 R in [2^e, 2^(e + 1)), and likewise for the others.
            // A channel of 0 gives 0 whatever the step.
            const std::uint64_t red =
                RoundToStep(Weight03 * std::uint64_t(r), std::max(0, Log2Hundredths(30u * r) + 2));
            const std::uint64_t green =
                RoundToStep(Weight059 * std::uint64_t(g), std::max(0, Log2Hundredths(59u * g) + 1));
            const std::uint64_t blue =
                RoundToStep(Weight011 * std::uint64_t(b), std::max(0, Log2Hundredths(11u * b) + 4));
            const std::uint64_t redGreen = (red << 2) + (green << 3);
            const unsigned y = 30u * r + 59u * g;
            const int e = Log2Hundredths(y);
            const bool belowPower =
                4u * y == 400u << std::max(0, e + 2) && std::int64_t(redGreen) < 0;
            const std::uint64_t sum =
                RoundToStep(redGreen, std::max(0, e + 4 - int(belowPower))) + blue;
            const int sumStep = 31 - __builtin_clz(2u * unsigned(up) - 1u) + 3;
            const std::int64_t above = std::int64_t(RoundToStep(sum, sumStep));
            return std::uint8_t(up - 1 + int(above > 0) + int(above == 0 && up % 2 == 0));
        }
    }

    // The extended weights as integers: 0.3L = Weight03 x 2^-65, 0.59L = Weight059 x
    // 2^-64 and 0.11L = Weight011 x 2^-67, each with its top bit set.
    static constexpr std::uint64_t Weight03 = std::uint64_t(0.3L * 0x1p65L);
    static constexpr std::uint64_t Weight059 = std::uint64_t(0.59L * 0x1p64L);
    static constexpr std::uint64_t Weight011 = std::uint64_t(0.11L * 0x1p67L);

private:
    // floor(log2(y / 100)) for y >= 1, and -7 for 0.
    static int Log2Hundredths(unsigned y) {
        const int bits = 31 - __builtin_clz(y | 1);
        return bits - 7 + int(16u * y >= 25u << bits);
    }
    // x to the nearest multiple of 2^step, ties to even, modulo 2^64, without a branch:
    // ties are common enough here for mispredicted branches to cost most of the time.
    static std::uint64_t RoundToStep(std::uint64_t x, int step) {
        const std::uint64_t one = std::uint64_t(1) << step;
        const std::uint64_t rest = x & (one - 1);
        x -= rest;
        // Twice the rest is even, so adding the bit that makes x odd decides a half.
        return x + (std::uint64_t(2 * rest + (x >> step & 1) > one) << step);
    }
};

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

void SettleGrayscaleTies(std::uint8_t* p, const std::uint8_t* ups, int width) {
    for (int x0 = 0; x0 < width; x0 += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, ups + x0, 8); // the buffer is padded to whole words
        if (word == 0) continue;
        for (int x = x0; x < x0 + 8 && x < width; ++x)
            if (ups[x]) {
                std::uint8_t* out = p + 3 * x;
                out[0] = out[1] = out[2] = TGrayscaleTies::Settle(out[2], out[1], out[0], ups[x]);
            }
    }
}

#if defined(__x86_64__)
// GCC 12 takes the undefined upper lanes inside the intrinsics for uninitialised values.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// TGrayscaleTies::Settle for eight ties at once, 64-bit lanes for the sums and 32-bit
// lanes for the rest.
TAVRIX_AVX512VBMI inline __m256i Log2Hundredths8(__m256i y) {
    const __m256i bits = _mm256_cvtps_epi32(
        _mm256_getexp_ps(_mm256_cvtepi32_ps(_mm256_or_si256(y, _mm256_set1_epi32(1)))));
    // bits - 7 + (16 y >= 25 << bits)
    return _mm256_add_epi32(_mm256_sub_epi32(bits, _mm256_set1_epi32(6)),
                            _mm256_cmpgt_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(25), bits),
                                               _mm256_slli_epi32(y, 4)));
}

TAVRIX_AVX512VBMI inline __m512i Steps8(__m256i step) {
    return _mm512_cvtepi32_epi64(_mm256_max_epi32(step, _mm256_setzero_si256()));
}

TAVRIX_AVX512VBMI inline __m512i RoundToStep8(__m512i x, __m512i step) {
    const __m512i one = _mm512_sllv_epi64(_mm512_set1_epi64(1), step);
    const __m512i rest = _mm512_and_si512(x, _mm512_sub_epi64(one, _mm512_set1_epi64(1)));
    x = _mm512_sub_epi64(x, rest);
    const __m512i odd = _mm512_and_si512(_mm512_srlv_epi64(x, step), _mm512_set1_epi64(1));
    const __mmask8 up =
        _mm512_cmpgt_epu64_mask(_mm512_add_epi64(_mm512_add_epi64(rest, rest), odd), one);
    return _mm512_mask_add_epi64(x, up, x, one);
}

// weight x c modulo 2^64 for c below 2^32.
TAVRIX_AVX512VBMI inline __m512i Times8(std::uint64_t weight, __m256i c) {
    const __m512i wide = _mm512_cvtepu32_epi64(c);
    return _mm512_add_epi64(
        _mm512_mul_epu32(_mm512_set1_epi64(std::int64_t(weight & 0xffffffffu)), wide),
        _mm512_slli_epi64(_mm512_mul_epu32(_mm512_set1_epi64(std::int64_t(weight >> 32)), wide),
                          32));
}

// Settles the ties at x = at[0 .. n), n at most 8, of row p, whose old pixels are in was.
TAVRIX_AVX512VBMI void SettleTies8(std::uint8_t* p, const std::uint8_t* was, const std::int32_t* at,
                                   int n) {
    const __mmask8 live = __mmask8((1u << n) - 1);
    const __m256i x = _mm256_maskz_loadu_epi32(live, at);
    const __m256i bgr = _mm256_mmask_i32gather_epi32(
        _mm256_setzero_si256(), live, _mm256_add_epi32(x, _mm256_add_epi32(x, x)), was, 1);
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i b = _mm256_and_si256(bgr, byte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(bgr, 8), byte);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(bgr, 16), byte);
    const __m256i r30 = _mm256_mullo_epi32(r, _mm256_set1_epi32(30));
    const __m256i g59 = _mm256_mullo_epi32(g, _mm256_set1_epi32(59));
    const __m256i b11 = _mm256_mullo_epi32(b, _mm256_set1_epi32(11));
    const __m256i y = _mm256_add_epi32(r30, g59);
    // (s + 50) / 100 = ((s + 50) x 5243) >> 19 below 43699
    const __m256i up = _mm256_srli_epi32(
        _mm256_mullo_epi32(_mm256_add_epi32(_mm256_add_epi32(y, b11), _mm256_set1_epi32(50)),
                           _mm256_set1_epi32(5243)),
        19);
    const __m512i red =
        RoundToStep8(Times8(TGrayscaleTies::Weight03, r),
                     Steps8(_mm256_add_epi32(Log2Hundredths8(r30), _mm256_set1_epi32(2))));
    const __m512i green =
        RoundToStep8(Times8(TGrayscaleTies::Weight059, g),
                     Steps8(_mm256_add_epi32(Log2Hundredths8(g59), _mm256_set1_epi32(1))));
    const __m512i blue =
        RoundToStep8(Times8(TGrayscaleTies::Weight011, b),
                     Steps8(_mm256_add_epi32(Log2Hundredths8(b11), _mm256_set1_epi32(4))));
    const __m512i redGreen =
        _mm512_add_epi64(_mm512_slli_epi64(red, 2), _mm512_slli_epi64(green, 3));
    const __m256i e = Log2Hundredths8(y);
    const __mmask8 power = _mm256_cmpeq_epi32_mask(
        _mm256_slli_epi32(y, 2),
        _mm256_sllv_epi32(
            _mm256_set1_epi32(400),
            _mm256_max_epi32(_mm256_add_epi32(e, _mm256_set1_epi32(2)), _mm256_setzero_si256())));
    const __mmask8 belowPower = power & _mm512_cmplt_epi64_mask(redGreen, _mm512_setzero_si512());
    const __m256i e4 = _mm256_add_epi32(e, _mm256_set1_epi32(4));
    const __m512i sum = _mm512_add_epi64(
        RoundToStep8(redGreen,
                     Steps8(_mm256_mask_sub_epi32(e4, belowPower, e4, _mm256_set1_epi32(1)))),
        blue);
    const __m256i sumStep =
        _mm256_add_epi32(_mm256_cvtps_epi32(_mm256_getexp_ps(_mm256_cvtepi32_ps(
                             _mm256_sub_epi32(_mm256_add_epi32(up, up), _mm256_set1_epi32(1))))),
                         _mm256_set1_epi32(3));
    const __m512i above = RoundToStep8(sum, Steps8(sumStep));
    const __mmask8 even =
        _mm256_cmpeq_epi32_mask(_mm256_and_si256(up, _mm256_set1_epi32(1)), _mm256_setzero_si256());
    const __mmask8 roundsUp = _mm512_cmpgt_epi64_mask(above, _mm512_setzero_si512()) |
                              (_mm512_cmpeq_epi64_mask(above, _mm512_setzero_si512()) & even);
    const __m256i down = _mm256_sub_epi32(up, _mm256_set1_epi32(1));
    alignas(32) std::int32_t grey[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(grey),
                       _mm256_mask_add_epi32(down, roundsUp, down, _mm256_set1_epi32(1)));
    for (int j = 0; j < n; ++j) {
        std::uint8_t* out = p + 3 * at[j];
        out[0] = out[1] = out[2] = std::uint8_t(grey[j]);
    }
}

// The same 32 pixels at a time with byte permutes: blue and green side by side and red
// alone in 16-bit lanes weigh in with two multiply-adds, and the results go back to
// their three bytes the same way, and the old ones to was. Ties leave a mask per block;
// the blocks that have any are then listed sixteen at a time, their ties listed from
// those, and the ties settled eight at a time, all without a branch on whether a pixel
// is a tie: such branches, on ties that come and go with the picture, are mispredicted
// too often. tieMasks holds width / 32 entries, tieBlocks 16 more, tieAt width + 32 and
// was 3 width + 64 bytes.
TAVRIX_AVX512VBMI void GrayscaleRowAvx512Vbmi(std::uint8_t* p, int width, std::uint32_t* tieMasks,
                                              std::int32_t* tieBlocks, std::int32_t* tieAt,
                                              std::uint8_t* was) {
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
        _mm512_storeu_si512(was + 96 * k, a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(was + 96 * k + 64),
                            _mm512_castsi512_si256(b));
        _mm512_storeu_si512(q, _mm512_permutexvar_epi8(spread0, v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 64),
                            _mm512_castsi512_si256(_mm512_permutexvar_epi8(spread1, v)));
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
    int found = 0;
    for (int i = 0; i < listed; ++i) {
        const int k = tieBlocks[i];
        const __m512i at = _mm512_add_epi32(lanes, _mm512_set1_epi32(32 * k));
        const std::uint32_t m = tieMasks[k];
        _mm512_storeu_si512(tieAt + found, _mm512_maskz_compress_epi32(__mmask16(m), at));
        found += __builtin_popcount(m & 0xffffu);
        _mm512_storeu_si512(tieAt + found,
                            _mm512_maskz_compress_epi32(
                                __mmask16(m >> 16), _mm512_add_epi32(at, _mm512_set1_epi32(16))));
        found += __builtin_popcount(m >> 16);
    }
    for (int i = 0; i < found; i += 8)
        SettleTies8(p, was, tieAt + i, std::min(8, found - i));
    for (int x = 32 * blocks; x < width; ++x, q += 3) {
        const int s = 30 * q[2] + 59 * q[1] + 11 * q[0] + 50;
        const int v = s / 100;
        q[0] = q[1] = q[2] =
            std::uint8_t(s == 100 * v ? TGrayscaleTies::Settle(q[2], q[1], q[0], v) : v);
    }
}
#pragma GCC diagnostic pop
#endif

} // namespace

// Each pixel from its own old value alone: the rows change where they lie.
void TskBmp::Grayscale() {
    ForEachBand(Height, DefaultBandRows, [this](int y0, int y1) {
#if defined(__x86_64__)
        if (RowIsa() == TRowIsa::Avx512Vbmi) {
            std::vector<std::uint32_t> tieMasks(std::size_t(Width / 32));
            std::vector<std::int32_t> tieBlocks(std::size_t(Width / 32 + 16));
            std::vector<std::int32_t> tieAt(std::size_t(Width) + 32);
            std::vector<std::uint8_t> was(3 * std::size_t(Width) + 64);
            for (int y = y0; y < y1; ++y)
                GrayscaleRowAvx512Vbmi(RowPointer(y), Width, tieMasks.data(), tieBlocks.data(),
                                       tieAt.data(), was.data());
            return;
        }
#endif
        std::vector<std::uint8_t> ups(std::size_t(Width) + 8, 0);
        for (int y = y0; y < y1; ++y) {
            RunRowLoop<GrayscaleRowByIntegers>(RowPointer(y), ups.data(), Width);
            SettleGrayscaleTies(RowPointer(y), ups.data(), Width);
        }
    });
}

} // namespace tavrix
