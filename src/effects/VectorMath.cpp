/*
 * Computes arctangent, sine and cosine over whole arrays, with glibc's vector functions on x86-64
 * and one value at a time with the scalar ones elsewhere. In the vector build each public function
 * hands its three width variants to Map, which picks a loop by what RowIsa() returns. No state is
 * kept here between calls.
 */
#include "VectorMath.h"

#include "platform/RowIsa.h"

#include <cmath>
#if defined(__x86_64__) && defined(__GLIBC__)
#include <immintrin.h>
#define TAVRIX_VECTOR_LIBM 1
#endif

namespace tavrix {

namespace {

#if TAVRIX_VECTOR_LIBM
// The C library's vector functions under their vector-ABI names: two doubles with
// the baseline's registers, four with AVX2's, eight with AVX-512's.
extern "C" {
__m128d _ZGVbN2v_atan(__m128d);
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
TAVRIX_AVX2 __m256d _ZGVdN4v_atan(__m256d);
TAVRIX_AVX2 __m256d _ZGVdN4v_sin(__m256d);
TAVRIX_AVX2 __m256d _ZGVdN4v_cos(__m256d);
TAVRIX_AVX512VBMI __m512d _ZGVeN8v_atan(__m512d);
TAVRIX_AVX512VBMI __m512d _ZGVeN8v_sin(__m512d);
TAVRIX_AVX512VBMI __m512d _ZGVeN8v_cos(__m512d);
}

template <__m128d (*F)(__m128d)> void MapBase(const double* in, double* out, int n) {
    // Steps by whole registers, so the last step may run past n: with n = 5 this loop reads and
    // writes elements 0 to 5, the four- and eight-wide ones 0 to 7.
    for (int i = 0; i < n; i += 2)
        _mm_storeu_pd(out + i, F(_mm_loadu_pd(in + i)));
}

template <__m256d (*F)(__m256d)> TAVRIX_AVX2 void MapAvx2(const double* in, double* out, int n) {
    for (int i = 0; i < n; i += 4)
        _mm256_storeu_pd(out + i, F(_mm256_loadu_pd(in + i)));
}

template <__m512d (*F)(__m512d)>
TAVRIX_AVX512VBMI void MapAvx512(const double* in, double* out, int n) {
    for (int i = 0; i < n; i += 8)
        _mm512_storeu_pd(out + i, F(_mm512_loadu_pd(in + i)));
}

template <__m128d (*Base)(__m128d), __m256d (*Avx2)(__m256d), __m512d (*Avx512)(__m512d)>
void Map(const double* in, double* out, int n) {
    // Chosen once per call, outside the loops; the wider functions may run only on a processor
    // that has their instructions.
    switch (RowIsa()) {
    case TRowIsa::Avx512Vbmi:
        return MapAvx512<Avx512>(in, out, n);
    case TRowIsa::Avx2:
        return MapAvx2<Avx2>(in, out, n);
    case TRowIsa::Base:
        break;
    }
    MapBase<Base>(in, out, n);
}
#endif

} // namespace

#if TAVRIX_VECTOR_LIBM
void AtanOf(const double* in, double* out, int n) {
    Map<_ZGVbN2v_atan, _ZGVdN4v_atan, _ZGVeN8v_atan>(in, out, n);
}
void SinOf(const double* in, double* out, int n) {
    Map<_ZGVbN2v_sin, _ZGVdN4v_sin, _ZGVeN8v_sin>(in, out, n);
}
void CosOf(const double* in, double* out, int n) {
    Map<_ZGVbN2v_cos, _ZGVdN4v_cos, _ZGVeN8v_cos>(in, out, n);
}
#else
// Just the first n values are written here; whatever out holds past n stays as it was.
void AtanOf(const double* in, double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = std::atan(in[i]);
}
void SinOf(const double* in, double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = std::sin(in[i]);
}
void CosOf(const double* in, double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = std::cos(in[i]);
}
#endif

} // namespace tavrix
