// The view of a large photo, off-screen, side by side with the decode of the same
// photo as a JPEG in one run: the pyramid made after a change, a change drawn
// whole (pyramid and the first frame at fit), a frame at a given zoom and offset,
// and libjpeg's full and 1/8-scale decodes. Then a command as the window runs it,
// from the command to the frame (its undo step, the command, the pyramid made anew
// and the frame at fit), beside the command's routine alone, a memory copy of the
// picture and the packing of the picture as opened: turn, flip, invert and sepia.
//
// Arguments after Google Benchmark's own: none. Pictures: 4000 x 3000 and 8000 x 6000.
#include "BenchPictures.h"
#include "app/PictureView.h"
#include "app/ViewPyramid.h"
#include "document/PackedPicture.h"
#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <map>
#include <string>
#include <vector>

using namespace tavrix;

namespace {

// The same smooth gradients with texture as the other benchmarks' photo, at any size.
const TBitmap& PhotoOf(int width) {
    static std::map<int, TBitmap> photos;
    auto [at, made] = photos.try_emplace(width);
    if (made) {
        TBitmap& b = at->second;
        b = TBitmap(width, width * 3 / 4);
        const int k = width / 4000;
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t* row = b.Row(y);
            for (int x = 0; x < b.Width(); ++x) {
                const int sx = x / k, sy = y / k;
                row[3 * x] = std::uint8_t(sx / 16 + ((sx * sy) >> 9 & 7));
                row[3 * x + 1] = std::uint8_t(sy / 12 + (sx >> 3 & 3));
                row[3 * x + 2] = std::uint8_t((sx + sy) / 28);
            }
        }
    }
    return at->second;
}

const std::vector<std::uint8_t>& JpegOf(int width) {
    static std::map<int, std::vector<std::uint8_t>> files;
    auto [at, made] = files.try_emplace(width);
    if (made) at->second = EncodePicture(TPictureFormat::Jpeg, PhotoOf(width));
    return at->second;
}

// libjpeg alone, as the first look decodes: DCT scaling to 1/8 or the whole picture.
void PlainDecode(const std::vector<std::uint8_t>& bytes, int denominator) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&info);
    std::vector<std::uint8_t> rows(std::size_t(info.output_width) * 3 * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows.data() + std::size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(rows.data());
}

void JpegDecode(benchmark::State& state) {
    const auto& bytes = JpegOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture(TPictureFormat::Jpeg, bytes));
}

void LibjpegFull(benchmark::State& state) {
    const auto& bytes = JpegOf(int(state.range(0)));
    for (auto _ : state)
        PlainDecode(bytes, 1);
}

void LibjpegEighth(benchmark::State& state) {
    const auto& bytes = JpegOf(int(state.range(0)));
    for (auto _ : state)
        PlainDecode(bytes, 8);
}

void PyramidBuild(benchmark::State& state) {
    const TBitmap& photo = PhotoOf(int(state.range(0)));
    TViewPyramid pyramid;
    for (auto _ : state)
        pyramid.Build(photo);
    state.counters["levels_MB"] = double(pyramid.OwnedBytes()) / 1e6;
}

// A view the size of a laptop's picture area.
struct TBenchView {
    TPictureView view;
    QImage frame;
    explicit TBenchView(const TBitmap& photo) {
        view.resize(1280, 800);
        view.SetPicture(&photo);
        view.SetCenter(true);
        frame = QImage(view.viewport()->size(), QImage::Format_RGB32);
    }
    void Draw() { view.viewport()->render(&frame); }
};

// An effect's end as the window sees it: the pyramid made anew and the picture
// drawn smoothly at fit.
void ChangeToSmoothFrame(benchmark::State& state) {
    TBenchView v(PhotoOf(int(state.range(0))));
    for (auto _ : state) {
        v.view.PictureChanged();
        v.Draw();
    }
}

// One frame at a zoom (percent; 0 = fit), scrolled to the middle of the picture.
void Frame(benchmark::State& state) {
    TBenchView v(PhotoOf(int(state.range(0))));
    const int percent = int(state.range(1));
    if (percent > 0) v.view.ZoomTo(percent / 100.0, {0, 0});
    QScrollBar* across = v.view.horizontalScrollBar();
    QScrollBar* down = v.view.verticalScrollBar();
    across->setValue(across->maximum() / 2);
    down->setValue(down->maximum() / 2);
    v.Draw();
    for (auto _ : state)
        v.Draw();
    state.counters["level"] = v.view.LastPaintLevel();
}

constexpr const char* CommandIds[] = {"rotate-right", "flip-horizontal", "invert", "sepia"};

const TEffectCommand& CommandOf(benchmark::State& state) {
    const TEffectCommand& command = *FindCommandById(CommandIds[state.range(1)]);
    state.SetLabel(std::string(command.Id));
    return command;
}

// The command given on a picture the history has finished with, as when the user
// gives one a moment after the last; undoing it between runs is not timed.
void WholeCommand(benchmark::State& state) {
    const TEffectCommand& command = CommandOf(state);
    TPictureDocument doc;
    doc.Picture() = PhotoOf(int(state.range(0)));
    TBenchView v(doc.Picture());
    v.Draw();
    for (auto _ : state) {
        doc.RunCommand(command);
        v.view.PictureChanged();
        v.Draw();
        state.PauseTiming();
        doc.UndoLastEffect();
        v.view.PictureChanged();
        doc.History().Store().WaitIdle();
        state.ResumeTiming();
    }
}

void CommandAlone(benchmark::State& state) {
    const TEffectCommand& command = CommandOf(state);
    TPictureDocument doc;
    doc.Picture() = PhotoOf(int(state.range(0)));
    for (auto _ : state)
        doc.RunRoutine(command, {});
}

void CopyOfPicture(benchmark::State& state) {
    bench::CopyThePicture(state, PhotoOf(int(state.range(0))));
}

// What the document does on the background lane a moment after the first change
// after an open: it packs the picture as opened, for the key that shows it.
void PackOfPicture(benchmark::State& state) {
    const TBitmap& photo = PhotoOf(int(state.range(0)));
    for (auto _ : state) {
        TPackedLayout layout;
        benchmark::DoNotOptimize(PackPicture(photo, layout));
    }
}

} // namespace

BENCHMARK(WholeCommand)->ArgsProduct({{4000, 8000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(CommandAlone)->ArgsProduct({{4000, 8000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(CopyOfPicture)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(PackOfPicture)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegFull)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegEighth)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(PyramidBuild)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(ChangeToSmoothFrame)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(Frame)->ArgsProduct({{4000, 8000}, {0, 33, 50, 100, 400}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
