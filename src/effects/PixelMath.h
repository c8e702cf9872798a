#pragma once
// The small arithmetic every effect shares: clamps to a channel value or a picture
// index, pi, the bound on offsets, and the marker for loops built twice.
#include "platform/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <numbers>

namespace tavrix {

inline constexpr long double Pi = std::numbers::pi_v<long double>;

// An integer limited to a channel value 0..255, in the integer type it came in: a
// loop of 16-bit sums keeps its 16-bit lanes.
template <std::signed_integral T> constexpr T ClampByte(T value) {
    return value > 255 ? T(255) : (value < 0 ? T(0) : value);
}

// Clamps each of three channel values to 0..255 in place; the effects pass red,
// green and blue in that order.
inline void ClampRGB(int& r, int& g, int& b) {
    r = ClampByte(r);
    g = ClampByte(g);
    b = ClampByte(b);
}

// ClampByte(Trunc(x)) and ClampByte(Round(x)) without converting a value that does
// not fit an int (an absurd percentage would make that undefined); NaN gives 0.
inline std::uint8_t ClampTrunc(long double x) {
    const long double t = std::trunc(x);
    if (t >= 255) return 255;
    return t > 0 ? std::uint8_t(t) : 0;
}

inline std::uint8_t ClampRound(long double x) {
    const long double r = std::nearbyint(x);
    if (r >= 255) return 255;
    return r > 0 ? std::uint8_t(r) : 0;
}

// A row or column index held inside 0..size-1.
inline constexpr int ClampIndex(std::int64_t v, int size) {
    return v < 0 ? 0 : (v >= size ? size - 1 : int(v));
}

// A whole-numbered shift or offset far past any picture side stays far past it
// when it becomes an integer, without overflowing an int.
inline constexpr long double OffsetLimit = 4.0L * MaxBitmapSide;
inline std::int64_t ClampOffset(long double whole) {
    return std::int64_t(std::clamp(whole, -OffsetLimit, OffsetLimit));
}

} // namespace tavrix

// Marks a row loop that vectorises only with vectors wider than the x86-64 baseline
// has: it is also built for AVX2 and the variant is picked when the program starts.
// Clang takes it on plain functions only, so a marked function is a plain one that
// calls [[gnu::always_inline]] templates, which are then built into each variant.
// Other processors build the loop once, and so does a ThreadSanitizer build: the
// run-time pick happens before the sanitizer's runtime is up, and crashes it.
// (GCC names the sanitizer with a macro, clang with a feature test.)
#if defined(__SANITIZE_THREAD__)
#define TAVRIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVRIX_THREAD_SANITIZER 1
#endif
#endif
#if defined(__x86_64__) && defined(__has_attribute) && !defined(TAVRIX_THREAD_SANITIZER)
#if __has_attribute(target_clones)
#define TAVRIX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TAVRIX_AVX2_CLONES
#define TAVRIX_AVX2_CLONES
#endif
