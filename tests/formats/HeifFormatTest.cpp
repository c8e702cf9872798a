// HEIC and AVIF files from libheif's own encoders open as libheif decodes them:
// turned and mirrored by their boxes and by nothing else, brought to 8 bits by
// rounding, laid over white, with their metadata kept.
#include "formats/Codecs.h"
#include "formats/Orientation.h"
#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "support/ExifJpeg.h"
#include "support/HeifFixtures.h"
#include "support/WideGamutProfile.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace tavrix;
using namespace tavrix::test;

namespace {

const std::string Xmp =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>image/heic"
    "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Copies the text byte for byte with no terminating zero, so it can be handed to the encoder as
// XMP and later compared whole with the kept metadata.
std::vector<std::uint8_t> Chars(const std::string& text) {
    return {text.begin(), text.end()};
}

// libheif's pixel (x, y) as our reader must give it: rounded to 8 bits, over white.
void Expected(const HeifPixels& p, int x, int y, std::uint8_t bgr[3]) {
    // The largest sample value at this depth: 255 for 8 bits, 1023 for 10, 4095 for 12.
    const unsigned top = (1u << p.bits) - 1;
    // Adding half of top before the integer division rounds to nearest. At 10 bits, 512 gives
    // (130560 + 511) / 1023 = 128; at 8 bits a value stays as it is.
    const auto to8 = [top](unsigned v) { return (v * 255 + top / 2) / top; };
    const unsigned* s = p.At(x, y);
    for (int c = 0; c < 3; ++c) {
        // libheif's samples come in RGB order and the bitmap's bytes in BGR, hence 2 - c.
        const unsigned v = to8(s[2 - c]);
        // Colour and alpha are both brought to 8 bits before blending. Blending at full depth and
        // rounding afterwards could differ by one, and the tests compare these bytes exactly.
        bgr[c] = p.channels == 4 ? codecs::OverBackground(v, to8(s[3])) : std::uint8_t(v);
    }
}

} // namespace

// Checks each picture in two ways. The exact comparison with LibheifDecode shows that the reader
// gives libheif's pixels, but it relies on libheif for the turning. The quadrant check therefore
// works out the upright picture from the shape alone, through Oriented.
TEST(HeifFormat, OpensAsLibheifDecodesTurnedByItsBoxesOnly) {
    struct Case {
        const char* what;
        HeifShape shape;
    };
    // Orientation 6 asks for a quarter turn, so a reader that obeyed the tag would give a visibly
    // different picture in the last case.
    const std::vector<std::uint8_t> exif = ExifOrientationBlock(6);
    const Case cases[] = {
        {"HEIC, 8 bits", {}},
        {"AVIF, 8 bits", {.codec = heif_compression_AV1}},
        {"HEIC, 10 bits", {.bits = 10}},
        {"AVIF, 12 bits, turned",
         {.codec = heif_compression_AV1, .bits = 12, .orientation = heif_orientation_rotate_90_cw}},
        {"HEIC turned a quarter (irot)", {.orientation = heif_orientation_rotate_270_cw}},
        {"HEIC mirrored (imir)", {.orientation = heif_orientation_flip_horizontally}},
        {"HEIC turned and mirrored",
         {.orientation = heif_orientation_rotate_90_cw_then_flip_vertically}},
        {"HEIC in a grid that crops its tile", {.width = 40, .height = 24, .gridWrapper = true}},
        {"HEIC with alpha", {.alpha = true}},
        {"HEIC, 10 bits with alpha", {.bits = 10, .alpha = true}},
        {"AVIF with alpha", {.codec = heif_compression_AV1, .alpha = true}},
        // Only the boxes turn a HEIF picture: the tag is the camera's note.
        {"HEIC whose EXIF says turn a quarter",
         {.exif = exif, .xmp = Chars(Xmp), .icc = WideGamutProfile()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GTEST_SKIP returns from the whole test, so the cases listed after this one do not run
        // either.
        if (!HaveHeifCodec(c.shape.codec)) GTEST_SKIP() << "libheif lacks the codec";
        const std::vector<std::uint8_t> file = EncodeHeifShape(c.shape);
        EXPECT_EQ(FormatFromSignature(file), TPictureFormat::Heif);
        TPictureMetadata kept;
        const TBitmap picture = DecodePicture(TPictureFormat::Heif, file, &kept);
        const HeifPixels libheif = LibheifDecode(file);
        // The sizes and the format are asserted, not just expected, because the loop below indexes
        // both pictures with the same x and y and steps three bytes a pixel.
        ASSERT_EQ(picture.Width(), libheif.width);
        ASSERT_EQ(picture.Height(), libheif.height);
        // Pictures with alpha also come out as 24 bits, since they are already laid over white.
        ASSERT_EQ(picture.PixelFormat(), pf24bit);
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                std::uint8_t bgr[3];
                Expected(libheif, x, y, bgr);
                // The match is exact, and ASSERT stops at the first wrong pixel instead of
                // reporting thousands of them.
                ASSERT_EQ(std::memcmp(picture.Row(y) + 3 * x, bgr, 3), 0) << x << ", " << y;
            }

        // Upright: the stored quadrants turned by the boxes' orientation, nothing else.
        if (!c.shape.alpha) {
            // Drawn at the shape's own size, before any turn; a quarter turn swaps width and
            // height only in Oriented below.
            TBitmap stored(c.shape.width, c.shape.height, pf24bit);
            for (int y = 0; y < stored.Height(); ++y)
                for (int x = 0; x < stored.Width(); ++x) {
                    unsigned rgb[3];
                    HeifQuadrants::Colour(x, y, stored.Width(), stored.Height(), 255, rgb);
                    for (int k = 0; k < 3; ++k)
                        stored.Row(y)[3 * x + k] = std::uint8_t(rgb[2 - k]);
                }
            // The cast holds because libheif numbers its orientations as the EXIF tag does:
            // rotate_90_cw is 6, rotate_270_cw is 8.
            const TBitmap upright = Oriented(stored, int(c.shape.orientation));
            ASSERT_EQ(picture.Width(), upright.Width());
            for (const auto& [fx, fy] :
                 {std::pair(1, 1), std::pair(3, 1), std::pair(1, 3), std::pair(3, 3)}) {
                // A quarter and three quarters of each side fall in the middle of the quadrants,
                // away from the edges where lossy coding mixes colours. A 40 x 24 picture is
                // sampled at x 10 and 30, y 6 and 18.
                const int x = picture.Width() * fx / 4, y = picture.Height() * fy / 4;
                // These expected colours never went through an encoder, so up to 24 levels of
                // coding loss are allowed, unlike in the exact check above.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(picture.Row(y)[3 * x + k], upright.Row(y)[3 * x + k], 24)
                        << "quadrant at " << x << ", " << y;
            }
        }

        EXPECT_EQ(kept.Orientation, 1) << "the pixels need no more turning";
        if (!c.shape.exif.empty()) {
            // The kept EXIF is the block without its first six bytes. One case alone carries EXIF,
            // so the shared exif and Xmp can stand for its values here.
            EXPECT_EQ(kept.Exif, std::vector<std::uint8_t>(exif.begin() + 6, exif.end()));
            EXPECT_EQ(kept.Xmp, Chars(Xmp));
            EXPECT_EQ(kept.Icc, c.shape.icc);
            // Saved as JPEG and opened again, the picture is not turned after all.
            const TBitmap again = DecodePicture(
                TPictureFormat::Jpeg, EncodePicture(TPictureFormat::Jpeg, picture, {}, &kept));
            EXPECT_EQ(again.Width(), picture.Width());
        } else {
            // Without metadata in the file, the kept set must count as empty even though its
            // Orientation is 1.
            EXPECT_TRUE(kept.Empty());
        }
    }
}

// libheif lays a grid's tiles out by their size boxes: without them it would put every
// tile at the top left, so the picture must be what the same grid with them gives.
TEST(HeifFormat, AGridWhoseTilesCarryNoSizeBoxOpensAsWithThem) {
    struct Case {
        const char* what;
        HeifGridShape shape;
    };
    // In the second case three tiles of 124 make 372 against a canvas of 360, so the last column
    // loses 12 pixels. Neither 124 nor 68 is a multiple of 8, the smallest HEVC coding block, so
    // such tiles need a conformance window.
    const Case cases[] = {
        {"HEIC, 2 x 2 tiles", {}},
        {"HEIC, tiles cut by their conformance window, the canvas cutting the last ones",
         {.columns = 3, .tileWidth = 124, .tileHeight = 68, .width = 360, .height = 130}},
        {"HEIC whose parameter sets come with the tiles' data", {.parametersInData = true}},
        {"AVIF, 3 x 2 tiles", {.columns = 3, .width = 180, .codec = heif_compression_AV1}},
        {"AVIF whose av1C boxes hold no sequence header",
         {.columns = 1, .rows = 3, .codec = heif_compression_AV1, .parametersInData = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!HaveHeifCodec(c.shape.codec)) GTEST_SKIP() << "libheif lacks the codec";
        // The same grid comes in two files: libheif decodes the one with size boxes as the
        // reference, and the reader under test gets the one without.
        const HeifGridFiles files = EncodeHeifGrid(c.shape);
        const HeifPixels libheif = LibheifDecode(files.sized);
        const TBitmap picture = DecodePicture(TPictureFormat::Heif, files.unsized);
        ASSERT_EQ(picture.Width(), libheif.width);
        ASSERT_EQ(picture.Height(), libheif.height);
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                std::uint8_t bgr[3];
                Expected(libheif, x, y, bgr);
                ASSERT_EQ(std::memcmp(picture.Row(y) + 3 * x, bgr, 3), 0) << x << ", " << y;
            }
    }
}

TEST(HeifFormat, IsKnownByItsNamesAndBrandsAndNeverWritten) {
    for (const char* name : {".heic", ".HEIC", ".heif", ".Heif", ".avif", ".AVIF"})
        EXPECT_EQ(FormatFromExtension(name), TPictureFormat::Heif) << name;
    // A mere beginning of a known extension must not match.
    EXPECT_EQ(FormatFromExtension(".hei"), std::nullopt);
    EXPECT_STREQ(ExtensionOf(TPictureFormat::Heif), ".heic");
    EXPECT_FALSE(CanSave(TPictureFormat::Heif));
    EXPECT_TRUE(CanSave(TPictureFormat::Png));
    // EncodePicture has to refuse by itself, even when a caller has not asked CanSave first.
    EXPECT_THROW(EncodePicture(TPictureFormat::Heif, TBitmap(2, 2)), EInvalidGraphic);

    // An ftyp box of a major brand, a version and one compatible brand, and zeros.
    const auto ftyp = [](const char* major, const char* compatible) {
        // The length 8 is given because the literal begins with zero bytes, which would otherwise
        // end the string at once. The literal is split because the f of ftyp would be read as
        // another hex digit of \x14. That 0x14 is 20 bytes: size, type, major brand, version and
        // one compatible brand, four bytes each.
        std::string box = std::string("\0\0\0\x14"
                                      "ftyp",
                                      8) +
                          major + std::string(4, '\0') + compatible;
        box.resize(64, '\0');
        return std::vector<std::uint8_t>(box.begin(), box.end());
    };
    struct Case {
        std::vector<std::uint8_t> head;
        bool heif;
    };
    // A known brand in either place is enough, as isom with avif shows. The four bytes of RIFF
    // also try a head too short to hold an ftyp box.
    const Case cases[] = {
        {ftyp("heic", "mif1"), true},  {ftyp("mif1", "heic"), true},  {ftyp("avif", "mif1"), true},
        {ftyp("isom", "avif"), true},  {ftyp("msf1", "hevc"), true},  {ftyp("isom", "mp41"), false},
        {ftyp("qt  ", "qt  "), false}, {{'R', 'I', 'F', 'F'}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFromSignature(c.head) == TPictureFormat::Heif, c.heif);
        // Heads that are recognised are not decoded here, as only zeros follow their box.
        if (!c.heif) {
            try {
                DecodePicture(TPictureFormat::Heif, c.head);
                ADD_FAILURE() << "decoded";
            } catch (const EInvalidGraphic& e) {
                // The failure must be NotOfFormat, which tells a wrong kind of file from a damaged
                // HEIF one. DecodePicture is given bytes and no path, so the text names no file.
                EXPECT_EQ(e.Failure(), TFailure::NotOfFormat);
                EXPECT_EQ(e.Text(TLanguage::Russian), "Файл «» — не картинка HEIF");
            }
        }
    }
}

TEST(HeifFormat, AMissingDecoderNamesThePackageInRussian) {
    // The error is built by hand, so its wording can be checked even where libheif has every
    // decoder. The text shows the file name without its folder and takes the package from Detail.
    const EInvalidGraphic hevc(
        TFailure::NoHeifDecoder,
        {.Path = "/tmp/IMG_0001.HEIC", .Format = "HEIF", .Detail = "libde265-0"});
    EXPECT_EQ(hevc.Text(TLanguage::Russian),
              "Картинку HEIF из файла «IMG_0001.HEIC» нечем прочитать: в libheif нет декодера "
              "для неё (установите пакет Debian libde265-0)");
}
