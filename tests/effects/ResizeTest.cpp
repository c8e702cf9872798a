/*
 * Tests `Resized` mostly against results worked out independently. For the two kernel filters,
 * `ReferenceWeights` turns the kernel in `Reference` into one weight table per axis,
 * `ReferenceResize` applies both tables in doubles, and `LargestDifference` reduces the comparison
 * to one number that each test can bound. The other tests use pictures whose result is known
 * beforehand: flat colours, a checkerboard, nearest-pixel picks. The last test covers sizes that
 * must be refused.
 */
#include "effects/Resize.h"

#include "platform/Errors.h"
#include "support/TestPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The kernels written out again in doubles, as slowly and plainly as possible.
double Reference(TResampling r, double t) {
    t = std::fabs(t);
    const auto sinc = [](double x) {
        // At zero the quotient would be 0/0, a NaN that would spread through the weight sums; the
        // limit there is 1.
        return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    };
    // Goes negative between 1 and 2: at t = 1.5 it is about -0.212 * 0.637 = -0.135. Sums can
    // therefore leave 0..255.
    if (r == TResampling::Lanczos) return t < 3 ? sinc(t) * sinc(t / 3) : 0;
    return t < 1 ? 1 - t : 0;
}

// For each result coordinate along an axis: every source coordinate with its weight,
// those beyond the edge counted at the edge.
std::vector<std::vector<double>> ReferenceWeights(int from, int to, TResampling r) {
    // Shrinking stretches the kernel so that all source pixels count: 40 to 20 gives a scale of 2
    // and a doubled reach. Enlarging keeps the plain width, as a narrower kernel could miss every
    // source pixel.
    const double scale = double(from) / to, widen = std::max(1.0, scale);
    std::vector<std::vector<double>> weights(static_cast<std::size_t>(to),
                                             std::vector<double>(static_cast<std::size_t>(from)));
    for (int x = 0; x < to; ++x) {
        // Pixel centres lie at half coordinates. Going from 40 to 20, result 0 has its centre at
        // 0.5 * 2 - 0.5 = 0.5, midway between source pixels 0 and 1.
        const double centre = (x + 0.5) * scale - 0.5;
        double sum = 0;
        // The widest reach is 3 * max(1, from / to), at most 3 * from, so this range holds the
        // whole kernel for every centre.
        for (int i = -4 * from - 8; i < 5 * from + 8; ++i) {
            const double k = Reference(r, (i - centre) / widen);
            weights[std::size_t(x)][std::size_t(std::clamp(i, 0, from - 1))] += k;
            sum += k;
        }
        // Sampled kernel values don't add up to exactly `widen`; dividing by their sum keeps a
        // flat colour unchanged.
        for (double& w : weights[std::size_t(x)])
            w /= sum;
    }
    return weights;
}

TBitmap ReferenceResize(const TBitmap& picture, int w, int h, TResampling r) {
    TBitmap source = picture;
    // The sums below read three bytes per pixel, so an 8-bit picture has to be converted first.
    source.SetPixelFormat(pf24bit);
    const auto across = ReferenceWeights(source.Width(), w, r);
    const auto down = ReferenceWeights(source.Height(), h, r);
    TBitmap result(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int j = 0; j < source.Height(); ++j)
                    for (int i = 0; i < source.Width(); ++i)
                        v += down[std::size_t(y)][std::size_t(j)] *
                             across[std::size_t(x)][std::size_t(i)] * source.Row(j)[3 * i + c];
                // Rounds once, after both axes, so no intermediate error builds up; clamping
                // before the cast keeps overshoot from wrapping round.
                result.Row(y)[3 * x + c] = std::uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
    return result;
}

// The largest difference of any channel of any pixel; sizes and formats must match.
int LargestDifference(const TBitmap& a, const TBitmap& b) {
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    EXPECT_EQ(a.PixelFormat(), pf24bit);
    int largest = 0;
    // The size checks above don't stop the function, so the smaller extent keeps a mismatch from
    // reading past a row.
    for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
        for (int i = 0; i < 3 * std::min(a.Width(), b.Width()); ++i)
            largest = std::max(largest, std::abs(int(a.Row(y)[i]) - int(b.Row(y)[i])));
    return largest;
}

// Nearest is left out: `Reference` would treat it as the triangle kernel.
const TResampling Filters[] = {TResampling::Lanczos, TResampling::Bilinear};

} // namespace

TEST(Resize, FiltersAgreeWithADoublePrecisionReferenceWithinOneLevel) {
    struct Case {
        int w, h, toW, toH;
    };
    const Case cases[] = {
        {40, 30, 20, 15}, // half
        {40, 30, 15, 11}, // 37 %
        {41, 29, 7, 5},   // far down
        {13, 7, 29, 17},  // up
        {50, 8, 13, 8},   // one axis only
        {1, 7, 2, 20},    // lines
        {7, 1, 3, 1},
    };
    for (const Case& c : cases)
        for (const TResampling r : Filters)
            for (const TPixelFormat format : {pf24bit, pf8bit}) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                             std::to_string(c.toW) + "x" + std::to_string(c.toH) + " " +
                             std::string(ResamplingName(r)) + " bits " +
                             std::to_string(BitsPerPixel(format)));
                TBitmap picture = Noise(c.w, c.h, unsigned(c.w + c.toW));
                // Hard edges too, where the lobes overshoot and the result clamps.
                picture.Canvas().FillRect({0, 0, c.w / 2 + 1, c.h / 2 + 1}, clWhite);
                // Both sides start from the already reduced picture, so what the reduction loses
                // doesn't count as a difference.
                picture.SetPixelFormat(format);
                // One level is allowed because a sum close to a half, say 100.4999 against
                // 100.5001, may round either way.
                EXPECT_LE(LargestDifference(Resized(picture, c.toW, c.toH, r),
                                            ReferenceResize(picture, c.toW, c.toH, r)),
                          1);
            }
}

TEST(Resize, SameSizeIsTheSamePictureAndAFlatPictureStaysFlat) {
    const TBitmap noise = Noise(23, 17, 4);
    for (const TResampling r :
         {TResampling::Lanczos, TResampling::Bilinear, TResampling::Nearest}) {
        SCOPED_TRACE(std::string(ResamplingName(r)));
        EXPECT_EQ(LargestDifference(Resized(noise, 23, 17, r), noise), 0);
        // Three unequal channels would reveal a swap; black and white sit at the ends of the
        // range.
        for (const TColor colour : {RGBColor(200, 13, 255), clBlack, clWhite}) {
            const TBitmap flat = Uniform(31, 19, colour);
            for (const auto& [w, h] : {std::pair{11, 7}, {97, 40}, {1, 1}, {31, 3}})
                EXPECT_EQ(LargestDifference(Resized(flat, w, h, r), Uniform(w, h, colour)), 0)
                    << w << "x" << h;
        }
        // A single pixel enlarged is that pixel everywhere.
        const TBitmap dot = Uniform(1, 1, RGBColor(12, 34, 56));
        EXPECT_EQ(LargestDifference(Resized(dot, 9, 5, r), Uniform(9, 5, RGBColor(12, 34, 56))), 0);
    }
}

TEST(Resize, AFineCheckerboardShrinksToItsMeanGrey) {
    TBitmap board(400, 300);
    for (int y = 0; y < board.Height(); ++y)
        for (int i = 0; i < 3 * board.Width(); ++i)
            board.Row(y)[i] = (i / 3 + y) % 2 ? 255 : 0;
    for (const TResampling r : Filters)
        for (const int percent : {50, 37, 23, 10}) {
            SCOPED_TRACE(std::string(ResamplingName(r)) + " " + std::to_string(percent) + "%");
            const TBitmap small = Resized(board, 400 * percent / 100, 300 * percent / 100, r);
            // Within the kernel's reach of the edges the clamped edge pixels weigh more
            // than the rest, and the pattern no longer averages out.
            const int reach = r == TResampling::Lanczos ? 3 : 1;
            int largest = 0;
            // `reach` counts result pixels: the kernel widens with the scale, so its reach stays 3
            // or 1 at any percentage.
            for (int y = reach; y < small.Height() - reach; ++y)
                for (int i = 3 * reach; i < 3 * (small.Width() - reach); ++i)
                    largest = std::max(largest, std::abs(small.Row(y)[i] - 128));
            // The true mean is 127.5, so rounding alone can account for one level of the three.
            EXPECT_LE(largest, 3);
        }
}

TEST(Resize, NearestTakesThePixelWhoseCentreIsNearest) {
    const TBitmap picture = Noise(13, 9, 8);
    for (const auto& [w, h] : {std::pair{5, 4}, {30, 21}, {13, 2}, {1, 1}}) {
        const TBitmap result = Resized(picture, w, h, TResampling::Nearest);
        ExpectPixels(result, [&](int x, int y) {
            // For w = 5, x = 0 gives 0.5 * 13 / 5 = 1.3, which lies in source pixel 1. The minimum
            // only guards the last column, 12, against rounding up.
            const int sx = std::min(12, int(std::floor((x + 0.5) * 13 / w)));
            const int sy = std::min(8, int(std::floor((y + 0.5) * 9 / h)));
            return picture.Pixel(sx, sy);
        });
    }
}

TEST(Resize, ASizeBeyondTheLimitIsRefusedWithTheLimit) {
    const TBitmap picture = Noise(3, 3, 1);
    EXPECT_TRUE(SizeWithinLimit(1, 1));
    // The division rounds down, so this area is the largest at full width that stays within the
    // pixel limit.
    EXPECT_TRUE(SizeWithinLimit(MaxBitmapSide, MaxBitmapPixels / MaxBitmapSide));
    const std::pair<int, int> refused[] = {
        {0, 5}, {5, 0}, {-1, 5}, {MaxBitmapSide + 1, 1}, {1, MaxBitmapSide + 1}, {20000, 20000}};
    for (const auto& [w, h] : refused) {
        EXPECT_FALSE(SizeWithinLimit(w, h)) << w << "x" << h;
        try {
            (void)Resized(picture, w, h, TResampling::Lanczos);
            // Reached only when `Resized` returns normally; the failure is recorded and the
            // remaining sizes still run.
            ADD_FAILURE() << "no error for " << w << "x" << h;
        } catch (const EOutOfResources& e) {
            const std::string text = e.what();
            // The message must hold both limits as plain digits, without group separators.
            EXPECT_NE(text.find(std::to_string(MaxBitmapSide)), std::string::npos) << text;
            EXPECT_NE(text.find(std::to_string(MaxBitmapPixels)), std::string::npos) << text;
        }
    }
}
