#include "formats/Orientation.h"

#include "formats/PictureFiles.h"
#include "support/ExifJpeg.h"
#include "support/ScratchFiles.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The upright picture every file below must open as: 32 x 16, four quadrants.
constexpr TColor Red = 0x0000D0, Green = 0x00C000, Blue = 0xD00000, Yellow = 0x00D0D0;

// A picture of w x h in four flat quadrants: top left, top right, bottom left, bottom right.
TBitmap Quadrants(int w, int h, std::array<TColor, 4> c) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, c[(y >= h / 2) * 2 + (x >= w / 2)]);
    return b;
}

bool Near(TColor a, TColor b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
}

// Checks the middle of each quadrant against c, within JPEG's tolerance.
void ExpectQuadrants(const TBitmap& b, int w, int h, std::array<TColor, 4> c) {
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    const int xs[2] = {w / 4, 3 * w / 4}, ys[2] = {h / 4, 3 * h / 4};
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(Near(b.Pixel(xs[q % 2], ys[q / 2]), c[q]))
            << "quadrant " << q << " is " << std::hex << b.Pixel(xs[q % 2], ys[q / 2]);
}

std::vector<std::uint8_t> StoredJpeg(const TBitmap& stored, const std::vector<std::uint8_t>& app1) {
    return WithApp1(EncodePicture(TPictureFormat::Jpeg, stored), app1);
}

struct StoredForm {
    int orientation;
    int w, h; // as stored
    std::array<TColor, 4>
        colours; // stored quadrants: top left, top right, bottom left, bottom right
    const char* how;
};

// How a camera stores the upright picture for each tag value, worked out from the
// tag's definition (row 0 / column 0 of the stored picture is where in the scene).
const StoredForm Forms[] = {
    {1, 32, 16, {Red, Green, Blue, Yellow}, "as seen"},
    {2, 32, 16, {Green, Red, Yellow, Blue}, "mirrored left to right"},
    {3, 32, 16, {Yellow, Blue, Green, Red}, "turned half round"},
    {4, 32, 16, {Blue, Yellow, Red, Green}, "mirrored top to bottom"},
    {5, 16, 32, {Red, Blue, Green, Yellow}, "transposed"},
    {6, 16, 32, {Green, Yellow, Red, Blue}, "a quarter turn left: shown turned right"},
    {7, 16, 32, {Yellow, Green, Blue, Red}, "transposed across the other diagonal"},
    {8, 16, 32, {Blue, Red, Yellow, Green}, "a quarter turn right: shown turned left"},
};

TEST(ExifOrientation, EveryTagValueOpensUpright) {
    for (const StoredForm& f : Forms) {
        SCOPED_TRACE(f.how);
        for (bool littleEndian : {false, true}) {
            const auto file = StoredJpeg(Quadrants(f.w, f.h, f.colours),
                                         ExifOrientationBlock(f.orientation, littleEndian));
            ExpectQuadrants(DecodePicture(TPictureFormat::Jpeg, file), 32, 16,
                            {Red, Green, Blue, Yellow});
        }
    }
}

TEST(ExifOrientation, DamagedOrAbsurdBlocksLeaveThePixelsAsStored) {
    const std::array<TColor, 4> stored = {Green, Yellow, Red, Blue}; // the form of tag 6
    auto truncated = ExifOrientationBlock(6);
    truncated.resize(16); // the directory is cut off
    auto pointingAway = ExifOrientationBlock(6);
    pointingAway[13] = 0xF0; // the first directory lies far past the end
    const std::vector<std::uint8_t> cases[] = {
        ExifOrientationBlock(9),           // no such orientation
        ExifOrientationBlock(0),           //
        ExifOrientationBlock(6, false, 4), // a LONG where a SHORT belongs
        truncated,
        pointingAway,
        {'E', 'x', 'i', 'f', 0, 0, 'X', 'Y'}, // no TIFF header at all
        {'h', 't', 't', 'p', ':', '/', '/'},  // another kind of APP1 block
    };
    for (const auto& app1 : cases) {
        SCOPED_TRACE(::testing::PrintToString(app1));
        ExpectQuadrants(
            DecodePicture(TPictureFormat::Jpeg, StoredJpeg(Quadrants(16, 32, stored), app1)), 16,
            32, stored);
    }
}

TEST(ExifOrientation, KeptAsStoredWhenAskedAndOnlyForJpeg) {
    const std::array<TColor, 4> stored = {Green, Yellow, Red, Blue};
    const auto file = StoredJpeg(Quadrants(16, 32, stored), ExifOrientationBlock(6));
    SetOrientationRule(TOrientationRule::AsStored);
    const TBitmap kept = DecodePicture(TPictureFormat::Jpeg, file);
    SetOrientationRule(TOrientationRule::Upright);
    ExpectQuadrants(kept, 16, 32, stored);

    // A greyscale JPEG (16 x 16 quadrants: red, lime / blue, white in grey) stays
    // 8-bit with its palette when turned; the pixels move unchanged.
    const char* dir = std::getenv("TAVRIX_FIXTURES");
    const auto grey = ReadBytes(std::string(dir ? dir : "tests/fixtures") + "/jpeg-grey.jpg");
    const TBitmap asStored = DecodePicture(TPictureFormat::Jpeg, grey);
    const TBitmap turned =
        DecodePicture(TPictureFormat::Jpeg, WithApp1(grey, ExifOrientationBlock(8)));
    EXPECT_EQ(turned.PixelFormat(), pf8bit);
    EXPECT_EQ(turned.Palette(), asStored.Palette());
    const auto at = [&](int x, int y) { return asStored.Pixel(x, y); };
    ExpectQuadrants(turned, 16, 16, {at(12, 4), at(12, 12), at(4, 4), at(4, 12)});
}

} // namespace
