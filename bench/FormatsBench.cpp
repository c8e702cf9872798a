// Picture file decode/encode and the bitmap copies around them, on the photo.
#include "BenchPictures.h"
#include "formats/Codecs.h"
#include "formats/PictureFiles.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <stdexcept>
#include <tiffio.h>
#include <vector>
#include <webp/decode.h>
#include <webp/encode.h>

using namespace tavrix;
using bench::Photo;

namespace {

// Times the program's picture codecs, file routes and bitmap copies on the one shared photo, and
// beside several of them the codec library called directly, so that the difference shows what the
// program's own layer costs. The decoders get their input by encoding that same photo, and some of
// those files are kept in function statics so that two benchmarks read the same bytes. A result
// nobody needs goes to DoNotOptimize, which keeps the compiler from dropping the work. The file_MB
// counter puts the file size next to the time, since a faster encoder may only be compressing
// less.
void Decode(benchmark::State& state, TPictureFormat format) {
    const std::vector<std::uint8_t> bytes = EncodePicture(format, Photo());
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture(format, bytes));
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

// Keeps only the size of each encoded vector; the vector itself is freed inside the timed pass, so
// the figure includes that as well as the copy into it.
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
    // Every pass writes to the same path, so one removal after the loop is enough.
    std::remove(path.c_str());
}

// The floor for our JPEG writer: libjpeg alone with the same settings on the same
// rows, into a small buffer that is written over again, as into a file.
void PlainLibjpegEncode(benchmark::State& state) {
    const TBitmap& photo = Photo();
    std::vector<JSAMPROW> rows(std::size_t(photo.Height()));
    // libjpeg takes an array of row pointers, so padding between the bitmap's rows does not
    // matter. Its row type is not const, but the compressor only reads the pixels, hence the cast.
    for (int y = 0; y < photo.Height(); ++y)
        rows[std::size_t(y)] = const_cast<JSAMPROW>(photo.Row(y));
    // The callbacks below must convert to plain C function pointers and so cannot capture; the
    // buffer and the byte count are static to be within their reach.
    static JOCTET chunk[65536];
    static std::size_t total = 0;
    jpeg_destination_mgr dest{};
    // jpeg_start_compress calls this, so each pass starts with an empty chunk although dest is
    // shared by all passes.
    dest.init_destination = [](j_compress_ptr c) {
        c->dest->next_output_byte = chunk;
        c->dest->free_in_buffer = sizeof chunk;
    };
    // libjpeg calls this when the chunk is full, so the whole chunk counts, whatever
    // free_in_buffer says. Returning TRUE tells it to go on; FALSE would suspend the compressor.
    dest.empty_output_buffer = [](j_compress_ptr c) -> boolean {
        total += sizeof chunk;
        c->dest->next_output_byte = chunk;
        c->dest->free_in_buffer = sizeof chunk;
        return TRUE;
    };
    // Called from jpeg_finish_compress to count the part-filled last chunk. A file of 100000 bytes
    // adds 65536 in empty_output_buffer and leaves 31072 bytes free, so 34464 are added here.
    dest.term_destination = [](j_compress_ptr c) {
        total += sizeof chunk - c->dest->free_in_buffer;
    };
    for (auto _ : state) {
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        // The error manager has to be in place before jpeg_create_compress, which may already
        // report through it. That call clears the other fields, so dest and the picture's size can
        // only be set after it.
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        info.dest = &dest;
        info.image_width = JDIMENSION(photo.Width());
        info.image_height = JDIMENSION(photo.Height());
        info.input_components = 3;
        // The bitmap's rows hold blue first; this libjpeg-turbo colour space lets the library read
        // them as they are. It must be set before jpeg_set_defaults, which picks the file's colour
        // space from it, and the quality comes after, as the defaults would overwrite it.
        info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 100, TRUE);
        jpeg_start_compress(&info, TRUE);
        // All rows go in with one call; that works because the destination never suspends.
        jpeg_write_scanlines(&info, rows.data(), JDIMENSION(photo.Height()));
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
    }
    benchmark::DoNotOptimize(total);
}

// WebP at quality 90 and TIFF (Deflate with the horizontal predictor), each beside
// the library's own decode to RGB and its own encode at the same settings.
const std::vector<std::uint8_t>& WebpPhoto() {
    // The benchmark library may call a benchmark function several times while it settles the
    // number of iterations; the static makes the slow encode happen once for all those calls and
    // for both decoders.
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

// The library allocates the pixels on each call, so the allocation and WebPFree are part of the
// time. Asking for BGR gives the byte order of the bitmap's rows.
void LibwebpDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = WebpPhoto();
    for (auto _ : state) {
        int width = 0, height = 0;
        std::uint8_t* bgr = WebPDecodeBGR(file.data(), file.size(), &width, &height);
        benchmark::DoNotOptimize(bgr);
        WebPFree(bgr);
    }
}

// Quality 90 has to stay equal to that in LibwebpEncode and WebpPhoto, or the figures no longer
// compare.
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
        // The library walks from row 0 by the stride, so the rows must lie one after another in
        // memory at that distance. It allocates the output itself, and WebPFree gives it back.
        const std::size_t size =
            WebPEncodeBGR(photo.Row(0), photo.Width(), photo.Height(), photo.RowStride(), 90, &out);
        benchmark::DoNotOptimize(size);
        WebPFree(out);
    }
}

// The static initialiser writes the file on the first call only; later calls, from either TIFF
// reader, just return the path.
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
            // A size of -1 asks for the whole strip, and the return value is the number of bytes
            // decoded. Adding it up packs the strips without gaps, which is why the buffer needs
            // exactly 3 bytes per pixel. An error returns -1 and ends the loop before it can move
            // the offset back.
            const tmsize_t n = TIFFReadEncodedStrip(tif, s, rgb.data() + at, -1);
            if (n < 0) break;
            at += n;
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(rgb.data());
    }
}

// Passes no metadata, so the difference from TiffEncodeWithExif is the cost of the Exif block.
void TiffEncode(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state)
        size = codecs::EncodeTiff(Photo()).Size();
    state.counters["file_MB"] = double(size) / 1e6;
}

// The same save of a camera's photo: its date, camera, exposure and GPS position laid
// out by exiv2 ahead of the strips. The blocks are made true for the file once, as a
// save does before the writer starts.
void TiffEncodeWithExif(benchmark::State& state) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Lumenta";
    exif["Exif.Image.Model"] = "LX-7";
    // Assigning a 16-bit integer gives the value the SHORT type that Exif defines for this tag;
    // the ISO speed below is set the same way.
    exif["Exif.Image.Orientation"] = std::uint16_t(1);
    exif["Exif.Photo.DateTimeOriginal"] = "2025:07:14 18:03:27";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(18, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Three rationals for degrees, minutes and seconds: 1234/100 is 12.34 seconds. The reference
    // tag beside it holds the hemisphere, as the numbers carry no sign.
    exif["Exif.GPSInfo.GPSLatitude"] = "43/1 35/1 1234/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "39/1 43/1 5678/100";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    TPictureMetadata kept;
    kept.Exif.assign(blob.begin(), blob.end());
    const TPictureMetadata blocks = MetadataToWrite(kept, Photo().Width(), Photo().Height(), false);
    std::size_t size = 0;
    for (auto _ : state)
        size = codecs::EncodeTiff(Photo(), &blocks).Size();
    state.counters["file_MB"] = double(size) / 1e6;
}

// libtiff writing the same strips with the same tags into a file in the page cache.
void LibtiffEncode(benchmark::State& state) {
    const TBitmap& photo = Photo();
    const int width = photo.Width(), height = photo.Height();
    // Strips of at most 256 KB of RGB, in whole rows. At 4000 pixels a row takes 12000 bytes, so
    // 262144 / 12000 gives 21 rows, and 3000 rows make 143 strips, the last with 18 rows. The
    // lower bound of 1 matters from 87382 pixels of width on, where the division gives 0 and the
    // loop over y0 would never advance.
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
            // The last strip may be shorter, and the byte count passed to libtiff below must
            // shrink with it.
            const int rows = std::min(rowsPerStrip, height - y0);
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t* in = photo.Row(y0 + r);
                std::uint8_t* out =
                    strip.data() + std::size_t(3) * std::size_t(width) * std::size_t(r);
                // Turns the bitmap's BGR into the RGB that the photometric tag declares.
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

// The photo as a HEIC or AVIF file of libheif's own encoder (quality 80), made once:
// x265 and aom take seconds over 12 million pixels.
std::vector<std::uint8_t> EncodeHeif(heif_compression_format codec) {
    const TBitmap& photo = Photo();
    heif_image* image = nullptr;
    heif_image_create(photo.Width(), photo.Height(), heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, photo.Width(), photo.Height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // The plane's stride is libheif's choice and may exceed 3 * width, so rows are placed by it.
    // Channel c is read from byte 2 - c, which turns BGR into RGB: red, c = 0, comes from byte 2.
    for (int y = 0; y < photo.Height(); ++y)
        for (int x = 0; x < photo.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                plane[std::ptrdiff_t(y) * stride + 3 * x + c] = photo.Row(y)[3 * x + 2 - c];
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, codec, &encoder).code != heif_error_Ok)
        throw std::runtime_error("no encoder");
    heif_encoder_set_lossy_quality(encoder, 80);
    // A high aom speed gives up some compression for a shorter encode; the parameter is set for
    // AV1 alone.
    if (codec == heif_compression_AV1) heif_encoder_set_parameter_integer(encoder, "speed", 9);
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    heif_encoder_release(encoder);
    std::vector<std::uint8_t> file;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // libheif hands the finished file to this callback, and out is the third argument of
    // heif_context_write, the vector below. The bytes are copied into it, so the context can be
    // freed before the vector is returned.
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
        bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data),
                      static_cast<const std::uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    heif_context_write(context, &writer, &file);
    heif_context_free(context);
    heif_image_release(image);
    return file;
}

// The first call makes both files, whichever codec is asked for; later calls only choose between
// them.
const std::vector<std::uint8_t>& HeifPhoto(heif_compression_format codec) {
    static const std::vector<std::uint8_t> heic = EncodeHeif(heif_compression_HEVC);
    static const std::vector<std::uint8_t> avif = EncodeHeif(heif_compression_AV1);
    return codec == heif_compression_AV1 ? avif : heic;
}

// Our reader: libheif's decode to RGB, then the rows turned to BGR, with metadata.
void HeifDecode(benchmark::State& state, heif_compression_format codec) {
    const std::vector<std::uint8_t>& bytes = HeifPhoto(codec);
    TPictureMetadata kept;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture(TPictureFormat::Heif, bytes, &kept));
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

// The floor: libheif alone, from memory to interleaved RGB, as its own tools decode.
void PlainLibheifDecode(benchmark::State& state, heif_compression_format codec) {
    const std::vector<std::uint8_t>& bytes = HeifPhoto(codec);
    for (auto _ : state) {
        heif_context* context = heif_context_alloc();
        // The context reads straight from the vector, which must therefore outlive it; the statics
        // in HeifPhoto do.
        heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr);
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(context, &handle);
        heif_image* image = nullptr;
        // Reading the context and getting the handle only deal with the file's structure; the
        // pixels are decoded here.
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          nullptr);
        int stride = 0;
        // The plane belongs to the image, so the pointer is taken before the release below.
        benchmark::DoNotOptimize(
            heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride));
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

// The file is written once ahead of the loop, so only the reads are timed.
void BmpLoad(benchmark::State& state) {
    const std::string path = "/tmp/tavrix-bench.bmp";
    WritePictureFile(TPictureFormat::Bmp, Photo(), path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPictureFile(TPictureFormat::Bmp, path));
    std::remove(path.c_str());
}

void BmpSave(benchmark::State& state) {
    const std::string path = "/tmp/tavrix-bench.bmp";
    for (auto _ : state)
        WritePictureFile(TPictureFormat::Bmp, Photo(), path);
    std::remove(path.c_str());
}

void Assign(benchmark::State& state) {
    // The target outlives the passes, so from the second one on Assign writes over a bitmap that
    // already holds the picture.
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
        // SetPixelFormat converts in place, so each pass needs a fresh 8-bit copy, and the time
        // includes making it.
        TBitmap b = indexed;
        b.SetPixelFormat(pf24bit);
        benchmark::DoNotOptimize(b.Row(0));
    }
}

} // namespace

// The second macro argument only names the case, here Decode/Jpeg; what follows it is passed to
// the function. Benchmarks run in the order of registration, which keeps each library counterpart
// next to ours in the report.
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
BENCHMARK(TiffEncodeWithExif)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeifDecode, Heic, heif_compression_HEVC)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainLibheifDecode, Heic, heif_compression_HEVC)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeifDecode, Avif, heif_compression_AV1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainLibheifDecode, Avif, heif_compression_AV1)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpSave)->Unit(benchmark::kMillisecond);
BENCHMARK(Assign)->Unit(benchmark::kMillisecond);
BENCHMARK(Widen8To24)->Unit(benchmark::kMillisecond);
