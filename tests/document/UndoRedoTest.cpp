#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "support/StoreOptions.h"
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

// Paints the top row red and is stopped by the user before the next band.
const TEffectCommand StoppedEffect{.Control = "X",
                                   .Caption = "x",
                                   .Id = "x",
                                   .Route = TEffectRoute::AllOrNothing,
                                   .Bitmap = [](TBitmap& b, const TEffectArgs&) {
                                       ForEachBandInOrder(b.Height(), 1, [&b](int y0, int) {
                                           b.SetPixel(0, y0, clRed);
                                           CurrentWorkControl()->Cancel();
                                       });
                                   }};

std::string TempPath(const char* name) {
    std::string path = ::testing::TempDir();
    path.append("undo-redo-").append(name).append("-").append(std::to_string(getpid()));
    return path;
}

// The picture that effects give when run on start one after another.
TBitmap AfterEffects(const TBitmap& start, const std::string& effects) {
    TPictureDocument scratch(InMemory());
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
    const TBitmap second = ReadPictureFile(TPictureFormat::Bmp, secondPath);

    struct Case {
        // An effect letter; u undo, r redo, o open the second file, c an opening
        // stopped once the file is read, x an effect stopped half-way, q an effect
        // whose colour question was cancelled.
        const char* steps;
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
        {"ISMuuururu", "", 0, 3},
        {"IKuur", "I", 1, 1}, // a step that changed the size comes back with it
        {"IKuurr", "IK", 2, 0},
        {"IuMr", "M", 1, 0},  // a new effect forgets what undo took away
        {"IuMur", "M", 1, 0}, // and undo gives it a redo step of its own
        {"Iuor", "o", 0, 0},  // so does opening a picture
        {"Iou", "", 0, 1},    // the history spans files, and so does redo
        {"Iour", "o", 1, 0},
        {"IoMuur", "o", 1, 1},
        {"IoMuurr", "oM", 2, 0},
        {"IMuuxrr", "IM", 2, 0}, // what the user stopped changes nothing
        {"Iucr", "I", 1, 0},
        {"Iuqr", "I", 2, 0}, // the question's snapshot stays under the redone step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        TPictureDocument doc(InMemory());
        doc.Picture() = first;
        for (const char* s = c.steps; *s; ++s) {
            TWorkControl control;
            const TWorkScope scope(&control);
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
            case 'c':
                control.Cancel();
                EXPECT_THROW(doc.Open(TPictureFormat::Bmp, secondPath), ECancelled);
                break;
            case 'x':
                EXPECT_THROW(doc.RunCommand(StoppedEffect), ECancelled);
                break;
            case 'q':
                doc.RunCommand(Effect('I'), [] { return std::optional<TEffectArgs>(); });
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
        EXPECT_EQ(doc.CanRedo(), c.redos > 0);
        EXPECT_EQ(doc.RedoSteps().Count(), c.redos);
        // Steps forgotten leave the store too.
        EXPECT_EQ(doc.History().Store().Figures().States, c.undos + c.redos);
    }
    std::filesystem::remove(secondPath);
}

TEST(UndoRedo, RedoBringsBackTheStateSoTheSavedMarkFollows) {
    TPictureDocument doc(InMemory());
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

// The redo steps live in the undo history's store: under a budget of nothing the
// older ones go to the temporary file, and each still comes back exactly.
TEST(UndoRedo, RedoAfterTheStoreHasSpilledIsExact) {
    const std::string folder = TempPath("spill");
    std::filesystem::remove_all(folder);
    TSnapshotStoreOptions options = InMemory();
    options.BudgetBytes = 0;
    options.SpillFolder = folder;
    {
        TPictureDocument doc(options);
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
        // And back again, now that the undo steps have been through the file twice.
        for (std::size_t i = states.size() - 1; i-- > 0;)
            doc.UndoLastEffect();
        EXPECT_TRUE(SamePicture(doc.Picture(), states[0]));
    }
    std::filesystem::remove_all(folder);
}
