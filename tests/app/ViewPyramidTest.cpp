/*
 * Checks the levels of a view pyramid against a slow reference that is simple enough to trust by
 * reading. PlainOf brings bitmaps and levels into one packed form, Halve makes the next smaller
 * level from it, and ExpectReferenceLevels follows that chain down to a single pixel. The tests
 * apply this after full builds, partial updates, a change of size or format and a colour
 * transform. The thread count is shared by the whole program, so a test that changes it holds a
 * ThreadCountGuard.
 */
#include "app/ViewPyramid.h"

#include "platform/Parallel.h"
#include "platform/PixelRows.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tavrix;

namespace {

struct ThreadCountGuard {
    // Read when the guard is made, so the guard must come before the first SetThreadCount; the
    // destructor puts the value back even when an ASSERT leaves the test early.
    int saved = ThreadCount();
    ~ThreadCountGuard() { SetThreadCount(saved); }
};

// A level as plain pixels: width * height B, G, R triples.
struct TPlain {
    int width = 0, height = 0;
    std::vector<int> bgr;
    // Channel c is 0 for blue, 1 for green and 2 for red; the position is not checked against the
    // size.
    int At(int x, int y, int c) const { return bgr[std::size_t((y * width + x) * 3 + c)]; }
    friend bool operator==(const TPlain&, const TPlain&) = default;
};

TPlain PlainOf(const TBitmap& picture) {
    TPlain p{picture.Width(), picture.Height(), {}};
    std::vector<std::uint8_t> row(std::size_t(p.width) * 3);
    for (int y = 0; y < p.height; ++y) {
        // Gives B, G, R bytes whatever the picture's own format, so palette pictures can be
        // compared too.
        ReadRow24(picture, y, 0, p.width, row.data());
        p.bgr.insert(p.bgr.end(), row.begin(), row.end());
    }
    return p;
}

TPlain PlainOf(const TViewPyramid::TLevel& level) {
    TPlain p{level.Width, level.Height, {}};
    for (int y = 0; y < level.Height; ++y) {
        // Rows lie Stride bytes apart but only 3 * Width of them are pixels; padding is left out
        // so that it cannot make two equal levels differ.
        const std::uint8_t* row = level.Rows + y * level.Stride;
        p.bgr.insert(p.bgr.end(), row, row + 3 * level.Width);
    }
    return p;
}

// The slow reference: the mean of whatever pixels of the 2 x 2 block exist, half up.
TPlain Halve(const TPlain& from) {
    // Sizes round up, so 5 becomes 3 and 1 stays 1, and the chain always ends at 1 x 1.
    TPlain to{(from.width + 1) / 2, (from.height + 1) / 2, {}};
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0, n = 0;
                for (int sy = 2 * y; sy < std::min(2 * y + 2, from.height); ++sy)
                    for (int sx = 2 * x; sx < std::min(2 * x + 2, from.width); ++sx, ++n)
                        sum += from.At(sx, sy, c);
                // Integer form of sum / n + 1/2, rounded down: a sum of 13 over 2 pixels gives 28
                // / 4 = 7, and 7 over 4 pixels gives 18 / 8 = 2.
                to.bgr.push_back((2 * sum + n) / (2 * n));
            }
    return to;
}

// Every level against the reference chain down to one pixel.
void ExpectReferenceLevels(const TViewPyramid& pyramid, TPlain level, const char* what) {
    for (int k = 0;; ++k) {
        // Checked before Level(k) is asked for, so a pyramid with too few levels fails here and is
        // not read past its end.
        ASSERT_LT(k, pyramid.Levels()) << what;
        ASSERT_EQ(PlainOf(pyramid.Level(k)), level) << what << ", level " << k;
        if (level.width == 1 && level.height == 1) {
            // The pyramid must end at the single pixel as well, with no further level after it.
            EXPECT_EQ(pyramid.Levels(), k + 1) << what;
            return;
        }
        level = Halve(level);
    }
}

} // namespace

TEST(ViewPyramid, HalvingsMatchTheSlowReferenceOnOddSizesAndAnyThreadCount) {
    const ThreadCountGuard guard;
    struct QSizeLike {
        int w, h;
    };
    // Lines one pixel wide or high halve in one direction only, and 257 stays odd for many steps:
    // 129, 65, 33, 17, 9, 5, 3.
    const QSizeLike sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 5}, {2, 2}, {301, 197}, {130, 257}};
    for (int threads : {1, 2, 7}) {
        SetThreadCount(threads);
        for (const auto& size : sizes) {
            const TBitmap picture = test::Noise(size.w, size.h, unsigned(size.w * 1000 + size.h));
            TViewPyramid pyramid;
            pyramid.Build(picture);
            EXPECT_TRUE(pyramid.BorrowsPicture());
            // Level 0 is the picture's own memory and not a copy, so the picture must outlive the
            // pyramid; here it is declared first and so destroyed last.
            EXPECT_EQ(pyramid.Level(0).Rows, picture.Row(0));
            ExpectReferenceLevels(pyramid, PlainOf(picture),
                                  (std::to_string(size.w) + "x" + std::to_string(size.h) + ", " +
                                   std::to_string(threads) + " threads")
                                      .c_str());
        }
    }
}

TEST(ViewPyramid, MeansRoundHalfUpOverThePixelsThatExist) {
    // One channel of a 3 x 3 picture: the odd last column and row average fewer pixels.
    const int values[3][3] = {{1, 2, 9}, {2, 2, 4}, {6, 7, 5}};
    TBitmap picture(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            picture.SetPixel(x, y, RGBColor(std::uint8_t(values[y][x]), 0, 0));
    TViewPyramid pyramid;
    pyramid.Build(picture);
    const TViewPyramid::TLevel& half = pyramid.Level(1);
    ASSERT_EQ(half.Width, 2);
    // The bytes of a pixel are B, G, R, so red is at offset 2.
    auto red = [&](int x, int y) { return int(half.Rows[y * half.Stride + 3 * x + 2]); };
    EXPECT_EQ(red(0, 0), 2);                     // (1 + 2 + 2 + 2) / 4 = 1.75
    EXPECT_EQ(red(1, 0), 7);                     // (9 + 4) / 2 = 6.5, half up
    EXPECT_EQ(red(0, 1), 7);                     // (6 + 7) / 2 = 6.5
    EXPECT_EQ(red(1, 1), 5);                     // the corner alone
    // Level 2 averages the rounded values of level 1. A direct mean of the nine pixels would be 38
    // / 9 = 4.2 and give 4.
    EXPECT_EQ(int(pyramid.Level(2).Rows[2]), 5); // (2 + 7 + 7 + 5) / 4 = 5.25
}

// A change to some rows, made again with Update, gives what a full build gives;
// the rows chosen cross a band boundary and end on an odd row.
TEST(ViewPyramid, UpdateOfSomeRowsEqualsAFullBuild) {
    const ThreadCountGuard guard;
    SetThreadCount(2);
    struct Case {
        int first, end;
    };
    // The end is exclusive. Row 129 shares its 2 x 2 blocks with the unchanged row 128, and row
    // 196 is the last of an odd height and has no partner.
    for (const Case c : {Case{60, 75}, Case{0, 1}, Case{196, 197}, Case{129, 130}}) {
        TBitmap picture = test::Noise(301, 197, 7);
        TViewPyramid pyramid;
        pyramid.Build(picture);
        const TBitmap other = test::Noise(301, 197, 8);
        // These rows are written straight into the memory that level 0 borrows, so it is the
        // smaller levels that need Update.
        for (int y = c.first; y < c.end; ++y)
            std::copy_n(other.Row(y), 3 * 301, picture.Row(y));
        pyramid.Update(picture, c.first, c.end);
        ExpectReferenceLevels(pyramid, PlainOf(picture), "updated");
    }
    // A picture of another size is built anew.
    TBitmap picture = test::Noise(40, 30, 1);
    TViewPyramid pyramid;
    pyramid.Build(picture);
    picture = test::Noise(31, 50, 2);
    // Only row 0 is named, yet all levels must be right, because the size went from 40 x 30 to 31
    // x 50.
    pyramid.Update(picture, 0, 1);
    ExpectReferenceLevels(pyramid, PlainOf(picture), "resized");
}

// A picture of another format is shown through a 24-bit copy of its own, and a
// colour transform applies to the rows before any halving.
TEST(ViewPyramid, PaletteAndTransformedPicturesGetTheirOwnLevel0) {
    TBitmap picture = test::Noise(37, 21, 3);
    picture.SetPixelFormat(pf8bit);
    TViewPyramid pyramid;
    pyramid.Build(picture);
    EXPECT_FALSE(pyramid.BorrowsPicture());
    ExpectReferenceLevels(pyramid, PlainOf(picture), "pf8bit");

    const TBitmap photo = test::Noise(37, 21, 4);
    int transformedRows = 0;
    pyramid.Build(photo, [&](std::uint8_t* rows, std::ptrdiff_t stride, int width, int height) {
        // Counts rows and not calls, so the total is the same however the rows are divided between
        // calls.
        transformedRows += height;
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 3 * width; ++i)
                rows[y * stride + i] = std::uint8_t(255 - rows[y * stride + i]);
    });
    EXPECT_FALSE(pyramid.BorrowsPicture());
    EXPECT_EQ(transformedRows, 21);
    // Read from photo after the build: had the transform written into the photo itself, this would
    // be the wrong way round and the comparison would fail.
    TPlain inverted = PlainOf(photo);
    for (int& v : inverted.bgr)
        v = 255 - v;
    ExpectReferenceLevels(pyramid, inverted, "transformed");
    // The transform stays for updates.
    pyramid.Update(photo, 3, 5);
    // The 21 rows of the build plus rows 3 and 4; transforming more than the changed rows would
    // give a higher count.
    EXPECT_EQ(transformedRows, 23);
    ExpectReferenceLevels(pyramid, inverted, "transformed, updated");
}

TEST(ViewPyramid, LevelForIsTheCoarsestAtLeastTheDrawnSizeAndCostsAThird) {
    const TBitmap picture = test::Uniform(1000, 600, clRed);
    TViewPyramid pyramid;
    pyramid.Build(picture);
    struct Case {
        int width, height, level;
    };
    // Level 1 is 500 x 300 and level 2 is 250 x 150. A width of 501 is one too many for level 1,
    // and 333 x 200 is too large for level 2; sizes above the picture's own stay at level 0.
    const Case cases[] = {
        {1000, 600, 0}, {2000, 1200, 0}, {999, 600, 0}, {500, 300, 1},
        {501, 300, 0},  {333, 200, 1},   {250, 150, 2}, {1, 1, pyramid.Levels() - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pyramid.LevelFor(c.width, c.height), c.level) << c.width << "x" << c.height;
    // Level 0 is borrowed and costs nothing; the others add 1/4 + 1/16 + ... of it, which stays
    // below a third. The 4096 bytes leave room for sizes that round up and for row padding.
    EXPECT_LE(pyramid.OwnedBytes(), std::size_t(picture.RowStride()) * 600 / 3 + 4096);
}
