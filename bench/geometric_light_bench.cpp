// The geometric, light and texture effects on the photo, with a copy of the picture
// for scale. Each effect runs on a fresh copy of the picture; making that copy is not
// timed.
#include "BenchPictures.h"
#include "effects/BilinearResample.h"
#include "effects/GeometricEffects.h"
#include "effects/LightEffects.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>

using namespace tavrix;
using bench::Photo;

namespace {

// Each benchmark below hands one effect, as a lambda, to this runner, which times it alone. The
// effects change the bitmap in place, so every pass first gets the photo again with the clock
// stopped; otherwise the second pass would work on the output of the first. The random generator
// is seeded once, before the loop, so later passes carry on with its sequence instead of repeating
// the first.
template <typename Effect> void RunOnCopies(benchmark::State& state, Effect effect) {
    TBitmap picture;
    RandSeed(1);
    for (auto _ : state) {
        state.PauseTiming();
        picture.Assign(Photo());
        state.ResumeTiming();
        effect(picture);
        benchmark::DoNotOptimize(picture.Row(0));
    }
}

void BM_CopyPicture(benchmark::State& state) {
    bench::CopyThePicture(state, Photo());
}

void BM_SineWave(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { SineWave(b, 5, 5, clWhite); });
}
void BM_Skew(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { Skew(b, clWhite, 7.151, -5.8); });
}
// Two of the arguments follow the picture's size: 160 and 120 for the generated 4000 x 3000 photo.
void BM_Blocks(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { Blocks(b, b.Width() / 25, b.Height() / 25, 5, clWhite); });
}
void BM_Spray(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { Spray(b, 5, 5, clWhite); });
}
void BM_SplitScreen(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { SplitScreen(b, b, 2); });
}
// The figure reported as Glow is that of BilinearResample, with one bitmap as both arguments.
void BM_Glow(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { BilinearResample(b, b); });
}
void BM_Shards(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { Shards(b, b, 850); });
}
void BM_Flash(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { Flash(b, 3); });
}
// One bitmap fills all three picture arguments.
void BM_Plasma(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { Plasma(b, b, b, 10, 1); });
}
void BM_Relief(benchmark::State& s) {
    RunOnCopies(s, [](TBitmap& b) { Relief(b); });
}

} // namespace

BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SineWave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Skew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plasma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relief)->Unit(benchmark::kMillisecond);
