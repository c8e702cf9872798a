// What a JPEG's headers tell of how it was made: its quality on libjpeg's scale, its
// chroma sampling and progression; and that a new JPEG of the picture keeps them.
#include "formats/Codecs.h"
#include "formats/PictureFiles.h"
#include "support/ScratchFiles.h"
#include "support/TestPictures.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace tavrix;
using tavrix::test::Noise;

namespace {

std::string Fixture(const std::string& name) {
    // Without TAVRIX_FIXTURES the path is relative, so the tests then have to run from the
    // directory that holds tests/fixtures.
    const char* dir = std::getenv("TAVRIX_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/" + name;
}

std::vector<std::uint8_t> Jpeg(const TBitmap& picture, int quality,
                               const TJpegSource& layout = {}) {
    return codecs::EncodeJpeg(picture, quality, nullptr, layout).ToVector();
}

// Rewrites every 8-bit table of a file's DQT segments with table(index, value).
template <typename F>
std::vector<std::uint8_t> WithTables(std::vector<std::uint8_t> jpeg, F table) {
    // Starts past the two-byte start of image marker. The bound keeps the marker, its length and
    // the first table's leading byte inside the file.
    for (std::size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDB) continue;
        // The big-endian length counts its own two bytes but not the marker, so end is one past
        // the segment. With one table the length is 67 and end is i + 69, which the single step
        // from i + 4 to i + 69 just reaches.
        const std::size_t end = i + 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
        for (std::size_t t = i + 4; t + 65 <= end; t += 65) {
            // The high half of this byte is the precision. A 16-bit table would hold 128 bytes of
            // values, and the stride of 65 would land inside it.
            EXPECT_EQ(jpeg[t] >> 4, 0) << "an 8-bit table";
            for (int k = 0; k < 64; ++k)
                jpeg[t + 1 + std::size_t(k)] = table(k, jpeg[t + 1 + std::size_t(k)]);
        }
        // The loop's own increment then lands on the marker after this segment, so rewritten
        // values are not scanned for markers.
        i = end - 1;
    }
    return jpeg;
}

} // namespace

TEST(JpegSource, QualityOfLibjpegTablesReadsBackAsWritten) {
    const TBitmap picture = Noise(24, 16, 7);
    for (int q = 10; q <= 100; q += 3)
        EXPECT_EQ(codecs::ReadJpegSource(Jpeg(picture, q)).Quality, q) << q;
    // The loop steps over 87, going from 85 to 88.
    EXPECT_EQ(codecs::ReadJpegSource(Jpeg(picture, 87)).Quality, 87);
    EXPECT_EQ(codecs::ReadJpegSource(Jpeg(picture, 100)).Quality, 100);
}

TEST(JpegSource, TablesOfTheirOwnGiveTheNearestQuality) {
    const std::vector<std::uint8_t> at75 = Jpeg(Noise(16, 16, 3), 75);
    struct TCase {
        const char* name;
        std::uint8_t (*table)(int, std::uint8_t);
        int low, high;
    } cases[] = {
        {"libjpeg's 75, every step one larger",
         [](int, std::uint8_t v) { return std::uint8_t(v + 1); }, 70, 76},
        {"all ones: nothing is lost", [](int, std::uint8_t) { return std::uint8_t(1); }, 97, 100},
        {"all at the ceiling", [](int, std::uint8_t) { return std::uint8_t(255); }, 1, 10},
        {"flat 16, as some cameras write", [](int, std::uint8_t) { return std::uint8_t(16); }, 50,
         95},
    };
    // Ranges, because an altered table need not match one quality exactly: at 75 libjpeg halves
    // its base table, so a luma step of 16 becomes 8, and the 9 put there fits a quality near 72.
    for (const TCase& c : cases) {
        const auto file = WithTables(at75, c.table);
        const TJpegSource source = codecs::ReadJpegSource(file);
        EXPECT_GE(source.Quality, c.low) << c.name;
        EXPECT_LE(source.Quality, c.high) << c.name;
        TPictureMetadata metadata;
        EXPECT_NO_THROW(DecodePicture(TPictureFormat::Jpeg, file, &metadata)) << c.name;
        // Reading the headers alone and decoding the whole picture must report the same source.
        EXPECT_EQ(metadata.Jpeg, source) << c.name;
    }
}

TEST(JpegSource, ANewJpegKeepsTheSourcesSamplingAndProgression) {
    const TBitmap picture = Noise(40, 24, 11);
    const TJpegSource layouts[] = {
        {.SamplingX = 2, .SamplingY = 2}, // 4:2:0, libjpeg's own
        {.SamplingX = 2, .SamplingY = 1}, // 4:2:2
        {.SamplingX = 1, .SamplingY = 1, .Progressive = true},
        {.SamplingX = 2, .SamplingY = 2, .Progressive = true},
    };
    for (const TJpegSource& layout : layouts) {
        TPictureMetadata read;
        const TBitmap opened =
            DecodePicture(TPictureFormat::Jpeg, Jpeg(picture, 80, layout), &read);
        EXPECT_EQ(read.Jpeg,
                  (TJpegSource{80, layout.SamplingX, layout.SamplingY, layout.Progressive}));
        // The quality asked for, 60, wins over the 80 that was read, while sampling and
        // progression come from the metadata.
        const auto again = EncodePicture(TPictureFormat::Jpeg, opened, {.Quality = 60}, &read);
        EXPECT_EQ(codecs::ReadJpegSource(again),
                  (TJpegSource{60, layout.SamplingX, layout.SamplingY, layout.Progressive}));
    }
    TPictureMetadata grey;
    DecodePicture(TPictureFormat::Jpeg, test::ReadBytes(Fixture("jpeg-grey.jpg")), &grey);
    EXPECT_TRUE(grey.Jpeg.Grey);
    EXPECT_GE(grey.Jpeg.Quality, 1);
}
