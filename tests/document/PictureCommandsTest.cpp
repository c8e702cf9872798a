// The commands of the picture menu as the window and the batch tool run them.
#include "document/PictureDocument.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "support/StoreOptions.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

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
    ASSERT_EQ(rows.size(), std::size(items));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Caption, items[i].caption);
        EXPECT_EQ(rows[i].Keys[0], items[i].key) << items[i].caption;
        EXPECT_EQ(rows[i].SeparatorBefore, items[i].separatorBefore) << items[i].caption;
        EXPECT_EQ(rows[i].Menu, TMainMenu::Picture);
        // Every row the document runs is found by its id, and only those have one.
        EXPECT_EQ(rows[i].Route == TEffectRoute::Window, rows[i].Id.empty()) << items[i].caption;
        if (!rows[i].Id.empty()) {
            EXPECT_EQ(FindCommandById(rows[i].Id), &rows[i]);
        }
    }
    EXPECT_EQ(rows[6].Keys[1], "Esc");
    for (const TEffectCommand& c : EffectCommands())
        EXPECT_EQ(c.Menu, TMainMenu::Effects) << c.Id;
}

TEST(PictureCommands, NothingWithoutAPictureAndNothingForTheWindowsOwnRows) {
    TPictureDocument empty(InMemory());
    TPictureDocument doc(InMemory());
    doc.Picture() = Noise(5, 4, 2);
    const std::uint64_t state = doc.State();
    for (const TEffectCommand& c : PictureCommands()) {
        TEffectArgs args;
        args.Crop = Bounds(0, 0, 2, 2);
        args.Resize = {3, 3, TResampling::Bilinear};
        EXPECT_FALSE(empty.RunCommand(c, args)) << c.Caption;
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
    TEffectArgs crop, resize;
    crop.Crop = Bounds(1, 2, 5, 200);
    resize.Resize = {20, 130, TResampling::Lanczos};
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
            TWorkControl control;
            const TWorkScope scope(&control);
            ASSERT_TRUE(doc.RunCommand(command, c.args));
            EXPECT_EQ(control.RowsExpected(), c.rows);
            EXPECT_EQ(control.RowsDone(), c.rows);
            EXPECT_EQ(doc.Picture().Height(), c.rows);
        }
        doc.UndoLastEffect();
        const std::uint64_t state = doc.State();
        TWorkControl control;
        control.Cancel();
        const TWorkScope scope(&control);
        EXPECT_THROW(doc.RunCommand(command, c.args), ECancelled);
        EXPECT_TRUE(SamePicture(doc.Picture(), picture));
        EXPECT_EQ(doc.State(), state);
        EXPECT_TRUE(doc.History().Empty());
        EXPECT_TRUE(doc.CanRedo()); // the stop did not touch the redo step either
    }
}
