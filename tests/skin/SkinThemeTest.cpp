/*
 * Checks skin packages from bytes to pixels: the layout of the built-in resources, loading them
 * into TMySkinTheme, how damaged data fails, and what the theme and its base painter draw. Load
 * feeds a byte vector to a theme, which finds its elements by name and cuts their states out of
 * the package picture; without a usable element it falls back to the drawing of TMySkinPainter.
 * Damage is made by patching or cutting good packages at fixed offsets, so these tests depend on
 * the exact file layout. The last tests cover how sources and header colours report changes.
 */
#include "skin/MySkinEngine.h"
#include "skin/ORLAGraphUtils.h"
#include "support/TestPictures.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrix;
using tavrix::test::ExpectPixels;
using tavrix::test::SamePixels;
using tavrix::test::Uniform;

namespace {

std::vector<std::uint8_t> Resource(const char* name) {
    return OpenResourceStream("SKINS", name).Bytes();
}

// One margin value stands for all four sides, as the Vista elements use the same on each.
struct ElementRow {
    std::u16string_view name;
    TRect rect;
    int states;
    int margin;
};

// The element table both packages must carry, in file order.
const ElementRow VistaElements[] = {
    {u"BUTTON", {0, 0, 84, 21}, 4, 10},
    {u"PANEL", {85, 0, 120, 21}, 1, 10},
    {u"CHECKBOX", {0, 22, 104, 35}, 8, 10},
    {u"RADIO", {0, 36, 96, 48}, 8, 10},
    {u"SPIN", {0, 49, 120, 66}, 8, 10},
    {u"PROGRESS", {0, 102, 75, 120}, 3, 3},
    {u"DROP", {0, 84, 68, 101}, 4, 10},
    {u"TABS", {70, 67, 120, 85}, 2, 10},
    {u"STATE", {0, 67, 60, 83}, 2, 10},
    {u"PROGRESSLIGHT", {75, 102, 100, 120}, 1, 10},
    {u"NAVPANECAPTION", {101, 102, 120, 120}, 1, 10},
    {u"HDR_TILE", {121, 0, 131, 55}, 1, 3},
};

// A small package: elements, a 4 x 2 picture and a palette with a marked first colour.
std::vector<std::uint8_t> SmallPackage(const std::vector<TMySkinElement>& elements,
                                       TColor content = 0x00123456) {
    // The values set here differ from the defaults, for example 12 against the usual text size of
    // 10, so a test can tell colours read from the package from those the theme already had.
    TMySkinColors colors;
    colors.SetContentColor(content);
    colors.FormHeaderTextSize = 12;
    colors.HeaderLabel().SetColor2(0x00010203);
    TBitmap picture(4, 2, pf24bit);
    picture.Canvas().FillRect({0, 0, 4, 2}, clRed);
    picture.SetPixel(1, 0, clBlue);
    TMemoryStream s;
    WriteSkinPackage(s, elements, picture, colors);
    return s.Bytes();
}

void Load(TMySkinTheme& theme, const std::vector<std::uint8_t>& bytes) {
    TMemoryStream s(bytes);
    theme.LoadFromStream(s);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    // The value goes through an unsigned type so that negative numbers are split into their two's
    // complement bytes, lowest first.
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

} // namespace

TEST(SkinPackages, BuiltInPackagesHaveTheirExactLayout) {
    struct Case {
        const char* name;
        std::size_t size, pictureAt, pictureSize;
        int count, width;
    };
    // The sizes can be worked out. Marker, version and count take 16 + 4 + 4 = 24 bytes. An
    // element takes 38 bytes plus 2 for each letter of its name, so the twelve Vista elements need
    // 624 and the picture starts at 648. XP lacks HDR_TILE, which is 38 + 16 = 54 bytes, and its
    // picture starts at 594. Rows of 131 pixels are padded from 393 to 396 bytes, and 396 * 120 +
    // 54 = 47574.
    for (const Case& c :
         {Case{"VISTA", 48322, 648, 47574, 12, 131}, Case{"XP", 43948, 594, 43254, 11, 120}}) {
        const std::vector<std::uint8_t> bytes = Resource(c.name);
        ASSERT_EQ(bytes.size(), c.size) << c.name;
        EXPECT_EQ(std::memcmp(bytes.data(), "(MySkinPackage) ", 16), 0);
        EXPECT_EQ(bytes[c.pictureAt], 'B');
        EXPECT_EQ(bytes[c.pictureAt + 1], 'M');
        // The top byte is made unsigned before the shift, because a shift by 24 in a signed int
        // could run into the sign bit.
        const std::uint32_t fileSize = bytes[c.pictureAt + 2] | bytes[c.pictureAt + 3] << 8 |
                                       bytes[c.pictureAt + 4] << 16 |
                                       std::uint32_t(bytes[c.pictureAt + 5]) << 24;
        EXPECT_EQ(fileSize, c.pictureSize) << c.name;
        // The last 100 bytes are three header colours and the text size, 16 bytes together, and
        // then 84 bytes of palette.
        EXPECT_EQ(c.pictureAt + c.pictureSize + 100, c.size)
            << "header colours, size and palette end it";
        EXPECT_EQ(bytes[20], c.count);
    }
    EXPECT_THROW(
        try { OpenResourceStream("SKINS", "NOPE"); } catch (const EResNotFound& e) {
            EXPECT_STREQ(e.what(), "Resource NOPE not found");
            throw;
        },
        EResNotFound);
}

TEST(SkinTheme, VistaAndXpElementsPalettesAndPictures) {
    TMySkinTheme theme;
    // XP comes first so that both passes really switch the style: a new theme is already Vista,
    // and setting the current style does nothing. It also leaves the theme on Vista for the spin
    // size after the loop.
    for (TMySkinBuildInTheme style : {sbtXP, sbtVista}) {
        theme.SetStyle(style);
        const bool vista = style == sbtVista;
        SCOPED_TRACE(vista ? "VISTA" : "XP");
        ASSERT_EQ(theme.Elements().Count(), vista ? 12 : 11);
        for (int i = 0; i < theme.Elements().Count(); ++i) {
            const TMySkinElement& e = *theme.Elements()[i];
            // XP has the same elements in the same order without the last one, so one table serves
            // both styles; XP merely uses a margin of 3 throughout.
            const ElementRow& row = VistaElements[i];
            const int margin = vista ? row.margin : 3;
            EXPECT_EQ(e, (TMySkinElement(std::u16string(row.name), row.rect, row.states,
                                         {margin, margin, margin, margin})))
                << "element " << i;
        }
        EXPECT_EQ(theme.GetElement(0), theme.Elements()[0]);
        // Slots are tied to names and not to the position in the file: the twelfth Vista element,
        // HDR_TILE, has index 11 in the list but is found in slot 12. Neither package fills slots
        // 11, 13 and 14.
        for (int slot : {11, 13, 14})
            EXPECT_EQ(theme.GetElement(slot), nullptr) << slot;
        EXPECT_EQ(theme.GetElement(12) != nullptr, vista);

        EXPECT_EQ(theme.ContentColor(), vista ? 0x00DFDFDF : 0x00D8E9EC);
        EXPECT_EQ(theme.NavPaneCaptionText(), vista ? clWhite : clBlack);
        EXPECT_EQ(theme.GroupBorderColor(), 0x00B5BFC5);
        EXPECT_EQ(theme.NavPaneBgPressed(), 0x009FD5FF);
        // Both sides are resolved first, so the check holds whether the package stores the system
        // colour or its plain value.
        EXPECT_EQ(ColorToRGB(theme.WindowContentDisabled()), ColorToRGB(clBtnFace));
        EXPECT_EQ(theme.HeaderLabel().Color2(), clSilver);
        EXPECT_EQ(theme.FormHeaderTextSize, 10);

        // Pixels outside every element rectangle are cyan.
        const TBitmap& picture = theme.SkinBitmap();
        ASSERT_EQ(picture.Width(), vista ? 131 : 120);
        ASSERT_EQ(picture.Height(), 120);
        int stray = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                // Gaps count as outside as well: BUTTON ends before column 84 and PANEL begins at
                // 85, so column 84 must be cyan in between. A rectangle shifted by one pixel shows
                // up here.
                bool inElement = false;
                for (const TMySkinElement* e : theme.Elements())
                    inElement |= e->Rect.Contains({x, y});
                if (!inElement && picture.Pixel(x, y) != 0x00FFFF00) ++stray;
            }
        EXPECT_EQ(stray, 0);
    }
    int w = 0, h = 0;
    // The SPIN element is 120 pixels wide with 8 states and spans rows 49 to 65, which gives 120 /
    // 8 = 15 by 17. The base painter answers with its own fixed size.
    theme.GetSpinButtonSize(w, h);
    EXPECT_EQ(w, 15);
    EXPECT_EQ(h, 17);
    DefaultPainter().GetSpinButtonSize(w, h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
}

TEST(SkinTheme, StyleChangeReloadsThePalette) {
    TMySkinTheme theme;
    // The changed colour acts as a marker: it survives as long as nothing is loaded, and the real
    // style change overwrites it.
    theme.SetContentColor(clRed);
    theme.SetStyle(sbtVista); // same style: nothing happens
    EXPECT_EQ(theme.ContentColor(), clRed);
    theme.SetStyle(sbtXP);
    EXPECT_EQ(theme.ContentColor(), 0x00D8E9EC);
}

TEST(SkinTheme, WrongMarkerOrVersionLoadsNothing) {
    const std::vector<std::uint8_t> vista = Resource("VISTA");
    struct Case {
        const char* why;
        std::size_t at;
        std::int32_t value;
        bool byte;
    };
    // Offsets 0 to 15 hold the marker and 16 to 19 the version. Both must match exactly, so a
    // lower and a higher version are refused alike.
    const Case cases[] = {
        {"marker without its trailing blank", 15, 0, true},
        {"marker in lower case", 1, 'm', true},
        {"version 999", 16, 999, false},
        {"version 1001", 16, 1001, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = vista;
        if (c.byte)
            bad[c.at] = std::uint8_t(c.value);
        else
            Put32(bad, c.at, c.value);
        TMySkinTheme theme;
        // The theme starts as XP while the damaged bytes are Vista, so a palette or picture taken
        // over by mistake would show as another content colour or a width of 131. Colour 5 is the
        // window text colour and marks a palette changed by hand.
        theme.SetStyle(sbtXP);
        theme.SetColorByIndex(5, clRed);
        Load(theme, bad);
        // A refused package raises no error, yet the old elements are gone while palette and
        // picture stay. A caller can therefore not assume that the former skin still draws after a
        // refusal.
        EXPECT_EQ(theme.Elements().Count(), 0) << c.why;
        for (int slot = 0; slot < SkinElementSlotCount; ++slot)
            EXPECT_EQ(theme.GetElement(slot), nullptr);
        EXPECT_EQ(theme.ContentColor(), 0x00D8E9EC) << c.why << ": palette kept";
        EXPECT_EQ(theme.WindowTextColor(), clRed) << c.why;
        EXPECT_EQ(theme.SkinBitmap().Width(), 120) << c.why << ": picture kept";

        // Everything now uses the base drawing.
        TBitmap skinned = Uniform(30, 25, clBlack), base = Uniform(30, 25, clBlack);
        theme.DrawButton(skinned.Canvas(), {0, 0, 30, 25}, mbsHot);
        DefaultPainter().DrawButton(base.Canvas(), {0, 0, 30, 25}, mbsHot);
        EXPECT_TRUE(SamePixels(skinned, base)) << c.why;
    }
}

TEST(SkinTheme, ElementCountZeroOrLessStillReadsPictureAndColours) {
    // A count below 1 means no elements, and the reader goes straight on to the picture at offset
    // 24. The last value is the smallest 32-bit number, written as a subtraction because its
    // digits alone do not fit an int.
    for (std::int32_t count : {0, -1, -2147483647 - 1}) {
        std::vector<std::uint8_t> bytes = SmallPackage({});
        Put32(bytes, 20, count);
        TMySkinTheme theme;
        Load(theme, bytes);
        EXPECT_EQ(theme.Elements().Count(), 0);
        EXPECT_EQ(theme.ContentColor(), 0x00123456) << count;
        EXPECT_EQ(theme.FormHeaderTextSize, 12);
        EXPECT_EQ(theme.HeaderLabel().Color2(), 0x00010203);
        EXPECT_EQ(theme.SkinBitmap().Width(), 4);
        EXPECT_EQ(theme.SkinBitmap().Pixel(1, 0), clBlue);
    }
}

TEST(SkinTheme, NamesMatchIgnoringCaseAndTheFirstWins) {
    TMySkinTheme theme;
    // The first two names differ only in case and compete for one slot. UNUSED has no slot of its
    // own but stays in the list, where FindElement can reach it.
    Load(theme, SmallPackage({{u"button", {0, 0, 2, 2}, 1, {}},
                              {u"BUTTON", {2, 0, 4, 2}, 1, {}},
                              {u"Toolbar", {0, 0, 4, 1}, 1, {}},
                              {u"UNUSED", {0, 0, 1, 1}, 1, {}}}));
    ASSERT_EQ(theme.Elements().Count(), 4);
    EXPECT_EQ(theme.GetElement(sesButton), theme.Elements()[0]);
    EXPECT_EQ(theme.GetElement(sesToolBar), theme.Elements()[2]);
    EXPECT_EQ(theme.FindElement(u"unused"), theme.Elements()[3]);
    EXPECT_EQ(theme.GetElement(sesPanel), nullptr);
    // Numbers on both sides of the slot range give null instead of reading past the table.
    EXPECT_EQ(theme.GetElement(-1), nullptr);
    EXPECT_EQ(theme.GetElement(15), nullptr);
}

TEST(SkinTheme, PackageWrittenByTheElementsReadsBackEqual) {
    const std::vector<TMySkinElement> elements = {
        {u"BUTTON", {0, 0, 4, 2}, 4, {1, 0, 1, 0}},
        {u"", {-5, 7, 2147483647, -2147483647 - 1}, -3, {9, 8, 7, 6}},
        {u"Кнопка ✓", {1, 1, 3, 2}, 0, {}},
    };
    TMySkinTheme theme;
    Load(theme, SmallPackage(elements, 0x00ABCDEF));
    ASSERT_EQ(theme.Elements().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*theme.Elements()[i], elements[std::size_t(i)]) << i;
    EXPECT_EQ(theme.ContentColor(), 0x00ABCDEF);
    // SmallPackage changes just the second header colour, so the other two must come back with
    // their defaults. Colours stored in the wrong order would fail here.
    EXPECT_EQ(theme.HeaderLabel().Color1(), clWhite);
    EXPECT_EQ(theme.HeaderLabel().Color2(), 0x00010203);
    EXPECT_EQ(theme.HeaderLabel().BackColor(), clGray);

    // The same bytes again: the built-in packages are what our writer writes.
    TMySkinTheme vista;
    TMemoryStream again;
    std::vector<TMySkinElement> copies;
    for (const TMySkinElement* e : vista.Elements())
        copies.push_back(*e);
    // The theme is passed twice, for its picture and as the set of colours. Byte equality also
    // proves that the reader loses nothing, since a dropped field could not be written again.
    WriteSkinPackage(again, copies, vista.SkinBitmap(), vista);
    EXPECT_EQ(again.Bytes(), Resource("VISTA"));
}

TEST(SkinTheme, CutPackagesRaiseTheStreamError) {
    const std::vector<std::uint8_t> vista = Resource("VISTA");
    for (std::size_t cut :
         {0, 10, 16, 20, 23, 24, 25, 40, 61, 647, 648, 700, 48221, 48222, 48237, 48321}) {
        TMySkinTheme theme;
        try {
            Load(theme,
                 std::vector<std::uint8_t>(vista.begin(), vista.begin() + std::ptrdiff_t(cut)));
            ADD_FAILURE() << "cut at " << cut << " loaded";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
        // The theme had its Vista slots filled before the load, so null slots show that a failed
        // load clears them. The list itself may keep the elements read before the cut, and
        // therefore it is checked just for its upper limit.
        for (int slot = 0; slot < SkinElementSlotCount; ++slot)
            EXPECT_EQ(theme.GetElement(slot), nullptr) << "cut at " << cut;
        EXPECT_LE(theme.Elements().Count(), 12);
    }
}

TEST(SkinTheme, LyingCountsAndSizesEndSafely) {
    const std::vector<std::uint8_t> vista = Resource("VISTA");
    struct Case {
        const char* why;
        std::size_t at;
        std::int32_t value;
        bool invalidPicture;
    };
    const Case cases[] = {
        {"element count near the 32-bit limit", 20, 2147483647, false},
        {"name length 65535", 24, 0xFFFF, false},
        {"picture image size beyond the data", 648 + 34, 0x7FFFFFF0, false},
        {"picture width beyond any bitmap", 648 + 18, 1 << 20, true},
        {"picture height of 60000 rows", 648 + 22, 60000, false},
        {"picture of 8 bits per pixel", 648 + 28, 8, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = vista;
        // The name length is 2 bytes wide, so Put32 would also overwrite the first letter. 65535
        // letters need 131070 bytes, far more than the 48322 of the whole package.
        if (c.at == 24) {
            bad[24] = 0xFF;
            bad[25] = 0xFF;
        } else {
            Put32(bad, c.at, c.value);
        }
        // The stored image size would be too small for 60000 rows and cause the other exception.
        // Zero leaves it open, and the reader then runs out of data.
        if (c.at == 648 + 22) Put32(bad, 648 + 34, 0);
        TMySkinTheme theme;
        try {
            Load(theme, bad);
            ADD_FAILURE() << c.why << ": loaded";
        } catch (const EReadError&) {
            EXPECT_FALSE(c.invalidPicture) << c.why;
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(c.invalidPicture) << c.why;
            EXPECT_STREQ(e.what(), "Bitmap image is not valid");
        }
        // 131 is the width of the Vista picture every new theme starts with. A failed load must
        // not leave a half-read picture in its place.
        EXPECT_EQ(theme.SkinBitmap().Width(), 131) << c.why << ": the previous picture stays";
    }
}

TEST(SkinDrawing, VistaButtonIsNinePartDrawn) {
    TMySkinTheme theme;
    const TMyCustomBitmap& skin = theme.SkinBitmap();
    // The state is 21 pixels wide with margins of 10, so one source column and row are stretched
    // over the middle. Column 25 of the button, for example, reads source column 25 - 9 = 16, and
    // row 20 reads 20 - 4 = 16.
    auto mapX = [](int x) { return x < 10 ? x : x < 20 ? 10 : x - 9; };
    auto mapY = [](int y) { return y < 10 ? y : y < 15 ? 10 : y - 4; };
    for (TMyButtonState state : {mbsNormal, mbsHot, mbsPressed, mbsDisabled}) {
        TBitmap target = Uniform(34, 27, clBlack);
        theme.DrawButton(target.Canvas(), {2, 1, 32, 26}, state);
        ExpectPixels(target, [&](int x, int y) {
            if (x < 2 || x >= 32 || y < 1 || y >= 26) return clBlack;
            // The states stand side by side, 84 / 4 = 21 pixels each, and the numeric value of the
            // state picks the column. Pressed is 2 and starts at 42, so the order of the
            // enumeration must match the picture.
            return skin.Pixel(21 * state + mapX(x - 2), mapY(y - 1));
        });
    }
}

TEST(SkinDrawing, DrawElementStatesAndMissingElements) {
    TMySkinTheme theme;
    const TMySkinElement* button = theme.GetElement(sesButton);
    TBitmap state0 = Uniform(21, 21, clBlack), beyond = Uniform(21, 21, clBlack),
            negative = Uniform(21, 21, clBlack);
    EXPECT_TRUE(theme.DrawElement(button, state0.Canvas(), {0, 0, 21, 21}, 0));
    // BUTTON has the states 0 to 3. Numbers beyond either end fall back to state 0 and still count
    // as drawn. The later comparison with a black bitmap makes sure that the three equal results
    // are not simply empty.
    EXPECT_TRUE(theme.DrawElement(button, beyond.Canvas(), {0, 0, 21, 21}, 4));
    EXPECT_TRUE(theme.DrawElement(button, negative.Canvas(), {0, 0, 21, 21}, -1));
    EXPECT_TRUE(SamePixels(state0, beyond));
    EXPECT_TRUE(SamePixels(state0, negative));
    EXPECT_FALSE(SamePixels(state0, Uniform(21, 21, clBlack)));

    TBitmap untouched = Uniform(21, 21, clBlack);
    const TMySkinElement noStates(u"BUTTON", {0, 0, 84, 21}, 0, {10, 10, 10, 10});
    // A false result promises that nothing was painted, which lets the caller draw something else
    // over an untouched canvas. It is returned for zero states, a null element and a rectangle far
    // larger than the picture.
    EXPECT_FALSE(theme.DrawElement(&noStates, untouched.Canvas(), {0, 0, 21, 21}, 0));
    EXPECT_FALSE(theme.DrawElement(nullptr, untouched.Canvas(), {0, 0, 21, 21}, 0));
    const TMySkinElement absurd(u"BUTTON", {0, 0, 2000000000, 21}, 1, {1000000000, 0, 0, 0});
    EXPECT_FALSE(theme.DrawElement(&absurd, untouched.Canvas(), {0, 0, 21, 21}, 0));
    EXPECT_TRUE(SamePixels(untouched, Uniform(21, 21, clBlack)));

    // An element without states makes the theme fall back to the base drawing.
    Load(theme, SmallPackage({{u"BUTTON", {0, 0, 4, 2}, 0, {}}}));
    TBitmap skinned = Uniform(30, 25, clBlack), base = Uniform(30, 25, clBlack);
    theme.DrawButton(skinned.Canvas(), {0, 0, 30, 25}, mbsPressed);
    DefaultPainter().DrawButton(base.Canvas(), {0, 0, 30, 25}, mbsPressed);
    EXPECT_TRUE(SamePixels(skinned, base));
}

TEST(SkinDrawing, SpinSizeOfADamagedElementIsTheBaseSize) {
    // A SPIN rectangle reaching to the 32-bit limits only comes from a damaged
    // package; its size must not be computed from it (the height would overflow).
    TMySkinTheme theme;
    Load(theme, SmallPackage({{u"SPIN", {0, -2147483647 - 1, 120, 66}, 8, {}}}));
    // The element has to be found, otherwise the base size below would merely show that SPIN is
    // missing.
    ASSERT_NE(theme.GetElement(sesSpin), nullptr);
    int w = 0, h = 0;
    theme.GetSpinButtonSize(w, h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
}

TEST(SkinDrawing, CheckBoxGlyphAndEmptyRect) {
    TMySkinTheme theme;
    TBitmap target = Uniform(40, 30, clBlack);
    // One rectangle has no width and the other no height. These calls come first because the glyph
    // below goes into the same bitmap, which must still be black.
    theme.DrawCheckBox(target.Canvas(), {5, 5, 5, 25}, mbsHot, true, false);
    theme.DrawCheckBox(target.Canvas(), {5, 5, 30, 5}, mbsHot, true, true);
    ExpectPixels(target, [](int, int) { return clBlack; }); // not even the base drawing

    // State 1 + 4 (hot, checked) of CHECKBOX, 13 x 13, vertically centred at the left.
    theme.DrawCheckBox(target.Canvas(), {5, 5, 30, 25}, mbsHot, true, false);
    const TMyCustomBitmap& skin = theme.SkinBitmap();
    ExpectPixels(target, [&](int x, int y) {
        // The glyph is 104 / 8 = 13 wide and 35 - 22 = 13 high. Its top is (5 + 25 - 13) / 2 = 8,
        // so it covers rows 8 to 20 and columns 5 to 17, and state 5 starts at source column 65.
        const int top = (5 + 25 - 13) / 2;
        if (x < 5 || x >= 18 || y < top || y >= top + 13) return clBlack;
        return skin.Pixel(13 * 5 + x - 5, 22 + y - top);
    });
}

TEST(SkinDrawing, ProgressBarStates) {
    TMySkinTheme theme;
    const TRect rect{0, 0, 60, 18};
    // Disabled ignores the bar entirely.
    TBitmap a = Uniform(60, 18, clBlack), b = Uniform(60, 18, clBlack),
            disabled = Uniform(60, 18, clBlack);
    // A bar over half the width and an empty one must look the same when disabled, namely state 2
    // over the whole rectangle.
    theme.DrawProgress(a.Canvas(), rect, {0, 0, 30, 18}, false);
    theme.DrawProgress(b.Canvas(), rect, {}, false);
    theme.DrawElement(theme.GetElement(sesProgress), disabled.Canvas(), rect, 2);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_TRUE(SamePixels(a, disabled));

    // Enabled: the filled state left of bar.Right + 3, the empty state after it.
    TBitmap bar = Uniform(60, 18, clBlack), empty = Uniform(60, 18, clBlack),
            full = Uniform(60, 18, clBlack);
    theme.DrawProgress(bar.Canvas(), rect, {0, 0, 20, 18}, true);
    theme.DrawElement(theme.GetElement(sesProgress), empty.Canvas(), rect, 0);
    theme.DrawElement(theme.GetElement(sesProgress), full.Canvas(), rect, 1);
    // The filled state is laid out over the whole rectangle and cut at 20 + 3 = 23, not squeezed
    // into 23 columns. That is why its pixels are compared with a full-width drawing at the same
    // positions.
    ExpectPixels(bar, [&](int x, int y) { return x < 23 ? full.Pixel(x, y) : empty.Pixel(x, y); });

    // The base drawing: content fill, border frame, bar only when enabled.
    TMySkinPainter painter;
    for (bool enabled : {true, false}) {
        TBitmap plain = Uniform(10, 6, clBlack);
        painter.DrawProgress(plain.Canvas(), {0, 0, 10, 6}, {1, 1, 4, 5}, enabled);
        // The frame takes the outermost pixels and the bar columns 1 to 3, its right edge of 4
        // being exclusive. When disabled, the bar area shows the content colour.
        ExpectPixels(plain, [&](int x, int y) {
            if (x == 0 || y == 0 || x == 9 || y == 5) return painter.GroupBorderColor();
            if (enabled && x < 4) return painter.ProgressColor();
            return painter.ContentColor();
        });
    }
}

TEST(SkinDrawing, HeaderTilesOrFills) {
    TMySkinTheme theme;
    theme.SetStyle(sbtXP);
    TBitmap xp = Uniform(40, 20, clBlack);
    theme.DrawHeader(xp.Canvas(), {0, 0, 40, 20});
    // XP has no HDR_TILE element, so the header is filled with the content colour of its palette.
    ExpectPixels(xp, [](int, int) { return 0x00D8E9EC; });

    theme.SetStyle(sbtVista);
    TBitmap vista = Uniform(40, 60, clBlack);
    theme.DrawHeader(vista.Canvas(), {0, 0, 25, 60});
    ExpectPixels(vista, [&](int x, int y) {
        // The tile is 10 x 55 and starts at column 121. An area of 25 x 60 needs three columns and
        // two rows of it, and the overhang past column 24 must not be painted.
        return x < 25 ? theme.SkinBitmap().Pixel(121 + x % 10, y % 55) : clBlack;
    });
}

TEST(SkinDrawing, BasePainterButtonsLookPushedOnlyWhenPressed) {
    TMySkinPainter painter;
    TBitmap normal = Uniform(30, 20, clBlack);
    painter.DrawButton(normal.Canvas(), {0, 0, 30, 20}, mbsNormal);
    EXPECT_EQ(normal.Pixel(0, 0), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(normal.Pixel(29, 19), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(normal.Pixel(15, 10), ColorToRGB(clBtnFace));
    using Op = void (TMySkinPainter::*)(TCanvas&, const TRect&, TMyButtonState);
    // These four share one signature and can be called through one member pointer. DrawSpinButton
    // takes an extra argument and is checked separately below.
    for (Op op : {&TMySkinPainter::DrawButton, &TMySkinPainter::DrawDropButton,
                  &TMySkinPainter::DrawPlainButton, &TMySkinPainter::DrawToolButton}) {
        for (TMyButtonState state : {mbsNormal, mbsHot, mbsPressed, mbsDisabled}) {
            TBitmap b = Uniform(30, 20, clBlack);
            (painter.*op)(b.Canvas(), {0, 0, 30, 20}, state);
            // The base painter has just two looks, so hot and disabled must equal the normal
            // button pixel by pixel. Pressed is recognised by the shadow colour at the top left,
            // where the raised button has its highlight.
            EXPECT_EQ(SamePixels(b, normal), state != mbsPressed) << "state " << state;
            if (state == mbsPressed) {
                EXPECT_EQ(b.Pixel(0, 0), ColorToRGB(clBtnShadow));
            }
        }
    }
    TBitmap spin = Uniform(30, 20, clBlack);
    painter.DrawSpinButton(spin.Canvas(), {0, 0, 30, 20}, mbsHot, 1);
    EXPECT_TRUE(SamePixels(spin, normal));
}

TEST(SkinDrawing, BasePainterFillsAndGradients) {
    TMySkinPainter painter;
    painter.SetNavPaneCaption1(clBlack);
    painter.SetNavPaneCaption2(clWhite);
    TBitmap caption = Uniform(3, 4, clRed);
    painter.DrawNavPaneCaption(caption.Canvas(), {0, 0, 3, 4});
    // Row 2 of 4 is 255 * 2 / 4 = 127, the same rule as in FillVerticalGradient.
    EXPECT_EQ(caption.Pixel(0, 2), RGBColor(127, 127, 127));

    for (auto draw : std::initializer_list<std::function<void(TCanvas&)>>{
             [&](TCanvas& c) {
                 painter.DrawPanel(c, {0, 0, 3, 4}, true);
             },
             [&](TCanvas& c) {
                 painter.DrawStatusPanel(c, {0, 0, 3, 4}, 1);
             },
             [&](TCanvas& c) {
                 painter.DrawHeader(c, {0, 0, 3, 4});
             }}) {
        TBitmap b = Uniform(3, 4, clRed);
        draw(b.Canvas());
        ExpectPixels(b, [&](int, int) { return painter.ContentColor(); });
    }

    // The progress light replaces the clip with its clip rectangle and keeps it.
    TBitmap light = Uniform(40, 10, clBlack);
    painter.DrawProgressLight(light.Canvas(), {0, 0, 40, 10}, {5, 2, 40, 8}, 8);
    ExpectPixels(light, [&](int x, int y) {
        return x >= 5 && x < 18 && y >= 2 && y < 8 ? painter.ProgressColor() : clBlack;
    });
    // The clip stays behind on the canvas, so whoever draws there next is limited to this
    // rectangle until another clip is set.
    EXPECT_EQ(light.Canvas().ClipRect(), (TRect{5, 2, 40, 8}));
    EXPECT_EQ(painter.GetProgressIndent(), 3);
}

TEST(SkinDrawing, TabsDrawTheirBackgroundsAndText) {
    TMySkinPainter painter;
    TBitmap idle = Uniform(60, 20, clBlack);
    painter.DrawTab(idle.Canvas(), u"Вкладка", false, {0, 0, 60, 20}, FontStyleBit(fsBold));
    EXPECT_EQ(idle.Pixel(0, 0), ScaleColor(painter.ContentColor(), 0.92));
    EXPECT_EQ(idle.Pixel(1, 1), painter.ContentColor());
    // The font style passed in is applied to the active tab; an idle tab leaves the canvas font as
    // it was, although bold was asked for here too.
    EXPECT_EQ(idle.Canvas().Font.Style, 0);
    TBitmap active = Uniform(60, 20, clBlack);
    painter.DrawTab(active.Canvas(), u"", true, {0, 0, 60, 20}, FontStyleBit(fsBold));
    EXPECT_EQ(active.Pixel(0, 0), painter.ContentColor());
    EXPECT_EQ(active.Pixel(1, 1), RGBColor(200, 200, 200));
    EXPECT_EQ(active.Canvas().Font.Style, FontStyleBit(fsBold));

    // The theme draws the TABS state and text over it with a clear brush.
    TMySkinTheme theme;
    TBitmap skinned = Uniform(60, 20, clBlack), bare = Uniform(60, 20, clBlack);
    skinned.Canvas().Font.Color = clRed;
    theme.DrawTab(skinned.Canvas(), u"Вкладка", true, {0, 0, 60, 20}, 0);
    // This is the same active state without text, so any pixel that differs from it must belong to
    // the text. The count at the end makes sure that some text was really drawn, as an empty
    // result would pass the position check as well.
    theme.DrawElement(theme.GetElement(sesTabs), bare.Canvas(), {0, 0, 60, 20}, 1);
    EXPECT_EQ(skinned.Canvas().Brush.Style, bsClear);
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            if (skinned.Pixel(x, y) != bare.Pixel(x, y)) {
                ++differing;
                EXPECT_TRUE(x >= 3 && x < 57 && y >= 1 && y < 19) << "text outside its rectangle";
            }
    EXPECT_GT(differing, 10);
}

namespace {
// Counts the two calls a source makes to its control, so that a missing or doubled notification
// becomes visible.
struct RecordingControl : TMySkinControl {
    std::vector<unsigned> messages;
    int invalidated = 0;
    void SkinMessage(unsigned message) override { messages.push_back(message); }
    void Invalidate() override { ++invalidated; }
};
} // namespace

TEST(SkinSource, TellsItsControlAndForgetsARemovedTheme) {
    RecordingControl control;
    TMySkinSource source(&control);
    EXPECT_EQ(&source.GetPainter(), &DefaultPainter());
    {
        // Declared before the theme and therefore destroyed after it: the theme goes first and has
        // to clear the pointer in both sources.
        TMySkinSource other(nullptr);
        TMySkinTheme theme;
        source.SetSkinTheme(&theme);
        // Setting the same theme again must send nothing, hence the single message and the single
        // invalidation below.
        source.SetSkinTheme(&theme);
        EXPECT_EQ(control.messages, std::vector<unsigned>{CM_SKINCHANGED});
        EXPECT_EQ(control.invalidated, 1);
        EXPECT_EQ(&source.GetPainter(), &theme);

        other.Assign(source);
        EXPECT_EQ(other.SkinTheme(), &theme);
        source.ThemeRemoved(nullptr); // not its theme: nothing
        EXPECT_EQ(source.SkinTheme(), &theme);
    } // the theme goes away before the other source
    EXPECT_EQ(source.SkinTheme(), nullptr);
    // Losing the theme is a change like any other, so the control receives a second message and is
    // invalidated again.
    EXPECT_EQ(control.messages.size(), 2u);
    EXPECT_EQ(control.invalidated, 2);
    EXPECT_EQ(&source.GetPainter(), &DefaultPainter());

    // A source that goes away before its theme is not notified afterwards.
    TMySkinTheme theme;
    {
        TMySkinSource shortLived(nullptr);
        // The source has to sign off from the theme in its destructor; otherwise the theme,
        // destroyed at the end of the test, would write to an object that is gone.
        shortLived.SetSkinTheme(&theme);
    }
}

TEST(SkinColors, HeaderInfoNotifiesAndPaletteDoesNot) {
    TMySkinColors colors;
    EXPECT_EQ(colors.ContentColor(), 0x00E0DFE3);
    EXPECT_EQ(colors.WindowContentDisabled(), clBtnFace);
    // The 84 palette bytes of a package hold 21 colours, so the last valid index is 20 and 21
    // gives clNone.
    EXPECT_EQ(colors.GetColorByIndex(21), clNone);
    int changes = 0;
    colors.HeaderLabel().OnChange = [&] { ++changes; };
    colors.HeaderLabel().SetColor1(clWhite); // same value still notifies
    colors.HeaderLabel().SetBackColor(clRed);
    EXPECT_EQ(changes, 2);

    TMySkinColors other;
    other.SetProgressColor(clLime);
    other.HeaderLabel().SetColor2(clBlue);
    other.FormHeaderTextSize = 14;
    colors.Assign(other);
    EXPECT_EQ(changes, 2) << "Assign copies the header colours silently";
    EXPECT_EQ(colors.ProgressColor(), clLime);
    EXPECT_EQ(colors.HeaderLabel().Color2(), clBlue);
    EXPECT_EQ(colors.FormHeaderTextSize, 14);
    colors.SetHeaderLabel(other.HeaderLabel());
    // Unlike Assign, SetHeaderLabel goes through notifying setters: three colours add three calls
    // to the 2 counted so far.
    EXPECT_EQ(changes, 5);
}
