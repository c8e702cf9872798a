// The cost every effect pays before and after its own work: the undo snapshot,
// the undo itself, and the working bitmap round trip.
#include "BenchPictures.h"
#include "document/PictureDocument.h"
#include "effects/TskBmp.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace tavrix;
using bench::Photo;

namespace {

void BM_MemcpyOfPicture(benchmark::State& state) {
    bench::CopyThePicture(state, Photo());
}
BENCHMARK(BM_MemcpyOfPicture)->Unit(benchmark::kMillisecond);

void BM_SnapshotAndUndo(benchmark::State& state) {
    TPictureDocument doc;
    doc.Picture() = Photo();
    for (auto _ : state) {
        doc.PushUndoSnapshot();
        doc.UndoLastEffect();
    }
}
BENCHMARK(BM_SnapshotAndUndo)->Unit(benchmark::kMillisecond);

void BM_InvertCommand(benchmark::State& state) {
    TPictureDocument doc;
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

// The arguments a command is measured with: the strongest setting of the slow
// dialogs, the start of the others, and a colour for the tint.
TEffectArgs BenchArgs(const TEffectCommand& command) {
    TEffectArgs args;
    args.Color = RGBColor(200, 120, 40);
    if (!command.Dialog) return args;
    args.Positions.fill(command.Dialog->Range.Start);
    if (command.Id == "blur" || command.Id == "blend")
        args.Positions[0] = command.Dialog->Range.Max;
    if (command.Id == "rgb") args.Positions = {150, 100, 60};
    return args;
}

// Every command of the menu through the document's route, as the editor and the
// batch tool run it; putting the picture back between runs is not timed. The
// thread count comes from TAVRIX_THREADS.
void BM_Command(benchmark::State& state, const TEffectCommand* command) {
    const TBitmap photo = Photo();
    const TEffectArgs args = BenchArgs(*command);
    TPictureDocument doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.Picture() = photo;
        RandSeed(1);
        state.ResumeTiming();
        doc.RunRoutine(*command, args);
    }
}

} // namespace

// The command table is filled by its own static initialisers, so the commands are
// registered from main rather than from one of ours.
int main(int argc, char** argv) {
    for (const TEffectCommand& c : EffectCommands()) {
        std::string name = "BM_Command/";
        name.append(c.Id);
        benchmark::RegisterBenchmark(name.c_str(), BM_Command, &c)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
