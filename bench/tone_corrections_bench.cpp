// The histogram and the tone corrections on one thread and on two, beside a plain copy
// of the same picture. A table correction run again and again on its own output costs
// what it costs on the first run, so the pixels are not restored between runs.
#include "BenchPictures.h"
#include "effects/Histogram.h"
#include "effects/HueSaturation.h"
#include "effects/ToneCorrections.h"
#include "platform/Parallel.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

using namespace tavrix;

namespace {

// Arguments: threads, and 0 for the photo-like picture or 1 for the noise.
const TBitmap& Picture(const benchmark::State& state) {
    return state.range(1) == 0 ? bench::Photo() : bench::Noise();
}

void Run(benchmark::State& state, const std::function<void(TBitmap&)>& effect) {
    SetThreadCount(int(state.range(0)));
    TBitmap b = Picture(state);
    for (auto _ : state) {
        effect(b);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(b.RowStride()) * b.Height());
}

void BM_MemoryCopy(benchmark::State& state) {
    bench::CopyThePicture(state, Picture(state));
}

void BM_Histogram(benchmark::State& state) {
    SetThreadCount(int(state.range(0)));
    const TBitmap& b = Picture(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeHistogram(b));
    state.SetBytesProcessed(state.iterations() * std::int64_t(b.RowStride()) * b.Height());
}

void BM_Levels(benchmark::State& s) {
    Run(s, [](TBitmap& b) { Levels(b, {12, 1.3, 240}); });
}
void BM_LevelsOneChannel(benchmark::State& s) {
    Run(s, [](TBitmap& b) { Levels(b, {12, 1.3, 240}, TToneChannel::Red); });
}
void BM_Curves(benchmark::State& s) {
    const std::vector<TCurvePoint> points = {{64, 50}, {128, 140}, {192, 220}};
    Run(s, [&](TBitmap& b) { Curves(b, points); });
}
void BM_AutoLevels(benchmark::State& s) {
    Run(s, [](TBitmap& b) { AutoLevels(b); });
}
void BM_AutoContrast(benchmark::State& s) {
    Run(s, [](TBitmap& b) { AutoContrast(b); });
}
void BM_AutoWhiteBalance(benchmark::State& s) {
    Run(s, [](TBitmap& b) { AutoWhiteBalance(b); });
}
void BM_HueSaturation(benchmark::State& s) {
    Run(s, [](TBitmap& b) { HueSaturation(b, {25, 20, -10}); });
}

// Threads 1 and 2 on the photo, then on the noise.
void Arguments(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"threads", "noise"});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MemoryCopy)->Apply(Arguments);
BENCHMARK(BM_Histogram)->Apply(Arguments);
BENCHMARK(BM_Levels)->Apply(Arguments);
BENCHMARK(BM_LevelsOneChannel)->Apply(Arguments);
BENCHMARK(BM_Curves)->Apply(Arguments);
BENCHMARK(BM_AutoLevels)->Apply(Arguments);
BENCHMARK(BM_AutoContrast)->Apply(Arguments);
BENCHMARK(BM_AutoWhiteBalance)->Apply(Arguments);
BENCHMARK(BM_HueSaturation)->Apply(Arguments);

} // namespace
