#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "support/StoreOptions.h"
#include "support/TestPictures.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The commands a sequence names by letter; each gives the same bytes every time.
const TEffectCommand& Effect(char letter) {
    switch (letter) {
    case 'I':
        return *FindCommandById("invert");
    case 'M':
        return *FindCommandById("mirror");
    case 'S':
        return *FindCommandById("sepia");
    case 'R':
        return *FindCommandById("rotate-right");
    case 'L':
        return *FindCommandById("rotate-left");
    case 'H':
        return *FindCommandById("rotate-180");
    case 'F':
        return *FindCommandById("flip-horizontal");
    case 'V':
        return *FindCommandById("flip-vertical");
    case 'C':
    case 'B':
        return *FindCommandById("crop");
    case 'Z':
        return *FindCommandById("resize");
    default:
        return *FindCommandById("skew"); // 'K': grows the picture
    }
}

TEffectArgs ArgsOf(char letter) {
    TEffectArgs args;
    // Inside both pictures either way up; B reaches beyond every one of them.
    args.Crop = letter == 'B' ? Bounds(2, 1, 70, 9) : Bounds(2, 1, 7, 8);
    args.Resize = {.Width = 11, .Height = 13, .Resampling = TResampling::Lanczos};
    return args;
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
        scratch.RunCommand(Effect(letter), ArgsOf(letter));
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
        // whose colour question was cancelled, y a turn and U an undo stopped before
        // they begin.
        const char* steps;
        const char* shows; // the effects on the first picture, or "o" and those on the second
        std::size_t undos, redos;
        std::size_t pictures; // of those steps, the ones that keep pixels
    };
    const Case cases[] = {
        {"r", "", 0, 0, 0}, // nothing to redo
        {"Iu", "", 0, 1, 1},
        {"Iur", "I", 1, 0, 1},
        {"Iurr", "I", 1, 0, 1}, // the second redo finds nothing
        {"IMuurr", "IM", 2, 0, 2},
        {"IMuur", "I", 1, 1, 2},
        {"IMuruu", "", 0, 2, 2},
        {"ISMuuururu", "", 0, 3, 3},
        {"IKuur", "I", 1, 1, 2}, // a step that changed the size comes back with it
        {"IKuurr", "IK", 2, 0, 2},
        {"IuMr", "M", 1, 0, 1},  // a new effect forgets what undo took away
        {"IuMur", "M", 1, 0, 1}, // and undo gives it a redo step of its own
        {"Iuor", "o", 0, 0, 0},  // so does opening a picture
        {"Iou", "", 0, 1, 1},    // the history spans files, and so does redo
        {"Iour", "o", 1, 0, 1},
        {"IoMuur", "o", 1, 1, 2},
        {"IoMuurr", "oM", 2, 0, 2},
        {"IMuuxrr", "IM", 2, 0, 2}, // what the user stopped changes nothing
        {"Iucr", "I", 1, 0, 1},
        {"Iuqr", "I", 2, 0, 2}, // the question's snapshot stays under the redone step
        // The picture commands change the size; each step comes back with its own.
        // A turn or a flip keeps only the way back, both ways.
        {"RLHFVCZuuuuuuu", "", 0, 7, 2},
        {"RLHFVCZuuuuuuurrrrrrr", "RLHFVCZ", 7, 0, 2},
        {"RCZuurr", "RCZ", 3, 0, 2},
        {"RCuZ", "RZ", 2, 0, 1},
        {"IZuIu", "I", 1, 1, 2},
        {"IBu", "", 0, 1, 1}, // a crop beyond the picture leaves no step
        {"RRRR", "RRRR", 4, 0, 0},
        {"RRRRuu", "RR", 2, 2, 0},
        {"IRSFLuuurr", "IRSF", 4, 1, 2},
        {"RIVuuuIr", "I", 1, 0, 1}, // a turn's redo is forgotten like any other
        {"RyUr", "R", 1, 0, 0},     // stopped, they leave nothing
        {"RRyUuUr", "RR", 2, 0, 0},
        // Opening another file leaves no picture for the newest turn to start from:
        // that step takes the picture it stands for along.
        {"Rou", "", 0, 1, 1},
        {"RFoVuu", "R", 1, 2, 1},
        {"RFoVuuu", "", 0, 3, 1},
        {"RFoVuuurrr", "oV", 3, 0, 1},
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
            case 'y':
                control.Cancel();
                EXPECT_THROW(doc.RunCommand(Effect('R')), ECancelled);
                break;
            case 'U':
                control.Cancel();
                EXPECT_THROW(doc.UndoLastEffect(), ECancelled);
                break;
            case 'q':
                doc.RunCommand(Effect('I'), [] { return std::optional<TEffectArgs>(); });
                break;
            case 'B':
                EXPECT_THROW(doc.RunCommand(Effect('B'), ArgsOf('B')), std::out_of_range);
                break;
            default:
                ASSERT_TRUE(doc.RunCommand(Effect(*s), ArgsOf(*s)));
            }
        }
        const std::string shows = c.shows;
        const TBitmap expected = shows.starts_with('o') ? AfterEffects(second, shows.substr(1))
                                                        : AfterEffects(first, shows);
        EXPECT_TRUE(SamePicture(doc.Picture(), expected));
        EXPECT_EQ(doc.History().Count(), c.undos);
        EXPECT_EQ(doc.CanRedo(), c.redos > 0);
        EXPECT_EQ(doc.RedoSteps().Count(), c.redos);
        // Steps forgotten leave the store too, and turns never reach it.
        EXPECT_EQ(doc.History().Store().Figures().States, c.pictures);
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

// Every state of a long run of turns and flips among effects, crops and a resize comes
// back byte for byte both ways, in every pixel format. The turns and flips cost the
// history nothing where moving back gives the same bytes; where it would not (1- and
// 4-bit pictures, which a move widens to 8 bits, and rows whose padding holds
// something) the first keeps the picture like an effect, and the picture it makes
// moves back exactly.
TEST(UndoRedo, TurnsAndFlipsAmongEffectsComeBackByteForByte) {
    TBitmap padded = RandomPicture(23, 17, pf24bit, 7);
    for (int y = 0; y < padded.Height(); ++y)
        std::memset(padded.Row(y) + 3 * 23, 0xA5, std::size_t(padded.RowStride() - 3 * 23));
    struct Start {
        const char* name;
        TBitmap picture;
        std::size_t keptByMoves;
    };
    const Start starts[] = {
        {"24-bit, padded rows", RandomPicture(23, 17, pf24bit, 1), 0},
        {"32-bit", RandomPicture(20, 9, pf32bit, 2), 0},
        {"16-bit", RandomPicture(13, 10, pf16bit, 3), 0},
        {"8-bit", RandomPicture(15, 11, pf8bit, 4), 0},
        {"4-bit", RandomPicture(15, 11, pf4bit, 5), 1},
        {"1-bit", RandomPicture(19, 10, pf1bit, 6), 1},
        {"padding not zero", padded, 1},
    };
    const std::string moves = "RRLHFV";
    const std::string mixed = "IRCSLMVFZRHL"; // I, C, S, M and Z keep pixels
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        TPictureDocument doc(InMemory());
        doc.Picture() = start.picture;
        std::vector<TBitmap> states{doc.Picture()};
        for (char letter : moves) {
            ASSERT_TRUE(doc.RunCommand(Effect(letter), ArgsOf(letter)));
            states.push_back(doc.Picture());
        }
        const TSnapshotFigures afterMoves = doc.History().Store().Figures();
        EXPECT_EQ(afterMoves.States, start.keptByMoves);
        if (start.keptByMoves == 0) {
            EXPECT_EQ(afterMoves.PictureBytes, 0u);
        }
        for (char letter : mixed) {
            ASSERT_TRUE(doc.RunCommand(Effect(letter), ArgsOf(letter)));
            states.push_back(doc.Picture());
        }
        for (std::size_t i = states.size() - 1; i-- > 0;) {
            doc.UndoLastEffect();
            ASSERT_TRUE(SameBytes(doc.Picture(), states[i])) << "undo to " << i;
        }
        EXPECT_EQ(doc.History().Store().Figures().States, 5 + start.keptByMoves);
        for (std::size_t i = 1; i < states.size(); ++i) {
            doc.RedoEffect();
            ASSERT_TRUE(SameBytes(doc.Picture(), states[i])) << "redo to " << i;
        }
        for (std::size_t i = states.size() - 1; i-- > states.size() / 2;)
            doc.UndoLastEffect();
        EXPECT_TRUE(SameBytes(doc.Picture(), states[states.size() / 2]));
    }
}
