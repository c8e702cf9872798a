// A photo opened, edited and saved keeps what it carried, told truthfully about the
// new file; undo across files brings back each picture's own metadata.
#include "document/PictureDocument.h"
#include "formats/Codecs.h"
#include "formats/Orientation.h"
#include "formats/PictureFiles.h"
#include "support/PhotoFixtures.h"
#include "support/ScratchFiles.h"
#include "support/StoreOptions.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "metadata-" + std::to_string(::getpid()) + "-" + name;
}

// A 16 x 8 photo stored sideways (orientation 6) with everything a phone writes.
// exiv2 writes WebP chunks that libwebp's demuxer refuses: a WebP photo is made by
// our writer from a PNG one (and so has no thumbnail and no IPTC, which WebP lacks).
std::string Photo(TPictureFormat format, const std::string& name, const TPhotoTags& tags = {}) {
    const std::string path = TempPath(name + ExtensionOf(format));
    if (format == TPictureFormat::Webp) {
        TPictureDocument document(InMemory());
        document.Open(TPictureFormat::Png, Photo(TPictureFormat::Png, name, tags));
        document.Save(TPictureFormat::Webp, path);
        return path;
    }
    WritePictureFile(format, Noise(16, 8, 3), path);
    AddPhotoMetadata(path, tags);
    return path;
}

std::string MimeType(TPictureFormat format) {
    switch (format) {
    case TPictureFormat::Jpeg:
        return "image/jpeg";
    case TPictureFormat::Png:
        return "image/png";
    case TPictureFormat::Webp:
        return "image/webp";
    default:
        return "image/tiff";
    }
}

bool HasThumbnail(const Exiv2::ExifData& exif) {
    return Exiv2::ExifThumbC(exif).copy().size_ > 0;
}

TEST(PhotoMetadata, SurvivesOpenEffectAndSave) {
    const struct {
        TPictureFormat from, to;
        TSaveChoices choices;
    } cases[] = {
        {TPictureFormat::Jpeg, TPictureFormat::Jpeg, {}},
        {TPictureFormat::Jpeg, TPictureFormat::Jpeg, {.Quality = 60, .StripGps = true}},
        {TPictureFormat::Png, TPictureFormat::Png, {}},
        {TPictureFormat::Jpeg, TPictureFormat::Png, {.StripGps = true}},
        {TPictureFormat::Png, TPictureFormat::Jpeg, {}},
        {TPictureFormat::Jpeg, TPictureFormat::Webp, {.Quality = 80}},
        {TPictureFormat::Webp, TPictureFormat::Webp, {.StripGps = true}},
        {TPictureFormat::Tiff, TPictureFormat::Jpeg, {}},
        {TPictureFormat::Webp, TPictureFormat::Png, {}},
    };
    for (const auto& c : cases) {
        const std::string in = Photo(c.from, "in");
        const TReadBack before = ReadBack(in);
        ASSERT_TRUE(HasThumbnail(before.Exif) || c.from == TPictureFormat::Tiff ||
                    c.from == TPictureFormat::Webp);
        TPictureDocument document(InMemory());
        document.Open(c.from, in);
        // A JPEG opens upright, a TIFF by its own orientation tag; a PNG or WebP as
        // stored, keeping the tag that turns it.
        const bool upright = c.from == TPictureFormat::Jpeg || c.from == TPictureFormat::Tiff;
        ASSERT_EQ(document.Picture().Width(), upright ? 8 : 16);
        document.RunCommand(*FindCommandById("invert"));
        const std::string out = TempPath(std::string("out") + ExtensionOf(c.to));
        document.Save(c.to, out, c.choices);

        const TReadBack after = ReadBack(out);
        const std::string label = std::string(ExtensionOf(c.from)) + " to " + ExtensionOf(c.to) +
                                  (c.choices.StripGps ? " without GPS" : "");
        for (const std::string& key : KeptExifKeys()) {
            const bool gps = key.find("GPSInfo") != std::string::npos;
            EXPECT_EQ(after.Value(key), gps && c.choices.StripGps ? "" : before.Value(key))
                << label << ": " << key;
        }
        EXPECT_EQ(after.Value("Exif.Image.Orientation"), upright ? "1" : "6") << label;
        EXPECT_EQ(after.Value("Exif.Photo.PixelXDimension"), upright ? "8" : "16") << label;
        EXPECT_EQ(after.Value("Exif.Photo.PixelYDimension"), upright ? "16" : "8") << label;
        EXPECT_EQ(after.Value("Exif.Image.Software"), SoftwareName()) << label;
        EXPECT_NE(after.Value("Exif.Image.DateTime"), "") << label;
        EXPECT_FALSE(HasThumbnail(after.Exif)) << label;
        EXPECT_EQ(after.Value("Xmp.dc.subject"), "holiday") << label;
        EXPECT_EQ(after.Value("Xmp.tiff.Orientation"), upright ? "1" : "6") << label;
        EXPECT_EQ(after.Value("Xmp.exif.GPSLatitude").empty(), c.choices.StripGps) << label;
        // WebP has no place for IPTC records.
        const bool iptc = c.to != TPictureFormat::Webp && c.from != TPictureFormat::Webp;
        EXPECT_EQ(after.Value("Iptc.Application2.Keywords"), iptc ? "sea" : "") << label;
        EXPECT_EQ(after.Value("Iptc.Application2.City"), iptc && !c.choices.StripGps ? "Sochi" : "")
            << label;
        // Without the place, nothing names it; with it, every name is there.
        const std::size_t places = after.Places().size();
        if (c.choices.StripGps) {
            EXPECT_EQ(places, 0u) << label << ": " << after.Places().front();
        } else {
            EXPECT_EQ(places, PlaceKeys().size() - (iptc ? 0 : 5)) << label;
        }
        EXPECT_EQ(after.Value("Xmp.dc.format"), MimeType(c.to)) << label;
        EXPECT_EQ(after.Icc, before.Icc) << label;
        ASSERT_FALSE(after.Icc.empty());
        // The written file opens as the edited picture, turned only by the tag it
        // still needs (which the JPEG reader applies).
        const TBitmap back = ReadPictureFile(c.to, out);
        const bool turns = !upright && c.to == TPictureFormat::Jpeg;
        EXPECT_EQ(back.Width(), turns ? document.Picture().Height() : document.Picture().Width())
            << label;
        if (c.to == TPictureFormat::Png) {
            EXPECT_TRUE(SamePixels(back, document.Picture())) << label;
        }
    }
}

// A TIFF keeps the camera data in its EXIF and GPS directories, and the blocks it
// has tags for: XMP, IPTC and the colour profile; the orientation the pixels need is
// its own tag.
TEST(PhotoMetadata, ATiffKeepsTheCameraDataXmpIptcAndProfile) {
    const struct {
        TPictureFormat from;
        TSaveChoices choices;
    } cases[] = {
        {TPictureFormat::Jpeg, {}},
        {TPictureFormat::Webp, {}},
        {TPictureFormat::Tiff, {}},
        {TPictureFormat::Jpeg, {.StripGps = true}},
    };
    for (const auto& [from, choices] : cases) {
        const std::string in = Photo(from, "tiff-in");
        const TReadBack before = ReadBack(in);
        TPictureDocument document(InMemory());
        document.Open(from, in);
        const std::string out = TempPath("out.tif");
        document.Save(TPictureFormat::Tiff, out, choices);
        const TReadBack after = ReadBack(out);
        const std::string label =
            std::string(ExtensionOf(from)) + (choices.StripGps ? " without GPS" : "");
        for (const std::string& key : KeptExifKeys()) {
            const bool gps = key.find("GPSInfo") != std::string::npos;
            EXPECT_EQ(after.Value(key), gps && choices.StripGps ? "" : before.Value(key))
                << label << ": " << key;
        }
        EXPECT_EQ(after.Value("Exif.Image.Software"), SoftwareName()) << label;
        EXPECT_NE(after.Value("Exif.Image.DateTime"), "") << label;
        EXPECT_FALSE(HasThumbnail(after.Exif)) << label;
        // Opened again, the file gives the camera data back as it was written.
        TPictureDocument again(InMemory());
        again.Open(TPictureFormat::Tiff, out);
        const TPictureMetadata written =
            MetadataToWrite(document.Metadata(), document.Picture().Width(),
                            document.Picture().Height(), choices.StripGps);
        EXPECT_EQ(TiffExifOf(again.Metadata().Exif).Head, TiffExifOf(written.Exif).Head) << label;
        const bool upright = from != TPictureFormat::Webp;
        EXPECT_EQ(after.Value("Exif.Image.Orientation"), upright ? "1" : "6") << label;
        EXPECT_EQ(after.Value("Xmp.dc.subject"), "holiday") << label;
        EXPECT_EQ(after.Value("Xmp.tiff.Orientation"), upright ? "1" : "6") << label;
        EXPECT_EQ(after.Value("Xmp.exif.GPSLatitude").empty(), choices.StripGps) << label;
        EXPECT_EQ(after.Value("Iptc.Application2.City"),
                  from == TPictureFormat::Webp || choices.StripGps ? "" : "Sochi")
            << label;
        if (choices.StripGps) {
            EXPECT_TRUE(after.Places().empty()) << label;
        }
        EXPECT_EQ(after.Value("Xmp.dc.format"), "image/tiff") << label;
        EXPECT_EQ(after.Icc, before.Icc) << label;
        // A picture kept as stored is turned by the tag when it opens again.
        EXPECT_TRUE(SamePixels(ReadPictureFile(TPictureFormat::Tiff, out),
                               upright ? document.Picture() : Oriented(document.Picture(), 6)))
            << label;
    }
}

TEST(PhotoMetadata, StrippedOrOfAFormatWithoutMetadataNothingIsWritten) {
    const std::string in = Photo(TPictureFormat::Jpeg, "strip");
    TPictureDocument document(InMemory());
    document.Open(TPictureFormat::Jpeg, in);
    for (const auto format :
         {TPictureFormat::Jpeg, TPictureFormat::Png, TPictureFormat::Webp, TPictureFormat::Tiff}) {
        const std::string out = TempPath(std::string("stripped") + ExtensionOf(format));
        document.Save(format, out, {.KeepMetadata = false});
        const TReadBack after = ReadBack(out);
        // A TIFF's own tags read as EXIF; none of them the photo's.
        EXPECT_TRUE((after.Exif.empty() || after.Value("Exif.Image.Make").empty()) &&
                    after.Xmp.empty() && after.Iptc.empty() && after.Icc.empty())
            << ExtensionOf(format);
    }
    // BMP and GIF have nowhere to put it; the picture saves all the same.
    for (const auto format : {TPictureFormat::Bmp, TPictureFormat::Gif}) {
        const std::string out = TempPath(std::string("plain") + ExtensionOf(format));
        document.Save(format, out);
        EXPECT_EQ(ReadPictureFile(format, out).Width(), 8);
    }
}

TEST(PhotoMetadata, UndoAcrossFilesBringsBackEachPicturesOwn) {
    const std::string first = Photo(TPictureFormat::Jpeg, "first", {.Make = "First"});
    const std::string second = Photo(TPictureFormat::Png, "second", {.Make = "Second"});
    TPictureDocument document(InMemory());
    document.Open(TPictureFormat::Jpeg, first);
    const TPictureMetadata firstKept = document.Metadata();
    ASSERT_FALSE(firstKept.Exif.empty());
    document.RunCommand(*FindCommandById("invert"));
    document.Open(TPictureFormat::Png, second);
    const TPictureMetadata secondKept = document.Metadata();
    ASSERT_NE(secondKept.Exif, firstKept.Exif);
    document.RunCommand(*FindCommandById("mirror"));

    document.UndoLastEffect(); // the second file as opened
    EXPECT_EQ(document.Metadata(), secondKept);
    document.UndoLastEffect(); // the first file, inverted
    EXPECT_EQ(document.Metadata(), firstKept);
    const std::string out = TempPath("undone.jpg");
    document.Save(TPictureFormat::Jpeg, out);
    EXPECT_EQ(ReadBack(out).Value("Exif.Image.Make"), "First");
    document.RedoEffect();
    EXPECT_EQ(document.Metadata(), secondKept);
}

} // namespace

// A JPEG that has only been turned, flipped or cropped since it was opened is written
// by moving its blocks: it keeps its own quantisation (a new encoding would take the
// quality asked for) and about its size. An effect ends that; undoing it brings it back.
TEST(PhotoMetadata, OnlyTurnedOrCroppedAJpegIsWrittenByMovingItsBlocks) {
    const std::string in = TempPath("moved-in.jpg");
    WritePictureFile(TPictureFormat::Jpeg, Noise(64, 48, 5), in, {.Quality = 75});
    const std::size_t inSize = ReadBytes(in).size();
    TPictureDocument document(InMemory());
    document.Open(TPictureFormat::Jpeg, in);
    ASSERT_TRUE(document.LosslessPlan() && document.LosslessPlan()->Exact);
    const std::string out = TempPath("moved-out.jpg");
    const auto saved = [&](const TSaveChoices& choices) {
        document.Save(TPictureFormat::Jpeg, out, choices);
        const std::vector<std::uint8_t> bytes = ReadBytes(out);
        EXPECT_EQ(bytes, document.Encoded(TPictureFormat::Jpeg, choices));
        return bytes;
    };
    document.RunCommand(*FindCommandById("rotate-right"));
    document.RunCommand(*FindCommandById("crop"), TEffectArgs{.Crop = {0, 16, 48, 48}});
    ASSERT_TRUE(document.LosslessPlan() && document.LosslessPlan()->Exact);
    std::vector<std::uint8_t> file = saved({.Quality = 100});
    EXPECT_EQ(codecs::ReadJpegSource(file).Quality, 75);
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Jpeg, out).Width(), 48);
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Jpeg, out).Height(), 32);
    EXPECT_LT(file.size(), inSize);
    EXPECT_EQ(codecs::ReadJpegSource(saved({.Quality = 100, .Lossless = TLossless::Never})).Quality,
              100);
    // An effect: encoded anew, at the quality asked for.
    document.RunCommand(*FindCommandById("invert"));
    EXPECT_FALSE(document.LosslessPlan());
    EXPECT_EQ(codecs::ReadJpegSource(saved({.Quality = 100})).Quality, 100);
    document.UndoLastEffect();
    ASSERT_TRUE(document.LosslessPlan());
    EXPECT_EQ(codecs::ReadJpegSource(saved({.Quality = 100})).Quality, 75);
    // A crop off the block grid is moved only when trimming is allowed.
    document.RunCommand(*FindCommandById("crop"), TEffectArgs{.Crop = {3, 0, 48, 32}});
    const auto plan = document.LosslessPlan();
    ASSERT_TRUE(plan && !plan->Exact);
    EXPECT_EQ(plan->TrimLeft, 13);
    EXPECT_EQ(codecs::ReadJpegSource(saved({.Quality = 100})).Quality, 100);
    file = saved({.Quality = 100, .Lossless = TLossless::Trim});
    EXPECT_EQ(codecs::ReadJpegSource(file).Quality, 75);
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Jpeg, out).Width(), 45 - 13);
    // Undo across the open of another file brings the blocks back with their picture.
    const std::string png = TempPath("moved-other.png");
    WritePictureFile(TPictureFormat::Png, Noise(8, 8, 1), png);
    document.PushUndoSnapshot();
    document.Open(TPictureFormat::Png, png);
    EXPECT_FALSE(document.LosslessPlan());
    document.UndoLastEffect();
    ASSERT_TRUE(document.LosslessPlan());
    EXPECT_EQ(document.LosslessPlan()->TrimLeft, 13);
}
