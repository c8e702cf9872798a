/*
 * Checks the tone corrections on TBitmap: levels, curves, the automatic corrections, white balance
 * and the eyedroppers. Most of them come down to a table of 256 output values, so the tests first
 * compare single table entries with values worked out by hand, then check that the picture
 * functions send their bytes through such tables. Pixel bytes lie in the order blue, green, red,
 * and the arrays of per-channel settings and tables follow the same order. The automatic
 * corrections are judged by their effect, using pictures with known value ranges and the share of
 * pixels merged at 0 and 255.
 */
#include "effects/ToneCorrections.h"

#include "support/TestPictures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// A picture whose red, green and blue rise over the given ranges along x, y and the
// diagonal, so every channel holds many values.
TBitmap Ramps(int w, int h, int lowR, int highR, int lowG, int highG, int lowB, int highB) {
    // Needs w and h of at least 2, as w - 1 and h - 1 are divisors. The last column, row and
    // corner reach the high values exactly.
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.Row(y) + 3 * x;
            p[2] = std::uint8_t(lowR + (highR - lowR) * x / (w - 1));
            p[1] = std::uint8_t(lowG + (highG - lowG) * y / (h - 1));
            p[0] = std::uint8_t(lowB + (highB - lowB) * (x + y) / (w + h - 2));
        }
    return b;
}

// Every grey value equally often.
TBitmap GreyRamp(int w, int h, int low, int high) {
    // Needs high above low, which is a divisor. The values count up pixel by pixel and start again
    // after high, so they are equally frequent only when the number of pixels is a multiple of
    // high - low + 1: 256 x 40 holds each of 256 values 40 times.
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = low + (high - low) * ((y * w + x) % (high - low + 1)) / (high - low);
            std::uint8_t* p = b.Row(y) + 3 * x;
            p[0] = p[1] = p[2] = std::uint8_t(v);
        }
    return b;
}

// The share of the pixels that end at value end in byte channel k (0 blue, 1 green,
// 2 red) when they came there from more than one value: the pixels whose differences
// a stretch threw away. Pixels of one value moved to the end lose nothing.
double MergedAtEnd(const TBitmap& before, const TBitmap& after, int k, int end) {
    // Both pictures must have the same size, since the positions of before are used to read after.
    std::uint64_t count = 0;
    // Holds the source value of the latest pixel found at the end, with -1 for none yet.
    int first = -1;
    bool merged = false;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            if (after.Row(y)[3 * x + k] == end) {
                const int was = before.Row(y)[3 * x + k];
                // Comparing with the previous find is enough: if two different source values occur
                // at all, they follow each other somewhere in the walk.
                merged = merged || (first >= 0 && was != first);
                first = was;
                ++count;
            }
    // The share is taken of all pixels, not of those at the end. In a picture of 60000 pixels, 300
    // merged ones give 0.005.
    return merged ? double(count) / (double(before.Width()) * before.Height()) : 0.0;
}

// The sum and the area are doubles, so a large picture cannot overflow them. An empty picture
// would divide zero by zero.
double Mean(const TBitmap& b, int channel) {
    double sum = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            sum += b.Row(y)[3 * x + channel];
    return sum / (double(b.Width()) * b.Height());
}

} // namespace

// The input is scaled to 0..1 between black and white, raised to 1 / gamma, spread over the output
// range and rounded with halves going to even. For {20, 1.5, 230, 10, 240} at 100: 80 / 210 =
// 0.381, to the power 1 / 1.5 is 0.5255, times 230 plus 10 is 130.867, so 131.
TEST(Levels, TableFollowsTheFormulaAtEveryPointOfTheCases) {
    struct Case {
        const char* What;
        // In order: input black, gamma, input white, then the two ends of the output range, which
        // default to 0 and 255 and may be given in falling order.
        TLevels Levels;
        int In;
        int Out;
    };
    const Case cases[] = {
        {"identity keeps 0", {}, 0, 0},
        {"identity keeps 77", {}, 77, 77},
        {"identity keeps 255", {}, 255, 255},
        {"below black clips", {50, 1.0, 200}, 40, 0},
        {"at black", {50, 1.0, 200}, 50, 0},
        {"above white clips", {50, 1.0, 200}, 210, 255},
        {"halfway 127.5 goes to even 128", {50, 1.0, 200}, 125, 128},
        {"126: 129.2", {50, 1.0, 200}, 126, 129},
        {"1/170 of 255 is 1.5: to even 2", {0, 1.0, 170}, 1, 2},
        {"3/170 of 255 is 4.5: to even 4", {0, 1.0, 170}, 3, 4},
        {"gamma 2 at 64: 127.7498", {0, 2.0, 255}, 64, 128},
        {"gamma 2 at 254: 254.4995", {0, 2.0, 255}, 254, 254},
        {"gamma 0.5 at 128: 64.251", {0, 0.5, 255}, 128, 64},
        {"lowest gamma 0.10 at 254: 245.17", {0, 0.1, 255}, 254, 245},
        {"lowest gamma 0.10 at 128: 0.259", {0, 0.1, 255}, 128, 0},
        {"highest gamma 9.99 at 1: 146.435", {0, 9.99, 255}, 1, 146},
        {"highest gamma 9.99 at 128: 238.0001", {0, 9.99, 255}, 128, 238},
        {"output range at 0", {0, 1.0, 255, 20, 220}, 0, 20},
        {"output range at 255", {0, 1.0, 255, 20, 220}, 255, 220},
        {"output range at 128: 120.39", {0, 1.0, 255, 20, 220}, 128, 120},
        {"everything at once: 130.867", {20, 1.5, 230, 10, 240}, 100, 131},
        {"inverted output: 100 -> 155", {0, 1.0, 255, 255, 0}, 100, 155},
        {"inverted output clips black to 255", {30, 1.0, 255, 255, 0}, 10, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(LevelsTable(c.Levels)[std::size_t(c.In)], c.Out);
    }
    // Default settings have to give the identity for all 256 values, not just for the three
    // sampled above.
    EXPECT_EQ(LevelsTable({}), IdentityTable());
}

// Input black equal to input white would make the formula divide by zero. The other entries lie
// just outside a limit: gamma 0.09 and 10.0 around the accepted 0.10 to 9.99, and values of -1 or
// 256.
TEST(Levels, RejectsValuesOutOfRange) {
    const TLevels bad[] = {{255, 1.0, 255}, {-1, 1.0, 255},         {0, 1.0, 0},
                           {100, 1.0, 100}, {0, 0.09, 255},         {0, 10.0, 255},
                           {0, 1.0, 256},   {0, 1.0, 255, -1, 255}, {0, 1.0, 255, 0, 256}};
    for (const TLevels& l : bad)
        EXPECT_THROW(LevelsTable(l), std::invalid_argument) << l.InBlack << " " << l.Gamma;
}

TEST(Levels, OneChannelLeavesTheOthersAlone) {
    const TBitmap before = Noise(37, 70, 5);
    const TByteTable table = LevelsTable({40, 1.7, 220});
    for (const auto& [channel, index] :
         {std::pair{TToneChannel::Blue, 0}, std::pair{TToneChannel::Green, 1},
          std::pair{TToneChannel::Red, 2}}) {
        // A fresh copy for each channel, so that a change to one channel is not carried into the
        // next round.
        TBitmap b = before;
        Levels(b, {40, 1.7, 220}, channel);
        for (int y = 0; y < b.Height(); ++y)
            for (int i = 0; i < 3 * b.Width(); ++i) {
                const std::uint8_t v = before.Row(y)[i];
                // The position in the row modulo 3 tells the channel, and bytes of the other two
                // channels must keep their old value.
                ASSERT_EQ(b.Row(y)[i], i % 3 == index ? table[v] : v) << "byte " << i;
            }
    }
}

// Where X 0 or 255 has no point, (0, 0) or (255, 255) is added. The slope at an inner point starts
// as the mean of the slopes on both sides. With (64, 100) and (160, 180) these are 1.5625 and
// 0.8333, mean 1.198. Halfway through the first piece, at 32, the cubic gives 50 + 64 * (1.5625 -
// 1.198) / 8 = 52.92, so 53.
TEST(Curves, TableFollowsTheMonotoneCubic) {
    struct Case {
        const char* What;
        std::vector<TCurvePoint> Points;
        int X;
        int Y;
    };
    // For the single point (10, 200) the slopes are 20 before and 0.2245 after. Their mean of
    // about 10 would carry the curve far above 255, so it is limited to about 0.67. At 5 this
    // gives 100 + 10 * (20 - 0.67) / 8 = 124.16.
    const Case cases[] = {
        {"no points: identity", {}, 100, 100},
        {"the ends alone: identity", {{0, 0}, {255, 255}}, 33, 33},
        {"two inner points, near the start: 7.94", {{64, 100}, {160, 180}}, 5, 8},
        {"two inner points, first piece: 52.92", {{64, 100}, {160, 180}}, 32, 53},
        {"two inner points, middle piece: 135.31", {{64, 100}, {160, 180}}, 100, 135},
        {"two inner points, middle piece: 156.24", {{64, 100}, {160, 180}}, 128, 156},
        {"two inner points, last piece: 211.87", {{64, 100}, {160, 180}}, 200, 212},
        {"steep start, slopes limited: 124.16", {{10, 200}}, 5, 124},
        {"steep start, slopes limited: 213.50", {{10, 200}}, 32, 213},
        {"steep start, slopes limited: 254.93", {{10, 200}}, 250, 255},
        {"a point at 0 replaces the default end", {{0, 50}}, 0, 50},
        {"a point at 255 replaces the default end", {{255, 10}}, 255, 10},
        {"flat at 100", {{0, 100}, {255, 100}}, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(CurveTable(c.Points)[std::size_t(c.X)], c.Y);
    }
    EXPECT_EQ(CurveTable({}), IdentityTable());
}

TEST(Curves, PassesThroughEveryPointWithoutOvershoot) {
    // A fixed seed makes the generator deliver the same numbers in every run, so a failing round
    // can be repeated.
    std::mt19937 random(41);
    for (int round = 0; round < 300; ++round) {
        // Random X positions; Y rising on even rounds, anything on odd ones.
        const int count = 1 + int(random() % MaxCurvePoints);
        // Shuffling the numbers 0 to 255 and keeping the first few gives X positions without
        // repeats, which CurveTable demands.
        std::vector<int> xs(256);
        for (int i = 0; i < 256; ++i)
            xs[std::size_t(i)] = i;
        std::shuffle(xs.begin(), xs.end(), random);
        // This relies on MaxCurvePoints being at most 256; a longer list would be filled up with
        // zeros and repeat an X.
        xs.resize(std::size_t(count));
        // Sorted again because CurveTable refuses falling X values.
        std::sort(xs.begin(), xs.end());
        std::vector<int> ys(static_cast<std::size_t>(count));
        for (int& y : ys)
            y = int(random() % 256);
        const bool rising = round % 2 == 0;
        if (rising) std::sort(ys.begin(), ys.end());
        std::vector<TCurvePoint> points;
        for (int i = 0; i < count; ++i)
            points.push_back({xs[std::size_t(i)], ys[std::size_t(i)]});
        const TByteTable t = CurveTable(points);

        SCOPED_TRACE(::testing::Message() << "round " << round);
        for (const TCurvePoint& p : points)
            ASSERT_EQ(t[std::size_t(p.X)], p.Y) << "at " << p.X;
        // With the ends in, every piece stays between the values at its two points,
        // so a rising set of points gives a rising table.
        std::vector<TCurvePoint> all = points;
        // Adds the same end points that CurveTable supplies by itself, so the pieces checked below
        // are the real ones. At least two points result, as one point cannot sit at both 0 and
        // 255.
        if (all.front().X > 0) all.insert(all.begin(), {0, 0});
        if (all.back().X < 255) all.push_back({255, 255});
        // Neighbouring pieces share their common point, so it is checked against the bounds of
        // both.
        for (std::size_t k = 0; k + 1 < all.size(); ++k)
            for (int x = all[k].X; x <= all[k + 1].X; ++x) {
                ASSERT_GE(t[std::size_t(x)], std::min(all[k].Y, all[k + 1].Y)) << "at " << x;
                ASSERT_LE(t[std::size_t(x)], std::max(all[k].Y, all[k + 1].Y)) << "at " << x;
            }
        if (rising && all.front().Y <= all[1].Y && all[all.size() - 2].Y <= all.back().Y) {
            EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
        }
    }
}

// Covers repeated and falling X, coordinates outside 0..255 on either axis, and one point more
// than allowed. These are refused with an exception rather than sorted or clamped.
TEST(Curves, RejectsBadPoints) {
    const std::vector<std::vector<TCurvePoint>> bad = {
        {{10, 10}, {10, 20}},  // the same X twice
        {{100, 10}, {50, 20}}, // falling X
        {{256, 10}},           {{-1, 10}},
        {{10, 256}},           std::vector<TCurvePoint>(MaxCurvePoints + 1, {0, 0}),
    };
    for (const auto& points : bad)
        EXPECT_THROW(CurveTable(points), std::invalid_argument) << points.size();
}

TEST(AutoCorrections, LowContrastStretchesWithAtMostHalfAPerCentClippedPerEnd) {
    // Channels in different narrow ranges: a cast as well as low contrast.
    // Red and blue change along the diagonal, so their ends hold few pixels each.
    TBitmap b = Ramps(300, 200, 90, 170, 60, 120, 130, 150);
    // Along x alone, each of the 81 red values would fill three or four columns, over 1 % of the
    // pixels. Along the diagonal, 90 covers only x + y up to 6, which is 28 of 60000 pixels. The
    // divisor 498 is 299 + 199, the largest x + y.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.Row(y)[3 * x + 2] = std::uint8_t(90 + 80 * (x + y) / 498);
    const TBitmap before = b;
    AutoLevels(b);
    const THistogram h = ComputeHistogram(b);
    for (THistogramChannel c :
         {THistogramChannel::Blue, THistogramChannel::Green, THistogramChannel::Red}) {
        // The channel's number also serves as byte index for MergedAtEnd, so the enumeration has
        // to keep blue, green, red as 0, 1, 2.
        SCOPED_TRACE(int(c));
        // Green's lowest value alone fills four rows, 2 % of the picture. That is no loss as long
        // as no second value joins it at 0, and MergedAtEnd then returns 0.
        EXPECT_LE(MergedAtEnd(before, b, int(c), 0), 0.005);
        EXPECT_LE(MergedAtEnd(before, b, int(c), 255), 0.005);
        const TValueCounts& n = h[c];
        // Stretched: something within a few values of each end.
        EXPECT_GT(n[0] + n[1] + n[2] + n[3], 0u);
        EXPECT_GT(n[252] + n[253] + n[254] + n[255], 0u);
    }
}

TEST(AutoCorrections, AutoContrastKeepsGreysGreyAndStretchesAllChannelsAlike) {
    TBitmap b = Ramps(200, 100, 70, 180, 80, 160, 90, 150);
    // The left columns grey, the rest in colour.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = b.Row(y) + 3 * x;
            p[0] = p[1] = p[2] = std::uint8_t(70 + y);
        }
    const TBitmap before = b;
    AutoContrast(b);
    // The settings are computed from the untouched copy, because b has already been stretched.
    const TLevels settings = AutoContrastSettings(ComputeExtremesHistogram(before));
    // Ensures that there is a real stretch. With identity settings the byte comparison below would
    // hold even if nothing had happened.
    EXPECT_LT(settings.InBlack, 80);
    EXPECT_GT(settings.InWhite, 165);
    const TByteTable table = LevelsTable(settings);
    // One table has to explain the bytes of all three channels; that is also why equal channels
    // stay equal.
    for (int y = 0; y < b.Height(); ++y)
        for (int i = 0; i < 3 * b.Width(); ++i)
            ASSERT_EQ(b.Row(y)[i], table[before.Row(y)[i]]);
    for (int y = 0; y < b.Height(); ++y) {
        // Looks at the first pixel of each row, which lies in the grey columns.
        const std::uint8_t* p = b.Row(y);
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "row " << y;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(MergedAtEnd(before, b, k, 0), 0.005);
        EXPECT_LE(MergedAtEnd(before, b, k, 255), 0.005);
    }
}

// Red rises by one per column, so each brightest value covers 20 of 3020 pixels, 0.66 %. That is
// more than half a per cent, so not even the end value 200 may be clipped and the exact ends can
// be expected.
TEST(AutoCorrections, AutoContrastTakesEachEndFromItsOwnStatistic) {
    // Every pixel's darkest channel is 50; the brightest runs over 50..200.
    const TBitmap b = Ramps(151, 20, 50, 200, 50, 50, 50, 50);
    const TLevels settings = AutoContrastSettings(ComputeExtremesHistogram(b));
    EXPECT_EQ(settings.InBlack, 50);
    EXPECT_EQ(settings.InWhite, 200);
}

// Before the correction the channel means are about 105 for red, 115 for green and 160 for blue.
// The tolerance leaves room for rounding to whole bytes.
TEST(AutoCorrections, GreyWorldEvensOutABlueCast) {
    TBitmap b = Ramps(240, 160, 40, 170, 50, 180, 90, 230);
    AutoWhiteBalance(b);
    const double blue = Mean(b, 0), green = Mean(b, 1), red = Mean(b, 2);
    EXPECT_NEAR(blue, green, 1.5);
    EXPECT_NEAR(red, green, 1.5);
}

TEST(AutoCorrections, APictureSpreadOverTheWholeRangeIsLeftAlone) {
    // In the ramp each value holds 40 of 10240 pixels, 0.39 %. Moving black up to 1 would already
    // merge two values, 0.78 %, so no stretch is allowed.
    const TBitmap pictures[] = {GreyRamp(256, 40, 0, 255), Noise(211, 97, 3)};
    for (const TBitmap& picture : pictures) {
        TBitmap levels = picture, contrast = picture;
        AutoLevels(levels);
        AutoContrast(contrast);
        EXPECT_TRUE(SamePixels(levels, picture));
        EXPECT_TRUE(SamePixels(contrast, picture));
    }
    // The three channel means of a grey picture are equal, so there is no cast to even out.
    TBitmap grey = GreyRamp(256, 40, 0, 255);
    AutoWhiteBalance(grey);
    EXPECT_TRUE(SamePixels(grey, GreyRamp(256, 40, 0, 255)));
}

// A channel with one value has no range to stretch: black and white would coincide, which
// LevelsTable refuses. Each channel therefore has to keep its value, whether near 0, in the middle
// or near 255.
TEST(AutoCorrections, AutoLevelsOfAOneValueChannelKeepsIt) {
    TBitmap b = Uniform(30, 20, RGBColor(10, 128, 250));
    AutoLevels(b);
    EXPECT_TRUE(SamePixels(b, Uniform(30, 20, RGBColor(10, 128, 250))));
}

TEST(WhiteBalance, APickedColourBecomesGreyOfItsOwnLuminance) {
    struct Case {
        TColor Picked;
        int Grey; // (299 R + 587 G + 114 B) / 1000, rounded
    };
    const Case cases[] = {
        {RGBColor(200, 180, 120), 179}, // 179.14
        {RGBColor(90, 100, 160), 104},  // 103.85
        {RGBColor(250, 250, 10), 223},  // 222.64: blue gains 22 times
    };
    for (const Case& c : cases) {
        TBitmap b = Uniform(3, 2, c.Picked);
        // The picture consists only of the picked colour, so any pixel shows the result. The
        // channels are rounded separately and may end one step apart.
        WhiteBalanceFromGrey(b, c.Picked);
        const TColor after = b.Pixel(1, 1);
        SCOPED_TRACE(::testing::Message() << std::hex << c.Picked << " -> " << after);
        EXPECT_NEAR(GetRValue(after), GetGValue(after), 1);
        EXPECT_NEAR(GetBValue(after), GetGValue(after), 1);
        EXPECT_NEAR(GetGValue(after), c.Grey, 1);
    }
}

TEST(WhiteBalance, TemperatureWarmsAndTintTurnsMagentaKeepingGreysLuminance) {
    TBitmap still = Noise(20, 10, 9);
    const TBitmap noise = still;
    // Zero for both settings has to return every byte unchanged, without rounding losses.
    WhiteBalanceTemperature(still, 0, 0);
    EXPECT_TRUE(SamePixels(still, noise));

    TBitmap warm = Uniform(2, 2, RGBColor(128, 128, 128));
    WhiteBalanceTemperature(warm, 60, 0);
    const TColor w = warm.Pixel(0, 0);
    EXPECT_GT(GetRValue(w), 128);
    EXPECT_LT(GetBValue(w), 128);
    // Red rises and blue falls, yet the weighted brightness has to stay at 128 within one rounding
    // step.
    EXPECT_NEAR(Luminance(GetRValue(w), GetGValue(w), GetBValue(w)), 128, 1);

    TBitmap magenta = Uniform(2, 2, RGBColor(128, 128, 128));
    WhiteBalanceTemperature(magenta, 0, 60);
    const TColor m = magenta.Pixel(0, 0);
    EXPECT_LT(GetGValue(m), GetRValue(m));
    // Tint alone has to treat red and blue alike, so the two stay exactly equal on a grey.
    EXPECT_EQ(GetRValue(m), GetBValue(m));
    // A temperature of 101 is refused, not cut down to a permitted value.
    EXPECT_THROW(WhiteBalanceTemperature(magenta, 101, 0), std::invalid_argument);
}

TEST(ToneTables, AnAreaChangesItsPixelsAsTheWholePictureWouldAndNothingOutside) {
    const TBitmap before = Noise(50, 140, 11);
    const std::vector<TCurvePoint> points = {{100, 30}};
    // The three tables differ, so a byte run through the table of another channel would show. The
    // area starts at column 7 and ends before the right edge, so offsets and row ends are tested
    // as well.
    const TChannelTables tables = {LevelsTable({10, 0.8, 240}), CurveTable(points),
                                   LevelsTable({0, 1.0, 255, 255, 0})};
    TBitmap whole = before, part = before;
    ApplyChannelTables(whole, tables);
    const TRect area = Rect(7, 3, 41, 131);
    ApplyChannelTables(part, tables, area);
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            ASSERT_EQ(part.Pixel(x, y),
                      area.Contains({x, y}) ? whole.Pixel(x, y) : before.Pixel(x, y))
                << x << ", " << y;
}

// Each pick takes the settings of the previous one and returns new ones, so the order is black,
// white, grey. The white pick must keep the black point, and the grey pick works within both.
TEST(LevelsEyedroppers, PickedPointsGoToBlackWhiteAndGrey) {
    const std::array<TLevels, 3> start{};
    const TColor dark = RGBColor(40, 25, 60), light = RGBColor(230, 210, 245);
    const std::array<TLevels, 3> black = PickBlackPoint(start, dark);
    // The blue byte 245 becomes the white point of blue, which is why picking pure white as black
    // further down stops at 244.
    const std::array<TLevels, 3> both = PickWhitePoint(black, light);
    // The picked colours in byte order, blue first, to match the order of the settings.
    const std::array<int, 3> darkBytes = {60, 25, 40}, lightBytes = {245, 210, 230};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(LevelsTable(black[k])[std::size_t(darkBytes[k])], 0) << k;
        EXPECT_EQ(LevelsTable(both[k])[std::size_t(darkBytes[k])], 0) << k;
        EXPECT_EQ(LevelsTable(both[k])[std::size_t(lightBytes[k])], 255) << k;
    }
    // A black point above the white point stays one below it.
    EXPECT_EQ(PickBlackPoint(both, clWhite)[0].InBlack, 244);

    // A bluish grey comes out neutral, at its own luminance 111.57.
    const TColor bluish = RGBColor(100, 110, 150);
    // The grey pick moves only the gamma here. Blue 150 lies at (150 - 60) / (245 - 60) = 0.486
    // and has to reach 111.57 / 255 = 0.4375, which takes a gamma of about 0.87.
    const std::array<TLevels, 3> grey = PickGreyPoint(both, bluish);
    TBitmap b = Uniform(2, 2, bluish);
    ApplyChannelTables(b, {LevelsTable(grey[0]), LevelsTable(grey[1]), LevelsTable(grey[2])});
    const TColor after = b.Pixel(0, 0);
    const int expected = 112;
    EXPECT_NEAR(GetRValue(after), expected, 1);
    EXPECT_NEAR(GetGValue(after), expected, 1);
    EXPECT_NEAR(GetBValue(after), expected, 1);
    // A value at the input black cannot be moved by the gamma.
    EXPECT_EQ(PickGreyPoint(both, dark)[0].Gamma, 1.0);
}
