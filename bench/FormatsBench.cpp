// Picture file decode/encode and the bitmap copies around them, on a 4000 x 3000
// photo-like picture (smooth gradients with some texture, so that the compressors
// see neither noise nor flat colour).
#include "formats/PictureFiles.h"

#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tavrix;

namespace {

const TBitmap& Photo() {
    static const TBitmap photo = [] {
        TBitmap b(4000, 3000);
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t* row = b.Row(y);
            for (int x = 0; x < b.Width(); ++x) {
                row[3 * x] = std::uint8_t(x / 16 + ((x * y) >> 9 & 7));
                row[3 * x + 1] = std::uint8_t(y / 12 + (x >> 3 & 3));
                row[3 * x + 2] = std::uint8_t((x + y) / 28);
            }
        }
        return b;
    }();
    return photo;
}

void Decode(benchmark::State& state, TPictureFormat format) {
    const std::vector<std::uint8_t> bytes = EncodePicture(format, Photo());
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture(format, bytes));
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

void Encode(benchmark::State& state, TPictureFormat format) {
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePicture(format, Photo()));
}

void BmpLoad(benchmark::State& state) {
    const std::string path = "/tmp/tavrix-bench.bmp";
    WritePictureFile(TPictureFormat::Bmp, Photo(), path);
    TBitmap target;
    for (auto _ : state)
        LoadPictureFile(TPictureFormat::Bmp, path, target);
    std::remove(path.c_str());
}

void BmpSave(benchmark::State& state) {
    const std::string path = "/tmp/tavrix-bench.bmp";
    for (auto _ : state)
        WritePictureFile(TPictureFormat::Bmp, Photo(), path);
    std::remove(path.c_str());
}

void Assign(benchmark::State& state) {
    TBitmap copy;
    for (auto _ : state) {
        copy.Assign(Photo());
        benchmark::DoNotOptimize(copy.Row(0));
    }
}

void Widen8To24(benchmark::State& state) {
    TBitmap indexed = Photo();
    indexed.SetPixelFormat(pf8bit);
    for (auto _ : state) {
        TBitmap b = indexed;
        b.SetPixelFormat(pf24bit);
        benchmark::DoNotOptimize(b.Row(0));
    }
}

} // namespace

BENCHMARK_CAPTURE(Decode, Jpeg, TPictureFormat::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Jpeg, TPictureFormat::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Png, TPictureFormat::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Png, TPictureFormat::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Gif, TPictureFormat::Gif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Gif, TPictureFormat::Gif)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpSave)->Unit(benchmark::kMillisecond);
BENCHMARK(Assign)->Unit(benchmark::kMillisecond);
BENCHMARK(Widen8To24)->Unit(benchmark::kMillisecond);
