// The tone and colour effects and the blur on a 4000 x 3000 24-bit picture, with a
// plain copy of the same pixels for scale.
#include "effects/Blur.h"
#include "effects/ToneEffects.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <random>

using namespace tavrix;

namespace {

constexpr int Width = 4000, Height = 3000;

TBitmap& Picture() {
    static TBitmap picture = [] {
        TBitmap b(Width, Height);
        std::mt19937 random(1);
        for (int y = 0; y < Height; ++y) {
            std::uint8_t* p = b.Row(y);
            for (int i = 0; i < 3 * Width; ++i) p[i] = std::uint8_t(random());
        }
        return b;
    }();
    return picture;
}

void Run(benchmark::State& state, const std::function<void(TBitmap&)>& effect) {
    TBitmap b = Picture();
    for (auto _ : state) {
        effect(b);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(b.RowStride()) * Height);
}

void BM_MemcpyPicture(benchmark::State& state) {
    TBitmap b = Picture(), target = Picture();
    const std::size_t size = std::size_t(b.RowStride()) * Height;
    for (auto _ : state) {
        std::memcpy(target.Row(0), b.Row(0), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond);

void BM_TwoColorMap(benchmark::State& s) { Run(s, [](TBitmap& b) { TwoColorMap(b, clLime, clBlack); }); }
void BM_AdjustBrightness(benchmark::State& s) { Run(s, [](TBitmap& b) { AdjustBrightness(b, -30); }); }
void BM_TvLines(benchmark::State& s) { Run(s, [](TBitmap& b) { TvLines(b, 1, 100); }); }
void BM_AdjustRgb(benchmark::State& s) { Run(s, [](TBitmap& b) { AdjustRgb(b, 50, 0, -50); }); }
void BM_Lighten(benchmark::State& s) { Run(s, [](TBitmap& b) { Lighten(b, 30); }); }
void BM_Darken(benchmark::State& s) { Run(s, [](TBitmap& b) { Darken(b, 70); }); }
void BM_TintOneColor(benchmark::State& s) { Run(s, [](TBitmap& b) { TintOneColor(b, 190, clRed); }); }
void BM_DiagonalSharpen(benchmark::State& s) { Run(s, [](TBitmap& b) { DiagonalSharpen(b, 50); }); }
void BM_BlurPass(benchmark::State& s) { Run(s, [](TBitmap& b) { BlurPass(b, 3); }); }
void BM_Blur41Passes(benchmark::State& s) { Run(s, [](TBitmap& b) { Blur(b, 40); }); }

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
