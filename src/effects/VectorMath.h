#pragma once
// Arctangent, sine and cosine over arrays of doubles, several values an instruction
// on the processors that can. The results are those of the C library's vector
// functions, within a few units in the last place of the exact values like the
// scalar ones, but not always the same doubles: callers that need exact results
// check how close a value lies to where it would round differently.
namespace tavrix {

// out[i] = f(in[i]) for i < n. Both arrays hold a multiple of 8 values at least n
// long; the values past n are worked out too and must be initialised.
void AtanOf(const double* in, double* out, int n);
void SinOf(const double* in, double* out, int n);
void CosOf(const double* in, double* out, int n);

// n rounded up to the multiple of 8 the arrays above must hold.
constexpr int VectorMathPadded(int n) {
    return (n + 7) / 8 * 8;
}

} // namespace tavrix
