#pragma once
// Row loops that vectorise well only with instructions beyond the x86-64 baseline
// are built again for the wider instruction sets and picked at run time here, by
// hand: target_clones cannot name the 512-bit byte permutes (AVX-512 VBMI) that make
// three-byte pixels cheap to take apart, and its resolver runs before a
// ThreadSanitizer runtime is up. Every build of a loop gives the same bytes.

namespace tavrix {

enum class TRowIsa { Base, Avx2, Avx512Vbmi };

// The widest set this CPU runs, or less when a test has limited it.
TRowIsa RowIsa();

// Caps RowIsa() at most; tests run the same effect on every set and compare bytes.
void LimitRowIsa(TRowIsa most);

} // namespace tavrix

// Functions built for a set. Avx512Vbmi builds with the 256-bit vectors GCC prefers:
// the permutes are what counts, and wider vectors gain nothing measurable.
// Other processors build every loop once.
#if defined(__x86_64__)
#define TAVRIX_AVX2 __attribute__((target("avx2")))
#define TAVRIX_AVX512VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
#else
#define TAVRIX_AVX2
#define TAVRIX_AVX512VBMI
#endif

// A row loop written once, to be built for every set by RunRowLoop.
#define TAVRIX_ROW_LOOP inline __attribute__((always_inline))

namespace tavrix {

namespace detail {
template <auto Loop, class... Args> TAVRIX_AVX512VBMI void RunAvx512Vbmi(Args... args) {
    Loop(args...);
}
template <auto Loop, class... Args> TAVRIX_AVX2 void RunAvx2(Args... args) {
    Loop(args...);
}
template <auto Loop, class... Args> void RunBase(Args... args) {
    Loop(args...);
}
} // namespace detail

// Loop(args...) built for the widest set RowIsa() allows: Loop is inlined into, and
// vectorised for, each build.
template <auto Loop, class... Args> void RunRowLoop(Args... args) {
    switch (RowIsa()) {
    case TRowIsa::Avx512Vbmi:
        return detail::RunAvx512Vbmi<Loop>(args...);
    case TRowIsa::Avx2:
        return detail::RunAvx2<Loop>(args...);
    case TRowIsa::Base:
        break;
    }
    detail::RunBase<Loop>(args...);
}

} // namespace tavrix
