// The tone and colour effects and the blur on the noise, with a plain copy of the
// same pixels for scale.
#include "BenchPictures.h"
#include "effects/Blur.h"
#include "effects/ToneEffects.h"

#include <benchmark/benchmark.h>
#include <functional>

using namespace tavrix;

namespace {

// One copy serves the whole run and is not restored: from the second pass on, an effect meets its
// own output. That suits effects whose cost does not hang on the pixel values.
void Run(benchmark::State& state, const std::function<void(TBitmap&)>& effect) {
    TBitmap b = bench::Noise();
    for (auto _ : state) {
        effect(b);
        benchmark::ClobberMemory();
    }
    // The total over all passes, in 64 bits: 100 passes over 3000 rows of 12000 bytes make 3.6
    // billion, too many for a 32-bit int.
    state.SetBytesProcessed(state.iterations() * std::int64_t(b.RowStride()) * b.Height());
}

// Has no loop of its own; CopyThePicture runs the timed one on the state it is given.
void BM_MemcpyPicture(benchmark::State& state) {
    bench::CopyThePicture(state, bench::Noise());
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond);

void BM_TwoColorMap(benchmark::State& s) {
    Run(s, [](TBitmap& b) { TwoColorMap(b, clLime, clBlack); });
}
void BM_AdjustBrightness(benchmark::State& s) {
    Run(s, [](TBitmap& b) { AdjustBrightness(b, -30); });
}
void BM_TvLines(benchmark::State& s) {
    Run(s, [](TBitmap& b) { TvLines(b, 1, 100); });
}
void BM_AdjustRgb(benchmark::State& s) {
    Run(s, [](TBitmap& b) { AdjustRgb(b, 50, 0, -50); });
}
void BM_Lighten(benchmark::State& s) {
    Run(s, [](TBitmap& b) { Lighten(b, 30); });
}
void BM_Darken(benchmark::State& s) {
    Run(s, [](TBitmap& b) { Darken(b, 70); });
}
void BM_TintOneColor(benchmark::State& s) {
    Run(s, [](TBitmap& b) { TintOneColor(b, 190, clRed); });
}
void BM_DiagonalSharpen(benchmark::State& s) {
    Run(s, [](TBitmap& b) { DiagonalSharpen(b, 50); });
}
void BM_BlurPass(benchmark::State& s) {
    Run(s, [](TBitmap& b) { BlurPass(b, 3); });
}
// The same Blur call as BM_Blur40 in threads_bench.cpp, but without restoring the pixels between
// passes.
void BM_Blur41Passes(benchmark::State& s) {
    Run(s, [](TBitmap& b) { Blur(b, 40); });
}

// No thread argument here: Run leaves the thread count as it finds it.
BENCHMARK(BM_TwoColorMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustBrightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TvLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lighten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Darken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TintOneColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagonalSharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur41Passes)->Unit(benchmark::kMillisecond);

} // namespace
