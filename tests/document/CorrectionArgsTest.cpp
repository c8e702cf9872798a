/*
 * Checks the text form of the picture corrections in both directions, and what the parsed form
 * does to pixels. ParseCorrection turns a step such as levels=10,1.5,240:r into a TCorrectionArgs
 * variant, CorrectionText writes a variant back in its canonical spelling, and ApplyCorrection
 * runs it on a bitmap, whole or within an area. The parser has three outcomes here: a value, an
 * empty optional for a name that is no correction, and std::invalid_argument for a known name with
 * bad values.
 */
#include "document/CorrectionArgs.h"

#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace tavrix;
using namespace tavrix::test;

TEST(CorrectionArgs, CanonicalTextsReadIntoTheirValuesAndBackUnchanged) {
    struct Case {
        const char* Text;
        TCorrectionArgs Args;
    };
    // These texts must already be canonical, since the round trip compares them letter for letter:
    // an output range of 0 to 255 is left out and gamma has no trailing zeros. Several rows sit on
    // the limits, such as input black 254 with white 255, or gamma 0.1 and 9.99.
    const Case cases[] = {
        {"auto-levels", TAutoLevelsArgs{}},
        {"auto-contrast", TAutoContrastArgs{}},
        {"levels=10,1.5,240", TLevelsArgs{{10, 1.5, 240}}},
        {"levels=0,1,255,20,200:g", TLevelsArgs{{0, 1.0, 255, 20, 200}, TToneChannel::Green}},
        {"levels=254,0.1,255,255,0:r", TLevelsArgs{{254, 0.1, 255, 255, 0}, TToneChannel::Red}},
        {"levels=0,9.99,1", TLevelsArgs{{0, 9.99, 1}}},
        {"levels=3,2.05,250:b", TLevelsArgs{{3, 2.05, 250}, TToneChannel::Blue}},
        {"curves=64:80", TCurvesArgs{{{64, 80}}}},
        {"curves=0:20,128:100,255:240:b",
         TCurvesArgs{{{0, 20}, {128, 100}, {255, 240}}, TToneChannel::Blue}},
        {"hue-saturation=-180,100,0", THueSaturation{-180, 100, 0}},
        {"hue-saturation=30,-100,-45", THueSaturation{30, -100, -45}},
        {"white-balance=auto", TWhiteBalanceArgs{}},
        {"white-balance=200,180,1", TWhiteBalanceArgs{RGBColor(200, 180, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<TCorrectionArgs> read = ParseCorrection(c.Text);
        ASSERT_TRUE(read);
        EXPECT_TRUE(*read == c.Args);
        EXPECT_EQ(CorrectionText(*read), c.Text);
    }
    // Ties the list of names to the variant, so an alternative added to one but not to the other
    // fails here.
    EXPECT_EQ(CorrectionNames().size(), std::variant_size_v<TCorrectionArgs>);
}

TEST(CorrectionArgs, OtherSpellingsReadAndComeBackCanonical) {
    // In the first row 1.50 shortens to 1.5 and the output range 0,255 is dropped as the default.
    // The last row keeps both end points, although they lie on the line where Y equals X.
    const std::pair<const char*, const char*> cases[] = {
        {"levels=10,1.50,240,0,255", "levels=10,1.5,240"},
        {"levels=0,01.0,255", "levels=0,1,255"},
        {"curves=0:0,255:255", "curves=0:0,255:255"},
    };
    for (const auto& [text, canonical] : cases)
        EXPECT_EQ(CorrectionText(*ParseCorrection(text)), canonical) << text;
    // Curve arguments without points are written as the two end points, because an empty list
    // would give "curves=", which the parser refuses.
    EXPECT_EQ(CorrectionText(TCurvesArgs{}), "curves=0:0,255:255");
}

TEST(CorrectionArgs, BadValuesAreToldInEnglish) {
    struct Case {
        const char* Text;
        const char* Message;
    };
    // A message is the whole text as given, a colon and the reason. levels=255,1,255 breaks two
    // rules, black beyond 254 and white not above black, and the range is the one reported;
    // levels=100,1,100 has both values in range, so there the order is.
    const Case cases[] = {
        {"auto-levels=1", "auto-levels=1: auto-levels takes no value"},
        {"levels", "levels: expected levels=B,G,W[,OB,OW][:r|g|b]"},
        {"levels=1,1", "levels=1,1: expected levels=B,G,W[,OB,OW][:r|g|b]"},
        {"levels=1,1,2,3", "levels=1,1,2,3: expected levels=B,G,W[,OB,OW][:r|g|b]"},
        {"levels=255,1,255", "levels=255,1,255: input black 255 is outside 0..254"},
        {"levels=0,1,256", "levels=0,1,256: input white 256 is outside 1..255"},
        {"levels=100,1,100", "levels=100,1,100: input white 100 is not above input black 100"},
        {"levels=x,1,255", "levels=x,1,255: input black 'x' is not a whole number"},
        {"levels=0,0.09,255", "levels=0,0.09,255: gamma 0.09 is outside 0.10..9.99"},
        {"levels=0,10,255", "levels=0,10,255: gamma 10 is outside 0.10..9.99"},
        {"levels=0,1.234,255", "levels=0,1.234,255: gamma '1.234' has more than two decimals"},
        {"levels=0,1.,255", "levels=0,1.,255: gamma '1.' is not a number such as 1.25"},
        {"levels=0,-1,255", "levels=0,-1,255: gamma '-1' is not a number such as 1.25"},
        {"levels=0,1,255,0,300", "levels=0,1,255,0,300: output white 300 is outside 0..255"},
        {"levels=0,1,255:x", "levels=0,1,255:x: channel 'x' is none of r, g, b"},
        {"curves=", "curves=: expected curves=X:Y,X:Y,...[:r|g|b]"},
        {"curves=10", "curves=10: expected curves=X:Y,X:Y,...[:r|g|b]"},
        {"curves=10:20:r,30:40", "curves=10:20:r,30:40: expected curves=X:Y,X:Y,...[:r|g|b]"},
        {"curves=10:256", "curves=10:256: Y 256 is outside 0..255"},
        {"curves=100:20,50:40",
         "curves=100:20,50:40: X 50 does not come after X 100; the points go left to right"},
        {"curves=1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,12:12,13:13,14:14,15:15,16:16,"
         "17:17",
         "curves=1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,12:12,13:13,14:14,15:15,16:16,"
         "17:17: 17 points, at most 16"},
        {"hue-saturation=181,0,0", "hue-saturation=181,0,0: hue 181 is outside -180..180"},
        {"hue-saturation=0,0", "hue-saturation=0,0: expected hue-saturation=H,S,L"},
        {"hue-saturation=0,-101,0",
         "hue-saturation=0,-101,0: saturation -101 is outside -100..100"},
        {"white-balance", "white-balance: expected white-balance=auto or white-balance=R,G,B"},
        {"white-balance=0,10,10", "white-balance=0,10,10: red 0 is outside 1..255"},
        {"white-balance=Auto", "white-balance=Auto: expected white-balance=auto or "
                               "white-balance=R,G,B"},
    };
    for (const Case& c : cases) {
        try {
            ParseCorrection(c.Text);
            // Without this line a bad text that parses quietly would pass, as the check of the
            // message runs only in the handler.
            ADD_FAILURE() << c.Text << " was read";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
    // An unknown name is no error but an empty result. The second text shows that a name has to
    // match in full, not just begin like a known one.
    EXPECT_FALSE(ParseCorrection("blur=3"));
    EXPECT_FALSE(ParseCorrection("levelsx=1"));
}

TEST(CorrectionArgs, ApplyRunsTheCorrectionItNames) {
    const TBitmap before = Noise(20, 9, 12);
    // Works on a fresh copy each time, so the results don't build on one another. The optional is
    // dereferenced unchecked, so the text has to be a valid correction.
    const auto through = [&](const char* text) {
        TBitmap b = before;
        ApplyCorrection(b, *ParseCorrection(text));
        return b;
    };
    TBitmap levels = before;
    Levels(levels, {10, 1.5, 240}, TToneChannel::Red);
    EXPECT_TRUE(SamePixels(through("levels=10,1.5,240:r"), levels));
    TBitmap hue = before;
    HueSaturation(hue, {30, -20, 5});
    EXPECT_TRUE(SamePixels(through("hue-saturation=30,-20,5"), hue));
    TBitmap grey = before;
    WhiteBalanceFromGrey(grey, RGBColor(90, 100, 160));
    EXPECT_TRUE(SamePixels(through("white-balance=90,100,160"), grey));
    EXPECT_FALSE(SamePixels(through("curves=64:128"), before));
}

TEST(CorrectionArgs, AnAreaGetsWhatTheWholePictureWouldAndNothingOutsideChanges) {
    // Channels in narrow ranges, so that the automatic ones have something to do.
    TBitmap before = Noise(90, 150, 21);
    // Each byte v of a row becomes 60 + v * k / 6, with k = 1, 2, 3 for the three channels. The
    // tops for v = 255 are then 102, 145 and 187, and no channel reaches down to 0 or up to 255.
    for (int y = 0; y < before.Height(); ++y)
        for (int i = 0; i < 3 * before.Width(); ++i)
            before.Row(y)[i] = std::uint8_t(60 + before.Row(y)[i] * (i % 3 + 1) / 6);
    const TRect area = Rect(11, 70, 80, 149);
    // Automatic corrections have to take their measurements from the whole picture even when an
    // area is given; measured on the area alone, they could give other values than the whole run
    // compared below.
    for (const char* text :
         {"auto-levels", "auto-contrast", "levels=10,0.7,200:g", "curves=30:90,200:180",
          "hue-saturation=100,-30,20", "white-balance=auto", "white-balance=120,140,90"}) {
        SCOPED_TRACE(text);
        const TCorrectionArgs args = *ParseCorrection(text);
        TBitmap whole = before, part = before;
        ApplyCorrection(whole, args);
        ApplyCorrection(part, args, area);
        // Guards the comparison: a correction that changed nothing would match inside and outside
        // the area alike.
        EXPECT_FALSE(SamePixels(whole, before));
        // ASSERT stops at the first wrong pixel and names it, instead of reporting up to 13500 of
        // them.
        for (int y = 0; y < before.Height(); ++y)
            for (int x = 0; x < before.Width(); ++x)
                ASSERT_EQ(part.Pixel(x, y),
                          area.Contains({x, y}) ? whole.Pixel(x, y) : before.Pixel(x, y))
                    << x << ", " << y;
    }
}
