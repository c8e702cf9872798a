// The colour and spatial effects of the working bitmap and the 3x3 convolutions on
// the noise, with a plain copy of the picture for scale.
#include "BenchPictures.h"
#include "effects/Convolution.h"
#include "effects/TskBmp.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <memory>

using namespace tavrix;

namespace {

void BM_MemoryCopyOfThePicture(benchmark::State& state) {
    bench::CopyThePicture(state, bench::Noise());
}

// Every run starts from the same noise: the cost of several effects depends on it.
void RunEffect(benchmark::State& state, const std::function<void(TskBmp&)>& effect) {
    const auto pristine = TskBmp::CreateFromBitmap(bench::Noise());
    auto bmp = TskBmp::CreateCopy(*pristine);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(bmp->Bits, pristine->Bits, std::size_t(pristine->ImageSize));
        state.ResumeTiming();
        effect(*bmp);
        benchmark::ClobberMemory();
    }
}

void BM_Sepia(benchmark::State& s) {
    RunEffect(s, [](TskBmp& b) { b.Sepia(); });
}
void BM_Grayscale(benchmark::State& s) {
    RunEffect(s, [](TskBmp& b) { b.Grayscale(); });
}
void BM_AddNoise100(benchmark::State& s) {
    RandSeed(1);
    RunEffect(s, [](TskBmp& b) { b.AddNoise(100); });
}
void BM_RedMixWithColor(benchmark::State& s) {
    RunEffect(s, [](TskBmp& b) { b.MixWithColor(b, RGBColor(10, 0, 0), 150.0); });
}
void BM_Mosaic7(benchmark::State& s) {
    RunEffect(s, [](TskBmp& b) { b.Mosaic(7); });
}
void BM_MirrorOntoItself(benchmark::State& s) {
    RunEffect(s, [](TskBmp& b) { b.MirrorInto(b); });
}
void BM_Wave333(benchmark::State& s) {
    RunEffect(s, [](TskBmp& b) { b.Wave(3, 3, 3); });
}
void BM_DiagonalBlend25(benchmark::State& s) {
    RunEffect(s, [](TskBmp& b) { b.DiagonalBlend(b, 25); });
}

void RunConvolution(benchmark::State& state, const TKernel3x3& kernel, std::uint16_t divisor) {
    TBitmap bmp = bench::Noise();
    for (auto _ : state) {
        Convolve3x3(kernel, bmp, divisor);
        benchmark::ClobberMemory();
    }
}

void BM_ConvolveEdges(benchmark::State& s) {
    RunConvolution(s, {1, 1, 1, 1, -2, 1, -1, -1, -1}, 1);
}
void BM_ConvolveSmooth(benchmark::State& s) {
    RunConvolution(s, {2, 2, 2, 2, 0, 2, 2, 2, 2}, 16);
}
// Weights too large for 16-bit sums, and a divisor that is not a power of two.
void BM_ConvolveWideKernel(benchmark::State& s) {
    RunConvolution(s, {100, 0, -100, 200, 1, -200, 100, 0, -100}, 100);
}

} // namespace

BENCHMARK(BM_MemoryCopyOfThePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grayscale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNoise100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedMixWithColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorOntoItself)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wave333)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagonalBlend25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolveEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolveSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolveWideKernel)->Unit(benchmark::kMillisecond);
