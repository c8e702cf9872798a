/*
 * Checks turning, flipping and cropping of bitmaps against a pixel-by-pixel reference computed in
 * the tests themselves. RandomPicture builds a repeatable source, each entry of Moves pairs a
 * library call with the coordinate mapping it has to realise, and PixelAt reads both pictures in a
 * form that lets a packed source be compared with its 8-bit result. SameBytes is stricter and is
 * used where a chain of moves has to end at the very same rows, padding included. The tests share
 * only constant tables, so their order does not matter.
 */
#include "effects/Transforms.h"

#include "support/TestPictures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tavrix;

namespace {

// Random pixel bytes in any format. A palette picture's palette repeats its colours,
// so only the indexes themselves tell whether a pixel came from the right place.
TBitmap RandomPicture(int w, int h, TPixelFormat format, unsigned seed) {
    TBitmap b(w, h, format);
    if (IsPaletteFormat(format)) {
        // One entry for each possible index: 2, 16 or 256, so that any random bits in the rows are
        // a valid index.
        TPalette palette(std::size_t(1) << BitsPerPixel(format));
        // The colours recur every 35 entries (7 times 5): in a 256-entry palette entries 0 and 35
        // are equal, and a comparison by colour would miss one taken for the other.
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = {std::uint8_t(i % 7 * 30), std::uint8_t(i % 5 * 50), 9};
        b.SetPalette(palette);
    }
    // The standard fixes the sequence mt19937 gives for a seed, so a failing picture can be built
    // again from its size, format and seed.
    std::mt19937 random(seed);
    // Rounded up to whole bytes: 13 pixels of 4 bits are 52 bits, so 7 bytes with 4 spare bits,
    // and the mask below becomes 0xF0.
    const std::size_t used = (std::size_t(w) * BitsPerPixel(format) + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (std::size_t i = 0; i < used; ++i)
            b.Row(y)[i] = std::uint8_t(random());
    // The bits beyond the last pixel of a 1- or 4-bit row are padding.
    if (const int spare = int(used * 8) - w * BitsPerPixel(format); spare > 0)
        for (int y = 0; y < h; ++y)
            b.Row(y)[used - 1] &= std::uint8_t(0xFF << spare);
    return b;
}

// The bytes of pixel (x, y) of a whole-byte format, or its palette index.
std::string PixelAt(const TBitmap& b, int x, int y) {
    const int bits = BitsPerPixel(b.PixelFormat());
    if (bits < 8) {
        const int bit = x * bits;
        // The leftmost pixel sits in the highest bits. For 4 bits and x = 1, bit is 4 and the
        // shift 0, which gives the low half of byte 0; for 1 bit and x = 10 it is byte 1 shifted
        // by 5.
        const int index = (b.Row(y)[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
        // One byte, just as an 8-bit pixel gives below, so an index compares equal before and
        // after the widening to 8 bits.
        return std::string(1, char(index));
    }
    // For 24 bits, pixel 2 starts at byte 6 and gives 3 bytes. The length is passed explicitly
    // because a pixel may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(b.Row(y)) + x * bits / 8,
                       std::size_t(bits / 8));
}

// Size, format, palette and every byte of every row, padding included.
::testing::AssertionResult SameBytes(const TBitmap& a, const TBitmap& b) {
    // Has to come first: the loop below takes the height and the row length from a alone and reads
    // b with them.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
        a.Palette() != b.Palette())
        return ::testing::AssertionFailure() << "size, format or palette differ";
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.RowStride())) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

struct TPictureCase {
    int w, h;
    TPixelFormat format;
};
// Lines, odd sizes, sizes across the turn's groups of four rows and its bands, long
// rows either way up, and every format.
const TPictureCase Pictures[] = {
    {1, 1, pf24bit},   {1, 9, pf24bit},    {9, 1, pf24bit},    {5, 3, pf24bit},
    {33, 65, pf24bit}, {70, 129, pf24bit}, {1, 7, pf8bit},     {7, 1, pf8bit},
    {5, 3, pf8bit},    {67, 33, pf8bit},   {13, 6, pf4bit},    {11, 5, pf1bit},
    {9, 4, pf15bit},   {6, 7, pf32bit},    {600, 37, pf24bit}, {37, 530, pf24bit},
};

// Where pixel (x, y) of the result comes from in a w x h picture: a plain reference.
struct TMove {
    const char* name;
    TBitmap (*run)(const TBitmap&);
    // True for the quarter turns, whose result is h wide and w high.
    bool swapsSides;
    // Takes the size of the source but a position in the result, and sets sx and sy to the source
    // pixel. Going backwards lets the test visit each result pixel once, so none can be left
    // unwritten unnoticed.
    void (*from)(int w, int h, int x, int y, int& sx, int& sy);
};
// For a 5 x 3 picture, result pixel (0, 0) comes from (0, 2), the bottom left corner, when turned
// right, and from (4, 0), the top right corner, when turned left. A new move needs only a row
// here.
const TMove Moves[] = {
    {"right", [](const TBitmap& b) { return Turned(b, TTurn::Right); }, true,
     [](int, int h, int x, int y, int& sx, int& sy) { sx = y, sy = h - 1 - x; }},
    {"left", [](const TBitmap& b) { return Turned(b, TTurn::Left); }, true,
     [](int w, int, int x, int y, int& sx, int& sy) { sx = w - 1 - y, sy = x; }},
    {"half", [](const TBitmap& b) { return Turned(b, TTurn::Half); }, false,
     [](int w, int h, int x, int y, int& sx, int& sy) { sx = w - 1 - x, sy = h - 1 - y; }},
    {"horizontal", [](const TBitmap& b) { return Flipped(b, TFlip::Horizontal); }, false,
     [](int w, int, int x, int y, int& sx, int& sy) { sx = w - 1 - x, sy = y; }},
    {"vertical", [](const TBitmap& b) { return Flipped(b, TFlip::Vertical); }, false,
     [](int, int h, int x, int y, int& sx, int& sy) { sx = x, sy = h - 1 - y; }},
};

// 1- and 4-bit pictures come out 8-bit with their palette.
TPixelFormat WholeByteFormat(TPixelFormat format) {
    return format == pf1bit || format == pf4bit ? pf8bit : format;
}

} // namespace

TEST(Transforms, TurnsAndFlipsMoveEveryPixelWhereAPlainReferencePutsIt) {
    for (const TPictureCase& p : Pictures) {
        const TBitmap picture = RandomPicture(p.w, p.h, p.format, unsigned(p.w * 31 + p.h));
        for (const TMove& move : Moves) {
            SCOPED_TRACE(std::string(move.name) + " of " + std::to_string(p.w) + "x" +
                         std::to_string(p.h) + ", bits " + std::to_string(BitsPerPixel(p.format)));
            const TBitmap result = move.run(picture);
            // Fatal checks, since the loops below map result positions into the source: with a
            // wrong size they would read outside its rows.
            ASSERT_EQ(result.Width(), move.swapsSides ? p.h : p.w);
            ASSERT_EQ(result.Height(), move.swapsSides ? p.w : p.h);
            ASSERT_EQ(result.PixelFormat(), WholeByteFormat(p.format));
            EXPECT_EQ(result.Palette(), picture.Palette());
            int failures = 0;
            for (int y = 0; y < result.Height(); ++y)
                for (int x = 0; x < result.Width(); ++x) {
                    int sx = 0, sy = 0;
                    move.from(p.w, p.h, x, y, sx, sy);
                    // The counter rises only on a mismatch, and the first three of each move are
                    // reported, so a wholly wrong result does not print thousands of lines.
                    if (PixelAt(result, x, y) != PixelAt(picture, sx, sy) && ++failures <= 3)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
                }
            // Padding is cleared, so equal pictures are equal bytes.
            const std::size_t used =
                std::size_t(result.Width()) * BitsPerPixel(result.PixelFormat()) / 8;
            // A 24-bit row 5 pixels wide uses 15 bytes; whatever follows up to RowStride has to be
            // zero.
            for (int y = 0; y < result.Height(); ++y)
                for (std::size_t i = used; i < std::size_t(result.RowStride()); ++i)
                    ASSERT_EQ(result.Row(y)[i], 0) << "padding of row " << y;
        }
    }
}

TEST(Transforms, FourQuarterTurnsAndTwoFlipsGiveTheSameBytes) {
    for (const TPictureCase& p : Pictures) {
        if (p.format == pf1bit || p.format == pf4bit) continue; // those come back 8-bit
        SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h));
        const TBitmap picture = RandomPicture(p.w, p.h, p.format, 7);
        for (const TTurn turn : {TTurn::Right, TTurn::Left}) {
            // A copy, because each turn replaces b while picture stays as the reference. The sides
            // swap at every step: 33x65 becomes 65x33, 33x65, 65x33 and 33x65 again.
            TBitmap b = picture;
            for (int i = 0; i < 4; ++i)
                b = Turned(b, turn);
            EXPECT_TRUE(SameBytes(b, picture));
        }
        // Four equal turns would also close if right and left were exchanged or were the same
        // turn; this pair fails if they are the same.
        EXPECT_TRUE(SameBytes(Turned(Turned(picture, TTurn::Right), TTurn::Left), picture));
        EXPECT_TRUE(SameBytes(Turned(Turned(picture, TTurn::Half), TTurn::Half), picture));
        for (const TFlip flip : {TFlip::Horizontal, TFlip::Vertical})
            EXPECT_TRUE(SameBytes(Flipped(Flipped(picture, flip), flip), picture));
        // A half turn is both flips.
        EXPECT_TRUE(SameBytes(Flipped(Flipped(picture, TFlip::Horizontal), TFlip::Vertical),
                              Turned(picture, TTurn::Half)));
    }
}

TEST(Transforms, CropCopiesTheRectangleAndRefusesOneBeyondThePicture) {
    for (const TPixelFormat format : {pf24bit, pf8bit, pf4bit}) {
        const TBitmap picture = RandomPicture(13, 9, format, 3);
        // Bounds takes left, top, width and height. In the last rectangle Left is 3, so a 4-bit
        // row starts in the low half of its byte 1 and cannot be copied by whole bytes.
        const TRect inside[] = {
            Bounds(0, 0, 13, 9), // the whole picture
            Bounds(0, 0, 1, 1),  // the corners
            Bounds(12, 8, 1, 1), //
            Bounds(12, 0, 1, 9), // the last column
            Bounds(0, 8, 13, 1), // the last row
            Bounds(3, 2, 7, 5),  // the middle, at an odd offset
        };
        for (const TRect& r : inside) {
            SCOPED_TRACE(std::to_string(r.Left) + "," + std::to_string(r.Top) + " " +
                         std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
            const TBitmap result = Cropped(picture, r);
            ASSERT_EQ(result.Width(), r.Width());
            ASSERT_EQ(result.Height(), r.Height());
            EXPECT_EQ(result.PixelFormat(), WholeByteFormat(format));
            EXPECT_EQ(result.Palette(), picture.Palette());
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x)
                    ASSERT_EQ(PixelAt(result, x, y), PixelAt(picture, r.Left + x, r.Top + y))
                        << x << "," << y;
        }
        // Just past an edge, or empty: 11 + 3 is 14 in a picture 13 wide, and 7 + 3 is 10 in one 9
        // high. Rectangles of zero width or height are refused even though they start inside.
        const TRect beyond[] = {
            Bounds(-1, 0, 3, 3), Bounds(0, -1, 3, 3), Bounds(11, 0, 3, 3), Bounds(0, 7, 3, 3),
            Bounds(0, 0, 14, 9), Bounds(4, 4, 0, 2),  Bounds(4, 4, 2, 0),  Bounds(13, 9, 1, 1),
        };
        for (const TRect& r : beyond) {
            try {
                (void)Cropped(picture, r);
                // Reached only when nothing was thrown; it records the failure and lets the
                // remaining rectangles run.
                ADD_FAILURE() << "no error for " << r.Left << "," << r.Top;
            } catch (const std::out_of_range& e) {
                // The message has to give the size of the picture, not merely of the rectangle.
                EXPECT_NE(std::string(e.what()).find("13x9"), std::string::npos) << e.what();
            }
        }
    }
}
