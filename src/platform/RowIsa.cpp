/*
 * Detects the CPU's widest usable instruction set once and answers later requests with that or an
 * adjustable cap, whichever is narrower.
 */
#include "RowIsa.h"

#include <atomic>

namespace tavrix {

namespace {

TRowIsa Detect() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return TRowIsa::Avx512Vbmi;
    if (__builtin_cpu_supports("avx2")) return TRowIsa::Avx2;
#endif
    return TRowIsa::Base;
}

std::atomic<int> limit{int(TRowIsa::Avx512Vbmi)};

} // namespace

TRowIsa RowIsa() {
    static const TRowIsa best = Detect();
    const int most = limit.load(std::memory_order_relaxed);
    // The enumerators ascend in width, so the smaller number wins: Avx2 under a cap of Base gives
    // Base.
    return int(best) < most ? best : TRowIsa(most);
}

void LimitRowIsa(TRowIsa most) {
    limit.store(int(most), std::memory_order_relaxed);
}

} // namespace tavrix
