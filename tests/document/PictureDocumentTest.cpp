#include "document/PictureDocument.h"

#include "effects/TskBmp.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

using namespace tavrix;
using namespace tavrix::test;

namespace {

TBitmap Pattern(int w, int h, TPixelFormat pf = pf24bit) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor(x * 30 % 256, y * 50 % 256, 77));
    b.SetPixelFormat(pf);
    return b;
}

const TEffectCommand& Invert() {
    return *FindCommandById("invert");
}

} // namespace

// What the menu, the dialogs and the batch tool take for granted of every row: one
// row per id, item and dialog; the routine that its route calls; a dialog exactly
// when it takes slider positions, with the start inside the range.
TEST(CommandTable, EveryRowHoldsTogether) {
    std::set<std::string_view> ids, controls;
    std::set<const TSliderSpec*> dialogs;
    for (const TEffectCommand& c : EffectCommands()) {
        SCOPED_TRACE(c.Id);
        EXPECT_TRUE(ids.insert(c.Id).second);
        EXPECT_TRUE(controls.insert(c.Control).second);
        EXPECT_FALSE(c.Caption.empty());
        const bool working = c.Route == TEffectRoute::WorkingBitmap;
        EXPECT_EQ(c.Working != nullptr, working);
        EXPECT_EQ(c.Bitmap != nullptr, !working);
        const bool sliders = c.Param == TEffectParam::Slider || c.Param == TEffectParam::Rgb;
        ASSERT_EQ(c.Dialog != nullptr, sliders);
        if (!c.Dialog) continue;
        EXPECT_TRUE(dialogs.insert(c.Dialog).second);
        EXPECT_LE(c.Dialog->Range.Min, c.Dialog->Range.Start);
        EXPECT_LE(c.Dialog->Range.Start, c.Dialog->Range.Max);
    }
}

TEST(TPictureDocument, CommandsWithoutAPictureDoNothing) {
    TPictureDocument doc;
    EXPECT_FALSE(doc.RunCommand(Invert()));
    doc.UndoLastEffect();
    EXPECT_EQ(doc.History().Count(), 0u);
    EXPECT_TRUE(doc.Picture().Empty());
}

TEST(TPictureDocument, UndoGivesBackEveryStateExactly) {
    TPictureDocument doc;
    int changes = 0;
    doc.OnChanged = [&] { ++changes; };
    doc.Picture() = Pattern(6, 5, pf8bit);
    const TBitmap opened = doc.Picture();
    for (int i = 0; i < 3; ++i)
        doc.RunCommand(Invert());
    EXPECT_EQ(doc.History().Count(), 3u);
    EXPECT_EQ(doc.Picture().PixelFormat(), pf8bit);
    for (int i = 0; i < 3; ++i)
        doc.UndoLastEffect();
    EXPECT_TRUE(SamePicture(doc.Picture(), opened));
    doc.UndoLastEffect();
    EXPECT_TRUE(SamePicture(doc.Picture(), opened));
    EXPECT_EQ(changes, 6);
}

TEST(TPictureDocument, UndoRestoresAnEarlierSize) {
    TPictureDocument doc;
    doc.Picture() = Pattern(4, 4);
    doc.PushUndoSnapshot();
    doc.Picture() = Pattern(9, 2, pf32bit); // as a second file opened over the first
    doc.UndoLastEffect();
    EXPECT_TRUE(SamePicture(doc.Picture(), Pattern(4, 4)));
}

namespace {
TEffectCommand Failing(TEffectRoute route, const TSliderSpec* dialog) {
    TEffectCommand c{.Control = "X", .Caption = "x", .Id = "x", .Route = route, .Dialog = dialog};
    if (route == TEffectRoute::WorkingBitmap)
        c.Working = [](TskBmp& b, const TEffectArgs&) {
            b.WritePixel(0, 0, 0xFF0000);
            throw std::runtime_error("boom");
        };
    else
        c.Bitmap = [](TBitmap& b, const TEffectArgs&) {
            b.SetPixel(0, 0, clRed);
            throw std::runtime_error("boom");
        };
    return c;
}
} // namespace

TEST(TPictureDocument, ErrorRulesOfTheRoutes) {
    struct Case {
        TEffectRoute route;
        bool dialog;
        bool propagates;
        bool pictureTouched; // the picture route works on the picture itself
    };
    const Case cases[] = {
        {TEffectRoute::WorkingBitmap, false, true, false},
        {TEffectRoute::Picture, false, true, true},
        {TEffectRoute::AllOrNothing, false, false, false},
        {TEffectRoute::AllOrNothing24Bit, false, false, false},
        // Run at once, a dialog's routine reports what the menu's all-or-nothing route drops.
        {TEffectRoute::AllOrNothing, true, true, false},
    };
    const TSliderSpec dialog{.Range = {0, 10, 0}};
    for (const Case& c : cases) {
        TPictureDocument doc;
        doc.Picture() = Pattern(3, 3);
        const TEffectCommand command = Failing(c.route, c.dialog ? &dialog : nullptr);
        if (c.propagates)
            EXPECT_THROW(doc.RunCommand(command), std::runtime_error);
        else
            EXPECT_NO_THROW(doc.RunCommand(command));
        EXPECT_EQ(doc.History().Count(), 1u) << int(c.route);
        EXPECT_EQ(doc.Picture().Pixel(0, 0) == clRed, c.pictureTouched) << int(c.route);
        doc.UndoLastEffect();
        EXPECT_TRUE(SamePicture(doc.Picture(), Pattern(3, 3)));
    }
}

namespace {
// Paints rows red one band at a time and asks its own work to stop after the first.
TEffectCommand StoppingItself(TEffectRoute route, const TSliderSpec* dialog) {
    TEffectCommand c{.Control = "X", .Caption = "x", .Id = "x", .Route = route, .Dialog = dialog};
    if (route == TEffectRoute::WorkingBitmap)
        c.Working = [](TskBmp&, const TEffectArgs&) {
            ForEachBandInOrder(3, 1, [](int, int) { CurrentWorkControl()->Cancel(); });
        };
    else
        c.Bitmap = [](TBitmap& b, const TEffectArgs&) {
            ForEachBandInOrder(b.Height(), 1, [&b](int y0, int) {
                b.SetPixel(0, y0, clRed);
                CurrentWorkControl()->Cancel();
            });
        };
    return c;
}
} // namespace

// A stop is no failure: no route drops it, and every route leaves the picture, its
// state and the history exactly as they were before the command, in the picture's
// own rows or in a copy. The second stop finds the step it restores from packed.
TEST(TPictureDocument, AStoppedCommandLeavesNothingBehind) {
    const TSliderSpec dialog{.Range = {0, 10, 0}};
    const std::pair<TEffectRoute, const TSliderSpec*> routes[] = {
        {TEffectRoute::WorkingBitmap, nullptr}, {TEffectRoute::Picture, nullptr},
        {TEffectRoute::AllOrNothing, nullptr},  {TEffectRoute::AllOrNothing24Bit, nullptr},
        {TEffectRoute::AllOrNothing, &dialog},
    };
    for (const TPixelFormat format : {pf8bit, pf24bit})
        for (const auto& [route, withDialog] : routes) {
            SCOPED_TRACE(testing::Message() << int(route) << " in format " << int(format));
            TPictureDocument doc(TSnapshotStoreOptions{.Background = false});
            doc.Picture() = Pattern(2, 2);
            doc.PushUndoSnapshot(); // an older step
            doc.Picture() = Pattern(3, 5, format);
            doc.PushUndoSnapshot(); // as a dialog opens
            const TBitmap before = doc.Picture();
            const std::uint64_t state = doc.State();
            TWorkControl control;
            const TWorkScope scope(&control);
            const TEffectCommand command = StoppingItself(route, withDialog);
            EXPECT_THROW(doc.RunCommand(command), ECancelled);
            EXPECT_TRUE(SamePicture(doc.Picture(), before));
            EXPECT_EQ(doc.Picture().PixelFormat(), format);
            EXPECT_EQ(doc.State(), state);
            EXPECT_EQ(doc.History().Count(), 2u);
            // The routine alone, as a dialog runs it after its opening snapshot.
            EXPECT_THROW(doc.RunRoutine(command, {}), ECancelled);
            EXPECT_TRUE(SamePicture(doc.Picture(), before));
            EXPECT_EQ(doc.State(), state);
            EXPECT_EQ(doc.History().Count(), 2u);
        }
}

// An undo stopped while its step is unpacked leaves the picture, its state, the
// history and the redo steps as they were; the same undo then brings the step back
// exactly.
TEST(TPictureDocument, AStoppedUndoLeavesEverythingAsItWas) {
    TPictureDocument doc(TSnapshotStoreOptions{.Background = false});
    doc.Picture() = Pattern(40, 300);
    const TBitmap first = doc.Picture();
    doc.RunCommand(Invert());
    doc.RunCommand(*FindCommandById("mirror"));
    doc.UndoLastEffect(); // the newest step is whole; the one before it is packed
    const TBitmap before = doc.Picture();
    const std::uint64_t state = doc.State();
    {
        TWorkControl control;
        control.Cancel();
        const TWorkScope scope(&control);
        EXPECT_THROW(doc.UndoLastEffect(), ECancelled);
    }
    EXPECT_TRUE(SamePicture(doc.Picture(), before));
    EXPECT_EQ(doc.State(), state);
    EXPECT_EQ(doc.History().Count(), 1u);
    EXPECT_EQ(doc.RedoSteps().Count(), 1u);
    EXPECT_TRUE(doc.CanRedo());
    doc.UndoLastEffect();
    EXPECT_TRUE(SamePicture(doc.Picture(), first));
    EXPECT_EQ(doc.RedoSteps().Count(), 2u);
}

// A stop asked for while a file is read keeps the picture the user had.
TEST(TPictureDocument, AStoppedOpenKeepsThePicture) {
    const std::string path = ::testing::TempDir() + "stopped-open.bmp";
    WritePictureFile(TPictureFormat::Bmp, Pattern(4, 4), path);
    TPictureDocument doc;
    doc.Picture() = Pattern(3, 3);
    const std::uint64_t state = doc.State();
    TWorkControl control;
    control.Cancel();
    const TWorkScope scope(&control);
    EXPECT_THROW(doc.Open(TPictureFormat::Bmp, path), ECancelled);
    EXPECT_TRUE(SamePicture(doc.Picture(), Pattern(3, 3)));
    EXPECT_EQ(doc.State(), state);
}

TEST(TPictureDocument, CancelledQuestionLeavesOnlyTheSnapshot) {
    TPictureDocument doc;
    doc.Picture() = Pattern(3, 3);
    doc.RunCommand(Invert(), [] { return std::optional<TEffectArgs>(); });
    EXPECT_EQ(doc.History().Count(), 1u);
    EXPECT_TRUE(SamePicture(doc.Picture(), Pattern(3, 3)));
    EXPECT_TRUE(SamePicture(doc.History().Newest(), doc.Picture()));
}

// The saved mark follows the state the picture is in, not the number of changes:
// undoing back to the saved state clears it, undoing past it sets it again.
TEST(TPictureDocument, ModifiedFollowsTheSavedState) {
    const std::string path = ::testing::TempDir() + "modified-follows.bmp";
    TPictureDocument doc;
    EXPECT_FALSE(doc.Modified());
    doc.Picture() = Pattern(3, 3);
    doc.Save(TPictureFormat::Bmp, path);
    EXPECT_FALSE(doc.Modified());

    doc.RunCommand(Invert());
    EXPECT_TRUE(doc.Modified());
    doc.UndoLastEffect();
    EXPECT_FALSE(doc.Modified()) << "back in the saved state";

    doc.RunCommand(Invert());
    doc.RunCommand(Invert()); // the same pixels as saved, but another state
    EXPECT_TRUE(doc.Modified());
    doc.Save(TPictureFormat::Bmp, path);
    EXPECT_FALSE(doc.Modified());
    doc.UndoLastEffect();
    EXPECT_TRUE(doc.Modified()) << "undo leaves the saved state";

    // A cancelled question changes no pixels and no state.
    doc.Save(TPictureFormat::Bmp, path);
    doc.RunCommand(Invert(), [] { return std::optional<TEffectArgs>(); });
    EXPECT_FALSE(doc.Modified());
    doc.UndoLastEffect();
    EXPECT_FALSE(doc.Modified());

    // Opening makes the file's state the saved one; undo across it brings back the
    // document before with its own mark: the state it was saved in.
    doc.RunCommand(Invert());
    doc.Open(TPictureFormat::Bmp, path);
    EXPECT_FALSE(doc.Modified());
    doc.UndoLastEffect();
    EXPECT_FALSE(doc.Modified());
    doc.UndoLastEffect();
    EXPECT_TRUE(doc.Modified());
}
