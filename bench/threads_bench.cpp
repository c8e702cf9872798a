// The effects that had to be restructured to share their work, on one thread and on
// two side by side in one run, on the noise; each run starts from the same pixels,
// and restoring them is not timed. A plain copy of the picture is the scale.
#include "BenchPictures.h"
#include "effects/Blur.h"
#include "effects/Convolution.h"
#include "effects/GeometricEffects.h"
#include "effects/LightEffects.h"
#include "effects/TskBmp.h"
#include "platform/Parallel.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <memory>

using namespace tavrix;

namespace {

// Hands out the shared picture as const, so the runners below work on copies of their own and
// every benchmark starts from the same pixels.
const TBitmap& Source() {
    return bench::Noise();
}

// Takes the thread count from the benchmark's first argument, so only benchmarks registered with
// Arg may come through here.
void OnThreads(benchmark::State& state) {
    SetThreadCount(int(state.range(0)));
}

void BM_MemoryCopy(benchmark::State& state) {
    bench::CopyThePicture(state, Source());
}

// Times one effect on a TBitmap. The private copy is made once, before the loop, and its pixels
// are put back before each pass.
void RunPicture(benchmark::State& state, const std::function<void(TBitmap&)>& effect) {
    OnThreads(state);
    TBitmap picture = Source();
    // Seeded once per run, not per pass: the one-thread and two-thread runs start from the same
    // seed, while later passes carry on the random sequence.
    RandSeed(1);
    for (auto _ : state) {
        state.PauseTiming();
        // One copy of stride times height restores the picture, padding included. It relies on the
        // rows following one another in memory from Row(0), and on the effect leaving the
        // picture's size alone.
        std::memcpy(picture.Row(0), Source().Row(0),
                    std::size_t(Source().RowStride()) * std::size_t(Source().Height()));
        state.ResumeTiming();
        effect(picture);
        // Makes the compiler treat the written pixels as read, so it cannot drop the effect's
        // stores.
        benchmark::ClobberMemory();
    }
}

// The same scheme for effects that are methods of TskBmp. The conversion from the bitmap happens
// once, outside the timing, and pristine is then only read.
void RunWorking(benchmark::State& state, const std::function<void(TskBmp&)>& effect) {
    OnThreads(state);
    const auto pristine = TskBmp::CreateFromBitmap(Source());
    auto bmp = TskBmp::CreateCopy(*pristine);
    RandSeed(1);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(bmp->Bits, pristine->Bits, std::size_t(pristine->ImageSize));
        state.ResumeTiming();
        effect(*bmp);
        benchmark::ClobberMemory();
    }
}

void BM_Blur40(benchmark::State& s) {
    RunPicture(s, [](TBitmap& b) { Blur(b, 40); });
}
void BM_Shards(benchmark::State& s) {
    RunPicture(s, [](TBitmap& b) { Shards(b, b, 850); });
}
void BM_Spray(benchmark::State& s) {
    RunPicture(s, [](TBitmap& b) { Spray(b, 5, 5, clWhite); });
}
void BM_Blocks(benchmark::State& s) {
    RunPicture(s, [](TBitmap& b) { Blocks(b, b.Width() / 25, b.Height() / 25, 5, clWhite); });
}
void BM_Edges(benchmark::State& s) {
    // The nine weights sum to 0 (5 - 2 - 3), so over a flat area the weighted sum cancels out.
    RunPicture(s, [](TBitmap& b) { Convolve3x3({1, 1, 1, 1, -2, 1, -1, -1, -1}, b, 1); });
}
void BM_Noise100(benchmark::State& s) {
    RunWorking(s, [](TskBmp& b) { b.AddNoise(100); });
}
void BM_DiagonalBlend25(benchmark::State& s) {
    RunWorking(s, [](TskBmp& b) { b.DiagonalBlend(b, 25); });
}
void BM_DiagonalBlend1(benchmark::State& s) {
    RunWorking(s, [](TskBmp& b) { b.DiagonalBlend(b, 1); });
}
void BM_Mosaic7(benchmark::State& s) {
    RunWorking(s, [](TskBmp& b) { b.Mosaic(7); });
}
void BM_MirrorOntoItself(benchmark::State& s) {
    RunWorking(s, [](TskBmp& b) { b.MirrorInto(b); });
}

// Registered without Arg because its body reads no thread count.
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur40)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shards)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spray)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blocks)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edges)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise100)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagonalBlend25)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagonalBlend1)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic7)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorOntoItself)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
