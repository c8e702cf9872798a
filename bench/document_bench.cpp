// The cost every effect pays before and after its own work: the undo snapshot,
// the undo itself, and the working bitmap round trip.
#include "document/PictureDocument.h"
#include "effects/TskBmp.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace tavrix;

namespace {

TBitmap Photo() {
    TBitmap b(4000, 3000);
    for (int y = 0; y < b.Height(); ++y) {
        std::uint8_t* row = b.Row(y);
        for (int i = 0; i < 3 * b.Width(); ++i)
            row[i] = std::uint8_t((i * 7 + y * 13) & 255);
    }
    return b;
}

void BM_MemcpyOfPicture(benchmark::State& state) {
    const TBitmap photo = Photo();
    TBitmap target = photo;
    const std::size_t bytes = std::size_t(photo.RowStride()) * std::size_t(photo.Height());
    for (auto _ : state) {
        std::memcpy(target.Row(0), photo.Row(0), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOfPicture)->Unit(benchmark::kMillisecond);

void BM_SnapshotAndUndo(benchmark::State& state) {
    PictureDocument doc;
    doc.Picture() = Photo();
    for (auto _ : state) {
        doc.PushUndoSnapshot();
        doc.UndoLastEffect();
    }
}
BENCHMARK(BM_SnapshotAndUndo)->Unit(benchmark::kMillisecond);

void BM_InvertCommand(benchmark::State& state) {
    PictureDocument doc;
    doc.Picture() = Photo();
    const TEffectCommand& invert = *FindCommandById("invert");
    for (auto _ : state) {
        doc.RunCommand(invert);
        doc.UndoLastEffect();
    }
}
BENCHMARK(BM_InvertCommand)->Unit(benchmark::kMillisecond);

void BM_WorkingBitmapRoundTripInto8Bit(benchmark::State& state) {
    TBitmap picture = Photo();
    picture.SetPixelFormat(pf8bit);
    for (auto _ : state) {
        auto bmp = TskBmp::CreateFromBitmap(picture);
        bmp->DrawTo(picture.Canvas(), 0, 0);
    }
}
BENCHMARK(BM_WorkingBitmapRoundTripInto8Bit)->Unit(benchmark::kMillisecond);

} // namespace
