#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"
#include "support/TestPictures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The effects a sequence names by letter; each gives the same bytes every time.
const TEffectCommand& Effect(char letter) {
    switch (letter) {
    case 'I':
        return *FindCommandById("invert");
    case 'M':
        return *FindCommandById("mirror");
    case 'S':
        return *FindCommandById("sepia");
    default:
        return *FindCommandById("skew"); // 'K': grows the picture
    }
}

TSnapshotStoreOptions InMemory() {
    TSnapshotStoreOptions o;
    o.BudgetBytes = std::size_t(1) << 40;
    o.SpillFolder.clear();
    o.Background = false;
    return o;
}

std::string TempPath(const char* name) {
    return ::testing::TempDir() + "undo-redo-" + name + "-" + std::to_string(getpid());
}

// The picture that effects give when run on start one after another.
TBitmap AfterEffects(const TBitmap& start, const std::string& effects) {
    PictureDocument scratch(InMemory());
    scratch.Picture() = start;
    for (char letter : effects)
        scratch.RunCommand(Effect(letter));
    return scratch.Picture();
}

} // namespace

TEST(UndoRedo, SequencesGiveThePicturesTheyMust) {
    const TBitmap first = Noise(23, 17, 5);
    const std::string secondPath = TempPath("second.bmp");
    WritePictureFile(TPictureFormat::Bmp, Noise(9, 12, 6), secondPath);
    TBitmap second;
    LoadPictureFile(TPictureFormat::Bmp, secondPath, second);

    struct Case {
        const char* steps; // an effect letter, u undo, r redo, o open the second file
        const char* shows; // the effects on the first picture, or "o" and those on the second
        std::size_t undos, redos;
    };
    const Case cases[] = {
        {"r", "", 0, 0}, // nothing to redo
        {"Iu", "", 0, 1},
        {"Iur", "I", 1, 0},
        {"Iurr", "I", 1, 0}, // the second redo finds nothing
        {"IMuurr", "IM", 2, 0},
        {"IMuur", "I", 1, 1},
        {"IMuruu", "", 0, 2},
        {"ISMuuurrr", "ISM", 3, 0},
        {"ISMuuururu", "", 0, 3},
        {"IKuur", "I", 1, 1}, // a step that changed the size comes back with it
        {"IKuurr", "IK", 2, 0},
        {"IuMr", "M", 1, 0},  // a new effect forgets what undo took away
        {"Iuor", "o", 0, 0},  // so does opening a picture
        {"Iou", "", 0, 1},    // the history spans files, and so does redo
        {"Iour", "o", 1, 0},
        {"IoMuur", "o", 1, 1},
        {"IoMuurr", "oM", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        PictureDocument doc(InMemory());
        doc.Picture() = first;
        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
            case 'u':
                doc.UndoLastEffect();
                break;
            case 'r':
                doc.RedoEffect();
                break;
            case 'o':
                doc.Open(TPictureFormat::Bmp, secondPath);
                break;
            default:
                ASSERT_TRUE(doc.RunCommand(Effect(*s)));
            }
        }
        const std::string shows = c.shows;
        const TBitmap expected = shows.starts_with('o') ? AfterEffects(second, shows.substr(1))
                                                        : AfterEffects(first, shows);
        EXPECT_TRUE(SamePicture(doc.Picture(), expected));
        EXPECT_EQ(doc.History().Count(), c.undos);
        EXPECT_EQ(doc.RedoSteps().Count(), c.redos);
        EXPECT_EQ(doc.CanRedo(), c.redos > 0);
    }
    std::filesystem::remove(secondPath);
}

TEST(UndoRedo, RedoBringsBackTheStateSoTheSavedMarkFollows) {
    PictureDocument doc(InMemory());
    doc.Picture() = Noise(5, 4, 1);
    doc.RunCommand(Effect('I'));
    doc.MarkSaved();
    doc.UndoLastEffect();
    EXPECT_TRUE(doc.Modified());
    doc.RedoEffect();
    EXPECT_FALSE(doc.Modified()) << "back in the state last saved";
    doc.UndoLastEffect();
    doc.RunCommand(Effect('M'));
    EXPECT_TRUE(doc.Modified());
}

// A dialog takes its preview back, or the snapshot it opened with, leaving nothing
// to redo; opened and closed without a preview it leaves the redo steps alone.
TEST(UndoRedo, TheDialogsTakingBackLeavesNoRedoStep) {
    PictureDocument doc(InMemory());
    const TBitmap start = Noise(6, 6, 2);
    doc.Picture() = start;
    doc.RunCommand(Effect('I'));
    doc.UndoLastEffect();
    ASSERT_TRUE(doc.CanRedo());

    doc.PushUndoSnapshot(); // the dialog opens
    doc.TakeBackLastEffect(); // and closes without a preview
    EXPECT_TRUE(SamePicture(doc.Picture(), start));
    EXPECT_EQ(doc.History().Count(), 0u);
    EXPECT_EQ(doc.RedoSteps().Count(), 1u);

    doc.PushUndoSnapshot();                 // opens again
    doc.PushUndoSnapshot();                 // "Просмотр"
    doc.RunRoutine(Effect('M'), {});        // the preview is a new effect
    doc.TakeBackLastEffect();               // "Отмена"
    doc.TakeBackLastEffect();               // closed
    EXPECT_TRUE(SamePicture(doc.Picture(), start));
    EXPECT_EQ(doc.History().Count(), 0u);
    EXPECT_FALSE(doc.CanRedo());
}

// The redo steps live in the undo history's store: under a budget of nothing the
// older ones go to the temporary file, and each still comes back exactly.
TEST(UndoRedo, RedoAfterTheStoreHasSpilledIsExact) {
    const std::string folder = TempPath("spill");
    std::filesystem::remove_all(folder);
    TSnapshotStoreOptions options = InMemory();
    options.BudgetBytes = 0;
    options.SpillFolder = folder;
    {
        PictureDocument doc(options);
        doc.Picture() = Noise(120, 90, 3);
        std::vector<TBitmap> states{doc.Picture()};
        for (char letter : std::string("IMSKIM")) {
            doc.RunCommand(Effect(letter));
            states.push_back(doc.Picture());
        }
        for (std::size_t i = states.size() - 1; i-- > 0;) {
            doc.UndoLastEffect();
            ASSERT_TRUE(SamePicture(doc.Picture(), states[i])) << "undo to " << i;
        }
        const TSnapshotFigures figures = doc.History().Store().Figures();
        EXPECT_EQ(figures.States, states.size() - 1);
        // All but the newest redo step, which stays whole for the next redo.
        EXPECT_EQ(figures.SpilledStates, states.size() - 2);
        for (std::size_t i = 1; i < states.size(); ++i) {
            doc.RedoEffect();
            ASSERT_TRUE(SamePicture(doc.Picture(), states[i])) << "redo to " << i;
        }
        EXPECT_FALSE(doc.CanRedo());
        EXPECT_EQ(doc.History().Count(), states.size() - 1);
    }
    std::filesystem::remove_all(folder);
}
