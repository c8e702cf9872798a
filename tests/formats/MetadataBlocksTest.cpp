// The metadata blocks as the readers keep them and the writers embed them: hostile
// blocks are dropped with the picture kept, a profile comes back whole and in order,
// the JPEG quality changes nothing but the quantisation, and a TIFF's camera data
// changes nothing of its picture.
#include "formats/Codecs.h"
#include "formats/PictureFiles.h"
#include "support/ExifJpeg.h"
#include "support/PhotoFixtures.h"
#include "support/TestPictures.h"
#include "support/WebpTiffFiles.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A JPEG of our encoder with APPn segments inserted after the start of image, in order.
Bytes JpegWith(const std::vector<std::pair<int, Bytes>>& segments) {
    Bytes jpeg = EncodePicture(TPictureFormat::Jpeg, Noise(8, 8, 1));
    Bytes inserted;
    for (const auto& [marker, payload] : segments) {
        const std::size_t length = payload.size() + 2;
        inserted.insert(inserted.end(), {0xFF, std::uint8_t(marker), std::uint8_t(length >> 8),
                                         std::uint8_t(length)});
        inserted.insert(inserted.end(), payload.begin(), payload.end());
    }
    jpeg.insert(jpeg.begin() + 2, inserted.begin(), inserted.end());
    return jpeg;
}

Bytes IccChunk(int number, int count, const Bytes& part) {
    Bytes chunk = Text(std::string("ICC_PROFILE\0", 12));
    chunk.push_back(std::uint8_t(number));
    chunk.push_back(std::uint8_t(count));
    return Cat(chunk, part);
}

// A PNG of our encoder with one chunk inserted after IHDR.
Bytes PngWith(const char* type, const Bytes& data) {
    Bytes png = EncodePicture(TPictureFormat::Png, Noise(8, 8, 1));
    // Length, type, data and CRC laid into a chunk of its final size.
    Bytes chunk(4 + 4 + data.size() + 4);
    const auto putBigEndian = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            chunk[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    };
    putBigEndian(0, std::uint32_t(data.size()));
    std::copy(type, type + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(data.size() + 4));
    putBigEndian(8 + data.size(), std::uint32_t(crc));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

Bytes Deflated(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress(out.data(), &size, data.data(), uLong(data.size()));
    out.resize(size);
    return out;
}

Bytes IccpChunk(const Bytes& profile) {
    return Cat(Text(std::string("ICC profile\0\0", 13)), Deflated(profile));
}

// A little-endian TIFF structure: IFD0 with an Orientation of 6 and a pointer to an
// EXIF directory at exifOffset; IFD0's next directory at nextOffset.
Bytes Tiff(std::uint32_t exifOffset, std::uint32_t nextOffset) {
    Bytes b;
    b.reserve(64);
    for (int c : {0x49, 0x49, 42, 0, 8, 0, 0, 0, 2, 0}) // "II", 42, IFD0 at 8 with 2 entries
        b.push_back(std::uint8_t(c));
    const auto put16 = [&](unsigned v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0x0112), put16(3), put32(1), put16(6), put16(0);
    put16(0x8769), put16(4), put32(1), put32(exifOffset);
    put32(nextOffset);
    return b;
}

// Opens, keeps what survives, and saves with it; the pixels are those of the file
// read without metadata.
TPictureMetadata OpenAndSave(TPictureFormat format, const Bytes& file) {
    TPictureMetadata kept;
    TBitmap picture;
    EXPECT_NO_THROW(picture = DecodePicture(format, file, &kept));
    EXPECT_TRUE(SamePixels(picture, DecodePicture(format, file)));
    EXPECT_NO_THROW(EncodePicture(format, picture, {}, &kept));
    return kept;
}

TEST(MetadataBlocks, HostileBlocksAreDroppedAndThePictureStays) {
    std::string nested = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    while (nested.size() < 60000)
        nested += "<rdf:a>";
    const Bytes bigProfile = Deflated(Bytes(MaxIccProfile + 4096, 7));
    const Bytes wholeChunk = IccpChunk(WideGamutProfile());
    const Bytes cutChunk(wholeChunk.begin(), wholeChunk.end() - 9);
    const struct {
        const char* what;
        TPictureFormat format;
        Bytes file;
    } cases[] = {
        {"EXIF directories in a loop", TPictureFormat::Jpeg,
         JpegWith({{0xE1, Cat(Text(std::string("Exif\0\0", 6)), Tiff(8, 8))}})},
        {"EXIF pointing outside the block", TPictureFormat::Jpeg,
         JpegWith({{0xE1, Cat(Text(std::string("Exif\0\0", 6)), Tiff(0xFFFFFF00u, 0xFFFFFFF0u))}})},
        {"60 KB of nested XMP tags", TPictureFormat::Jpeg,
         JpegWith(
             {{0xE1, Cat(Text(std::string("http://ns.adobe.com/xap/1.0/\0", 29)), Text(nested))}})},
        {"PNG EXIF in a loop", TPictureFormat::Png, PngWith("eXIf", Tiff(8, 8))},
        {"PNG profile inflating past the cap", TPictureFormat::Png,
         PngWith("iCCP", Cat(Text(std::string("ICC profile\0\0", 13)), bigProfile))},
        {"PNG profile cut short", TPictureFormat::Png, PngWith("iCCP", cutChunk)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TPictureMetadata kept = OpenAndSave(c.format, c.file);
        EXPECT_TRUE(kept.Xmp.empty());
        EXPECT_TRUE(kept.Icc.empty());
        // A loop or a stray pointer leaves nothing exiv2 would write back usefully.
        EXPECT_EQ(ExifOrientation(kept.Exif), kept.Exif.empty() ? 1 : 6);
    }
}

TEST(MetadataBlocks, ProfileChunksComeBackWholeAndInOrderOrNotAtAll) {
    const Bytes profile = WideGamutProfile();
    const std::size_t half = profile.size() / 2;
    const Bytes first(profile.begin(), profile.begin() + std::ptrdiff_t(half));
    const Bytes second(profile.begin() + std::ptrdiff_t(half), profile.end());
    const struct {
        const char* what;
        std::vector<std::pair<int, Bytes>> segments;
        bool kept;
    } cases[] = {
        {"in order", {{0xE2, IccChunk(1, 2, first)}, {0xE2, IccChunk(2, 2, second)}}, true},
        {"out of order", {{0xE2, IccChunk(2, 2, second)}, {0xE2, IccChunk(1, 2, first)}}, true},
        {"a gap", {{0xE2, IccChunk(1, 3, first)}, {0xE2, IccChunk(3, 3, second)}}, false},
        {"counts that differ",
         {{0xE2, IccChunk(1, 2, first)}, {0xE2, IccChunk(2, 3, second)}},
         false},
        {"a chunk twice", {{0xE2, IccChunk(1, 2, first)}, {0xE2, IccChunk(1, 2, first)}}, false},
        {"chunk number 0", {{0xE2, IccChunk(0, 1, profile)}}, false},
        {"one chunk missing", {{0xE2, IccChunk(1, 2, first)}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TPictureMetadata kept = OpenAndSave(TPictureFormat::Jpeg, JpegWith(c.segments));
        EXPECT_EQ(kept.Icc, c.kept ? profile : Bytes());
    }
    // A PNG's profile, from a chunk libpng would refuse for its missing name.
    EXPECT_EQ(OpenAndSave(TPictureFormat::Png,
                          PngWith("iCCP", Cat(Text(std::string("\0\0", 2)), Deflated(profile))))
                  .Icc,
              profile);
}

// Everything from the first segment after the APPn ones on: tables, frame and scans.
Bytes ImageData(const Bytes& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 &&
           jpeg[at + 1] <= 0xEF)
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    return {jpeg.begin() + std::ptrdiff_t(at), jpeg.end()};
}

TEST(JpegQuality, OnlyTheQuantisationChangesAndMetadataTakesNothingFromThePicture) {
    const TBitmap photo = Noise(64, 48, 9);
    TPictureMetadata blocks;
    blocks.Icc = WideGamutProfile();
    const Bytes app1 = ExifOrientationBlock(1);
    blocks.Exif.assign(app1.begin() + 6, app1.end());
    const Bytes plain = EncodePicture(TPictureFormat::Jpeg, photo);
    const Bytes withBlocks = EncodePicture(TPictureFormat::Jpeg, photo, {.Quality = 100}, &blocks);
    EXPECT_GT(withBlocks.size(), plain.size() + blocks.Icc.size());
    EXPECT_EQ(ImageData(withBlocks), ImageData(plain));
    const Bytes low = EncodePicture(TPictureFormat::Jpeg, photo, {.Quality = 40});
    EXPECT_LT(low.size(), plain.size() / 2);
    EXPECT_EQ(DecodePicture(TPictureFormat::Jpeg, low).Width(), 64);
}

// A camera's EXIF block in the byte order the camera chose, still describing the file
// it came from: that file's size, compression, orientation and preview.
Bytes CameraExif() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Lumenta";
    exif["Exif.Image.Model"] = "LX-7";
    exif["Exif.Image.Artist"] = "Anna Verel";
    exif["Exif.Photo.DateTimeOriginal"] = "2025:07:14 18:03:27";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(18, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
    exif["Exif.Iop.InteroperabilityIndex"] = "R98";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "43/1 35/1 1234/100";
    exif["Exif.Image.ImageWidth"] = std::uint32_t(4000);
    exif["Exif.Image.ImageLength"] = std::uint32_t(3000);
    exif["Exif.Image.Compression"] = std::uint16_t(1);
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    const Bytes thumbnail = EncodePicture(TPictureFormat::Jpeg, Noise(8, 8, 2));
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), long(thumbnail.size()));
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    return {blob.begin(), blob.end()};
}

// libtiff's listing without the lines the camera data adds or moves.
std::string WithoutCameraLines(const std::string& listing) {
    std::istringstream lines(listing);
    std::string out, line;
    while (std::getline(lines, line))
        if (line.find("Make:") == std::string::npos && line.find("Model:") == std::string::npos &&
            line.find("Artist:") == std::string::npos &&
            line.find("IFDOffset") == std::string::npos &&
            line.find("Directory at offset") == std::string::npos)
            out += line + '\n';
    return out;
}

} // namespace

// The writer is handed each block as it is, without the care MetadataToWrite takes
// first: whatever the block says, the picture's own tags and strips are those of the
// file written without it.
TEST(TiffCameraData, JoinsTheFileAndChangesNothingOfThePicture) {
    const Bytes camera = CameraExif();
    const struct {
        const char* what;
        Bytes exif;
        bool kept;
    } blocks[] = {
        {"a camera's block", camera, true},
        {"directories in a loop", Tiff(8, 8), false},
        {"directories outside the block", Tiff(0xFFFFFF00u, 0xFFFFFFF0u), false},
        {"no TIFF structure", Text("Exif but nothing after"), false},
        {"a camera's block cut short", Bytes(camera.begin(), camera.begin() + 60), false},
    };
    TBitmap palette = Noise(23, 9, 4);
    palette.SetPixelFormat(pf8bit);
    TBitmap bilevel = Noise(31, 7, 5);
    bilevel.SetPixelFormat(pf1bit);
    for (const TBitmap& picture : {Noise(40, 30, 3), palette, bilevel}) {
        const std::string plain =
            WithoutCameraLines(LibraryTiffListing(EncodePicture(TPictureFormat::Tiff, picture)));
        for (const auto& b : blocks) {
            SCOPED_TRACE(std::string(b.what) + ", " +
                         std::to_string(BitsPerPixel(picture.PixelFormat())) + " bits");
            TPictureMetadata metadata;
            metadata.Exif = b.exif;
            const Bytes file = codecs::EncodeTiff(picture, &metadata).ToVector();
            EXPECT_EQ(WithoutCameraLines(LibraryTiffListing(file)), plain);
            TPictureMetadata kept;
            EXPECT_TRUE(SamePixels(DecodePicture(TPictureFormat::Tiff, file, &kept), picture));
            EXPECT_EQ(kept.Orientation, 1);
            if (!b.kept) continue;
            // exiv2 reading the whole file finds the camera's data beside our layout.
            auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
            image->readMetadata();
            const TReadBack read{image->exifData(), {}, {}, {}};
            for (const char* key :
                 {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.Artist",
                  "Exif.Photo.DateTimeOriginal", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
                  "Exif.Photo.ISOSpeedRatings", "Exif.Iop.InteroperabilityIndex",
                  "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude"})
                EXPECT_NE(read.Value(key), "") << key;
            EXPECT_EQ(read.Value("Exif.Image.ImageWidth"), std::to_string(picture.Width()));
            EXPECT_EQ(read.Value("Exif.Image.Orientation"), "1");
            EXPECT_EQ(Exiv2::ExifThumbC(read.Exif).copy().size_, 0);
            // Our reader keeps the same fields, as it would of any camera's TIFF.
            Exiv2::ExifData keptExif;
            Exiv2::ExifParser::decode(keptExif, kept.Exif.data(), std::uint32_t(kept.Exif.size()));
            const TReadBack keptRead{keptExif, {}, {}, {}};
            // (The pointer to the interoperability notes moves with the layout.)
            for (const auto& datum : keptExif) {
                if (datum.groupName() != "Image" && datum.tag() != 0xA005) {
                    EXPECT_EQ(read.Value(datum.key()), datum.toString()) << datum.key();
                }
            }
            EXPECT_EQ(keptRead.Value("Exif.GPSInfo.GPSLatitude"), "43/1 35/1 1234/100");
            EXPECT_EQ(keptRead.Value("Exif.Photo.ExposureTime"), "1/250");
            EXPECT_EQ(keptRead.Value("Exif.Image.Make"), "Lumenta");
        }
    }
}
