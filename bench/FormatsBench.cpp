// Picture file decode/encode and the bitmap copies around them, on the photo.
#include "BenchPictures.h"
#include "formats/Codecs.h"
#include "formats/PictureFiles.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <vector>
#include <webp/decode.h>
#include <webp/encode.h>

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

// WebP at quality 90 and TIFF (Deflate with the horizontal predictor), each beside
// the library's own decode to RGB and its own encode at the same settings.
const std::vector<std::uint8_t>& WebpPhoto() {
    static const std::vector<std::uint8_t> file =
        EncodePicture(TPictureFormat::Webp, Photo(), {.Quality = 90});
    return file;
}

void WebpDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = WebpPhoto(); // encoded outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture(TPictureFormat::Webp, file));
    state.counters["file_MB"] = double(file.size()) / 1e6;
}

void LibwebpDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = WebpPhoto();
    for (auto _ : state) {
        int width = 0, height = 0;
        std::uint8_t* bgr = WebPDecodeBGR(file.data(), file.size(), &width, &height);
        benchmark::DoNotOptimize(bgr);
        WebPFree(bgr);
    }
}

void WebpEncode(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state)
        size = codecs::EncodeWebp(Photo(), 90).Size();
    state.counters["file_MB"] = double(size) / 1e6;
}

void LibwebpEncode(benchmark::State& state) {
    const TBitmap& photo = Photo();
    for (auto _ : state) {
        std::uint8_t* out = nullptr;
        const std::size_t size =
            WebPEncodeBGR(photo.Row(0), photo.Width(), photo.Height(), photo.RowStride(), 90, &out);
        benchmark::DoNotOptimize(size);
        WebPFree(out);
    }
}

const std::string& TiffPhotoPath() {
    static const std::string path = [] {
        const std::string p = "/tmp/tavrix-bench-photo.tif";
        WritePictureFile(TPictureFormat::Tiff, Photo(), p);
        return p;
    }();
    return path;
}

void TiffRead(benchmark::State& state) {
    const std::string& path = TiffPhotoPath(); // written outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPictureFile(TPictureFormat::Tiff, path));
}

// libtiff's strips decoded into one RGB buffer, made once and touched before the
// timing: the floor of any reader of the file.
void LibtiffRead(benchmark::State& state) {
    std::vector<std::uint8_t> rgb(std::size_t(3) * Photo().Width() * Photo().Height());
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(TiffPhotoPath().c_str(), "r");
        tmsize_t at = 0;
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            const tmsize_t n = TIFFReadEncodedStrip(tif, s, rgb.data() + at, -1);
            if (n < 0) break;
            at += n;
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(rgb.data());
    }
}

void TiffEncode(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state)
        size = codecs::EncodeTiff(Photo()).Size();
    state.counters["file_MB"] = double(size) / 1e6;
}

// libtiff writing the same strips with the same tags into a file in the page cache.
void LibtiffEncode(benchmark::State& state) {
    const TBitmap& photo = Photo();
    const int width = photo.Width(), height = photo.Height();
    const int rowsPerStrip = std::max(1, (256 << 10) / (3 * width));
    std::vector<std::uint8_t> strip(std::size_t(3) * std::size_t(width) *
                                    std::size_t(rowsPerStrip));
    const char* path = "/tmp/tavrix-bench-libtiff.tif";
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path, "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
        for (int y0 = 0; y0 < height; y0 += rowsPerStrip) {
            const int rows = std::min(rowsPerStrip, height - y0);
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t* in = photo.Row(y0 + r);
                std::uint8_t* out =
                    strip.data() + std::size_t(3) * std::size_t(width) * std::size_t(r);
                for (int x = 0; x < width; ++x, in += 3, out += 3)
                    out[0] = in[2], out[1] = in[1], out[2] = in[0];
            }
            TIFFWriteEncodedStrip(tif, tstrip_t(y0 / rowsPerStrip), strip.data(),
                                  tmsize_t(3) * width * rows);
        }
        TIFFClose(tif);
    }
    std::remove(path);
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
BENCHMARK(WebpDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(LibwebpDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(WebpEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(LibwebpEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffRead)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpSave)->Unit(benchmark::kMillisecond);
BENCHMARK(Assign)->Unit(benchmark::kMillisecond);
BENCHMARK(Widen8To24)->Unit(benchmark::kMillisecond);
