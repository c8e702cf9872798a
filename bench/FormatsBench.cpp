// Picture file decode/encode and the bitmap copies around them, on the photo.
#include "BenchPictures.h"
#include "formats/Codecs.h"
#include "formats/PictureFiles.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

using namespace tavrix;
using bench::Photo;

namespace {

void Decode(benchmark::State& state, TPictureFormat format) {
    const std::vector<std::uint8_t> bytes = EncodePicture(format, Photo());
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture(format, bytes));
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

void Encode(benchmark::State& state, TPictureFormat format) {
    std::size_t size = 0;
    for (auto _ : state)
        size = EncodePicture(format, Photo()).size();
    state.counters["file_MB"] = double(size) / 1e6;
}

// The JPEG writer alone: its own pooled buffer, as a save writes it, without the
// copy into a vector that EncodePicture hands out.
void JpegWriter(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(codecs::EncodeJpeg(Photo()).Size());
}

// Into a file, as the editor saves: the encoders' own buffers, no copy to a vector.
void Save(benchmark::State& state, TPictureFormat format) {
    const std::string path = std::string("/tmp/tavrix-bench") + ExtensionOf(format);
    for (auto _ : state)
        WritePictureFile(format, Photo(), path);
    std::remove(path.c_str());
}

// The floor for our JPEG writer: libjpeg alone with the same settings on the same
// rows, into a small buffer that is written over again, as into a file.
void PlainLibjpegEncode(benchmark::State& state) {
    const TBitmap& photo = Photo();
    std::vector<JSAMPROW> rows(std::size_t(photo.Height()));
    for (int y = 0; y < photo.Height(); ++y)
        rows[std::size_t(y)] = const_cast<JSAMPROW>(photo.Row(y));
    static JOCTET chunk[65536];
    static std::size_t total = 0;
    jpeg_destination_mgr dest{};
    dest.init_destination = [](j_compress_ptr c) {
        c->dest->next_output_byte = chunk;
        c->dest->free_in_buffer = sizeof chunk;
    };
    dest.empty_output_buffer = [](j_compress_ptr c) -> boolean {
        total += sizeof chunk;
        c->dest->next_output_byte = chunk;
        c->dest->free_in_buffer = sizeof chunk;
        return TRUE;
    };
    dest.term_destination = [](j_compress_ptr c) {
        total += sizeof chunk - c->dest->free_in_buffer;
    };
    for (auto _ : state) {
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        info.dest = &dest;
        info.image_width = JDIMENSION(photo.Width());
        info.image_height = JDIMENSION(photo.Height());
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 100, TRUE);
        jpeg_start_compress(&info, TRUE);
        jpeg_write_scanlines(&info, rows.data(), JDIMENSION(photo.Height()));
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
    }
    benchmark::DoNotOptimize(total);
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
BENCHMARK_CAPTURE(Save, Jpeg, TPictureFormat::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibjpegEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Png, TPictureFormat::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Png, TPictureFormat::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, Png, TPictureFormat::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Gif, TPictureFormat::Gif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Gif, TPictureFormat::Gif)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpSave)->Unit(benchmark::kMillisecond);
BENCHMARK(Assign)->Unit(benchmark::kMillisecond);
BENCHMARK(Widen8To24)->Unit(benchmark::kMillisecond);
