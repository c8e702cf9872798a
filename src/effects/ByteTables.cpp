#include "ByteTables.h"

#include "platform/RowIsa.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavrix {

namespace {

// Eight bytes are loaded and stored as one word: half the time of a byte loop.
void MapBytesBase(std::uint8_t* bytes, std::size_t count, const std::uint8_t* table) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        std::uint64_t mapped = 0;
        for (int j = 0; j < 8; ++j)
            mapped |= std::uint64_t(table[(word >> (8 * j)) & 0xFF]) << (8 * j);
        std::memcpy(bytes + i, &mapped, 8);
    }
    for (; i < count; ++i)
        bytes[i] = table[bytes[i]];
}

// Three words of eight bytes hold eight whole pixels, so byte j of the group always
// takes table j mod 3.
void MapPixelBytesBase(std::uint8_t* bytes, std::size_t count,
                       const std::uint8_t* const byChannel[3]) {
    std::size_t i = 0;
    for (; i + 24 <= count; i += 24)
        for (int w = 0; w < 3; ++w) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i + 8 * w, 8);
            std::uint64_t mapped = 0;
            for (int j = 0; j < 8; ++j)
                mapped |= std::uint64_t(byChannel[(8 * w + j) % 3][(word >> (8 * j)) & 0xFF])
                          << (8 * j);
            std::memcpy(bytes + i + 8 * w, &mapped, 8);
        }
    for (; i < count; ++i)
        bytes[i] = byChannel[i % 3][bytes[i]];
}

#if defined(__x86_64__)

// A table in four registers of 64 entries. A two-register permute looks up the low
// seven bits of every byte in one half of the table; the top bit picks the half.
struct TWideTable {
    __m512i q0, q1, q2, q3;
};

TAVRIX_AVX512VBMI inline TWideTable LoadWide(const std::uint8_t* table) {
    return {_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64),
            _mm512_loadu_si512(table + 128), _mm512_loadu_si512(table + 192)};
}

TAVRIX_AVX512VBMI inline __m512i LookUp(const TWideTable& t, __m512i x, __mmask64 topBit) {
    const __m512i low = _mm512_permutex2var_epi8(t.q0, x, t.q1);
    const __m512i high = _mm512_permutex2var_epi8(t.q2, x, t.q3);
    return _mm512_mask_blend_epi8(topBit, low, high);
}

TAVRIX_AVX512VBMI inline __mmask64 FirstBytes(std::size_t n) {
    return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
}

TAVRIX_AVX512VBMI void MapBytesAvx512Vbmi(std::uint8_t* bytes, std::size_t count,
                                          const std::uint8_t* table) {
    const TWideTable t = LoadWide(table);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i x = _mm512_loadu_si512(bytes + i);
        _mm512_storeu_si512(bytes + i, LookUp(t, x, _mm512_movepi8_mask(x)));
    }
    if (i < count) {
        // Masked: the bytes past the end are neither read nor written.
        const __mmask64 tail = FirstBytes(count - i);
        const __m512i x = _mm512_maskz_loadu_epi8(tail, bytes + i);
        _mm512_mask_storeu_epi8(bytes + i, tail, LookUp(t, x, _mm512_movepi8_mask(x)));
    }
}

// Lanes j of a 64-byte block with j mod 3 = r.
constexpr __mmask64 LanesModThree(int r) {
    __mmask64 m = 0;
    for (int j = r; j < 64; j += 3)
        m |= __mmask64(1) << j;
    return m;
}

// Every lane looked up in all three tables; g and r mark the lanes of green and red.
TAVRIX_AVX512VBMI inline __m512i LookUpPixels(const TWideTable& blue, const TWideTable& green,
                                              const TWideTable& red, __m512i x, __mmask64 g,
                                              __mmask64 r) {
    const __mmask64 top = _mm512_movepi8_mask(x);
    const __m512i vb = LookUp(blue, x, top), vg = LookUp(green, x, top), vr = LookUp(red, x, top);
    return _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(vb, g, vg), r, vr);
}

TAVRIX_AVX512VBMI void MapPixelBytesAvx512Vbmi(std::uint8_t* bytes, std::size_t count,
                                               const std::uint8_t* const byChannel[3]) {
    const TWideTable blue = LoadWide(byChannel[0]), green = LoadWide(byChannel[1]),
                     red = LoadWide(byChannel[2]);
    // Which lanes of the block hold which channel. A block is 64 bytes, one more than
    // a multiple of three, so from one block to the next every lane moves on by one
    // channel.
    __mmask64 b = LanesModThree(0), g = LanesModThree(1), r = LanesModThree(2);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i x = _mm512_loadu_si512(bytes + i);
        _mm512_storeu_si512(bytes + i, LookUpPixels(blue, green, red, x, g, r));
        const __mmask64 last = r;
        r = g;
        g = b;
        b = last;
    }
    if (i < count) {
        const __mmask64 tail = FirstBytes(count - i);
        const __m512i x = _mm512_maskz_loadu_epi8(tail, bytes + i);
        _mm512_mask_storeu_epi8(bytes + i, tail, LookUpPixels(blue, green, red, x, g, r));
    }
}

#endif

} // namespace

void MapBytes(std::uint8_t* bytes, std::size_t count, const TByteTable& table) {
#if defined(__x86_64__)
    if (RowIsa() == TRowIsa::Avx512Vbmi) return MapBytesAvx512Vbmi(bytes, count, table.data());
#endif
    MapBytesBase(bytes, count, table.data());
}

void MapPixelBytes(std::uint8_t* bytes, std::size_t count,
                   const std::array<TByteTable, 3>& tables) {
    const std::uint8_t* const byChannel[3] = {tables[0].data(), tables[1].data(), tables[2].data()};
#if defined(__x86_64__)
    if (RowIsa() == TRowIsa::Avx512Vbmi) return MapPixelBytesAvx512Vbmi(bytes, count, byChannel);
#endif
    MapPixelBytesBase(bytes, count, byChannel);
}

} // namespace tavrix
