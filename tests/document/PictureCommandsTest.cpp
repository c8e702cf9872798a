// The commands of the picture menu as the window and the batch tool run them.
#include "document/CorrectionArgs.h"
#include "document/PictureDocument.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "support/StoreOptions.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

// The rows are compared with a hand-written list by position, so moving, adding or renaming a menu
// item fails here until the list is changed with it.
TEST(PictureCommands, TheMenuHasTheItemsCaptionsAndKeysInOrder) {
    struct Item {
        const char* caption;
        const char* key;
        bool separatorBefore;
    };
    const Item items[] = {
        {"Повернуть вправо на 90°", "Ctrl+R", false},
        {"Повернуть влево на 90°", "Ctrl+Shift+R", false},
        {"Повернуть на 180°", "", false},
        {"Отразить слева направо", "", false},
        {"Отразить сверху вниз", "", false},
        {"Выделить всё", "Ctrl+A", true},
        {"Снять выделение", "Ctrl+Shift+A", false},
        {"Обрезать по выделению", "Ctrl+Shift+X", false},
        {"Обрезка...", "", false},
        {"Размер картинки...", "Ctrl+Shift+I", true},
    };
    const auto rows = PictureCommands();
    // The sizes must agree before the loop, which uses one index for both tables; the assert ends
    // the test instead of reading past the end of items.
    ASSERT_EQ(rows.size(), std::size(items));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Caption, items[i].caption);
        // An item without a shortcut must hold an empty first key, as "Повернуть на 180°" does.
        EXPECT_EQ(rows[i].Keys[0], items[i].key) << items[i].caption;
        EXPECT_EQ(rows[i].SeparatorBefore, items[i].separatorBefore) << items[i].caption;
        EXPECT_EQ(rows[i].Menu, TMainMenu::Picture);
        // Every row the document runs is found by its id, and only those have one.
        EXPECT_EQ(rows[i].Route == TEffectRoute::Window, rows[i].Id.empty()) << items[i].caption;
        if (!rows[i].Id.empty()) {
            // Addresses are compared, not contents: the lookup must return this very row. Two rows
            // sharing an id could not both pass, since one id finds one row.
            EXPECT_EQ(FindCommandById(rows[i].Id), &rows[i]);
        }
    }
    // Row 6, counted from zero, is "Снять выделение"; its second key is checked apart because the
    // list above holds one key per item.
    EXPECT_EQ(rows[6].Keys[1], "Esc");
    for (const TEffectCommand& c : EffectCommands())
        EXPECT_EQ(c.Menu, TMainMenu::Effects) << c.Id;
}

TEST(CorrectionCommands, TheMenuHasTheItemsCaptionsKeysAndFormsInOrder) {
    struct Item {
        const char* caption;
        const char* key;
        bool separatorBefore;
        TEffectParam param;
    };
    const Item items[] = {
        {"Автоуровни", "Ctrl+Shift+L", false, TEffectParam::None},
        {"Автоконтраст", "Ctrl+Alt+Shift+L", false, TEffectParam::None},
        {"Уровни...", "Ctrl+L", true, TEffectParam::Correction},
        {"Кривые...", "Ctrl+M", false, TEffectParam::Correction},
        {"Цветовой тон и насыщенность...", "Ctrl+U", true, TEffectParam::Correction},
        {"Баланс белого...", "Ctrl+Shift+B", false, TEffectParam::Correction},
        {"Гистограмма", "Ctrl+H", true, TEffectParam::None},
    };
    const auto rows = CorrectionCommands();
    ASSERT_EQ(rows.size(), std::size(items));
    // Gathers the ids in row order, so that the comparison after the loop checks the order of the
    // names as well as their spelling.
    std::vector<std::string_view> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TEffectCommand& c = rows[i];
        SCOPED_TRACE(items[i].caption);
        EXPECT_EQ(c.Caption, items[i].caption);
        EXPECT_EQ(c.Keys[0], items[i].key);
        EXPECT_EQ(c.SeparatorBefore, items[i].separatorBefore);
        EXPECT_EQ(c.Param, items[i].param);
        EXPECT_EQ(c.Menu, TMainMenu::Correction);
        // Only the histogram's item is the window's own, and only it is ticked.
        EXPECT_EQ(c.Route == TEffectRoute::Window, c.Id.empty());
        EXPECT_EQ(c.Checkable, c.Id.empty());
        // The histogram's row has no id to look up and must not enter the list of batch names.
        if (c.Id.empty()) continue;
        EXPECT_EQ(FindCommandById(c.Id), &c);
        ids.push_back(c.Id);
    }
    // The batch names of the corrections are the ids of the rows, in menu order.
    EXPECT_EQ(ids, CorrectionNames());
}

// Each correction runs on the picture made 24-bit, as one step that undo takes back
// exactly, palette and all; the result is the core's correction of the 24-bit picture.
TEST(CorrectionCommands, EachIsOneStepOnThePictureMade24Bit) {
    // An 8-bit picture makes the change to 24 bits visible: undo has to bring back the palette and
    // the format, not only the colours.
    TBitmap palette = Noise(9, 7, 5);
    palette.SetPixelFormat(pf8bit);
    const struct {
        const char* text;
    } cases[] = {{"auto-levels"},
                 {"auto-contrast"},
                 {"levels=30,0.8,220:b"},
                 {"curves=0:20,128:100,255:240"},
                 {"hue-saturation=45,20,-10"},
                 {"white-balance=auto"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TCorrectionArgs values = ParseCorrection(c.text).value();
        // The id is the text before '='. "levels=30,0.8,220:b" gives "levels"; "auto-levels" has
        // no '=', so find returns npos and substr keeps the whole text.
        const std::string_view id =
            std::string_view(c.text).substr(0, std::string_view(c.text).find('='));
        const TEffectCommand& command = *FindCommandById(id);
        TEffectArgs args;
        args.Correction = values;
        TPictureDocument doc(InMemory());
        doc.Picture() = palette;
        ASSERT_TRUE(doc.RunCommand(command, args));
        // The expected picture is built apart from the document in the same order, first to 24
        // bits and then corrected, so the correction works on full colours and not on palette
        // entries.
        TBitmap expected = palette;
        expected.SetPixelFormat(pf24bit);
        ApplyCorrection(expected, values);
        EXPECT_EQ(doc.Picture().PixelFormat(), pf24bit);
        EXPECT_TRUE(SamePicture(doc.Picture(), expected));
        // The change of format and the correction must share one step, or the single undo below
        // would stop halfway.
        EXPECT_EQ(doc.History().Count(), 1u);
        doc.UndoLastEffect();
        EXPECT_TRUE(SamePicture(doc.Picture(), palette));
        EXPECT_EQ(doc.Picture().PixelFormat(), pf8bit);
    }
    // Values of another correction are refused before the picture is touched.
    TPictureDocument doc(InMemory());
    doc.Picture() = Noise(4, 3, 1);
    const TBitmap before = doc.Picture();
    // Curve values are handed to the levels command: the kind of values has to match the command,
    // and a mismatch throws.
    TEffectArgs curves;
    curves.Correction = TCurvesArgs{};
    EXPECT_THROW(doc.RunCommand(*FindCommandById("levels"), curves), std::invalid_argument);
    EXPECT_TRUE(SamePicture(doc.Picture(), before));
}

TEST(PictureCommands, NothingWithoutAPictureAndNothingForTheWindowsOwnRows) {
    TPictureDocument empty(InMemory());
    TPictureDocument doc(InMemory());
    doc.Picture() = Noise(5, 4, 2);
    // Read after the picture is set, so it stands for the document as the loop finds it.
    const std::uint64_t state = doc.State();
    for (const TEffectCommand& c : PictureCommands()) {
        TEffectArgs args;
        // Both sets of values are usable, with the crop inside the 5 x 4 picture, so a refusal
        // comes from the missing picture or the row's route and not from bad arguments.
        args.Crop = Bounds(0, 0, 2, 2);
        args.Resize = {3, 3, TResampling::Bilinear};
        EXPECT_FALSE(empty.RunCommand(c, args)) << c.Caption;
        // Only the window's rows are tried on the document with a picture; the others would change
        // it and spoil the checks after the loop.
        if (c.Route == TEffectRoute::Window) {
            EXPECT_FALSE(doc.RunCommand(c, args)) << c.Caption;
        }
    }
    EXPECT_TRUE(empty.History().Empty());
    EXPECT_TRUE(doc.History().Empty());
    EXPECT_EQ(doc.State(), state);
}

TEST(PictureCommands, ProgressCountsTheNewPicturesRowsAndAStopLeavesNothing) {
    const TBitmap picture = Noise(10, 300, 3);
    struct Case {
        const char* id;
        TEffectArgs args;
        int rows; // of the new picture
    };
    // Filled before the table below, which copies them.
    TEffectArgs crop, resize;
    crop.Crop = Bounds(1, 2, 5, 200);
    resize.Resize = {20, 130, TResampling::Lanczos};
    // Rows are those of the result: 10 x 300 turned right is 300 x 10, so 10 rows, while a half
    // turn keeps 300. The crop starts at row 2 and takes 200.
    const Case cases[] = {
        {"rotate-right", {}, 10}, {"rotate-180", {}, 300}, {"flip-vertical", {}, 300},
        {"crop", crop, 200},      {"resize", resize, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const TEffectCommand& command = *FindCommandById(c.id);
        TPictureDocument doc(InMemory());
        doc.Picture() = picture;
        {
            // The block ends this scope before the undo, so the undo's work is not counted here,
            // and the stopped run below gets a control of its own.
            TWorkControl control;
            const TWorkScope scope(&control);
            ASSERT_TRUE(doc.RunCommand(command, c.args));
            EXPECT_EQ(control.RowsExpected(), c.rows);
            EXPECT_EQ(control.RowsDone(), c.rows);
            EXPECT_EQ(doc.Picture().Height(), c.rows);
        }
        // Besides restoring the picture, this leaves the redo step that the last check looks for.
        // The state is read only afterwards, as the one the stopped command must keep.
        doc.UndoLastEffect();
        const std::uint64_t state = doc.State();
        TWorkControl control;
        // Cancelled before the command starts, so the stop does not depend on timing. The control
        // is declared before its scope and therefore outlives it.
        control.Cancel();
        const TWorkScope scope(&control);
        EXPECT_THROW(doc.RunCommand(command, c.args), ECancelled);
        EXPECT_TRUE(SamePicture(doc.Picture(), picture));
        EXPECT_EQ(doc.State(), state);
        EXPECT_TRUE(doc.History().Empty());
        EXPECT_TRUE(doc.CanRedo()); // the stop did not touch the redo step either
    }
}
