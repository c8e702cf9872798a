/*
 * Checks the picture readers and writers end to end: stored fixtures are decoded and compared
 * pixel by pixel, generated bitmaps are encoded and decoded again, and damaged bytes must be
 * refused with a given error type and message. Gradient supplies many of the source pictures,
 * ExpectSamePicture and ExpectSameColours judge round trips strictly or by visible colour, and
 * ExpectRejected puts bytes in a scratch file and reads them as a picture file. PutU32 and
 * WithPngChunk patch chosen fields of good files to make bad ones. The last tests cover the file
 * side: read errors, replacement on saving, a write that hits a size limit, and the reduced first
 * look at a JPEG.
 */
#include "formats/PictureFiles.h"

#include "formats/Codecs.h"
#include "platform/Errors.h"
#include "support/ScratchFiles.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

using namespace tavrix;
using tavrix::test::ReadBytes;
using tavrix::test::ScratchDir;
using tavrix::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Without TAVRIX_FIXTURES the path is relative, so the tests must then run from the folder that
// contains tests/fixtures.
std::string Fixture(const std::string& name) {
    const char* dir = std::getenv("TAVRIX_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/" + name;
}

std::vector<std::uint8_t> Bytes(const std::string& name) {
    return ReadBytes(Fixture(name));
}

// Draws in 24 bits, because the loop writes three bytes a pixel, and only then converts to pf; for
// indexed formats the palette and indexes are therefore whatever SetPixelFormat produces. The
// first byte of a pixel rises from 0 to 255 across the width, the second down the height, and the
// third mixes both so that swapped rows or columns show up.
TBitmap Gradient(int w, int h, TPixelFormat pf = pf24bit) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.Row(y);
        for (int x = 0; x < w; ++x) {
            // The max keeps the divisor at 1 for a picture one pixel wide, which the BMP round
            // trip uses; its only column then gets 0.
            row[3 * x] = std::uint8_t(x * 255 / std::max(w - 1, 1));
            row[3 * x + 1] = std::uint8_t(y * 255 / std::max(h - 1, 1));
            row[3 * x + 2] = std::uint8_t((x * 7 + y * 13) % 256);
        }
    }
    b.SetPixelFormat(pf);
    return b;
}

// Same size, format, palette and pixel bits (padding and bits past the last pixel ignored).
void ExpectSamePicture(const TBitmap& a, const TBitmap& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
    EXPECT_EQ(a.Palette(), b.Palette());
    // Whole bytes are compared with memcmp and the rest under a mask, since the unused bits of a
    // row may differ. A row of 13 pixels at 1 bit has 13 bits: one whole byte, then 5 bits for
    // which 0xFF00 >> 5 leaves 0xF8, the top five bits of the next byte.
    const int bits = a.Width() * BitsPerPixel(a.PixelFormat());
    for (int y = 0; y < a.Height(); ++y) {
        ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), std::size_t(bits / 8)), 0) << "row " << y;
        if (bits % 8) {
            const std::uint8_t mask = std::uint8_t(0xFF00 >> (bits % 8));
            ASSERT_EQ(a.Row(y)[bits / 8] & mask, b.Row(y)[bits / 8] & mask) << "row " << y;
        }
    }
}

// Compares the colours that Pixel reports and not the stored bits, so the two pictures may differ
// in pixel format and palette. The ASSERT macros leave only this helper at the first difference;
// the calling test goes on.
void ExpectSameColours(const TBitmap& a, const TBitmap& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

// Reads bytes from a file: the read must throw E with text in its message.
template <class E>
void ExpectRejected(TPictureFormat format, const std::vector<std::uint8_t>& bytes,
                    const std::string& text, const std::string& what) {
    SCOPED_TRACE(what);
    // Each error type E has its own copy of this static, so ScratchDir runs once for each type and
    // later calls overwrite the same file.
    static const fs::path path = ScratchDir("rejected") / "broken";
    WriteBytes(path, bytes);
    // An exception of type E or derived from it is judged by its message; any other standard
    // exception falls to the second handler and fails as the wrong kind. E may thus be a base
    // class, as the tests on cut files use it.
    try {
        ReadPictureFile(format, path.string());
        ADD_FAILURE() << "loaded without an error";
    } catch (const E& e) {
        EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong kind of error: " << e.what();
    }
}

// Writes v with its lowest byte first, the byte order of BMP headers. Four bytes are always
// written, so at + 3 must lie inside b, and a 16-bit field cannot be patched without giving its
// neighbour a value too.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// Replaces the data of the first PNG chunk of the given type and fixes its CRC.
std::vector<std::uint8_t> WithPngChunk(std::vector<std::uint8_t> png, const char* type,
                                       const std::vector<std::uint8_t>& data) {
    // Chunks start after the 8-byte PNG signature. Each one takes 4 bytes of length, 4 of type,
    // the data and 4 of CRC, so the next starts 12 + length further on. The wanted type must be
    // present, since the walk ends only on a match.
    std::size_t at = 8;
    for (;;) {
        const std::uint32_t length =
            (std::uint32_t(png[at]) << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) {
            // Sized up front: GCC's bounds warning misreads inserts into a short vector.
            std::vector<std::uint8_t> chunk(8 + data.size());
            // PNG stores numbers with the highest byte first, and the length counts the data
            // alone, without type or CRC.
            for (int i = 0; i < 4; ++i)
                chunk[std::size_t(i)] = std::uint8_t(data.size() >> (24 - 8 * i));
            std::memcpy(&chunk[4], type, 4);
            std::copy(data.begin(), data.end(), chunk.begin() + 8);
            // The CRC covers the type and the data but not the length field, hence the start at
            // byte 4. With a correct CRC a reader gets past the checksum and has to judge the new
            // content itself.
            const std::uint32_t crc =
                std::uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
            for (int i = 3; i >= 0; --i)
                chunk.push_back(std::uint8_t(crc >> (8 * i)));
            // The old chunk is removed whole, by its own length, before the new one goes in at the
            // same offset, because the new data may be longer or shorter than the old.
            png.erase(png.begin() + std::ptrdiff_t(at),
                      png.begin() + std::ptrdiff_t(at + 12 + length));
            png.insert(png.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
            return png;
        }
        at += 12 + length;
    }
}

constexpr TColor Yellow = RGBColor(255, 255, 0), Red = RGBColor(255, 0, 0),
                 Lime = RGBColor(0, 255, 0), Blue = RGBColor(0, 0, 255),
                 White = RGBColor(255, 255, 255), Black = RGBColor(0, 0, 0);

struct PixelCheck {
    int x, y;
    TColor colour;
};

// The stripes most fixtures show: columns of two red, lime, blue, white; (0, 0) yellow.
const std::initializer_list<PixelCheck> Stripes = {{0, 0, Yellow}, {1, 0, Red},   {0, 3, Red},
                                                   {3, 1, Lime},   {2, 3, Lime},  {4, 0, Blue},
                                                   {5, 3, Blue},   {7, 0, White}, {6, 3, White}};

} // namespace

// Matching ignores letter case but needs the whole extension with its dot: .jp and .jpgg are each
// one letter away from .jpg and give no format.
TEST(PictureFiles, FormatFromExtensionKnowsTheFormatsByName) {
    const std::pair<const char*, std::optional<TPictureFormat>> cases[] = {
        {".bmp", TPictureFormat::Bmp},
        {".BMP", TPictureFormat::Bmp},
        {".jpg", TPictureFormat::Jpeg},
        {".Jpeg", TPictureFormat::Jpeg},
        {".JPE", TPictureFormat::Jpeg},
        {".jfif", TPictureFormat::Jpeg},
        {".gif", TPictureFormat::Gif},
        {".PnG", TPictureFormat::Png},
        {".jpgg", std::nullopt},
        {".jp", std::nullopt},
        {".webp", TPictureFormat::Webp},
        {".WebP", TPictureFormat::Webp},
        {".tif", TPictureFormat::Tiff},
        {".TIFF", TPictureFormat::Tiff},
        {".tga", std::nullopt},
        {".tiff2", std::nullopt},
        {"", std::nullopt},
        {"jpeg", std::nullopt}, // the dot belongs to the extension
    };
    for (const auto& [extension, format] : cases)
        EXPECT_EQ(FormatFromExtension(extension), format) << extension;
}

// The letter case is kept, and a dot in a folder name does not count. Unlike
// std::filesystem::path::extension, a name made of nothing but .bmp has that extension.
TEST(PictureFiles, ExtensionIsFromTheLastDotOfTheNamePart) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/photo.JPG", ".JPG"}, {"/tmp/a.png.jpg", ".jpg"}, {"/tmp/none", ""},
        {"/tmp/dir.d/none", ""},    {"/tmp/.bmp", ".bmp"},      {"name.", "."},
        {"/tmp/x.tar.gz", ".gz"},   {"фото.Png", ".Png"},
    };
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(ExtensionOfPath(name), extension) << name;
}

TEST(PictureFiles, FixturesDecodeToTheirPixels) {
    struct Case {
        const char* file;
        TPictureFormat format;
        TPixelFormat pixelFormat;
        int width, height;
        std::vector<PixelCheck> pixels;
        int tolerance; // per channel, for lossy files
    };
    const auto B = TPictureFormat::Bmp, J = TPictureFormat::Jpeg, P = TPictureFormat::Png,
               G = TPictureFormat::Gif;
    // The 16 x 16 JPEG fixtures are sampled well inside each 8 x 8 quarter, away from the borders
    // between colours, where lossy coding blurs most.
    const std::vector<PixelCheck> quadrants = {
        {3, 3, Red}, {12, 4, Lime}, {4, 12, Blue}, {12, 12, White}};
    // Transparent pixels are expected blended over white: in the second row of png-grey-alpha.png,
    // black at alpha 1/3 gives 255 * 2/3 = 170 and at 2/3 gives 85. Half transparency gives a
    // value between 127 and 128, so those files get a tolerance of 1. In the turned TIFF a stored
    // pixel (x, y) is shown at (3 - y, x), which takes the yellow corner from (0, 0) to (3, 0) and
    // makes the 8 x 4 picture 4 x 8.
    const Case cases[] = {
        {"bmp1.bmp",
         B,
         pf1bit,
         8,
         4,
         {{0, 0, White}, {1, 0, Black}, {3, 3, Black}, {4, 0, White}, {7, 3, White}},
         0},
        {"bmp4.bmp", B, pf4bit, 8, 4, Stripes, 0},
        {"bmp4-core.bmp", B, pf4bit, 8, 4, Stripes, 0}, // 12-byte header, 3-byte palette
        {"bmp4-v5.bmp", B, pf4bit, 8, 4, Stripes, 0},   // 124-byte header
        {"bmp4-rle.bmp",
         B,
         pf4bit,
         5,
         3, // run, jump and literal
         {{0, 0, Blue},
          {1, 0, Red},
          {2, 0, Blue},
          {3, 0, Black},
          {2, 1, Black},
          {0, 2, Red},
          {1, 2, Lime},
          {4, 2, Red}},
         0},
        {"bmp8.bmp", B, pf8bit, 8, 8, Stripes, 0},
        {"bmp8-rle.bmp", B, pf8bit, 8, 8, Stripes, 0},
        {"bmp16-565.bmp", B, pf16bit, 8, 4, Stripes, 0},
        {"bmp16-555.bmp", B, pf15bit, 8, 4, Stripes, 0},
        {"bmp16-4444.bmp", B, pf24bit, 8, 4, Stripes, 0}, // other masks widen to 24 bits
        {"bmp24.bmp", B, pf24bit, 8, 4, Stripes, 0},
        {"bmp24-v5.bmp", B, pf24bit, 8, 4, Stripes, 0},
        {"bmp24-topdown.bmp", B, pf24bit, 8, 4, Stripes, 0},
        {"bmp32-v5.bmp", B, pf32bit, 8, 4, Stripes, 0}, // bit fields with alpha
        {"jpeg-colour.jpg", J, pf24bit, 16, 16, quadrants, 24},
        {"jpeg-cmyk.jpg", J, pf24bit, 16, 16, quadrants, 24},
        {"jpeg-grey.jpg",
         J,
         pf8bit,
         16,
         16,
         {{12, 12, White}, {3, 3, RGBColor(54, 54, 54)}, {4, 12, RGBColor(18, 18, 18)}},
         24},
        {"png-palette.png", P, pf8bit, 8, 4, Stripes, 0},
        {"png-palette-trns.png",
         P,
         pf8bit,
         8,
         4,
         {{0, 0, Yellow}, {1, 0, Red}, {3, 1, White}, {4, 0, Blue}},
         0},
        // alpha 0, 1/3, 2/3, 1 by column over white
        {"png-grey-alpha.png",
         P,
         pf8bit,
         4,
         2,
         {{0, 0, White},
          {3, 0, White},
          {0, 1, White},
          {1, 1, RGBColor(170, 170, 170)},
          {2, 1, RGBColor(85, 85, 85)},
          {3, 1, Black}},
         0},
        {"png-grey16.png", P, pf8bit, 8, 4, {{7, 0, White}}, 0},
        // half transparent: halfway to white
        {"png-rgba16.png",
         P,
         pf24bit,
         8,
         4,
         {{1, 0, RGBColor(255, 127, 127)}, {4, 0, RGBColor(127, 127, 255)}, {7, 3, White}},
         1},
        {"png-rgba-interlaced.png",
         P,
         pf24bit,
         8,
         4,
         {{1, 0, RGBColor(255, 127, 127)}, {3, 3, RGBColor(127, 255, 127)}, {7, 3, White}},
         1},
        {"gif-transparent.gif",
         G,
         pf8bit,
         8,
         4,
         {{0, 0, Yellow}, {1, 0, Red}, {3, 1, White}, {2, 3, White}, {4, 0, Blue}},
         0},
        {"gif-interlaced.gif", G, pf8bit, 8, 4, Stripes, 0},
        {"gif-two-frames.gif", G, pf8bit, 3, 2, {{0, 0, Red}, {2, 1, Red}}, 0}, // the first frame
        // The screen ends where the image does.
        {"gif-offset.gif",
         G,
         pf8bit,
         4,
         3,
         {{2, 1, Red}, {3, 2, Red}, {0, 0, White}, {3, 0, White}, {1, 2, White}},
         0},
        {"webp-lossless.webp", TPictureFormat::Webp, pf24bit, 8, 4, Stripes, 0},
        {"webp-transparent.webp", // lime made transparent: white
         TPictureFormat::Webp,
         pf24bit,
         8,
         4,
         {{0, 0, Yellow}, {1, 0, Red}, {3, 1, White}, {2, 3, White}, {4, 0, Blue}},
         0},
        {"tiff-rgb-lzw.tif", TPictureFormat::Tiff, pf24bit, 8, 4, Stripes, 0},
        {"tiff-palette.tif", TPictureFormat::Tiff, pf4bit, 8, 4, Stripes, 0},
        {"tiff-tiled-turned.tif", // a tiled RGB file stored turned (orientation 6)
         TPictureFormat::Tiff,
         pf24bit,
         4,
         8,
         {{0, 0, Red}, {3, 0, Yellow}, {0, 7, White}, {3, 4, Blue}, {1, 2, Lime}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TBitmap picture;
        ASSERT_NO_THROW(picture = ReadPictureFile(c.format, Fixture(c.file)));
        EXPECT_EQ(picture.PixelFormat(), c.pixelFormat);
        // The size checks are fatal because the positions that follow are chosen for the expected
        // size and could lie outside a smaller picture.
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        for (const PixelCheck& p : c.pixels) {
            const TColor got = picture.Pixel(p.x, p.y);
            // Channels are compared one by one, since a small difference in the packed colour
            // value would say nothing about how far apart two colours are. With a tolerance of 0
            // this is an exact match.
            const int channels[3][2] = {{GetRValue(got), GetRValue(p.colour)},
                                        {GetGValue(got), GetGValue(p.colour)},
                                        {GetBValue(got), GetBValue(p.colour)}};
            for (const auto& ch : channels)
                EXPECT_LE(std::abs(ch[0] - ch[1]), c.tolerance)
                    << "pixel " << p.x << "," << p.y << " is " << std::hex << got << " not "
                    << p.colour;
        }
    }
    // Greyscale pictures hold 256 greys; the stored palette of a BMP is kept.
    TBitmap grey = ReadPictureFile(TPictureFormat::Jpeg, Fixture("jpeg-grey.jpg"));
    ASSERT_EQ(grey.Palette().size(), 256u);
    // In the grey palette an index equals its grey level, so entry 77 is the grey 77.
    EXPECT_EQ(grey.Palette()[77], (TPaletteEntry{77, 77, 77}));
    // The file's four colours stay four, although a 4-bit picture could address sixteen.
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Bmp, Fixture("bmp4-rle.bmp")).Palette().size(), 4u);
}

TEST(PictureFiles, BmpRoundTripKeepsFormatPaletteAndPixels) {
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        // Both widths leave rows that need padding to the 4-byte boundary of BMP: at 24 bits, 1
        // pixel takes 3 bytes and 13 pixels take 39. At 1 bit, 13 pixels also end in the middle of
        // a byte.
        for (int width : {1, 13}) {
            SCOPED_TRACE(testing::Message() << "format " << pf << " width " << width);
            TBitmap source = Gradient(width, 7, pf);
            if (pf == pf32bit) source.Row(2)[3] = 77; // the fourth byte goes along untouched
            // A palette of 100 entries shows that the stored colour count survives and is not
            // rounded up to 256. The pixels are rewritten as well, because the indexes from
            // Gradient belong to the palette being replaced; the remainder by 100 keeps each new
            // index inside it.
            if (pf == pf8bit) {
                TPalette own;
                for (int i = 0; i < 100; ++i)
                    own.push_back({std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(255 - i)});
                source.SetPalette(own);
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < width; ++x)
                        source.Row(y)[x] = std::uint8_t((x * 7 + y * 11) % 100);
            }
            const TBitmap back =
                DecodePicture(TPictureFormat::Bmp, EncodePicture(TPictureFormat::Bmp, source));
            ExpectSamePicture(back, source);
        }
    }
}

TEST(PictureFiles, PngAndGifKeepPalettePicturesAndPngKeepsTrueColour) {
    const TBitmap photo = Gradient(21, 9);
    ExpectSamePicture(DecodePicture(TPictureFormat::Png, EncodePicture(TPictureFormat::Png, photo)),
                      photo);
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit}) {
        SCOPED_TRACE(testing::Message() << "format " << pf);
        const TBitmap indexed = Gradient(21, 9, pf);
        const TBitmap png =
            DecodePicture(TPictureFormat::Png, EncodePicture(TPictureFormat::Png, indexed));
        // PNG must return the palette itself entry for entry, while for GIF only the resulting
        // colours and the 8-bit format are checked, so a 1-bit or 4-bit source may come back with
        // a different palette.
        EXPECT_EQ(png.Palette(), indexed.Palette());
        ExpectSameColours(png, indexed);
        const TBitmap gif =
            DecodePicture(TPictureFormat::Gif, EncodePicture(TPictureFormat::Gif, indexed));
        EXPECT_EQ(gif.PixelFormat(), pf8bit);
        ExpectSameColours(gif, indexed);
    }
    // A palette shorter than the indexes in use: those pixels are black, and stay so.
    TBitmap shortPalette = Gradient(4, 1, pf8bit);
    // The PNG and GIF readers refuse an index beyond the stored palette, as the test of broken
    // files shows, so this round trip passes only if the encoders do not write the short palette
    // together with the indexes as they stand.
    shortPalette.SetPalette({{10, 20, 30}});
    // Index 0 is the one entry left, so the first pixel must come back as (10, 20, 30) next to the
    // pixels that have no entry.
    shortPalette.Row(0)[0] = 0;
    for (TPictureFormat f : {TPictureFormat::Bmp, TPictureFormat::Png, TPictureFormat::Gif})
        ExpectSameColours(DecodePicture(f, EncodePicture(f, shortPalette)), shortPalette);
}

TEST(PictureFiles, GifOfATrueColourPictureUsesTheNearestWebColours) {
    const TBitmap photo = Gradient(64, 48);
    const TBitmap gif =
        DecodePicture(TPictureFormat::Gif, EncodePicture(TPictureFormat::Gif, photo));
    ASSERT_EQ(gif.PixelFormat(), pf8bit);
    // Six levels a channel make 6 * 6 * 6 = 216 colours. GIF colour tables hold a power of two
    // entries, so the next size that fits is 256.
    EXPECT_EQ(gif.Palette().size(), 256u);
    // Rounds to the nearest multiple of 51 in whole numbers: 25 gives 50 / 51 = 0, so 0, while 26
    // gives 51 / 51 = 1, so 51.
    auto nearest = [](int v) { return (v + 25) / 51 * 51; };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The expected colour depends on this pixel alone, so an encoder that dithered,
            // spreading the error over neighbours, would fail here.
            const TColor c = photo.Pixel(x, y);
            ASSERT_EQ(gif.Pixel(x, y),
                      RGBColor(nearest(GetRValue(c)), nearest(GetGValue(c)), nearest(GetBValue(c))))
                << x << "," << y;
        }
    // Level boundaries: 25 is nearer 0, 26 nearer 51, 229 nearer 204, 230 nearer 255.
    TBitmap edges(4, 1);
    edges.SetPixel(0, 0, RGBColor(25, 26, 229));
    // 128 and 127 lie on either side of the middle between two levels: 153 / 51 = 3 gives 153, and
    // 152 / 51 = 2 gives 102.
    edges.SetPixel(1, 0, RGBColor(230, 128, 127));
    const TBitmap e = DecodePicture(TPictureFormat::Gif, EncodePicture(TPictureFormat::Gif, edges));
    EXPECT_EQ(e.Pixel(0, 0), RGBColor(0, 51, 204));
    EXPECT_EQ(e.Pixel(1, 0), RGBColor(255, 153, 102));
}

TEST(PictureFiles, JpegAtQuality100DecodesCloseToItsSource) {
    TBitmap smooth(64, 48);
    // No channel wraps at this size: the highest values are 4 * 63 = 252 and 5 * 47 = 235, and the
    // third channel falls no lower than 255 - 2 * 110 = 35. A wrap would put a hard edge in the
    // picture, which JPEG reproduces badly, and the limit on the error would no longer suit it.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            smooth.SetPixel(x, y, RGBColor(4 * x, 5 * y, 255 - 2 * (x + y)));
    for (TPixelFormat pf : {pf24bit, pf32bit, pf16bit}) {
        TBitmap source = smooth;
        // The comparison below uses the converted source and not the smooth original, so the bits
        // lost in going to 16 bits do not count as JPEG error.
        source.SetPixelFormat(pf);
        const TBitmap back =
            DecodePicture(TPictureFormat::Jpeg, EncodePicture(TPictureFormat::Jpeg, source));
        ASSERT_EQ(back.PixelFormat(), pf24bit);
        // Only the largest difference over all pixels and channels is kept, so a bad result gives
        // one failure for each format and not thousands.
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const TColor a = source.Pixel(x, y), b = back.Pixel(x, y);
                worst = std::max({worst, std::abs(GetRValue(a) - GetRValue(b)),
                                  std::abs(GetGValue(a) - GetGValue(b)),
                                  std::abs(GetBValue(a) - GetBValue(b))});
            }
        EXPECT_LE(worst, 8) << "format " << pf;
    }
}

// Saving writes the encoders' own growing buffers; a picture of noise, far past one
// compressed chunk, must come out as the in-memory encoding does and read back whole.
TEST(PictureFiles, NoisyPicturesSaveWhole) {
    TBitmap noise(701, 503);
    // The fixed seed makes the same noise on each run. The unsigned product wraps modulo 2^32 by
    // design, and the top byte is taken because the low bits of such a generator repeat after
    // short periods. The picture holds 3 * 701 * 503 = 1,057,809 bytes that hardly compress.
    std::uint32_t seed = 12345;
    for (int y = 0; y < noise.Height(); ++y)
        for (int i = 0; i < 3 * noise.Width(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            noise.Row(y)[i] = std::uint8_t(seed >> 24);
        }
    const fs::path dir = ScratchDir("noise");
    for (TPictureFormat f :
         {TPictureFormat::Png, TPictureFormat::Jpeg, TPictureFormat::Webp, TPictureFormat::Tiff}) {
        const std::string path = (dir / (std::string("n") + ExtensionOf(f))).string();
        WritePictureFile(f, noise, path);
        // Comparing with a second, separate encoding requires the encoders to give the same bytes
        // for the same picture each time.
        EXPECT_EQ(ReadBytes(path), EncodePicture(f, noise)) << ExtensionOf(f);
        const TBitmap back = ReadPictureFile(f, path);
        EXPECT_EQ(back.Width(), noise.Width());
        EXPECT_EQ(back.Height(), noise.Height());
        // JPEG is the only lossy format here, so WebP too has to be written without loss.
        if (f != TPictureFormat::Jpeg) ExpectSamePicture(back, noise);
    }
}

TEST(TOutputBuffer, GrowsAndKeepsWhatWasWritten) {
    codecs::TOutputBuffer out(10);
    std::vector<std::uint8_t> expected;
    // 3000 pieces of 7 bytes make 21,000 bytes, far more than the 10 given to the constructor. The
    // first two bytes hold the number of the piece, so a piece lost, repeated or moved while the
    // buffer grows shows in the comparison.
    for (int i = 0; i < 3000; ++i) {
        const std::uint8_t piece[7] = {std::uint8_t(i), std::uint8_t(i >> 8), 1, 2, 3, 4, 5};
        out.Append(piece, sizeof piece);
        expected.insert(expected.end(), piece, piece + sizeof piece);
    }
    // Reserve has to leave this much room beyond the bytes already written, and neither lose those
    // bytes nor count the new room as content.
    out.Reserve(100000);
    EXPECT_GE(out.Room(), 100000u);
    EXPECT_EQ(out.ToVector(), expected);
}

TEST(PictureFiles, BrokenFilesAreRejectedAndTheTargetKept) {
    const auto B = TPictureFormat::Bmp, J = TPictureFormat::Jpeg, P = TPictureFormat::Png,
               G = TPictureFormat::Gif;
    // Cut short: in the header, and inside the pixel data.
    struct Cut {
        const char* file;
        TPictureFormat format;
        const char* text;
        std::size_t dataCut; // a length that ends inside the pixel data
    };
    // The PNG rows leave the cut at 0, because it is found below by looking for the image data
    // chunk.
    const Cut cuts[] = {
        {"bmp24.bmp", B, "Bitmap image is not valid", 149},
        {"bmp8-rle.bmp", B, "Bitmap image is not valid", 1150},
        {"bmp4-rle.bmp", B, "Bitmap image is not valid", 80},
        {"bmp16-4444.bmp", B, "Bitmap image is not valid", 190},
        {"jpeg-colour.jpg", J, "JPEG image is not valid", 280},
        {"png-rgba16.png", P, "PNG image is not valid", 0},
        {"png-rgba-interlaced.png", P, "PNG image is not valid", 0},
        {"gif-transparent.gif", G, "GIF image is not valid", 95},
    };
    for (const Cut& c : cuts) {
        const std::vector<std::uint8_t> whole = Bytes(c.file);
        std::size_t dataCut = c.dataCut;
        if (c.format == P) { // a few bytes into the image data
            // i is where the chunk type starts and the data follows 4 bytes later, so a cut at i +
            // 10 leaves six bytes of image data.
            for (std::size_t i = 8; i + 4 < whole.size(); ++i)
                if (std::memcmp(&whole[i], "IDAT", 4) == 0) dataCut = i + 10;
        }
        // The fixed lengths reach the early checks: an empty file, a single byte, 7 bytes (one
        // short of the PNG signature), and 20 bytes, which ends inside the first header of a BMP
        // or PNG.
        for (std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(20),
                                   whole.size() / 2, dataCut}) {
            const std::vector<std::uint8_t> part(whole.begin(),
                                                 whole.begin() + std::ptrdiff_t(length));
            // The base class std::runtime_error is enough here: what is fixed for a cut file is
            // the message, not the exact error type.
            ExpectRejected<std::runtime_error>(
                c.format, part, c.text, std::string(c.file) + " cut to " + std::to_string(length));
        }
    }

    // Lying BMP headers.
    const std::vector<std::uint8_t> bmp = Bytes("bmp24.bmp");
    struct Patch {
        std::size_t at;
        std::uint32_t value;
        const char* what;
    };
    // Each value is written as four bytes, so a 16-bit field is patched together with the one
    // after it. The planes case at offset 26 therefore puts 2 in the plane count and repeats the
    // correct 24 bits per pixel in the upper half, leaving the planes as the only wrong field.
    const Patch patches[] = {
        {0, 0x4D42 ^ 0x0101, "signature"},
        {14, 20, "header size"},
        {28, 7 | (1 << 16), "bits per pixel"},
        {26, 2 | (24 << 16), "planes"},
        {30, 4, "embedded JPEG"},
        {18, 0, "zero width"},
        {18, 0xFFFFFFF0, "negative width"},
        {10, 5000, "data offset"},
        {18, 100000, "width beyond the data"},
        {22, 0x7FFFFFFF, "height beyond the data"},
        {30, 1, "run lengths at 24 bits"},
    };
    for (const Patch& p : patches) {
        std::vector<std::uint8_t> broken = bmp;
        // The signature is only two bytes long; a four-byte write here would also change the file
        // size field behind it.
        if (p.at == 0)
            broken[0] = 'X';
        else
            PutU32(broken, p.at, p.value);
        ExpectRejected<EInvalidGraphic>(B, broken, InvalidBitmapText, p.what);
    }
    ExpectRejected<EInvalidGraphic>(B, Bytes("broken-bmp-index.bmp"), InvalidBitmapText,
                                    "palette index");
    ExpectRejected<EInvalidGraphic>(B, Bytes("png-palette.png"), InvalidBitmapText,
                                    "not a BMP at all");

    // Sizes no picture may have, in files small enough to hold them compressed.
    std::vector<std::uint8_t> huge = Bytes("bmp8-rle.bmp");
    // In run-length data the file length does not bound the picture size, so 60000 x 60000 cannot
    // be refused for missing data as the uncompressed cases above are. It has to fail on size,
    // with a different error type.
    PutU32(huge, 18, 60000);
    PutU32(huge, 22, 60000);
    ExpectRejected<EOutOfResources>(B, huge, "Picture too large", "huge run-length BMP");
    std::vector<std::uint8_t> jpeg = Bytes("jpeg-colour.jpg");
    // Looks for the frame header, marker C0 (baseline) or C2 (progressive), starting after the
    // two-byte start marker. Behind the marker come two bytes of length and one of precision, so
    // height and width are at i + 5 to i + 8; the loop condition keeps these inside the file.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xF0; // 61680 x 61680
            break;
        }
    ExpectRejected<EOutOfResources>(J, jpeg, "Picture too large", "huge JPEG");
    const std::vector<std::uint8_t> png = Bytes("png-rgba16.png");
    // Width and height come first, highest byte first: 0x7530 is 30000, which makes 900 million
    // pixels. The bytes behind them are 16 bits a channel and colour type 6, RGB with alpha.
    const std::vector<std::uint8_t> ihdr30000 = {0,    0,  0x75, 0x30, 0, 0, 0x75,
                                                 0x30, 16, 6,    0,    0, 0};
    ExpectRejected<EOutOfResources>(P, WithPngChunk(png, "IHDR", ihdr30000), "Picture too large",
                                    "huge PNG");
    // 0x11170 is 70000. With a height of 1 the picture is small in area, so the width alone is at
    // fault, and the error is that of an invalid file and not of one too large.
    const std::vector<std::uint8_t> ihdr70000 = {0, 1, 0x11, 0x70, 0, 0, 0, 1, 16, 6, 0, 0, 0};
    ExpectRejected<EInvalidGraphic>(P, WithPngChunk(png, "IHDR", ihdr70000),
                                    "PNG image is not valid", "PNG wider than 65535");
    std::vector<std::uint8_t> gif = Bytes("gif-transparent.gif");
    // The fixed part of a GIF is 13 bytes, with its flags in byte 10. If the top bit is set, a
    // colour table of 3 * 2^(n + 1) bytes follows, n being the low three bits: n = 1 gives 3 << 2
    // = 12 bytes, or four colours.
    std::size_t image = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    while (gif[image] != ',') // past one-block extensions
        image += gif[image] == '!' ? 2 + 1 + gif[image + 2] + 1 : 1;
    // The comma is followed by two bytes each of left, top, width and height, so width and height
    // are the four bytes from image + 5.
    for (std::size_t i = image + 5; i < image + 9; ++i)
        gif[i] = 0xF0; // an image of 61680 x 61680
    ExpectRejected<EOutOfResources>(G, gif, "Picture too large", "huge GIF");

    // Damaged compressed data and wrong signatures.
    std::vector<std::uint8_t> badCrc = png;
    // i + 6 is the third byte of the chunk's data. The stored CRC is left as it was and so no
    // longer matches.
    for (std::size_t i = 8; i + 4 < badCrc.size(); ++i)
        if (std::memcmp(&badCrc[i], "IDAT", 4) == 0) badCrc[i + 6] ^= 0x55;
    ExpectRejected<EInvalidGraphic>(P, badCrc, "PNG image is not valid",
                                    "PNG data with a wrong checksum");
    // WithPngChunk writes a correct CRC, so unlike the case before, this one gets past the
    // checksum and has to fail in decompression.
    ExpectRejected<EInvalidGraphic>(P,
                                    WithPngChunk(png, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}),
                                    "PNG image is not valid", "PNG data that does not inflate");
    ExpectRejected<EInvalidGraphic>(J, Bytes("png-palette.png"), "JPEG image is not valid",
                                    "not a JPEG");
    ExpectRejected<EInvalidGraphic>(P, Bytes("jpeg-colour.jpg"), "PNG image is not valid",
                                    "not a PNG");
    ExpectRejected<EInvalidGraphic>(G, Bytes("bmp8.bmp"), "GIF image is not valid", "not a GIF");

    // Palette indexes beyond the palette, in PNG and GIF.
    TBitmap indexed(4, 2, pf8bit);
    // Index 200 is lawful in the files as encoded; it is the shortening of the palette afterwards
    // that puts it out of range.
    indexed.Row(1)[3] = 200;
    const std::vector<std::uint8_t> pngIndexed = EncodePicture(P, indexed);
    // Six bytes are two palette entries, so only the indexes 0 and 1 remain valid.
    ExpectRejected<EInvalidGraphic>(P, WithPngChunk(pngIndexed, "PLTE", {0, 0, 0, 255, 255, 255}),
                                    "palette lacks", "PNG palette index");
    std::vector<std::uint8_t> gifIndexed = EncodePicture(G, indexed);
    // The cut below assumes a full table of 768 bytes from offset 13; with a smaller one it would
    // remove the blocks behind it and test something else.
    ASSERT_EQ(gifIndexed[10] & 0x87, 0x87); // a global table of 256 entries
    gifIndexed[10] &= 0xF8;                 // says 2 entries
    // Keeps the first two entries, 6 bytes, and drops the rest, so that the next block starts just
    // where the changed flags say the table ends.
    gifIndexed.erase(gifIndexed.begin() + 13 + 6, gifIndexed.begin() + 13 + 768);
    ExpectRejected<EInvalidGraphic>(G, gifIndexed, "palette lacks", "GIF palette index");
}

TEST(PictureFiles, ReadingFailuresNameTheFile) {
    const fs::path dir = ScratchDir("read");
    // The second path is a folder: it exists but cannot be read as a picture, and it must give the
    // same error type as a missing file, with its path in the message.
    for (const fs::path& path : {dir / "missing.png", dir}) {
        try {
            ReadPictureFile(TPictureFormat::Png, path.string());
            ADD_FAILURE() << path;
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
}

TEST(PictureFiles, SavingReplacesAtomicallyAndFailuresLeaveNoTrace) {
    const fs::path dir = ScratchDir("save");
    const fs::path target = dir / "picture.bmp";
    const TBitmap first = Gradient(9, 5), second = Gradient(30, 20, pf8bit);
    WritePictureFile(TPictureFormat::Bmp, first, target.string());
    ::chmod(target.c_str(), 0640);
    // The mode set just before differs from what a newly created file usually gets, so a
    // replacement that did not carry it over would show in the permission check.
    WritePictureFile(TPictureFormat::Bmp, second, target.string());
    ExpectSamePicture(ReadPictureFile(TPictureFormat::Bmp, target.string()), second);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640))
        << "the replaced file keeps its mode";
    const std::vector<std::uint8_t> saved = ReadBytes(target.string());

    // After each failed save three things must hold: the error names the path asked for, the
    // target still has the bytes in saved, and the folder holds nothing new. Apart from the target
    // it may contain one entry, the sub-folder, so that has to exist before the first call; a
    // temporary file left behind would make two.
    auto expectFailure = [&](const fs::path& path, const TBitmap& picture, const char* what) {
        SCOPED_TRACE(what);
        try {
            WritePictureFile(TPictureFormat::Bmp, picture, path.string());
            ADD_FAILURE() << "saved without an error";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadBytes(target.string()), saved);
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            entries += entry.path() != target;
        EXPECT_EQ(entries, 1u) << "only the target and the sub-folder remain";
    };
    fs::create_directory(dir / "folder");
    // The inner folder gives the folder in the way some content, and its presence after the failed
    // saves shows that nothing cleared it.
    fs::path nested = dir / "folder" / "inner";
    fs::create_directory(nested);
    expectFailure(dir / "no-such-folder" / "x.bmp", first, "missing folder");
    expectFailure(dir / "folder", first, "a folder in the way");
    expectFailure(target / "x.bmp", first, "a file used as a folder");
    EXPECT_TRUE(fs::is_directory(nested));

    // A disk that fills up in the middle of the write (the file size limit stands in
    // for it; it binds root too).
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error code; by default the
    // signal would end the whole test process.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again and the old limits could not be restored.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // 400 x 300 pixels at 24 bits take 360,000 bytes, so the 4096-byte limit strikes partway. The
    // path is the target itself, so this also shows that an interrupted save leaves the old
    // picture whole.
    expectFailure(target, Gradient(400, 300), "disk full");
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler belong to the whole process and would affect later tests. The limit is put
    // back first, so that it is never low while the default, fatal action is in force.
    std::signal(SIGXFSZ, oldHandler);

    // Encoding fails before the file is touched.
    EXPECT_THROW(WritePictureFile(TPictureFormat::Png, TBitmap(), target.string()),
                 EInvalidGraphic);
    EXPECT_EQ(ReadBytes(target.string()), saved);
}

// The first look at a JPEG is the picture at 1/8 of its size, each pixel close to
// the mean of its 8 x 8 block of the whole picture, with the whole picture's size;
// it is handed over once, before the read returns. A PNG has none.
TEST(PictureFiles, JpegFirstLookIsAnEighthOfThePictureBeforeTheReadEnds) {
    TBitmap photo(203, 101); // neither side a multiple of 8
    // The blue channel wraps to 0 where x + y reaches 256, so some blocks contain a hard edge and
    // their means are tested on more than smooth colour.
    for (int y = 0; y < photo.Height(); ++y)
        for (int x = 0; x < photo.Width(); ++x)
            photo.SetPixel(x, y,
                           RGBColor(std::uint8_t(x), std::uint8_t(2 * y), std::uint8_t(x + y)));
    const fs::path dir = ScratchDir("first-look");
    for (TPictureFormat f : {TPictureFormat::Jpeg, TPictureFormat::Png}) {
        const std::string path = (dir / (std::string("p") + ExtensionOf(f))).string();
        WritePictureFile(f, photo, path);
        std::vector<TFirstLook> looks;
        const TBitmap full = ReadPictureFile(
            f, path, nullptr, [&](TFirstLook look) { looks.push_back(std::move(look)); });
        // Read on its own, before the whole read, the look is the same.
        const TFirstLook alone = ReadFirstLook(f, path);
        if (f == TPictureFormat::Png) {
            EXPECT_TRUE(looks.empty());
            EXPECT_TRUE(alone.Picture.Empty());
            continue;
        }
        ASSERT_EQ(looks.size(), 1u);
        const TFirstLook& look = looks[0];
        ExpectSamePicture(alone.Picture, look.Picture);
        EXPECT_EQ(alone.Width, look.Width);
        EXPECT_EQ(look.Width, 203);
        EXPECT_EQ(look.Height, 101);
        // Sizes round up, so a partly filled block still gets a pixel: 203 / 8 = 25.4 gives 26,
        // and 101 / 8 = 12.6 gives 13.
        ASSERT_EQ(look.Picture.Width(), 26);
        ASSERT_EQ(look.Picture.Height(), 13);
        int worst = 0;
        // 25 x 12 blocks cover 200 x 96 pixels. The last column and row of the look stand for
        // blocks only 3 pixels wide or 5 high, which have no full 64 pixels to average, so they
        // are left out.
        for (int by = 0; by < 12; ++by) // whole blocks
            for (int bx = 0; bx < 25; ++bx) {
                int sum[3] = {};
                for (int y = 8 * by; y < 8 * by + 8; ++y)
                    for (int x = 8 * bx; x < 8 * bx + 8; ++x) {
                        // The mean is taken from the decoded picture and not from photo, so the
                        // loss of the JPEG coding itself does not count against the look.
                        const TColor c = full.Pixel(x, y);
                        sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
                    }
                const TColor got = look.Picture.Pixel(bx, by);
                // Adding 32 before dividing by 64 rounds the mean to the nearest whole number: a
                // sum of 6431 gives 100 and 6432 gives 101.
                const int channels[3] = {GetRValue(got), GetGValue(got), GetBValue(got)};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(channels[c] - (sum[c] + 32) / 64));
            }
        EXPECT_LE(worst, 4);
    }
    // A file that is not there or not a JPEG gives no look and no error: the whole
    // read reports it.
    const std::string damaged = (dir / "damaged.jpg").string();
    // These bytes start like a JPEG, but the segment announces a length of 16 and the file ends
    // after four of those bytes, the length field included.
    WriteBytes(damaged, {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F'});
    for (const std::string& path : {damaged, (dir / "missing.jpg").string()})
        EXPECT_TRUE(ReadFirstLook(TPictureFormat::Jpeg, path).Picture.Empty()) << path;
}
