// WebP and TIFF files written by libwebp and libtiff open as those libraries' own
// decoders show them, upright; our own files open again as they were saved.
#include "formats/Orientation.h"
#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "platform/RowIsa.h"
#include "support/TestPictures.h"
#include "support/WebpTiffFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Compares three bytes a pixel, so both pictures must be pf24bit and b at least as large as a,
// whose size sets the bounds. The result is the worst single channel, 0 for equal pictures.
int LargestDifference(const TBitmap& a, const TBitmap& b) {
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < 3 * a.Width(); ++x)
            largest = std::max(largest, std::abs(int(a.Row(y)[x]) - int(b.Row(y)[x])));
    return largest;
}

// A smooth picture, which lossy coding keeps close.
TBitmap Smooth(int width, int height) {
    TBitmap b(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The casts wrap at 256. At 64 by 48 nothing wraps: the channels reach 252, 188 and
            // 191, so the picture has no jumps. At 300 by 200 the first channel starts again at x
            // = 64, which suits lossless coding only.
            std::uint8_t* p = b.Row(y) + 3 * x;
            p[0] = std::uint8_t(x * 4), p[1] = std::uint8_t(y * 4),
            p[2] = std::uint8_t(128 + x - y);
        }
    return b;
}

// Every byte of the pixels' rows set to a pattern.
TBitmap Scribble(TBitmap b) {
    // Bytes that hold pixels, rounded up: 17 pixels of 1 bit take 3 bytes, 21 pixels of 4 bits
    // take 11. The padding up to the row stride is left alone.
    const int used = (b.Width() * BitsPerPixel(b.PixelFormat()) + 7) / 8;
    for (int y = 0; y < b.Height(); ++y)
        for (int i = 0; i < used; ++i)
            b.Row(y)[i] = std::uint8_t(i * 37 + y * 11);
    return b;
}

// Asks for pixels as stored while it lives. The rule is shared by all decoding, so the destructor
// puts it back even when a check leaves the test early. It sets Upright rather than the rule found
// before, so these objects must not be nested.
class TStoredOrientation {
public:
    TStoredOrientation() { SetOrientationRule(TOrientationRule::AsStored); }
    ~TStoredOrientation() { SetOrientationRule(TOrientationRule::Upright); }
};

} // namespace

TEST(WebpFiles, StillFilesOpenAsLibwebpDecodesThemOverWhite) {
    const struct {
        const char* what;
        bool alpha;
        float quality; // < 0: lossless
    } cases[] = {
        {"lossy", false, 80},
        {"lossy with alpha", true, 80},
        {"lossless", false, -1},
        {"lossless with alpha", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A negative quality asks the helper for lossless coding. The odd sizes give rows whose
        // length is not a multiple of four bytes.
        const Bytes file = LibraryWebp(RgbaPattern(37, 21, c.alpha), 37, 21, c.quality);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(FormatFromSignature(file), TPictureFormat::Webp);
        const TBitmap picture = DecodePicture(TPictureFormat::Webp, file);
        // Files with alpha open as 24-bit too: the transparency is already blended over white and
        // is not kept.
        EXPECT_EQ(picture.PixelFormat(), pf24bit);
        // Equality is exact even for lossy files, because both sides decode the same bytes; the
        // source pattern is not compared.
        EXPECT_TRUE(SamePixels(picture, LibraryWebpPixels(file)));
    }
}

TEST(WebpFiles, AnAnimationOpensItsFirstFrame) {
    // The colours are written as alpha, red, green, blue: an opaque red frame, then an opaque blue
    // one. Opening the wrong frame would show blue.
    const Bytes file = LibraryAnimation(20, 12, {0xFFFF0000u, 0xFF0000FFu});
    const TBitmap picture = DecodePicture(TPictureFormat::Webp, file);
    ExpectPixels(picture, [](int, int) { return RGBColor(255, 0, 0); });
}

TEST(WebpFiles, SavedLosslessAtQuality100AndCloseBelowIt) {
    const TBitmap picture = Smooth(64, 48);
    // No options are given here, so this also pins the default quality as the lossless one.
    const TBitmap lossless =
        DecodePicture(TPictureFormat::Webp, EncodePicture(TPictureFormat::Webp, picture));
    EXPECT_TRUE(SamePixels(lossless, picture));
    const Bytes lossy = EncodePicture(TPictureFormat::Webp, picture, {.Quality = 90});
    // The error is bounded on both sides: above 0 proves that the quality reached the encoder,
    // below 24 that the picture stayed close.
    const int error = LargestDifference(DecodePicture(TPictureFormat::Webp, lossy), picture);
    EXPECT_GT(error, 0) << "below 100 the coding is lossy";
    EXPECT_LT(error, 24);
    // Palette pictures are written in their colours.
    TBitmap grey(9, 5, pf8bit);
    // The decoded picture is 24-bit and the source has a palette, so the comparison is of colours,
    // not of stored bytes.
    EXPECT_TRUE(SamePixels(
        DecodePicture(TPictureFormat::Webp, EncodePicture(TPictureFormat::Webp, grey)), grey));
}

TEST(TiffFiles, EveryLayoutOpensAsLibtiffConvertsIt) {
    const struct {
        const char* what;
        // Fields a case does not name keep the defaults of TTiffShape. Designated initialisers
        // must follow the order in which the fields are declared.
        TTiffShape shape;
        TPixelFormat format; // what the picture holds
        // libtiff takes the high byte of a 16-bit grey; we round it, as libtiff
        // itself does 16-bit colour.
        int tolerance = 0;
    } cases[] = {
        {"bilevel, white is zero, CCITT group 4",
         {.bits = 1,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISWHITE,
          .compression = COMPRESSION_CCITTFAX4},
         pf1bit},
        {"8-bit grey, LZW",
         {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .compression = COMPRESSION_LZW},
         pf8bit},
        {"8-bit grey, white is zero",
         {.samples = 1, .photometric = PHOTOMETRIC_MINISWHITE},
         pf8bit},
        {"16-bit grey, Deflate",
         {.bits = 16,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .compression = COMPRESSION_ADOBE_DEFLATE},
         pf8bit,
         1},
        // Whole tiles across: libtiff's own conversion misplaces the rows of a cut
        // 16-bit grey tile (cut tiles are checked in the palette case).
        {"16-bit grey in tiles",
         {.width = 48,
          .height = 20,
          .bits = 16,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .tile = 16},
         pf8bit,
         1},
        {"4-bit palette, PackBits",
         {.bits = 4,
          .samples = 1,
          .photometric = PHOTOMETRIC_PALETTE,
          .compression = COMPRESSION_PACKBITS},
         pf4bit},
        {"8-bit palette in tiles",
         {.width = 33, .samples = 1, .photometric = PHOTOMETRIC_PALETTE, .tile = 16},
         pf8bit},
        // Wide enough for the vector builds of the row loop, and odd.
        {"RGB", {.width = 301}, pf24bit},
        {"RGB in tiles, Deflate",
         {.width = 50, .height = 35, .compression = COMPRESSION_ADOBE_DEFLATE, .tile = 32},
         pf24bit},
        {"16-bit RGB, LZW", {.bits = 16, .compression = COMPRESSION_LZW}, pf24bit},
        {"RGBA", {.samples = 4, .extra = EXTRASAMPLE_UNASSALPHA}, pf24bit},
        {"premultiplied 16-bit RGBA in tiles",
         {.bits = 16, .samples = 4, .extra = EXTRASAMPLE_ASSOCALPHA, .tile = 16},
         pf24bit},
        {"CMYK", {.samples = 4, .photometric = PHOTOMETRIC_SEPARATED}, pf24bit},
        {"RGB in separate planes", {.planar = PLANARCONFIG_SEPARATE}, pf24bit},
        {"2-bit grey", {.bits = 2, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK}, pf24bit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = LibraryTiff(c.shape);
        EXPECT_EQ(FormatFromSignature(file), TPictureFormat::Tiff);
        // Decoded once, before the row loops are switched, so each build is held to the same
        // reference.
        const TBitmap library = LibraryTiffPixels(file);
        // Every build of the row loops this processor runs.
        for (const TRowIsa isa : {TRowIsa::Avx512Vbmi, TRowIsa::Avx2, TRowIsa::Base}) {
            // Sets an upper bound for the row loops, from the widest build down to the plain one.
            LimitRowIsa(isa);
            const TBitmap picture = DecodePicture(TPictureFormat::Tiff, file);
            // Checked before the conversion below, which would hide a picture opened in the wrong
            // format.
            EXPECT_EQ(picture.PixelFormat(), c.format);
            // Converts a copy to 24 bits, since LargestDifference reads three bytes a pixel.
            TBitmap colour = picture;
            colour.SetPixelFormat(pf24bit);
            ASSERT_EQ(colour.Width(), library.Width());
            // A 16-bit grey of 0x12FF shows why a tolerance of 1 is needed: its high byte is 0x12,
            // while rounding gives 0x13. The other cases must match exactly.
            EXPECT_LE(LargestDifference(colour, library), c.tolerance) << int(isa);
        }
        // The limit outlasts the loop, so it is raised again for the cases and tests that follow.
        LimitRowIsa(TRowIsa::Avx512Vbmi);
    }
}

TEST(TiffFiles, TheOrientationTagTurnsThePictureUnlessStoredPixelsAreAsked) {
    // The sides differ, so a turn that forgets to swap them shows in the width.
    const TTiffShape stored{.width = 7, .height = 3};
    const TBitmap asStored = DecodePicture(TPictureFormat::Tiff, LibraryTiff(stored));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TTiffShape shape = stored;
        shape.orientation = orientation;
        const Bytes file = LibraryTiff(shape);
        TPictureMetadata metadata;
        const TBitmap upright = DecodePicture(TPictureFormat::Tiff, file, &metadata);
        // Orientations 5 to 8 swap the sides: 7 by 3 opens as 3 by 7.
        EXPECT_EQ(upright.Width(), orientation >= 5 ? 3 : 7);
        EXPECT_TRUE(SamePixels(upright, Oriented(asStored, orientation)));
        // The turn is already in the pixels, so the metadata must say 1; passing on the old tag
        // would have the picture turned twice.
        EXPECT_EQ(metadata.Orientation, 1);
        // Must come after the upright decoding above. It lasts to the end of this pass, so the
        // next orientation starts under the Upright rule again.
        const TStoredOrientation keep;
        EXPECT_TRUE(SamePixels(DecodePicture(TPictureFormat::Tiff, file, &metadata), asStored));
        // With stored pixels the tag is still to be applied, so it is reported as the file has it.
        EXPECT_EQ(metadata.Orientation, orientation);
    }
    // The turns take the packed formats too.
    TTiffShape bilevel{.width = 9,
                       .height = 4,
                       .bits = 1,
                       .samples = 1,
                       .photometric = PHOTOMETRIC_MINISBLACK,
                       .orientation = 8};
    // Nine pixels of 1 bit take two bytes a row with seven bits to spare, so the turn has to move
    // single bits, not whole bytes.
    const TBitmap turned = DecodePicture(TPictureFormat::Tiff, LibraryTiff(bilevel));
    // The reference file is written with orientation 1, so its turn comes from Oriented alone.
    bilevel.orientation = 1;
    EXPECT_TRUE(SamePixels(turned, Oriented(LibraryTiffPixels(LibraryTiff(bilevel)), 8)));
}

TEST(TiffFiles, AManyPageFileOpensItsFirstPage) {
    // The two files differ in their page count alone, so the one-page file shows what the first of
    // three pages must open as.
    const TTiffShape pages{.pages = 3};
    const TTiffShape first{.pages = 1};
    EXPECT_TRUE(SamePixels(DecodePicture(TPictureFormat::Tiff, LibraryTiff(pages)),
                           DecodePicture(TPictureFormat::Tiff, LibraryTiff(first))));
}

TEST(TiffFiles, SavedPicturesOpenAgainUnchangedInTheirOwnForm) {
    TBitmap palette(13, 6, pf8bit);
    // Three entries only; the pixels below are taken modulo 3 and so never point past them.
    palette.SetPalette({{10, 20, 30}, {200, 100, 0}, {1, 2, 3}});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 13; ++x)
            palette.Row(y)[x] = std::uint8_t((x + y) % 3);
    TBitmap grey(11, 4, pf8bit);
    // A full grey ramp, where each index is its own level.
    TPalette levels(256);
    for (std::size_t i = 0; i < 256; ++i)
        levels[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    grey.SetPalette(levels);
    Scribble(grey);
    const struct {
        const char* what;
        TBitmap picture;
    } cases[] = {
        {"colour", Smooth(300, 200)},
        {"a palette of three", palette},
        {"greys", grey},
        {"16 colours", Scribble(TBitmap(21, 5, pf4bit))},
        {"black and white", Scribble(TBitmap(17, 3, pf1bit))},
        {"15-bit colour", Scribble(TBitmap(5, 5, pf15bit))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Saved with the default options, then read back twice: by our decoder and, below, by
        // libtiff, so an error shared by our writer and reader cannot pass unseen.
        const Bytes file = EncodePicture(TPictureFormat::Tiff, c.picture);
        const TBitmap back = DecodePicture(TPictureFormat::Tiff, file);
        EXPECT_TRUE(SamePixels(back, c.picture));
        // The form is kept for palette, grey, 1-bit, 4-bit and 24-bit pictures. Only 15-bit colour
        // comes back as pf24bit, with the same colours.
        EXPECT_EQ(back.PixelFormat(),
                  c.picture.PixelFormat() == pf15bit ? pf24bit : c.picture.PixelFormat());
        // libtiff reads it the same.
        EXPECT_TRUE(SamePixels(LibraryTiffPixels(file), c.picture));
    }
}
