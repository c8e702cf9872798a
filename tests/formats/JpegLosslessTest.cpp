// A JPEG only turned, flipped or cropped is written by moving its blocks: the file
// decodes to the source's own decoded pixels moved the same way, and where partial
// edge blocks would land at the left or top, the moves say how much a trim drops.
#include "formats/JpegLossless.h"

#include "formats/Codecs.h"
#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "support/PhotoFixtures.h"
#include "support/ScratchFiles.h"
#include "support/TestPictures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <turbojpeg.h>

using namespace tavrix;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Smooth enough that every block has more than its first coefficient, uneven enough
// that any pixel out of place shows.
TBitmap Scene(int w, int h) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.Row(y) + 3 * x;
            p[0] = std::uint8_t(x * 7 + y * 3);
            p[1] = std::uint8_t((x * x + y * 11) / 3);
            p[2] = std::uint8_t(200 - x * 2 + (y % 9) * 13);
        }
    return b;
}

// The same file in grey, its blocks moved by the transform API itself.
Bytes Grey(const Bytes& jpeg) {
    tjhandle t = tjInitTransform();
    tjtransform gray;
    std::memset(&gray, 0, sizeof gray);
    gray.options = TJXOPT_GRAY;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjTransform(t, jpeg.data(), jpeg.size(), 1, &out, &size, &gray, 0), 0);
    Bytes grey(out, out + size);
    tjFree(out);
    tjDestroy(t);
    return grey;
}

// A decode whose every pixel depends on its own block alone: chroma repeated, not
// blended with the neighbouring blocks' (which a crop takes away or a flip reorders).
TBitmap BlockwiseDecode(const Bytes& jpeg, bool grey) {
    tjhandle t = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    EXPECT_EQ(tjDecompressHeader3(t, jpeg.data(), jpeg.size(), &w, &h, &subsampling, &colourspace),
              0);
    TBitmap b(w, h, grey ? pf8bit : pf24bit);
    EXPECT_EQ(tjDecompress2(t, jpeg.data(), jpeg.size(), b.Row(0), w, b.RowStride(), h,
                            grey ? TJPF_GRAY : TJPF_BGR, TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT),
              0);
    tjDestroy(t);
    return b;
}

// The largest difference of one channel of one pixel.
int Farthest(const TBitmap& a, const TBitmap& b) {
    int worst = 0;
    const int bytes = a.Width() * (a.PixelFormat() == pf8bit ? 1 : 3);
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < bytes; ++i)
            worst = std::max(worst, std::abs(a.Row(y)[i] - b.Row(y)[i]));
    return worst;
}

// The pixels moved one step, by the plain definitions of the steps.
TBitmap Moved(const TBitmap& b, TJpegStep step, const TRect& crop = {}) {
    const int bytes = b.PixelFormat() == pf8bit ? 1 : 3;
    const bool across = step == TJpegStep::TurnRight || step == TJpegStep::TurnLeft;
    const int w = step == TJpegStep::Crop ? crop.Width() : across ? b.Height() : b.Width();
    const int h = step == TJpegStep::Crop ? crop.Height() : across ? b.Width() : b.Height();
    TBitmap out(w, h, b.PixelFormat());
    if (bytes == 1) out.SetPalette(b.Palette());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = x, sy = y;
            switch (step) {
            case TJpegStep::TurnRight: // the left column becomes the top row
                sx = y, sy = b.Height() - 1 - x;
                break;
            case TJpegStep::TurnLeft:
                sx = b.Width() - 1 - y, sy = x;
                break;
            case TJpegStep::TurnHalf:
                sx = b.Width() - 1 - x, sy = b.Height() - 1 - y;
                break;
            case TJpegStep::FlipHorizontal:
                sx = b.Width() - 1 - x;
                break;
            case TJpegStep::FlipVertical:
                sy = b.Height() - 1 - y;
                break;
            case TJpegStep::Crop:
                sx = x + crop.Left, sy = y + crop.Top;
                break;
            }
            std::memcpy(out.Row(y) + bytes * x, b.Row(sy) + bytes * sx, std::size_t(bytes));
        }
    return out;
}

struct TStep {
    TJpegStep step;
    TRect crop;
};

} // namespace

TEST(JpegLossless, MovedBlocksDecodeToTheSourcesPixelsMovedTheSameWay) {
    const TJpegSource sampling[] = {{.SamplingX = 2, .SamplingY = 2},
                                    {.SamplingX = 2, .SamplingY = 1},
                                    {.SamplingX = 1, .SamplingY = 1}};
    const auto R = TJpegStep::TurnRight, L = TJpegStep::TurnLeft, H = TJpegStep::TurnHalf,
               FH = TJpegStep::FlipHorizontal, FV = TJpegStep::FlipVertical, C = TJpegStep::Crop;
    const struct {
        const char* name;
        std::vector<TStep> steps;
        bool transposed;
    } chains[] = {
        {"turned right", {{R}}, true},
        {"turned left", {{L}}, true},
        {"turned half", {{H}}, false},
        {"flipped across", {{FH}}, false},
        {"flipped down", {{FV}}, false},
        {"cropped on the grid", {{C, {16, 16, 46, 40}}}, false},
        {"cropped off the grid", {{C, {5, 3, 35, 43}}}, false},
        {"turned, cropped, flipped", {{R}, {C, {16, 0, 40, 32}}, {FV}}, true},
        {"turned there and back", {{R}, {FH}, {L}, {FH}}, false},
    };
    for (const TJpegSource& layout : sampling)
        for (const bool grey : {false, true})
            for (const auto& [w, h] : {std::pair{48, 64}, std::pair{53, 45}}) {
                Bytes file = codecs::EncodeJpeg(Scene(w, h), 90, nullptr, layout).ToVector();
                if (grey) {
                    if (layout.SamplingX != 2 || layout.SamplingY != 2) continue;
                    file = Grey(file);
                }
                const int blockW = grey ? 8 : 8 * layout.SamplingX;
                const int blockH = grey ? 8 : 8 * layout.SamplingY;
                const TBitmap decoded = BlockwiseDecode(file, grey);
                const auto source = std::make_shared<const Bytes>(file);
                for (const auto& chain : chains) {
                    SCOPED_TRACE(std::string(chain.name) + ", " + std::to_string(w) + " x " +
                                 std::to_string(h) + ", blocks " + std::to_string(blockW) + " x " +
                                 std::to_string(blockH) + (grey ? ", grey" : ""));
                    TJpegMoves moves(source, 1);
                    ASSERT_TRUE(moves.Possible());
                    TBitmap expected = decoded;
                    for (const TStep& s : chain.steps) {
                        moves = moves.Then(s.step, s.crop);
                        expected = Moved(expected, s.step, s.crop);
                    }
                    ASSERT_EQ(moves.Width(), expected.Width());
                    ASSERT_EQ(moves.Height(), expected.Height());
                    const TJpegMoves::TPlan plan = moves.Plan();
                    // On a picture of whole blocks only a crop off the grid needs a trim,
                    // of what lies before the next block.
                    const bool offGrid = chain.steps.front().crop.Left == 5;
                    if (w == 48) {
                        EXPECT_EQ(plan.Exact, !offGrid);
                    }
                    if (offGrid) {
                        EXPECT_EQ(plan.TrimLeft, blockW - 5);
                        EXPECT_EQ(plan.TrimTop, blockH - 3);
                    }
                    EXPECT_LT(plan.TrimLeft, blockW > blockH ? blockW : blockH);
                    if (!plan.Exact) {
                        EXPECT_THROW(moves.Write(false, nullptr, false), EInvalidGraphic);
                        expected = Moved(
                            expected, C,
                            {plan.TrimLeft, plan.TrimTop, expected.Width(), expected.Height()});
                    }
                    const TBitmap got = BlockwiseDecode(moves.Write(true, nullptr, false), grey);
                    ASSERT_EQ(got.Width(), expected.Width());
                    ASSERT_EQ(got.Height(), expected.Height());
                    // A block turned over its diagonal goes through the inverse transform
                    // rows first instead of columns first, which rounds a little otherwise;
                    // a coefficient out of place would differ by far more.
                    EXPECT_LE(Farthest(got, expected), chain.transposed ? 3 : 0);
                }
            }
}

// A phone's photo stored sideways: the turn the reader made to stand it upright is a
// move of its blocks too, and the file written says what is true of it.
TEST(JpegLossless, APhotoTurnedUprightKeepsItsMetadataTruthfully) {
    const std::string path = (test::ScratchDir("lossless") / "phone.jpg").string();
    TPictureMetadata layout;
    layout.Jpeg = {.SamplingX = 1, .SamplingY = 1};
    WritePictureFile(TPictureFormat::Jpeg, Scene(48, 32), path, {.Quality = 90}, &layout);
    test::AddPhotoMetadata(path);
    const Bytes file = test::ReadBytes(path);
    TPictureMetadata kept;
    const TBitmap upright = DecodePicture(TPictureFormat::Jpeg, file, &kept);
    ASSERT_EQ(upright.Width(), 32);
    const TJpegMoves moves(std::make_shared<const Bytes>(file), 6);
    ASSERT_TRUE(moves.Plan().Exact);
    const Bytes written = moves.Write(false, &kept, false);
    EXPECT_LE(Farthest(DecodePicture(TPictureFormat::Jpeg, written), upright), 3);
    auto image = Exiv2::ImageFactory::open(written.data(), long(written.size()));
    image->readMetadata();
    const test::TReadBack read{image->exifData(), image->xmpData(), image->iptcData(), {}};
    for (const std::string& key : test::KeptExifKeys())
        EXPECT_NE(read.Value(key), "") << key;
    EXPECT_EQ(read.Value("Exif.Image.Orientation"), "1");
    EXPECT_EQ(read.Value("Exif.Photo.PixelXDimension"), "32");
    EXPECT_EQ(read.Value("Exif.Photo.PixelYDimension"), "48");
    EXPECT_EQ(Exiv2::ExifThumbC(read.Exif).copy().size_, 0);
    EXPECT_EQ(read.Value("Xmp.dc.format"), "image/jpeg");
    // Asked to, the place goes as it does from any other file.
    const Bytes placeless = moves.Write(false, &kept, true);
    auto without = Exiv2::ImageFactory::open(placeless.data(), long(placeless.size()));
    without->readMetadata();
    EXPECT_TRUE((test::TReadBack{without->exifData(), without->xmpData(), without->iptcData(), {}})
                    .Places()
                    .empty());
}

// The crop dialog's "Для JPEG без потерь" moves a selection's left and top edges onto
// the grid, in whatever direction the blocks run after the turns.
TEST(JpegLossless, ACropOnTheBlockGridIsExact) {
    const auto source = std::make_shared<const Bytes>(
        codecs::EncodeJpeg(Scene(53, 45), 90, nullptr, {.SamplingX = 2, .SamplingY = 2})
            .ToVector());
    const TJpegMoves upright(source, 1);
    const TJpegMoves turned = upright.Then(TJpegStep::TurnRight); // 45 x 53, x runs up the source
    const struct {
        const char* name;
        const TJpegMoves& moves;
        TRect selection, snapped;
    } cases[] = {
        {"on the grid already", upright, {16, 32, 40, 45}, {16, 32, 40, 45}},
        {"moved right and down", upright, {3, 17, 40, 45}, {16, 32, 40, 45}},
        // The source's last 13 rows are a partial block, now the left edge.
        {"turned", turned, {0, 0, 30, 20}, {13, 0, 30, 20}},
        {"turned, on its grid", turned, {29, 16, 45, 53}, {29, 16, 45, 53}},
        {"too small to reach the grid", upright, {3, 3, 10, 10}, {3, 3, 10, 10}},
    };
    for (const auto& c : cases) {
        const TRect snapped = c.moves.OnBlockGrid(c.selection);
        EXPECT_EQ(snapped, c.snapped) << c.name;
        EXPECT_EQ(c.moves.Then(TJpegStep::Crop, snapped).Plan().Exact,
                  std::string(c.name) != "too small to reach the grid")
            << c.name;
    }
}

// The same blocks as jpegtran -perfect moves, so the same pixels from any decoder.
TEST(JpegLossless, DecodesAsJpegtranPerfectDoes) {
    if (std::system("command -v jpegtran >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jpegtran is not installed (libjpeg-turbo-progs)";
    const auto dir = test::ScratchDir("jpegtran");
    const std::string in = (dir / "in.jpg").string(), out = (dir / "out.jpg").string();
    WritePictureFile(TPictureFormat::Jpeg, Scene(64, 48), in, {.Quality = 85});
    const auto source = std::make_shared<const Bytes>(test::ReadBytes(in));
    const struct {
        const char* options;
        TJpegStep step;
        TRect crop;
    } cases[] = {
        {"-rotate 90", TJpegStep::TurnRight, {}},
        {"-rotate 270", TJpegStep::TurnLeft, {}},
        {"-rotate 180", TJpegStep::TurnHalf, {}},
        {"-flip horizontal", TJpegStep::FlipHorizontal, {}},
        {"-flip vertical", TJpegStep::FlipVertical, {}},
        {"-crop 40x20+16+16", TJpegStep::Crop, {16, 16, 56, 36}},
    };
    for (const auto& c : cases) {
        const std::string command =
            std::string("jpegtran -perfect -copy none ") + c.options + " " + in + " >" + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const TJpegMoves moves = TJpegMoves(source, 1).Then(c.step, c.crop);
        ASSERT_TRUE(moves.Plan().Exact) << c.options;
        EXPECT_TRUE(test::SamePixels(
            DecodePicture(TPictureFormat::Jpeg, moves.Write(false, nullptr, false)),
            DecodePicture(TPictureFormat::Jpeg, test::ReadBytes(out))))
            << c.options;
    }
}
