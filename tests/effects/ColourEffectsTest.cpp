/*
 * Checks the sepia, grey, noise and colour-mix effects on small working pictures, mostly against
 * values worked out by hand. For the table-driven tests, input pixels are laid into a two-row
 * picture, the effect changes it in place, and both rows are read back. Noise comes from one
 * shared random generator, so a test that judges drawn values seeds it first, and the draw-order
 * test seeds it twice to replay the same numbers. Grayscale is also held against its
 * extended-precision formula over a wide band of colours.
 */
#include "effects/ColourEffects.h"

#include "platform/Random.h"
#include "support/WorkingPixels.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// A failing case prints its input and the reason in why, which is how one pixel out of a whole
// table is found.
struct PixelCase {
    Rgb in, out;
    const char* why;
};

// Runs an effect on a picture holding the inputs side by side (widths that need row
// padding) and checks every output.
template <class Effect> void CheckCases(const std::vector<PixelCase>& cases, Effect effect) {
    // Two equal rows, so that a wrong step from one row to the next shows up in the second.
    auto bmp = Blank(int(cases.size()), 2);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Put(*bmp, int(i), 0, cases[i].in);
        Put(*bmp, int(i), 1, cases[i].in);
    }
    effect(*bmp);
    for (std::size_t i = 0; i < cases.size(); ++i)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(At(*bmp, int(i), y), cases[i].out) << cases[i].in << ": " << cases[i].why;
}

} // namespace

// With m = (R + G + B) div 3 the result is m + 24, m + 12 and m, limited to 255: 150 div 3 = 50
// gives 74, 62, 50. Means of 231 and 232 lie on either side of red's limit (231 + 24 = 255), and
// 243 and 244 do the same for green.
TEST(Sepia, PixelCases) {
    CheckCases({{{100, 50, 0}, {74, 62, 50}, "m = 50"},
                {{0, 0, 0}, {24, 12, 0}, "black"},
                {{255, 255, 255}, {255, 255, 255}, "white stays white"},
                {{231, 231, 231}, {255, 243, 231}, "red reaches its limit first"},
                {{232, 232, 232}, {255, 244, 232}, ""},
                {{243, 243, 243}, {255, 255, 243}, "green at its limit from 243"},
                {{244, 244, 244}, {255, 255, 244}, ""},
                {{1, 1, 0}, {24, 12, 0}, "the mean is truncated: 2 div 3 = 0"},
                {{2, 2, 1}, {25, 13, 1}, "5 div 3 = 1"}},
               [](TskBmp& b) { b.Sepia(); });
}

// The grey is 0.3 R + 0.59 G + 0.11 B, rounded to nearest with ties going to the even number. The
// error of a stored weight decides what is a tie: 0.59 x 50 looks like 29.5, which would go to 30,
// but the stored weight is slightly small and the answer is 29. Arithmetic of another precision
// can change these bytes.
TEST(Grayscale, PixelCasesIncludingTiesDecidedByTheWeightErrors) {
    CheckCases({{{0, 50, 0}, {29, 29, 29}, "29.5: 0.59 lies below its decimal"},
                {{0, 0, 50}, {6, 6, 6}, "exactly 5.5 after rounding: even"},
                {{5, 0, 0}, {2, 2, 2}, "the products round to exactly 1.5: even"},
                {{255, 255, 255}, {255, 255, 255}, "white"},
                {{0, 0, 0}, {0, 0, 0}, "black"},
                {{255, 0, 0}, {76, 76, 76}, "0.3 x 255 rounds to exactly 76.5: even"},
                {{0, 255, 0}, {150, 150, 150}, "150.45"},
                {{0, 0, 255}, {28, 28, 28}, "28.05"},
                {{10, 20, 30}, {18, 18, 18}, "18.1"}},
               [](TskBmp& b) { b.Grayscale(); });
}

TEST(Grayscale, GreysStayAndEveryTieMatchesTheExtendedFormula) {
    // All 256 greys, then a band of colours dense in ties (one colour in a hundred
    // is one): the integer path and its mending must give the extended bytes.
    auto greys = Blank(256, 1);
    // The three weights add up to 1, so a grey has to come out as itself.
    for (int v = 0; v < 256; ++v)
        Put(*greys, v, 0, {v, v, v});
    greys->Grayscale();
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(At(*greys, v, 0), (Rgb{v, v, v}));

    // Red and green run through all 65536 pairs, one to a pixel, and blue follows from them modulo
    // 256.
    auto bmp = Blank(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            Put(*bmp, x, y, {x, y, (x * 7 + y * 3) & 255});
    bmp->Grayscale();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int v = GrayscaleExtended(x, y, (x * 7 + y * 3) & 255);
            ASSERT_EQ(At(*bmp, x, y), (Rgb{v, v, v})) << x << "," << y;
        }
}

TEST(AddNoise, AmplitudeOneHundredOnWhiteEndsIn205To255HalfAtTheTop) {
    RandSeed(7);
    // 61 x 67 pixels of three channels make the 12261 draws. The share of clamped ones then strays
    // by about 0.0045, so the tolerance of 0.03 does not hang on the seed.
    auto bmp = Uniform(61, 67, {255, 255, 255});
    bmp->AddNoise(100);
    int top = 0, total = 0, lowest = 255;
    for (int y = 0; y < bmp->Height; ++y)
        for (int x = 0; x < bmp->Width; ++x) {
            const Rgb c = At(*bmp, x, y);
            for (int v : {c.r, c.g, c.b}) {
                ASSERT_GE(v, 205);
                top += v == 255;
                lowest = std::min(lowest, v);
                ++total;
            }
        }
    // Offsets 0..49 of -50..49 all clamp to 255: half of 12261 draws, give or take.
    EXPECT_NEAR(double(top) / total, 0.5, 0.03);
    // An offset comes up about 122 times in 12261 draws, so one of -50, -49 and -48 is all but
    // certain to appear.
    EXPECT_LE(lowest, 207);
}

TEST(AddNoise, AmplitudeTwoHundredMovesEachChannelByMinus100To99) {
    RandSeed(11);
    auto bmp = Uniform(64, 64, {128, 128, 128});
    bmp->AddNoise(200);
    int lowest = 255, highest = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb c = At(*bmp, x, y);
            for (int v : {c.r, c.g, c.b}) {
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        }
    // 128 - 100 = 28 and 128 + 99 = 227 are hard limits. The two checks after them leave three
    // steps of slack, because random draws need not hit the very ends.
    EXPECT_GE(lowest, 28);
    EXPECT_LE(highest, 227);
    EXPECT_LE(lowest, 31);
    EXPECT_GE(highest, 224);
}

TEST(AddNoise, DrawsRedThenGreenThenBluePixelsLeftToRight) {
    auto bmp = Uniform(3, 2, {100, 100, 100});
    RandSeed(3);
    // These are the 18 numbers the effect should draw, three to a pixel. The offsets run from -25
    // to 24, so a base of 100 is never clamped and a swapped channel or pixel shows.
    std::vector<int> draws;
    for (int i = 0; i < 18; ++i)
        draws.push_back(Random(50) - 25);
    RandSeed(3);
    bmp->AddNoise(50);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(At(*bmp, i % 3, i / 3),
                  (Rgb{100 + draws[3 * i], 100 + draws[3 * i + 1], 100 + draws[3 * i + 2]}));
}

// Amplitude 1 can draw nothing but 0, and its half, 1 div 2, is 0 too, so no offset arises.
TEST(AddNoise, AmplitudesZeroAndOneChangeNothing) {
    for (int a : {0, 1}) {
        auto bmp = Noisy(9, 4, 5);
        const auto before = TskBmp::CreateCopy(*bmp);
        bmp->AddNoise(a);
        EXPECT_TRUE(SamePixels(*bmp, *before)) << a;
    }
}

TEST(MixWithColor, RedCommandPixelCases) {
    // 1500 - 149 R limited to 0..255; green and blue end at 0 unless the pixel is white.
    std::vector<PixelCase> cases;
    for (int r = 0; r <= 8; ++r)
        cases.push_back({{r, 40, 200}, {255, 0, 0}, "1500 - 149 R above 255"});
    cases.push_back({{9, 0, 0}, {159, 0, 0}, "1500 - 1341"});
    cases.push_back({{10, 1, 1}, {10, 0, 0}, "the colour itself"});
    cases.push_back({{11, 0, 0}, {0, 0, 0}, "below 0"});
    cases.push_back({{128, 128, 128}, {0, 0, 0}, ""});
    cases.push_back({{255, 255, 255}, {255, 255, 255}, "white is masked out"});
    cases.push_back({{255, 255, 254}, {0, 0, 0}, "nearly white is not"});
    cases.push_back({{255, 0, 0}, {0, 0, 0}, "a second run turns red into black"});
    // The picture is its own mask here, and a weight of 150 goes far past the colour: a channel c
    // becomes c + 150 (colour - c). Red 9 gives 9 + 150 = 159, while red 11 gives 11 - 150 and
    // ends at 0.
    CheckCases(cases, [](TskBmp& b) { b.MixWithColor(b, RGBColor(10, 0, 0), 150.0); });
}

TEST(MixWithColor, SeparateMaskAndMasksThatDoNotFit) {
    auto bmp = Uniform(4, 3, {100, 100, 100});
    auto mask = Uniform(4, 5, {0, 0, 0}); // taller than the picture: fits
    // A white mask pixel shields the picture pixel at the same place, so (1, 2) keeps its 100s
    // while the black ones let the colour in.
    Put(*mask, 1, 2, {255, 255, 255});
    bmp->MixWithColor(*mask, RGBColor(200, 0, 50), 0.5);
    EXPECT_EQ(At(*bmp, 0, 0), (Rgb{150, 50, 75}));
    EXPECT_EQ(At(*bmp, 1, 2), (Rgb{100, 100, 100}));

    // Too narrow, too wide and too short. A mask needs the picture's width and at least its
    // height, otherwise the picture is left alone; a mix would have turned 100 into 50.
    for (auto [w, h] : {std::pair{3, 3}, std::pair{5, 3}, std::pair{4, 2}}) {
        auto picture = Uniform(4, 3, {100, 100, 100});
        picture->MixWithColor(*Uniform(w, h, {0, 0, 0}), clBlack, 0.5);
        EXPECT_EQ(At(*picture, 3, 2), (Rgb{100, 100, 100})) << w << "x" << h;
    }
}

TEST(MixWithColor, HalvesRoundToEvenAndExtremeWeightsClamp) {
    auto bmp = Blank(3, 1);
    Put(*bmp, 0, 0, {1, 3, 0});
    Put(*bmp, 1, 0, {0, 0, 0});
    Put(*bmp, 2, 0, {200, 200, 200});
    bmp->MixWithColor(*Uniform(3, 1, {0, 0, 0}), RGBColor(0, 0, 0), 0.5);
    EXPECT_EQ(At(*bmp, 0, 0), (Rgb{0, 2, 0})); // 0.5 -> 0, 1.5 -> 2
    // Such results fit no integer, and NaN compares with nothing, yet the bytes must still land on
    // a limit. Each channel differs from the one it is mixed with, so the weight acts on all
    // three.
    for (double w : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
        auto b = Uniform(2, 1, {100, 0, 255});
        b->MixWithColor(*b, RGBColor(0, 255, 100), w);
        const Rgb c = At(*b, 0, 0);
        for (int v : {c.r, c.g, c.b})
            EXPECT_TRUE(v == 0 || v == 255) << w;
    }
}
