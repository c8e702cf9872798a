/*
 * Drives slider dialogs through real Qt modal loops and checks, after each way of previewing,
 * applying, taking back, failing, stopping or closing, what the document's picture and undo
 * history hold. A fixture builds a document with a known history and creates the dialogs on first
 * use; each test queues its steps on a timer, pushes the opening snapshot as a menu item would,
 * and enters the modal loop where the steps run. The state tests swap in fake routines that add
 * slider positions to pixel bytes, so the expected picture can be computed directly. Two globals
 * choose the position at which a fake throws or is cancelled, and the fixture resets them around
 * each test. Later tests use the real command table to check layout, value texts and the pixels
 * produced by the real routines.
 */
#include "dialogs/ParameterDialogs.h"
#include "document/PictureDocument.h"
#include "effects/Blur.h"
#include "effects/ToneEffects.h"
#include "effects/TskBmp.h"
#include "platform/Parallel.h"
#include "platform/Random.h"
#include "support/TestPictures.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Must come before the application is constructed, because Qt reads the variable then. A
        // platform the caller has already chosen is left alone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
        // must outlive this function; hence the statics.
        static int argc = 1;
        static char name[] = "dialogs_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    // Destroys the application at the end of the test run rather than during static destruction,
    // when other Qt globals may already be gone.
    void TearDown() override { app.reset(); }

private:
    std::unique_ptr<QApplication> app;
};
// Registered during static initialisation, so it is in place before the tests start. Googletest
// takes ownership of the object; the pointer must not be deleted here.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The fake routines fail when the first position equals this (after changing the
// top row, so that a failure leaves part of an effect behind).
int FailAt = -1;
// ... and are stopped by the user at this position, also after the top row.
int StopAt = -1;

// Called by the fakes after each row. The value -1 switches a trigger off because the dialog
// ranges start at 0 or 100, so no slider position can match it.
void FailOrStop(int position) {
    if (position == FailAt) throw std::runtime_error("routine failed");
    if (position == StopAt) {
        // Needs a current work control, which the fixture's RunWork installs. A fake called
        // directly, as Effect does, must therefore not be given the StopAt position.
        CurrentWorkControl()->Cancel();
        CheckCancelled();
    }
}

// The sum is made in int and then clamped, so 250 + 10 gives 255 instead of wrapping round to 4.
std::uint8_t Plus(std::uint8_t v, int d) {
    return std::uint8_t(std::clamp(v + d, 0, 255));
}

// The position argument is only the key for FailOrStop; the amounts added are dr, dg and db. Bytes
// lie in the row as blue, green, red, which is why db goes to p[0].
void AddToRows(TBitmap& b, int dr, int dg, int db, int position) {
    for (int y = 0; y < b.Height(); ++y) {
        std::uint8_t* p = b.Row(y);
        for (int x = 0; x < b.Width(); ++x, p += 3) {
            p[0] = Plus(p[0], db);
            p[1] = Plus(p[1], dg);
            p[2] = Plus(p[2], dr);
        }
        // Checked after the row has been written, so a trigger at the current position leaves row
        // 0 changed and the rows below untouched.
        FailOrStop(position);
    }
}

void AddOne(TBitmap& b, const TEffectArgs& a) {
    const int p = a.Positions[0];
    AddToRows(b, p, p, p, p);
}
// Only the red position serves as the trigger key. With sliders at 2, 3 and 4, FailAt = 2 fires
// while 3 or 4 would not.
void AddRgb(TBitmap& b, const TEffectArgs& a) {
    AddToRows(b, a.Positions[0], a.Positions[1], a.Positions[2], a.Positions[0]);
}
// Adds the same amount to each of the 3 * Width bytes of a row, so the result equals that of
// AddOne whatever the channel order. Effect relies on this when it predicts the working bitmap
// route with AddOne.
void AddWorking(TskBmp& b, const TEffectArgs& a) {
    const int d = a.Positions[0];
    for (int y = 0; y < b.Height; ++y) {
        std::uint8_t* p = b.RowPointer(y);
        for (int x = 0; x < 3 * b.Width; ++x)
            p[x] = Plus(p[x], d);
        FailOrStop(d);
    }
}

// The real dialog rows with their routines replaced by the fakes above.
std::vector<TEffectCommand> FakeCommands() {
    std::vector<TEffectCommand> rows;
    for (const TEffectCommand& c : EffectCommands()) {
        if (!c.Dialog) continue;
        // Works on a copy, so the shared command table keeps its real routines for the tests that
        // need them.
        TEffectCommand f = c;
        // Both pointers are cleared first and then just the one for the row's route is set, so a
        // real routine cannot be left behind in the other.
        f.Working = nullptr;
        f.Bitmap = nullptr;
        if (f.Route == TEffectRoute::WorkingBitmap)
            f.Working = AddWorking;
        else
            f.Bitmap = f.Param == TEffectParam::Rgb ? AddRgb : AddOne;
        rows.push_back(f);
    }
    return rows;
}

// Small values keep the fakes from clamping: the largest byte is 36, and the largest single-slider
// position the state tests use is 107, giving 143. Different positions therefore give different
// pictures, and a wrong or doubled effect shows up.
TBitmap Pattern() {
    TBitmap b(5, 4);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.SetPixel(x, y, RGBColor(x * 9, y * 11, 5 + x + y));
    return b;
}

// A document with a picture and one older snapshot of a different picture, so
// that one undo too many shows.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The triggers are globals, so a value left by another test would make an unrelated
        // routine fail.
        FailAt = StopAt = -1;
        // The older picture is 2 by 2 and the current one 5 by 4, so an undo that goes one step
        // too far cannot be mistaken for the original.
        doc.Picture() = TBitmap(2, 2);
        doc.PushUndoSnapshot();
        doc.Picture() = Pattern();
        original = doc.Picture();
        // Counts the dialog's take-backs. Calls a test makes directly on the document, such as
        // UndoLastEffect, do not go through here and are not counted.
        callbacks.Undo = [this] {
            ++undos;
            doc.TakeBackLastEffect();
        };
        // Keeps just the message text. An exception not derived from std::exception would leave
        // this handler again.
        callbacks.ReportError = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                reports.push_back(x.what());
            }
        };
        doc.OnChanged = [this] { ++repaints; };
        // As the main window runs it, less the thread: under a control the user
        // can stop.
        callbacks.RunWork = [](const std::function<void()>& work) {
            TWorkControl control;
            const TWorkScope scope(&control);
            work();
        };
    }
    void TearDown() override { FailAt = StopAt = -1; }

    // Built on first use so that a derived SetUp or a test body can still change commands and
    // parent. Such changes must be made before the first call to this or to Dialog.
    TParameterDialogs& Dialogs() {
        if (!dialogs)
            dialogs = std::make_unique<TParameterDialogs>(doc, parent, callbacks, commands);
        return *dialogs;
    }
    TSliderDialog& Dialog(std::string_view name) {
        for (TSliderDialog* d : Dialogs().All())
            if (d->objectName() == QLatin1String(name)) return *d;
        // A misspelt class name ends the test with a clear message instead of handing out a null
        // reference.
        throw std::logic_error("no dialog " + std::string(name));
    }

    // Runs steps inside the dialog's next modal loop; a dialog the steps leave open
    // is a failure, closed so that the test goes on.
    static void WhenShown(TSliderDialog& d, std::function<void()> steps) {
        // A zero timer fires once an event loop runs, which here is the dialog's modal loop.
        // Giving the dialog as context drops the call if the dialog is destroyed first. The steps
        // are moved into the closure because this function returns before they run.
        QTimer::singleShot(0, &d, [&d, steps = std::move(steps)] {
            steps();
            if (d.isVisible()) {
                ADD_FAILURE() << "the dialog is still open after the steps";
                d.close();
            }
        });
    }
    // Opens the dialog as its menu item does once it has found a picture (the
    // opening snapshot, then the dialog shown modally) and runs steps inside its
    // modal loop.
    void OpenAndRun(TSliderDialog& d, const std::function<void()>& steps) {
        // Queued before ShowModal, since that call does not come back until the dialog has closed;
        // steps placed after it would find the dialog gone.
        WhenShown(d, steps);
        // This opening snapshot is the undo step that an apply will use, and the one that a close
        // without preview or apply takes back. Without it such a close would remove the fixture's
        // older snapshot.
        doc.PushUndoSnapshot();
        d.ShowModal();
    }

    // Slider i at first + i, so that the RGB sliders differ from each other.
    static void SetPositions(TSliderDialog& d, int first) {
        for (int i = 0; i < d.SliderCount(); ++i)
            d.Slider(i)->setValue(first + i);
    }
    // Predicts the picture by running the fake on a copy of the original, with no dialog or
    // document involved. With three sliders and first = 3 it adds 3 to red, 4 to green and 5 to
    // blue. Do not pass the current FailAt or StopAt position, as the fake would then throw here.
    TBitmap Effect(const TSliderDialog& d, int first) const {
        TBitmap b = original;
        TEffectArgs args;
        for (int i = 0; i < d.SliderCount(); ++i)
            args.Positions[std::size_t(i)] = first + i;
        if (d.SliderCount() == 3)
            AddRgb(b, args);
        else
            AddOne(b, args);
        return b;
    }

    // Uses isHidden rather than isVisible because the check is also made after the dialog has
    // closed, when isVisible is false for both buttons and would tell nothing.
    void ExpectRest(const TSliderDialog& d) {
        EXPECT_FALSE(d.PreviewButton()->isHidden());
        EXPECT_TRUE(d.TakeBackButton()->isHidden());
    }
    void ExpectPreviewing(const TSliderDialog& d) {
        EXPECT_TRUE(d.PreviewButton()->isHidden());
        EXPECT_FALSE(d.TakeBackButton()->isHidden());
    }
    // The picture and the snapshots above the older one that the fixture pushed.
    void ExpectState(const TBitmap& picture, std::vector<const TBitmap*> snapshots) {
        EXPECT_TRUE(SamePicture(doc.Picture(), picture));
        // The extra 1 is the fixture's older snapshot. The assertion must be fatal so that the
        // loop below does not index past the history; it leaves this helper only, and the calling
        // test goes on.
        ASSERT_EQ(doc.History().Count(), 1 + snapshots.size());
        // Index 0 is the older snapshot, so the expected ones are compared oldest first from index
        // 1.
        for (std::size_t i = 0; i < snapshots.size(); ++i)
            EXPECT_TRUE(SamePicture(doc.History().At(1 + i), *snapshots[i])) << "snapshot " << i;
    }

    static void Click(QPushButton* button) {
        // A synthetic click on a hidden button could pass unnoticed, so visibility is required
        // first. A failure skips the click but does not end the test that called it.
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TPictureDocument doc;
    TBitmap original;
    std::vector<TEffectCommand> commands = FakeCommands();
    TDialogCallbacks callbacks;
    // Read when the dialogs are created; setting it later has no effect on them.
    QWidget* parent = nullptr;
    // Declared after doc, commands and callbacks so that it is destroyed before them, as the
    // dialogs are built on all three.
    std::unique_ptr<TParameterDialogs> dialogs;
    int undos = 0;
    int repaints = 0;
    std::vector<std::string> reports;
};

const char* const AllClasses[] = {"TForm3", "TForm5", "TForm6", "TForm7", "TForm8", "TForm9"};

// Runs each transition once per dialog with the fake routines. Most checks look at both the
// picture and the snapshots, because a right picture can hide a missing or surplus undo step.
class StateTable : public DialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StateTable, OpenMoveAndCloseChangesNothing) {
    TSliderDialog& d = Dialog(GetParam());
    OpenAndRun(d, [&] {
        ExpectRest(d);
        EXPECT_FALSE(d.Applied());
        ExpectState(original, {&original});
        SetPositions(d, d.Spec().Range.Min + 5); // no live preview
        ExpectState(original, {&original});
        d.close(); // the close box
    });
    ExpectState(original, {});
    // The single take-back is the close removing the opening snapshot.
    EXPECT_EQ(undos, 1);
    EXPECT_TRUE(reports.empty());
}

// A preview pushes a second snapshot over the opening one. The close takes back one step, which is
// spent on the preview, so the opening snapshot stays behind and equals the restored picture.
TEST_P(StateTable, PreviewThenCloseLeavesOneSnapshotEqualToThePicture) {
    TSliderDialog& d = Dialog(GetParam());
    const int p = d.Spec().Range.Min + 3;
    OpenAndRun(d, [&] {
        SetPositions(d, p);
        Click(d.PreviewButton());
        ExpectPreviewing(d);
        ExpectState(Effect(d, p), {&original, &original});
        d.close();
        ExpectRest(d);
    });
    ExpectState(original, {&original});
    EXPECT_FALSE(d.Applied());
}

// The preview adds Min + 3 and the apply Min + 7. The result must be the second amount on the
// original picture; an apply on top of the preview would add both.
TEST_P(StateTable, ApplyAfterPreviewUsesTheNewPositionOnceOnTheOldPicture) {
    TSliderDialog& d = Dialog(GetParam());
    const int p1 = d.Spec().Range.Min + 3, p2 = d.Spec().Range.Min + 7;
    OpenAndRun(d, [&] {
        SetPositions(d, p1);
        Click(d.PreviewButton());
        SetPositions(d, p2);
        // Moving the slider during a preview must not run the routine again, so the picture still
        // shows p1.
        ExpectState(Effect(d, p1), {&original, &original});
        Click(d.ApplyButton());
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(d.Applied());
        ExpectRest(d);
    });
    // The preview's own snapshot is gone and the opening one is now the undo step for the apply,
    // so one undo below reaches the original.
    ExpectState(Effect(d, p2), {&original});
    doc.UndoLastEffect();
    ExpectState(original, {});
}

TEST_P(StateTable, TakeBackThenApplyAppliesOnce) {
    TSliderDialog& d = Dialog(GetParam());
    const int p = d.Spec().Range.Min + 4;
    OpenAndRun(d, [&] {
        SetPositions(d, p);
        Click(d.PreviewButton());
        Click(d.TakeBackButton());
        ExpectRest(d);
        ExpectState(original, {&original});
        Click(d.ApplyButton());
    });
    ExpectState(Effect(d, p), {&original});
    EXPECT_EQ(undos, 1); // the take-back only: nothing to take back at apply or close
}

// With a step to redo, a preview taken back and a dialog closed without Apply add
// no redo step and keep that one; an apply forgets it like any new effect.
TEST_P(StateTable, TakingBackKeepsTheRedoStepAndApplyForgetsIt) {
    TSliderDialog& d = Dialog(GetParam());
    const int p1 = d.Spec().Range.Min + 2, p2 = d.Spec().Range.Min + 5;
    // Makes a redo step without a dialog: snapshot, run the routine at p1, undo. The picture is
    // the original again and p1 waits to be redone.
    doc.PushUndoSnapshot();
    TEffectArgs args;
    for (int i = 0; i < d.SliderCount(); ++i)
        args.Positions[std::size_t(i)] = p1 + i;
    doc.RunRoutine(d.Command(), args);
    doc.UndoLastEffect();
    ASSERT_TRUE(doc.CanRedo());

    OpenAndRun(d, [&] {
        SetPositions(d, p2);
        Click(d.PreviewButton());
        EXPECT_FALSE(doc.CanRedo()) << "not from the preview";
        Click(d.TakeBackButton());
        // Left previewing on purpose, so that the close has to take it back too. Both ways of
        // dropping a preview are covered in one loop.
        Click(d.PreviewButton());
        d.close();
    });
    ExpectState(original, {&original});
    // Exactly one step, and the redo below shows that it is p1, not either of the previews made at
    // p2.
    EXPECT_EQ(doc.RedoSteps().Count(), 1u);
    doc.RedoEffect();
    EXPECT_TRUE(SamePicture(doc.Picture(), Effect(d, p1)));

    // Puts p1 back among the steps to redo, so that the apply has something to forget.
    doc.UndoLastEffect();
    OpenAndRun(d, [&] {
        SetPositions(d, p2);
        Click(d.ApplyButton());
    });
    EXPECT_FALSE(doc.CanRedo());
    // With nothing to redo this must change neither the picture nor the history.
    doc.RedoEffect();
    // The first snapshot was left by the earlier close during a preview; the second is the opening
    // snapshot of the dialog that applied.
    ExpectState(Effect(d, p2), {&original, &original});
}

TEST_P(StateTable, ReopenAfterApplyIsAtRestWithTheSliderKept) {
    TSliderDialog& d = Dialog(GetParam());
    const int p = d.Spec().Range.Min + 6;
    OpenAndRun(d, [&] {
        SetPositions(d, p);
        Click(d.PreviewButton());
        Click(d.ApplyButton());
    });
    // The dialog is at rest and closed here, so the expected picture is computed once and used
    // both as picture and as snapshot below.
    const TBitmap applied = Effect(d, p);
    ExpectState(applied, {&original});
    OpenAndRun(d, [&] {
        ExpectRest(d);
        EXPECT_FALSE(d.Applied());
        // The dialog object is reused between openings, so its sliders keep their values while the
        // Applied flag and the buttons start afresh.
        for (int i = 0; i < d.SliderCount(); ++i)
            EXPECT_EQ(d.Slider(i)->value(), p + i);
        // The second opening snapshots the picture as applied, not the original. Esc then takes
        // back that snapshot alone and must leave the applied effect in place.
        ExpectState(applied, {&original, &applied});
        QTest::keyClick(d.Slider(0), Qt::Key_Escape);
    });
    ExpectState(applied, {&original});
}

TEST_P(StateTable, EscFromAnyControlClosesLikeTheCloseBox) {
    TSliderDialog& d = Dialog(GetParam());
    OpenAndRun(d, [&] {
        // The key is sent to the slider, not the dialog, so this shows that a focused control does
        // not keep Esc for itself.
        QTest::keyClick(d.Slider(d.SliderCount() - 1), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    ExpectState(original, {});
    // While previewing, Esc on the take-back button itself.
    OpenAndRun(d, [&] {
        Click(d.PreviewButton());
        QTest::keyClick(d.TakeBackButton(), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    // The sliders were not moved, and at position 0 the fake changes no pixel, so for those
    // dialogs it is the snapshot count that proves the preview was taken back.
    ExpectState(original, {&original});
    // One take-back for each of the two closes: the opening snapshot the first time, the preview
    // the second.
    EXPECT_EQ(undos, 2);
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, StateTable, ::testing::ValuesIn(AllClasses));

TEST_F(DialogTest, ArrowKeysMoveTheSliderAndNothingElse) {
    TSliderDialog& d = Dialog("TForm8");
    OpenAndRun(d, [&] {
        d.Slider(1)->setFocus();
        QTest::keyClick(d.Slider(1), Qt::Key_Up);
        // The slider starts at 100, so one step up gives 99 and the two steps down that follow
        // give 101.
        EXPECT_EQ(d.Slider(1)->value(), 99); // the thumb moves up, towards 0
        QTest::keyClick(d.Slider(1), Qt::Key_Down);
        QTest::keyClick(d.Slider(1), Qt::Key_Down);
        EXPECT_EQ(d.Slider(1)->value(), 101);
        QTest::keyClick(d.Slider(1), Qt::Key_Return); // no default button to click
        EXPECT_TRUE(d.isVisible());
        ExpectRest(d);
        ExpectState(original, {&original});
        d.close();
    });
    ExpectState(original, {});
}

// What each dialog does when its routine fails, the fault fixed at the first
// position so that each dialog fails within its own range.
struct ErrorCase {
    const char* ClassName;
    // Whether the exception reaches the ReportError callback or is dropped by the dialog.
    bool Reported;
    // Whether Applied is true although the routine threw. If so, closing keeps the picture as the
    // failure left it, together with the opening snapshot.
    bool AppliedAfterFailedApply;
    bool OpenAfterFailedApply;
    // Test listings name the case by its dialog, not by its bytes.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.ClassName; }
};
const ErrorCase ErrorCases[] = {
    {"TForm3", true, false, true},  // blend: reported, stays open
    {"TForm5", true, false, true},  // noise
    {"TForm6", true, false, true},  // sharpness
    {"TForm7", false, true, true},  // brightness: dropped, applied, stays open
    {"TForm8", true, false, true},  // RGB
    {"TForm9", false, true, false}, // blur: dropped, applied, closes
};

// Puts the trigger at Min + 2 in each test, which is 102 for TForm5 and 2 for the other dialogs.
class ErrorPolicy : public DialogTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorPolicy, FailedApply) {
    const ErrorCase& c = GetParam();
    TSliderDialog& d = Dialog(c.ClassName);
    const int bad = d.Spec().Range.Min + 2;
    FailAt = bad;
    TBitmap left; // what the failure left on the picture
    OpenAndRun(d, [&] {
        SetPositions(d, bad);
        Click(d.ApplyButton());
        EXPECT_EQ(reports.size(), c.Reported ? 1u : 0u);
        EXPECT_EQ(d.Applied(), c.AppliedAfterFailedApply);
        EXPECT_EQ(d.isVisible(), c.OpenAfterFailedApply);
        ExpectRest(d);
        // Read from the document instead of predicted, since how much of a broken-off effect
        // arrives there may depend on the command's route.
        left = doc.Picture();
        ExpectState(left, {&original});
        // A dialog whose case says it closes after a failed apply has already done so.
        if (d.isVisible()) d.close();
    });
    // Closing a dialog that did not apply takes the failure back; one that counts
    // as applied leaves it for the user's own undo.
    ExpectState(c.AppliedAfterFailedApply ? left : original,
                c.AppliedAfterFailedApply ? std::vector<const TBitmap*>{&original}
                                          : std::vector<const TBitmap*>{});
    EXPECT_GT(repaints, 0);
}

// Holds for the dialogs that drop the error as well: no preview state, no changed rows and no
// extra snapshot may remain, whatever the policy for a failed apply.
TEST_P(ErrorPolicy, FailedPreviewIsTakenBackAtOnce) {
    const ErrorCase& c = GetParam();
    TSliderDialog& d = Dialog(c.ClassName);
    const int bad = d.Spec().Range.Min + 2;
    FailAt = bad;
    OpenAndRun(d, [&] {
        SetPositions(d, bad);
        Click(d.PreviewButton());
        EXPECT_EQ(reports.size(), c.Reported ? 1u : 0u);
        EXPECT_TRUE(d.isVisible());
        ExpectRest(d);
        ExpectState(original, {&original});
        d.close();
    });
    ExpectState(original, {});
}

TEST_P(ErrorPolicy, FailedApplyAfterAPreviewNeverUndoesTooMuch) {
    const ErrorCase& c = GetParam();
    TSliderDialog& d = Dialog(c.ClassName);
    const int good = d.Spec().Range.Min + 1, bad = d.Spec().Range.Min + 2;
    FailAt = bad;
    OpenAndRun(d, [&] {
        SetPositions(d, good);
        Click(d.PreviewButton());
        SetPositions(d, bad);
        Click(d.ApplyButton());
        ExpectRest(d); // the preview was taken back before the failure
        // Preview makes three snapshots; the apply takes one back, leaving the older and the
        // opening one. If this assertion fails it skips the close below, and WhenShown closes the
        // dialog instead.
        ASSERT_EQ(doc.History().Count(), 2u);
        if (d.isVisible()) d.close();
    });
    if (c.AppliedAfterFailedApply)
        EXPECT_EQ(doc.History().Count(), 2u);
    else
        ExpectState(original, {});
}

// Whatever the dialog's error policy, a stop is no failure: nothing is reported and
// everything is as it was before the button that started the work, the dialog open.
TEST_P(ErrorPolicy, StoppedWorkGoesBackToTheMomentBeforeTheButton) {
    const ErrorCase& c = GetParam();
    TSliderDialog& d = Dialog(c.ClassName);
    const int good = d.Spec().Range.Min + 1, stop = d.Spec().Range.Min + 2;
    StopAt = stop;
    // Computed while StopAt is set, which works because good differs from stop and the fake runs
    // to its end.
    const TBitmap previewed = Effect(d, good);
    OpenAndRun(d, [&] {
        SetPositions(d, stop);
        Click(d.PreviewButton());
        ExpectRest(d);
        ExpectState(original, {&original});
        // The document's state value must come back along with the pixels, so a stopped run does
        // not count as a change.
        const std::uint64_t restState = doc.State();

        Click(d.ApplyButton());
        ExpectRest(d);
        ExpectState(original, {&original});
        EXPECT_EQ(doc.State(), restState);

        SetPositions(d, good);
        Click(d.PreviewButton());
        const std::uint64_t previewState = doc.State();
        SetPositions(d, stop);
        Click(d.ApplyButton());
        // An apply from a preview first takes the preview back, so a stop has to restore it:
        // picture, both snapshots, buttons and state value, not merely the original picture.
        ExpectPreviewing(d);
        ExpectState(previewed, {&original, &original});
        EXPECT_EQ(doc.State(), previewState);

        EXPECT_TRUE(reports.empty());
        EXPECT_FALSE(d.Applied());
        EXPECT_TRUE(d.isVisible());
        d.close();
    });
    ExpectState(original, {&original}); // as a close with a preview always leaves it
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, ErrorPolicy, ::testing::ValuesIn(ErrorCases),
                         [](const auto& info) { return std::string(info.param.ClassName); });

// Layout, captions and ranges of the real dialogs, bound to the real command table.
class RealLayout : public DialogTest {
protected:
    void SetUp() override {
        // The base puts the fakes' fixture in order first; the real commands then replace them
        // before any dialog has been created.
        DialogTest::SetUp();
        commands.assign(EffectCommands().begin(), EffectCommands().end());
    }
};

TEST_F(RealLayout, OneDialogPerRowWithTheMendedCaptions) {
    struct Row {
        const char* ClassName;
        const char* Caption;
        const char* Control;
        int Min, Max, Start;
    };
    // "Резкость" sharpens (TForm6) and "Шум" adds noise (TForm5).
    const Row rows[] = {
        {"TForm3", "Смешивание", "N23", 0, 25, 0}, {"TForm5", "Шум", "N4", 100, 200, 100},
        {"TForm6", "Резкость", "N22", 0, 100, 0},  {"TForm7", "Яркость", "N17", 0, 199, 0},
        {"TForm8", "RGB", "RGB1", 0, 200, 100},    {"TForm9", "Размытие", "N27", 0, 40, 0},
    };
    // Compared first so that an additional dialog, which the loop over known names would not
    // notice, also fails the test.
    ASSERT_EQ(Dialogs().All().size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ClassName);
        const TSliderDialog& d = Dialog(r.ClassName);
        EXPECT_EQ(d.objectName(), QString(r.ClassName));
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(r.Caption));
        EXPECT_EQ(d.Command().Control, r.Control);
        for (int s = 0; s < d.SliderCount(); ++s) {
            EXPECT_EQ(d.Slider(s)->minimum(), r.Min);
            EXPECT_EQ(d.Slider(s)->maximum(), r.Max);
            EXPECT_EQ(d.Slider(s)->value(), r.Start);
        }
    }
    EXPECT_EQ(Dialog("TForm5").Command().Route, TEffectRoute::WorkingBitmap);
    EXPECT_EQ(Dialog("TForm6").Command().Route, TEffectRoute::AllOrNothing);
}

TEST_F(RealLayout, GeometryAndNamesAsDrawn) {
    struct Row {
        const char* ClassName;
        QSize Client;
        const char* Names[3];
        QRect Apply, Preview, TakeBack;
    };
    // Preview and take-back nearly share one place because only one of them is shown at a time. In
    // TForm5 they differ by one pixel, 264 against 263.
    const Row rows[] = {
        {"TForm3",
         {341, 55},
         {"Button1", "Button2", "Button3"},
         {185, 27, 75, 25},
         {263, 27, 75, 25},
         {263, 27, 75, 25}},
        {"TForm5",
         {341, 55},
         {"Button1", "Button2", "Button3"},
         {185, 27, 75, 25},
         {264, 27, 75, 25},
         {263, 27, 75, 25}},
        {"TForm6",
         {341, 55},
         {"Button1", "Button2", "Button3"},
         {185, 27, 75, 25},
         {263, 27, 75, 25},
         {263, 27, 75, 25}},
        {"TForm7",
         {341, 55},
         {"Button1", "Button2", "Button3"},
         {185, 27, 75, 25},
         {263, 27, 75, 25},
         {263, 27, 75, 25}},
        // Wide enough for its title; the controls as they were, moved to the middle.
        {"TForm8",
         {200, 196},
         {"Button1", "Button5", "Button4"},
         {47, 136, 109, 25},
         {46, 165, 109, 25},
         {46, 165, 109, 25}},
        {"TForm9",
         {341, 56},
         {"Button1", "Button2", "Button3"},
         {185, 27, 75, 25},
         {263, 27, 75, 25},
         {263, 27, 75, 25}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ClassName);
        const TSliderDialog& d = Dialog(r.ClassName);
        EXPECT_EQ(d.size(), r.Client);
        // Equal minimum, maximum and current size means that the user cannot resize the dialog, so
        // the fixed button places hold.
        EXPECT_EQ(d.minimumSize(), r.Client);
        EXPECT_EQ(d.maximumSize(), r.Client);
        const QPushButton* buttons[] = {d.ApplyButton(), d.PreviewButton(), d.TakeBackButton()};
        const QRect places[] = {r.Apply, r.Preview, r.TakeBack};
        const char* captions[] = {"Применить", "Просмотр", "Отмена"};
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(buttons[b]->objectName(), QString(r.Names[b]));
            EXPECT_EQ(buttons[b]->text(), QString::fromUtf8(captions[b]));
            EXPECT_EQ(buttons[b]->geometry(), places[b]);
            EXPECT_EQ(buttons[b]->cursor().shape(), Qt::PointingHandCursor);
        }
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
        EXPECT_EQ(d.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        // A font size in pixels, not points, keeps the captions in step with geometry that is also
        // given in pixels.
        EXPECT_EQ(d.font().pixelSize(), 11);
        if (d.SliderCount() == 1) {
            EXPECT_EQ(d.Slider(0)->objectName(), "TrackBar1");
            EXPECT_EQ(d.Slider(0)->orientation(), Qt::Horizontal);
            // Runs from -2 to 345 in a client area 341 wide, so it overhangs on both sides.
            EXPECT_EQ(d.Slider(0)->geometry(), QRect(-2, 0, 347, 25));
        }
    }
}

// The sliders reach past the client area where they always have; their handles must
// still be drawn whole at either end of the range.
TEST_F(RealLayout, HandlesStayInsideTheDialogAtBothEnds) {
    for (const char* name : {"TForm3", "TForm5", "TForm6", "TForm7", "TForm8", "TForm9"}) {
        SCOPED_TRACE(name);
        TSliderDialog& d = Dialog(name);
        for (int i = 0; i < d.SliderCount(); ++i) {
            QSlider* slider = d.Slider(i);
            const int start = slider->value();
            for (int value : {slider->minimum(), slider->maximum()}) {
                slider->setValue(value);
                // Filled in by hand because QSlider's own initStyleOption is protected. The fields
                // must match what the slider would set, or the style computes a handle that is not
                // the one drawn.
                QStyleOptionSlider option;
                option.initFrom(slider);
                option.orientation = slider->orientation();
                option.minimum = slider->minimum();
                option.maximum = slider->maximum();
                option.sliderPosition = option.sliderValue = value;
                // Follows QSlider's own rule: a vertical slider counts as upside down unless its
                // appearance is inverted, a horizontal one only if it is. Getting this wrong would
                // measure the handle at the opposite end.
                option.upsideDown = slider->orientation() == Qt::Horizontal
                                        ? slider->invertedAppearance()
                                        : !slider->invertedAppearance();
                option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
                const QRect handle = slider->style()->subControlRect(
                    QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
                const QRect inDialog(slider->mapTo(&d, handle.topLeft()), handle.size());
                EXPECT_TRUE(d.rect().contains(inDialog)) << value;
            }
            // Puts the starting value back so that each slider is measured with its neighbours at
            // their usual positions.
            slider->setValue(start);
        }
    }
}

TEST_F(RealLayout, RgbSlidersStandWithZeroOnTopAndTheirLabels) {
    const TSliderDialog& d = Dialog("TForm8");
    ASSERT_EQ(d.SliderCount(), 3);
    const char* names[] = {"TrackBar3", "TrackBar4", "TrackBar5"};
    const QRect places[] = {{47, 0, 33, 105}, {87, 0, 33, 105}, {127, 0, 25, 105}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.Slider(i)->objectName(), names[i]);
        EXPECT_EQ(d.Slider(i)->orientation(), Qt::Vertical);
        EXPECT_EQ(d.Slider(i)->geometry(), places[i]);
    }
    std::vector<std::pair<QString, QPoint>> labels;
    // The value labels are left out here, as only the fixed channel letters are compared. Sorting
    // by x makes the result independent of the order in which the labels were created.
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (!l->objectName().startsWith(QLatin1String("ValueLabel")))
            labels.emplace_back(l->text(), l->pos());
    std::sort(labels.begin(), labels.end(),
              [](auto& a, auto& b) { return a.second.x() < b.second.x(); });
    const std::vector<std::pair<QString, QPoint>> expected = {
        {"R", {55, 104}}, {"G", {95, 104}}, {"B", {135, 104}}};
    EXPECT_EQ(labels, expected);

    // A click near the top of the red slider moves its thumb towards 0.
    TSliderDialog& open = Dialog("TForm8");
    OpenAndRun(open, [&] {
        QSlider* red = open.Slider(0);
        QTest::mouseClick(red, Qt::LeftButton, {}, QPoint(red->width() / 2, 2));
        EXPECT_LT(red->value(), 100);
        QSlider* blue = open.Slider(2);
        // Three pixels from the lower edge is y = 102 of 105, well below a thumb standing at 100
        // of 200, so the click moves it towards the maximum.
        QTest::mouseClick(blue, Qt::LeftButton, {}, QPoint(blue->width() / 2, blue->height() - 3));
        EXPECT_GT(blue->value(), 100);
        open.close();
    });
}

TEST_F(RealLayout, TheSliderShowsItsValueAtItsHandleWhileItMoves) {
    struct Row {
        const char* ClassName;
        int Slider;
        int From, To;
        const char* FromText;
        const char* ToText;
    };
    // Each From differs from the slider's start, since setting an equal value emits no change and
    // shows no tip. The texts are not plain positions: brightness reads position - 30, so 10 gives
    // −20 and 199 gives +169; blur reads position + 1, so 40 gives 41; RGB reads position - 100.
    // The blur pair also covers two Russian plural forms.
    const Row rows[] = {
        {"TForm6", 0, 10, 90, "10", "90"},
        {"TForm3", 0, 1, 20, "1 пикс.", "20 пикс."},
        {"TForm5", 0, 101, 200, "±50", "±100"},
        {"TForm7", 0, 10, 199, "−20 %", "+169 %"},
        {"TForm9", 0, 1, 40, "2 прохода", "41 проход"},
        {"TForm8", 1, 0, 200, "−100 %", "+100 %"},
    };
    // Qt offers no call for the tip's place, so its window is found among the top-level widgets by
    // the object name Qt gives it. (-1, -1) means that no tip is showing.
    auto tipPlace = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
                return w->pos();
        return QPoint(-1, -1);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ClassName);
        TSliderDialog& d = Dialog(r.ClassName);
        OpenAndRun(d, [&] {
            QSlider* slider = d.Slider(r.Slider);
            slider->setValue(r.From);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), QString::fromUtf8(r.FromText));
            EXPECT_EQ(d.ValueText(r.Slider), QString::fromUtf8(r.FromText));
            const QPoint first = tipPlace();
            slider->setValue(r.To);
            EXPECT_EQ(QToolTip::text(), QString::fromUtf8(r.ToText));
            const QPoint second = tipPlace();
            // Written beside the slider too, and the tip keeps off the buttons.
            ASSERT_NE(d.ValueLabel(r.Slider), nullptr);
            EXPECT_EQ(d.ValueLabel(r.Slider)->text(), QString::fromUtf8(r.ToText));
            for (const QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("qtooltip_label") || !w->isVisible()) continue;
                // The take-back button is not checked because it is hidden while the dialog is at
                // rest.
                for (const QPushButton* button : {d.ApplyButton(), d.PreviewButton()}) {
                    const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
                    EXPECT_FALSE(w->frameGeometry().intersects(place))
                        << button->objectName().toStdString();
                }
            }
            // The tooltip goes along with the handle: down the standing sliders,
            // across the lying ones.
            if (slider->orientation() == Qt::Vertical)
                EXPECT_GT(second.y(), first.y() + 40) << first.y() << " " << second.y();
            else
                EXPECT_GT(second.x(), first.x() + 100) << first.x() << " " << second.x();
            d.close();
        });
        QToolTip::hideText();
    }
}

TEST_F(RealLayout, OpensCentredOnTheMainWindow) {
    QWidget window;
    window.setGeometry(200, 150, 640, 480);
    window.show();
    // Set before the first Dialog call, which is when the dialogs get their parent.
    parent = &window;
    TSliderDialog& d = Dialog("TForm3");
    EXPECT_EQ(d.parentWidget(), &window);
    OpenAndRun(d, [&] {
        const QPoint offset = d.frameGeometry().center() - window.frameGeometry().center();
        // One pixel is allowed for rounding: a dialog 341 wide cannot be centred exactly in a
        // window 640 wide.
        EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << ", " << offset.y();
        EXPECT_TRUE(d.isModal());
        d.close();
    });
    // The window is a local and would be destroyed before the fixture's member, deleting its child
    // dialogs first. Resetting here keeps the order dialogs, then parent.
    dialogs.reset();
}

// The dialogs with the real routines, opened the way their menu items open them.
class RealRoutines : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        commands.assign(EffectCommands().begin(), EffectCommands().end());
        TBitmap b(13, 9);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                b.SetPixel(
                    x, y,
                    RGBColor((x * 37 + y * 11) % 256, (x * x * 5 + y * 29) % 256, 255 - x * 9));
        // A fixed corner pixel with values easy to follow by hand; the brightness test checks its
        // result in numbers.
        b.SetPixel(0, 0, RGBColor(255, 100, 10));
        // Replaces the base fixture's picture but not its older snapshot, so ExpectState still
        // counts from the same starting history.
        doc.Picture() = b;
        original = b;
    }
    // The dialog of the menu item control, opened as the item opens it.
    TSliderDialog& OpenFromMenu(std::string_view control,
                                const std::function<void(TSliderDialog&)>& steps) {
        const auto rows = EffectCommands();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TEffectCommand& c) {
            return c.Control == control;
        });
        // Covers both an unknown control and a command that has no dialog; either would otherwise
        // be dereferenced below.
        if (row == rows.end() || !DialogLayoutOf(*row))
            throw std::logic_error("no dialog behind " + std::string(control));
        // Goes from control to row to layout to class name, so a test also shows that the menu
        // item leads to the right dialog.
        TSliderDialog& d = Dialog(DialogLayoutOf(*row)->ClassName);
        OpenAndRun(d, [&] { steps(d); });
        return d;
    }
};

TEST_F(RealRoutines, BrightnessAppliedAtStartKeepsSeventyPerCent) {
    OpenFromMenu("N17", [](TSliderDialog& d) {
        EXPECT_EQ(d.Slider(0)->value(), 0);
        Click(d.ApplyButton());
    });
    TBitmap expected = original;
    // Position 0 stands for -30 %, so applying an untouched slider darkens the picture.
    AdjustBrightness(expected, -30.0);
    ExpectState(expected, {&original});
    // Worked for the corner pixel: 255 - 76.5 = 178.5, cut to 178; 100 - 30 = 70; 10 - 3 = 7.
    EXPECT_EQ(doc.Picture().Pixel(0, 0), RGBColor(178, 70, 7)); // Trunc(v - 0.3 v)
    doc.UndoLastEffect();
    ExpectState(original, {});
}

TEST_F(RealRoutines, RgbThumbsInTheMiddleChangeNothingAndTheBottomTakesTheRed) {
    // Position 100 on each slider means no change. The apply still counts as an effect and leaves
    // its snapshot.
    OpenFromMenu("RGB1", [](TSliderDialog& d) { Click(d.ApplyButton()); });
    ExpectState(original, {&original});

    OpenFromMenu("RGB1", [](TSliderDialog& d) {
        // Red at +100 % removes the red: the mask 0xFFFF00 in the check clears the low byte, where
        // RGBColor keeps red, and leaves green and blue alone.
        d.Slider(0)->setValue(d.Slider(0)->maximum()); // red thumb at the bottom: +100 %
        Click(d.ApplyButton());
    });
    for (int y = 0; y < original.Height(); ++y)
        for (int x = 0; x < original.Width(); ++x)
            ASSERT_EQ(doc.Picture().Pixel(x, y), original.Pixel(x, y) & 0xFFFF00) << x << "," << y;
    // The older snapshot plus one opening snapshot for each of the two applies.
    EXPECT_EQ(doc.History().Count(), 3u);
}

TEST_F(RealRoutines, BlurAtZeroBlursOnce) {
    OpenFromMenu("N27", [](TSliderDialog& d) {
        EXPECT_EQ(d.Slider(0)->value(), 0);
        Click(d.ApplyButton());
    });
    TBitmap once = original;
    // Position 0 means one pass, in line with the position + 1 shown beside the slider.
    BlurPass(once, 3);
    ExpectState(once, {&original});
    // Guards the comparison above: if a blur left this picture unchanged, a dialog that did
    // nothing would pass too.
    EXPECT_FALSE(SamePicture(once, original));
}

TEST_F(RealRoutines, BlendAtZeroLeavesThePixelsButOneSnapshot) {
    OpenFromMenu("N23", [](TSliderDialog& d) {
        EXPECT_EQ(d.Slider(0)->value(), 0);
        // The preview is there to add a snapshot of its own, which the apply must remove even
        // though the picture looks the same throughout.
        Click(d.PreviewButton());
        Click(d.ApplyButton());
    });
    ExpectState(original, {&original});
}

TEST_F(RealRoutines, SharpnessSharpensAndNoiseAddsNoise) {
    TSliderDialog& sharp = OpenFromMenu("N22", [](TSliderDialog& d) {
        d.Slider(0)->setValue(60);
        Click(d.ApplyButton());
    });
    EXPECT_EQ(sharp.objectName(), "TForm6");
    EXPECT_EQ(sharp.windowTitle(), QString::fromUtf8("Резкость"));
    TBitmap sharpened = original;
    DiagonalSharpen(sharpened, 60);
    ExpectState(sharpened, {&original});

    // The same seed is set again before the reference run, so both draw the same random numbers.
    // Nothing between a seeding and its noise may draw from the generator, or the pictures would
    // differ.
    RandSeed(7);
    TSliderDialog& noise = OpenFromMenu("N4", [](TSliderDialog& d) {
        EXPECT_EQ(d.Slider(0)->value(), 100);
        Click(d.ApplyButton());
    });
    EXPECT_EQ(noise.objectName(), "TForm5");
    EXPECT_EQ(noise.windowTitle(), QString::fromUtf8("Шум"));
    RandSeed(7);
    // The reference starts from the sharpened picture, because the noise dialog worked on the
    // result of the first apply.
    std::unique_ptr<TskBmp> noisy = TskBmp::CreateFromBitmap(sharpened);
    noisy->AddNoise(100);
    TBitmap expected = sharpened;
    noisy->DrawTo(expected.Canvas(), 0, 0);
    // Two effects in a row leave two undo steps, each holding the picture as it was before its
    // dialog opened.
    ExpectState(expected, {&original, &sharpened});
    EXPECT_FALSE(SamePicture(expected, sharpened));
}

// A row whose parameter does not fit the sliders of its dialog is refused, and the
// dialogs made before it go with the refusal.
TEST_F(DialogTest, ARowThatDoesNotFitItsDialogIsRefused) {
    // Gives the RGB row a single-slider parameter although its dialog has three sliders. The
    // change must precede the Dialogs call, which is where rows and layouts are matched.
    for (TEffectCommand& c : commands)
        if (c.Param == TEffectParam::Rgb) c.Param = TEffectParam::Slider;
    QWidget owner;
    // With an owner as parent, a dialog that outlived the refusal would be found among its
    // children.
    parent = &owner;
    // The exception comes out of the constructor, so the fixture's dialogs pointer stays empty and
    // has nothing to release later.
    EXPECT_THROW(Dialogs(), std::logic_error);
    EXPECT_TRUE(owner.findChildren<TSliderDialog*>().isEmpty());
}

} // namespace
