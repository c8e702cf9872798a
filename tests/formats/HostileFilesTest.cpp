// Files made to cost far more than their size: each is refused or bounded, and
// what refusing it costs is measured in a child process.
#include "support/HostileFiles.h"

#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "support/HeifFixtures.h"
#include "support/ScratchFiles.h"
#include "support/WebpTiffFiles.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrix;
using namespace tavrix::test;
namespace fs = std::filesystem;

namespace {

constexpr long MiB = 1L << 20;

// The error text of decoding bytes, empty when they decode.
std::string DecodeError(TPictureFormat format, const std::vector<std::uint8_t>& bytes) {
    // Catching std::exception takes in refusals by size as well as by format. Tests that expect an
    // empty result are asserting that the bytes decode.
    try {
        DecodePicture(format, bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The first argument is taken by value and extended, so a caller's own vector is left as it was.
std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(HostileFiles, JpegDataThatIsDamagedOrMissingIsRefusedCheaply) {
    const auto jpeg = [](JpegShape shape) { return EncodeJpegShape(shape); };
    const std::vector<std::uint8_t> photo = jpeg({.width = 256, .height = 256});
    const std::vector<std::uint8_t> progressive = jpeg({.progressive = true});
    // The offset of the marker that starts the scan. The cut case below halves only what follows
    // it, so all the headers stay whole.
    const std::size_t sos = FindJpegMarker(photo, 0xDA);
    const std::vector<std::uint8_t> end = {0xFF, 0xD9};
    // Scans of the luma AC band that carry no data at all.
    std::vector<std::uint8_t> emptyScans(progressive.begin(), progressive.end() - 2);
    // The base has lost its last two bytes, the end marker, so scans can be appended and end put
    // back after them. Each scan is a bare header whose length of 8 counts itself and the six
    // bytes after it; the next marker follows at once.
    for (int i = 0; i < 999; ++i)
        emptyScans = Concat(emptyScans, {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0x10});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    // 65500 x 2048 is about 134 million pixels, some 400 MB at three bytes each, so a decoder that
    // allocates by the declared size goes far over the limit checked below.
    const Case cases[] = {
        {"16 x 16 of data declaring 65500 x 2048", WithJpegSize(jpeg({}), 65500, 2048)},
        {"progressive CMYK declaring 65500 x 2048",
         WithJpegSize(jpeg({.space = JCS_CMYK, .progressive = true, .fullResolution = true}), 65500,
                      2048)},
        {"data cut short before a proper end marker",
         Concat({photo.begin(), photo.begin() + std::ptrdiff_t(sos + (photo.size() - sos) / 2)},
                end)},
        {"999 empty scans of a picture declaring 65500 x 2048",
         WithJpegSize(Concat(emptyScans, end), 65500, 2048)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For libjpeg this is a warning, after which it would go on with made-up data. The reader
        // has to treat it as an error.
        EXPECT_EQ(DecodeError(TPictureFormat::Jpeg, c.file),
                  "JPEG image is not valid: Corrupt JPEG data: premature end of data segment");
        // The call above checks the message; this one decodes the file again to measure the cost
        // of refusing it.
        const long growth = PeakMemoryGrowth([&] { DecodePicture(TPictureFormat::Jpeg, c.file); });
        EXPECT_GE(growth, 0);
        if (PlainMemoryFigures) {
            EXPECT_LT(growth, 32 * MiB);
        }
    }
}

// The frame header's table numbers are bytes of the file: the quality is estimated
// from the tables they name before libjpeg itself has checked them.
TEST(HostileFiles, JpegFrameNamingAQuantizationTableBeyondTheFourIsRefused) {
    std::vector<std::uint8_t> jpeg = EncodeJpegShape({});
    const std::size_t frame = FindJpegMarker(jpeg, 0xC0);
    // Guards the write below, which indexes the vector unchecked.
    ASSERT_LT(frame + 12, jpeg.size());
    // From the marker: two bytes of marker, two of length, one of precision, four of size and one
    // for the component count, then the component's number and sampling, which puts its table
    // number at offset 12. Valid numbers are 0 to 3; 252 is the 0xfc of the message.
    jpeg[frame + 12] = 252; // the first component's table number
    EXPECT_EQ(DecodeError(TPictureFormat::Jpeg, jpeg),
              "JPEG image is not valid: Quantization table 0xfc was not defined");
}

TEST(HostileFiles, JpegScansAreLimitedAndRealProgressiveFilesOpen) {
    // Every AC coefficient of the one grey component on its own, in two bit planes:
    // 127 valid scans, where real files have about ten.
    std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
    // The plane of bit 1 has to be sent for all coefficients before that of bit 0, because a
    // refining scan needs the first pass of its coefficient. With the DC scan that makes 1 + 2 x
    // 63 = 127.
    for (int bit = 1; bit >= 0; --bit)
        for (int k = 1; k < 64; ++k)
            scans.push_back({1, {0}, k, k, bit == 1 ? 0 : 1, bit});
    EXPECT_EQ(DecodeError(TPictureFormat::Jpeg,
                          EncodeJpegShape({.space = JCS_GRAYSCALE, .scans = scans})),
              "JPEG image is not valid: too many scans");
    // Leaves the DC scan, the 63 first passes and 26 refinements. Coefficients that are never
    // refined only lose precision, so the file is still valid, and the scan limit must lie
    // somewhere from 90 to 126.
    scans.resize(90);
    EXPECT_EQ(DecodeError(TPictureFormat::Jpeg,
                          EncodeJpegShape({.space = JCS_GRAYSCALE, .scans = scans})),
              "");

    // A progressive file holds the coefficients of the whole picture: 8 bytes a pixel for
    // CMYK at full resolution, more than the decoder's fixed allowance at this size.
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_RGB, JCS_GRAYSCALE}) {
        // Three million pixels: 24 MB of coefficients for CMYK, 18 MB for RGB and 6 MB for grey,
        // at two bytes a component. The limits that stop lying files must let these through.
        const TBitmap picture =
            DecodePicture(TPictureFormat::Jpeg, EncodeJpegShape({.width = 2000,
                                                                 .height = 1500,
                                                                 .space = space,
                                                                 .progressive = true,
                                                                 .fullResolution = true}));
        EXPECT_EQ(picture.Width(), 2000) << space;
    }
}

TEST(HostileFiles, GifPictureEndsWhereItsFirstImageDoes) {
    // A 1 x 1 image; with a 256-colour table lacking white, a margin would need 24 bits.
    TBitmap dot(1, 1, pf8bit);
    // All 256 entries are taken and each has blue 0, so white is neither present nor can be added.
    TPalette full;
    for (int i = 0; i < 256; ++i)
        full.push_back({std::uint8_t(i), std::uint8_t(i / 2), 0});
    dot.SetPalette(full);
    const std::vector<std::uint8_t> one = EncodePicture(TPictureFormat::Gif, dot);
    TBitmap block(10, 10, pf8bit);
    const std::vector<std::uint8_t> ten = EncodePicture(TPictureFormat::Gif, block);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        int width, height;
        TPixelFormat format;
        bool margin; // white left and above the image
    };
    // The expected size is the image's offset plus its size, whatever the screen says: 5 + 10 by 3
    // + 10 gives 15 x 13 on a 100 x 100 screen. An offset of 999 gives 1000 x 1000, exactly a
    // million pixels, and keeps its margin. The offset of 65534 would give about 134 million
    // pixels for a single dot, so there the margin goes.
    const Case cases[] = {
        {"65535 x 2048 screen around a 1 x 1 image", WithGifPlacement(one, 65535, 2048, 0, 0), 1, 1,
         pf8bit, false},
        {"a screen smaller than the image grows", WithGifPlacement(ten, 4, 4, 0, 0), 10, 10, pf8bit,
         false},
        {"a small margin is kept", WithGifPlacement(ten, 100, 100, 5, 3), 15, 13, pf8bit, true},
        {"a margin that is most of a huge picture is dropped",
         WithGifPlacement(one, 65535, 2048, 65534, 2047), 1, 1, pf8bit, false},
        {"a margin within a million pixels is kept", WithGifPlacement(one, 2000, 2000, 999, 999),
         1000, 1000, pf24bit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TBitmap picture = DecodePicture(TPictureFormat::Gif, c.file);
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        EXPECT_EQ(picture.PixelFormat(), c.format);
        // The picture ends where the image does, so its last pixel belongs to the image with or
        // without a margin.
        const TColor image = picture.Pixel(c.width - 1, c.height - 1);
        EXPECT_NE(image, RGBColor(255, 255, 255));
        // Each image is of one colour, so without a margin the first pixel must equal the last.
        EXPECT_EQ(picture.Pixel(0, 0), c.margin ? RGBColor(255, 255, 255) : image);
    }
}

namespace {

// Overwrites size bytes, lowest first: 60000, or 0xEA60, is stored as 60 EA. The caller must see
// that the bytes from at on exist, as nothing is checked here.
void PutLittle(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

// The value of a tag of the first directory of a little-endian TIFF, set in place;
// the tag's one value must lie in its entry.
std::vector<std::uint8_t> WithTiffTag(std::vector<std::uint8_t> tiff, std::uint16_t tag,
                                      std::uint32_t value) {
    // The reading counterpart of PutLittle: it starts from the highest byte and shifts the others
    // in below it.
    const auto get = [&tiff](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | tiff[at + std::size_t(i)];
        return v;
    };
    // Bytes 4 to 7 of a TIFF hold the offset of its first directory, which is a two-byte count
    // followed by entries of 12 bytes.
    const std::size_t directory = get(4, 4);
    for (std::uint32_t i = 0; i < get(directory, 2); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (get(entry, 2) != tag) continue;
        // In an entry the type is at 2 and the value at 8. A SHORT takes two bytes, so a value for
        // such a tag must fit 16 bits, as 60000 does; other types are written as four bytes.
        PutLittle(tiff, entry + 8, value, get(entry + 2, 2) == TIFF_SHORT ? 2 : 4);
        return tiff;
    }
    // A missing tag fails the test, since the unchanged file would not show what its case is
    // about.
    ADD_FAILURE() << "no tag " << tag;
    return tiff;
}

// A lossless WebP whose header declares another size (the simple format: the
// VP8L chunk's size bits follow its signature byte).
std::vector<std::uint8_t> WithLosslessSize(std::vector<std::uint8_t> webp, int width, int height) {
    // The simple format has 12 bytes of RIFF header, the chunk's name and its size, then the
    // signature byte at 20, so the size bits begin at 21.
    EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L");
    const std::uint32_t bits = std::uint32_t(webp[21]) | std::uint32_t(webp[22]) << 8 |
                               std::uint32_t(webp[23]) << 16 | std::uint32_t(webp[24]) << 24;
    // Width and height are each stored less one in 14 bits, so 16383 is written as 16382. The top
    // four bits, the alpha flag and the version, are kept from the file.
    const std::uint32_t size =
        std::uint32_t(width - 1) | std::uint32_t(height - 1) << 14 | (bits & 0xF0000000u);
    PutLittle(webp, 21, size, 4);
    return webp;
}

// The animation with its last frame repeated until it has frames frames.
std::vector<std::uint8_t> WithFrames(const std::vector<std::uint8_t>& animation, int frames) {
    // Chunks start after the 12 bytes of the RIFF header. The walk leaves last at the last ANMF
    // chunk and at behind the final chunk.
    std::size_t last = 0, at = 12;
    int count = 0;
    while (at + 8 <= animation.size()) {
        const std::size_t size = animation[at + 4] | animation[at + 5] << 8 |
                                 animation[at + 6] << 16 | std::size_t(animation[at + 7]) << 24;
        if (std::memcmp(&animation[at], "ANMF", 4) == 0) last = at, ++count;
        // Eight bytes of name and size, the data, and a padding byte when the data's length is
        // odd; missing that byte would put the walk out of step.
        at += 8 + size + (size & 1);
    }
    std::vector<std::uint8_t> more = animation;
    const std::vector<std::uint8_t> frame(animation.begin() + std::ptrdiff_t(last),
                                          animation.begin() + std::ptrdiff_t(at));
    // Everything from the last ANMF on is repeated, so the animation has to end with that frame.
    // Going from 2 frames to 10000 appends 9998 copies.
    for (; count < frames; ++count)
        more.insert(more.end(), frame.begin(), frame.end());
    // The RIFF size does not count the eight bytes of its own name and size. Left at the old
    // value, it would place the added frames outside the file's declared content.
    PutLittle(more, 4, std::uint32_t(more.size() - 8), 4);
    return more;
}

} // namespace

TEST(HostileFiles, WebpAndTiffThatLieOrEndEarlyAreRefusedCheaply) {
    // Quality 80 gives a lossy file and -1 a lossless one, which WithLosslessSize needs.
    const Bytes lossy = LibraryWebp(RgbaPattern(64, 48, false), 64, 48, 80);
    const Bytes lossless = LibraryWebp(RgbaPattern(64, 48, false), 64, 48, -1);
    const Bytes alpha = LibraryWebp(RgbaPattern(64, 48, true), 64, 48, 80);
    TBitmap photo(64, 48);
    const Bytes tiff = EncodePicture(TPictureFormat::Tiff, photo);
    const Bytes lzw = LibraryTiff({.width = 64, .height = 48, .compression = COMPRESSION_LZW});
    // One strip holds all 48 rows, so that raising the rows per strip to 2000 below makes it claim
    // the whole declared picture, 480 MB at four bytes a pixel.
    const Bytes cmyk = LibraryTiff({.width = 64,
                                    .height = 48,
                                    .samples = 4,
                                    .photometric = PHOTOMETRIC_SEPARATED,
                                    .rowsPerStrip = 48});
    const auto cut = [](const Bytes& file) {
        return Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() / 2));
    };
    // The sizes fall on both sides of the picture size limit. 60000 x 2000 passes it and must be
    // refused for its missing data, while 60000 x 60000, 3.6 billion pixels, is refused for its
    // size. The texts are only beginnings, as libraries may add details of their own.
    const struct {
        const char* what;
        TPictureFormat format;
        Bytes file;
        const char* text;
    } cases[] = {
        {"lossy WebP cut in half", TPictureFormat::Webp, cut(lossy),
         "WebP image is not valid: the file ends before the picture does"},
        {"lossless WebP cut in half", TPictureFormat::Webp, cut(lossless),
         "WebP image is not valid: the file ends before the picture does"},
        {"WebP with alpha cut in half", TPictureFormat::Webp, cut(alpha),
         "WebP image is not valid: the file ends before the picture does"},
        {"lossless WebP declaring 16383 x 8000", TPictureFormat::Webp,
         WithLosslessSize(lossless, 16383, 8000), "WebP image is not valid"},
        {"lossless WebP declaring 16383 x 16383", TPictureFormat::Webp,
         WithLosslessSize(lossless, 16383, 16383), "WebP image is not valid"},
        {"a PNG named WebP", TPictureFormat::Webp, EncodePicture(TPictureFormat::Png, photo),
         "WebP image is not valid: wrong signature"},
        {"TIFF cut in half", TPictureFormat::Tiff, cut(lzw), "TIFF image is not valid"},
        {"TIFF declaring 60000 x 2000", TPictureFormat::Tiff,
         WithTiffTag(WithTiffTag(tiff, TIFFTAG_IMAGEWIDTH, 60000), TIFFTAG_IMAGELENGTH, 2000),
         "TIFF image is not valid"},
        {"CMYK TIFF declaring 60000 x 2000 in one strip", TPictureFormat::Tiff,
         WithTiffTag(
             WithTiffTag(WithTiffTag(cmyk, TIFFTAG_IMAGEWIDTH, 60000), TIFFTAG_IMAGELENGTH, 2000),
             TIFFTAG_ROWSPERSTRIP, 2000),
         "TIFF image is not valid"},
        {"TIFF declaring 60000 x 60000", TPictureFormat::Tiff,
         WithTiffTag(WithTiffTag(tiff, TIFFTAG_IMAGEWIDTH, 60000), TIFFTAG_IMAGELENGTH, 60000),
         "Picture too large: 60000 × 60000 pixels"},
        {"TIFF strip outside the file", TPictureFormat::Tiff,
         WithTiffTag(tiff, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00u), "TIFF image is not valid"},
        {"a strip longer than the file", TPictureFormat::Tiff,
         WithTiffTag(tiff, TIFFTAG_STRIPBYTECOUNTS, 0x7FFFFF00u), "TIFF image is not valid"},
        {"a BMP named TIFF", TPictureFormat::Tiff, EncodePicture(TPictureFormat::Bmp, photo),
         "TIFF image is not valid: wrong signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = DecodeError(c.format, c.file);
        // Searching backwards from position 0 can match only there, so this tests that the error
        // begins with the text.
        EXPECT_EQ(error.rfind(c.text, 0), 0u) << error;
        const long growth = PeakMemoryGrowth([&] { DecodePicture(c.format, c.file); });
        EXPECT_GE(growth, 0);
        if (PlainMemoryFigures) {
            EXPECT_LT(growth, 32 * MiB);
        }
    }
}

TEST(HostileFiles, AnAnimationOfTenThousandFramesOpensItsFirstCheaply) {
    // The first frame is green and the second blue, and it is the second that gets repeated, so
    // the green pixel below shows that the first was opened.
    const Bytes file = WithFrames(LibraryAnimation(64, 64, {0xFF00FF00u, 0xFF0000FFu}), 10000);
    // Each frame takes at least its eight-byte chunk header, so a smaller file would mean the
    // frames had not been added.
    ASSERT_GT(file.size(), 10000u * 8);
    const TBitmap picture = DecodePicture(TPictureFormat::Webp, file);
    EXPECT_EQ(picture.Pixel(5, 5), RGBColor(0, 255, 0));
    // Ten thousand frames of 64 x 64 at four bytes a pixel would take about 164 MB, so the limit
    // would catch a reader that decodes them all.
    const long growth = PeakMemoryGrowth([&] { DecodePicture(TPictureFormat::Webp, file); });
    EXPECT_GE(growth, 0);
    if (PlainMemoryFigures) {
        EXPECT_LT(growth, 32 * MiB);
    }
}

TEST(HostileFiles, HeifFilesThatLieOrLoopAreRefusedCheaply) {
    if (!HaveHeifCodec(heif_compression_HEVC)) GTEST_SKIP() << "libheif lacks HEVC";
    const std::vector<std::uint8_t> one = EncodeHeifShape({.width = 16, .height = 16});
    const std::vector<std::uint8_t> grid =
        EncodeHeifShape({.width = 16, .height = 16, .gridWrapper = true});
    // A grid of one tile without a size box, so the tile's size has to come from its coded data.
    const std::vector<std::uint8_t> unsizedGrid = EncodeHeifGrid({.columns = 1, .rows = 1}).unsized;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* error; // the start of the English text
    };
    // The grid's tile is coded as 64 x 64 although the picture is 16 x 16, hence the size in the
    // messages. Enlarging the size box as well gives the same message, so the check goes by the
    // coded size. The reference cases point items at themselves or at each other by number: dimg
    // from 1 to 1 derives item 1 from itself.
    const Case cases[] = {
        {"cut before its image data",
         {one.begin(), one.end() - 10},
         "HEIF image is not valid: the file ends before the picture does"},
        {"cut in its boxes",
         {one.begin(), one.begin() + std::ptrdiff_t(one.size() / 2)},
         "HEIF image is not valid: Invalid input"},
        {"16 x 16 declaring 65535 x 65535", WithHeifSize(one, 65535, 65535),
         "Picture too large: 65535 × 65535 pixels"},
        {"16 x 16 declaring 70000 x 16", WithHeifSize(one, 70000, 16),
         "HEIF image is not valid: Memory allocation error: Security limit exceeded"},
        {"one small tile on a 60000 x 2000 grid", WithGridCanvas(grid, 60000, 2000),
         "HEIF image is not valid: a grid of 1 x 1 tiles of 64 x 64 does not make up its 60000 "
         "x 2000 picture"},
        {"the same, its tile's size box claiming 60000 x 2000 too",
         WithHeifSize(WithGridCanvas(grid, 60000, 2000), 60000, 2000),
         "HEIF image is not valid: a grid of 1 x 1 tiles of 64 x 64 does not make up its 60000 "
         "x 2000 picture"},
        {"one small tile without a size box on a 60000 x 2000 grid",
         WithGridCanvas(unsizedGrid, 60000, 2000),
         "HEIF image is not valid: a grid of 1 x 1 tiles of 64 x 64 does not make up its 60000 "
         "x 2000 picture"},
        {"an image derived from itself", WithReferences(one, {{"dimg", 1, 1}}, 1, "iden"),
         "HEIF image is not valid: Invalid input: Unspecified: Image reference cycle"},
        {"a grid whose tile is the grid", WithReferences(grid, {{"dimg", 2, 2}}),
         "HEIF image is not valid: Invalid input: Unspecified: Image reference cycle"},
        {"a grid and its tile deriving each other",
         WithReferences(grid, {{"dimg", 2, 1}, {"dimg", 1, 2}}, 1, "iden"),
         "HEIF image is not valid: Invalid input: Unspecified: Image reference cycle"},
        {"an overlay of itself", WithReferences(one, {{"dimg", 1, 1}}, 1, "iovl"),
         "HEIF image is not valid: Invalid input: Unspecified: Image reference cycle"},
        {"thumbnails of each other", WithReferences(grid, {{"thmb", 1, 2}, {"thmb", 2, 1}}),
         "HEIF image is not valid: Invalid input"},
        {"its own alpha", WithReferences(one, {{"auxl", 1, 1}}),
         "HEIF image is not valid: Invalid input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = DecodeError(TPictureFormat::Heif, c.file);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        const long growth = PeakMemoryGrowth([&] { DecodePicture(TPictureFormat::Heif, c.file); });
        EXPECT_GE(growth, 0);
        if (PlainMemoryFigures) {
            EXPECT_LT(growth, 32 * MiB);
        }
    }
    // AV1 is optional here, so a libheif without it leaves out this one check and still runs the
    // rest of the test.
    if (HaveHeifCodec(heif_compression_AV1)) {
        // The tile's size read from its own data, its av1C holding no sequence header.
        const std::vector<std::uint8_t> avif =
            WithGridCanvas(EncodeHeifGrid({.columns = 1,
                                           .rows = 1,
                                           .tileWidth = 16,
                                           .tileHeight = 16,
                                           .codec = heif_compression_AV1,
                                           .parametersInData = true})
                               .unsized,
                           60000, 2000);
        // The message says AVIF, not HEIF, so the name follows the codec of the file.
        EXPECT_EQ(DecodeError(TPictureFormat::Heif, avif),
                  "AVIF image is not valid: a grid of 1 x 1 tiles of 16 x 16 does not make up "
                  "its 60000 x 2000 picture");
    }
    // A size box that lies about a single coded image costs only what is coded.
    const TBitmap lied = DecodePicture(TPictureFormat::Heif, WithHeifSize(one, 60000, 2000));
    // The picture takes the size of the coded image, not the 60000 of its box.
    EXPECT_EQ(lied.Width(), 16);
}

TEST(HostileFiles, SpecialFilesAreRefusedWithoutWaiting) {
    const fs::path dir = ScratchDir("special");
    const fs::path pipe = dir / "x.bmp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so a
    // reader that did not check the file's type would hang here instead of failing.
    for (const fs::path& path : {pipe, fs::path("/dev/null"), fs::path("/dev/zero")}) {
        try {
            ReadPictureFile(TPictureFormat::Bmp, path.string());
            ADD_FAILURE() << path << " loaded";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file \"" + path.string() + "\": not a regular file");
        }
    }
}

TEST(HostileFiles, AGigabyteOfJunkIsJudgedByItsHead) {
    const fs::path dir = ScratchDir("junk");
    struct Case {
        TPictureFormat format;
        std::vector<std::uint8_t> head;
        const char* text;
    };
    // Most heads begin as their format does and then go wrong, so the refusal has to come from
    // looking at the content, not from the file's length.
    const Case cases[] = {
        {TPictureFormat::Bmp, {'B', 'M', 1, 2, 3, 4}, "Bitmap image is not valid"},
        {TPictureFormat::Jpeg, {'B', 'M'}, "JPEG image is not valid: Not a JPEG file"},
        {TPictureFormat::Png, {0x89, 'P', 'N'}, "PNG image is not valid"},
        {TPictureFormat::Gif, {'G', 'I', 'F', '8', '8'}, "GIF image is not valid"},
        {TPictureFormat::Webp,
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I'},
         "WebP image is not valid"},
        {TPictureFormat::Tiff, {'I', 'I', 0, 42}, "TIFF image is not valid"},
        {TPictureFormat::Heif,
         {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'},
         "HEIF image is not valid: no HEIF or AVIF brand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path path = dir / "junk";
        WriteBytes(path, c.head);
        // The file is exactly as large as the limit allows, so it is not turned away for its size
        // and the reader has to look at its head.
        fs::resize_file(path, std::uintmax_t(MaxPictureFileSize)); // sparse: costs no disk
        EXPECT_THROW(
            {
                try {
                    ReadPictureFile(c.format, path.string());
                } catch (const EInvalidGraphic& e) {
                    EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
                    // The inner catch checks the text and throws again, so that EXPECT_THROW can
                    // check the type; an error of another type passes by the catch and fails
                    // there.
                    throw;
                }
            },
            EInvalidGraphic);
        const long growth = PeakMemoryGrowth([&] { ReadPictureFile(c.format, path.string()); });
        EXPECT_GE(growth, 0);
        // Far below the file's size, so reading it whole before judging it would show. This limit
        // applies whether or not PlainMemoryFigures holds.
        EXPECT_LT(growth, 32 * MiB);
        // The next case starts from a new file under the same name.
        fs::remove(path);
    }
}

TEST(HostileFiles, SavingThroughALinkToAMissingFileWritesThatFile) {
    const fs::path dir = ScratchDir("links");
    fs::create_directory(dir / "sub");
    const TBitmap picture(3, 2);
    struct Case {
        fs::path link;
        std::vector<std::pair<fs::path, fs::path>> links; // made in order: link, its target
        fs::path written;                                 // empty: the save must fail
    };
    // The cases share one folder, so their names must not clash. The last two cannot be saved: one
    // target lies in a folder that does not exist, the other pair of links leads round in a
    // circle.
    const Case cases[] = {
        {dir / "plain.bmp", {{dir / "plain.bmp", "made.bmp"}}, dir / "made.bmp"},
        // Relative targets are read from the folder of the link that holds them.
        {dir / "sub" / "up.bmp",
         {{dir / "sub" / "up.bmp", "../up-target.bmp"}},
         dir / "up-target.bmp"},
        {dir / "chain.bmp",
         {{dir / "chain.bmp", "sub/hop"}, {dir / "sub" / "hop", dir / "sub" / "end.bmp"}},
         dir / "sub" / "end.bmp"},
        {dir / "nowhere.bmp", {{dir / "nowhere.bmp", "missing/x.bmp"}}, {}},
        {dir / "loop.bmp", {{dir / "loop.bmp", "loop2.bmp"}, {dir / "loop2.bmp", "loop.bmp"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // A link can be made before its target exists, which is what leaves these links dangling.
        for (const auto& [link, target] : c.links)
            fs::create_symlink(target, link);
        if (c.written.empty()) {
            try {
                WritePictureFile(TPictureFormat::Bmp, picture, c.link.string());
                ADD_FAILURE() << "saved";
            } catch (const EInOutError& e) {
                // The error must name the path that was asked for, not the target the link led to.
                EXPECT_NE(std::string(e.what()).find(c.link.string()), std::string::npos);
            }
            // A failed save must not create the missing folder on its way.
            EXPECT_FALSE(fs::exists(dir / "missing"));
        } else {
            WritePictureFile(TPictureFormat::Bmp, picture, c.link.string());
            // Reading by the target's own path shows that the data arrived there, and the width of
            // 3 that it is this picture.
            EXPECT_EQ(ReadPictureFile(TPictureFormat::Bmp, c.written.string()).Width(), 3);
        }
        // Saving by renaming a new file over the link would pass the check above only by chance
        // and would destroy the link; is_symlink looks at the link itself without following it.
        for (const auto& [link, target] : c.links)
            EXPECT_TRUE(fs::is_symlink(link)) << link << " is kept";
    }
}
