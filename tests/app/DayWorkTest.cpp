// A day's work through a folder of photos: the repeat, the comparison with the
// picture as opened, the recent files, the neighbours in the folder and the clipboard.
#include "FakeServices.h"
#include "WorkTestHelpers.h"
#include "app/DialogSetup.h"
#include "app/FileRules.h"
#include "app/Form1.h"
#include "app/PictureView.h"
#include "dialogs/SliderDialog.h"
#include "formats/PictureFiles.h"
#include "skin/MySkinCtrls.h"
#include "support/ScratchFiles.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Red steps by 37 per column and green by 53 per row, both modulo 256, while blue is 60 + seed for
// the whole picture. Pixel (1, 1) is (37, 53, 60) with seed 0 and (40, 56, 63) with seed 3, and at
// x = 7 red wraps from 259 to 3. Blue has no modulo, so a seed above 195 would leave the byte
// range.
TBitmap Pattern(int w, int h, int seed = 0) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor((x * 37 + seed) % 256, (y * 53 + seed) % 256, 60 + seed));
    return b;
}

// Searches the command table by control name and throws when nothing matches, so a mistyped name
// stops the test at once instead of handing back something empty. The reference points into the
// table and must not outlive it.
const TEffectCommand& Command(std::string_view control) {
    for (const TEffectCommand& command : EffectCommands())
        if (command.Control == control) return command;
    throw std::logic_error("no such command");
}

// Member order matters: the fakes exist before the window that is built from their bundle. Each
// test gets a new window and a new empty folder.
class DayWork : public ::testing::Test {
protected:
    FakeServices fakes;
    TForm1 form{fakes.Bundle()};
    QTemporaryDir folder;

    // The extension of the name picks the format, and the result is dereferenced without a check,
    // so the name must end in an extension that FormatFromExtension knows. The path is returned
    // for the test to open or compare.
    QString Write(const QString& name, const TBitmap& picture) {
        const QString path = folder.filePath(name);
        const auto format = FormatFromExtension(ExtensionOfPath(name.toStdString()));
        WritePictureFile(*format, picture, QFile::encodeName(path).toStdString());
        return path;
    }
    // Bypasses the file chooser and opens the path directly. RunGuarded turns a thrown error into
    // a message box, so a failed open shows up in the fake's messages rather than as an exception
    // in the test. The window is a parameter because some tests open files in a second one.
    void Open(TForm1& window, const QString& path) {
        window.RunGuarded([&] { window.Files().OpenPictureFile(path); });
    }
    // The document keeps its path in the file system's byte encoding, so it is decoded before the
    // folder is cut off.
    QString CurrentName() {
        return QFileInfo(QFile::decodeName(form.Document().FilePath().c_str())).fileName();
    }
    // Grabs what the view paints at its present zoom, so two grabs compare the drawing itself and
    // not the data in the document.
    QImage Drawn() { return form.Image1->viewport()->grab().toImage(); }
};

} // namespace

// --- The rules, without a window ------------------------------------------------

TEST(FileRules, NaturalOrderComparesNumbersByValueAndIgnoresCase) {
    // Plain text order would put img10.jpg before img2.jpg, because '1' sorts before '2'; by value
    // 2 comes before 10. The rows expecting false check that the order is strict, with a name
    // never less than itself, which a sort needs from its comparison.
    const struct {
        const char *a, *b;
        bool less;
    } cases[] = {
        {"img2.jpg", "img10.jpg", true},
        {"img10.jpg", "img2.jpg", false},
        {"IMG1.png", "img2.bmp", true}, // case ignored
        {"a.jpg", "B.jpg", true},
        {"photo007.jpg", "photo8.jpg", true}, // leading zeros do not count
        {"x99", "x100", true},
        {"Дача 3.jpg", "дача 12.jpg", true}, // Cyrillic case too
        {"img.jpg", "img1.jpg", true},
        {"A.jpg", "a.jpg", true}, // equal but for case: still a total order
        {"a.jpg", "a.jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NaturalLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less)
            << c.a << " < " << c.b;
}

TEST(FileRules, RecentListPutsTheNewestFirstOnceAndKeepsTen) {
    QStringList list;
    // WithRecentFile returns the new list, so the result has to be assigned back on each round.
    for (const char* path : {"/a.jpg", "/b.jpg", "/c.jpg"})
        list = WithRecentFile(list, QString::fromLatin1(path));
    EXPECT_EQ(list, QStringList({"/c.jpg", "/b.jpg", "/a.jpg"}));
    list = WithRecentFile(list, QStringLiteral("/a.jpg"));
    EXPECT_EQ(list, QStringList({"/a.jpg", "/c.jpg", "/b.jpg"})) << "moved up, not doubled";
    // Twelve new paths on top of the three old ones would make fifteen. With the cap, /11.png down
    // to /2.png remain, while /1.png, /0.png and the three .jpg paths fall off the end.
    for (int i = 0; i < 12; ++i)
        list = WithRecentFile(list, QStringLiteral("/%1.png").arg(i));
    ASSERT_EQ(list.size(), RecentFilesCap);
    EXPECT_EQ(list.front(), QStringLiteral("/11.png"));
    EXPECT_EQ(list.back(), QStringLiteral("/2.png"));
    EXPECT_EQ(WithoutFile(list, QStringLiteral("/11.png")).front(), QStringLiteral("/10.png"));
}

TEST(FileRules, NeighbourFollowsNaturalOrderWrapsAndSkipsOtherFiles) {
    // The names are out of order on purpose. Sorted naturally, the pictures among them are b.gif,
    // IMG1.jpg, img2.BMP, img3.jpeg, img10.png, so the ends of the ring meet between img10.png and
    // b.gif. A missing img5.jpg would stand between img3.jpeg and img10.png.
    const QStringList names = {"img10.png", "notes.txt", "img2.BMP", "IMG1.jpg",
                               "b.gif",     "img3.jpeg", "raw.cr2",  "zz"};
    const struct {
        const char* current;
        int step;
        const char* expected;
    } cases[] = {
        {"IMG1.jpg", 1, "img2.BMP"},
        {"img2.BMP", 1, "img3.jpeg"},
        {"img3.jpeg", 1, "img10.png"},
        {"img10.png", 1, "b.gif"},
        {"b.gif", 1, "IMG1.jpg"},  // wraps to the first
        {"IMG1.jpg", -1, "b.gif"}, // and to the last
        {"img10.png", -1, "img3.jpeg"},
        {"img5.jpg", 1, "img10.png"}, // a current file no longer in
                                      // the folder keeps its place
        {"img5.jpg", -1, "img3.jpeg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NeighbourName(names, QString::fromUtf8(c.current), c.step),
                  QString::fromUtf8(c.expected))
            << c.current << " " << c.step;
    // With one picture in the folder the ring leads back to the current file, and an empty name
    // says there is nowhere to go.
    EXPECT_EQ(NeighbourName({"only.jpg", "notes.txt"}, QStringLiteral("only.jpg"), 1), QString());
}

// --- Repeat ---------------------------------------------------------------------

// Each effect then its repeat gives the bytes of running the effect twice with the
// same arguments, whether it asked them in a dialog, a colour chooser or not at all.
TEST_F(DayWork, RepeatRunsTheLastEffectAgainWithItsArguments) {
    // Kept in a variable so that the result lives through the whole loop: N17 and RGB1 ask their
    // arguments in these dialogs.
    const auto dialogs = CreateParameterDialogs(form);
    const TBitmap start = Pattern(9, 7);
    const QString path = Write(QStringLiteral("a.bmp"), start);
    // Each answer is prepared before its effect is triggered. RGB1 has empty args here because its
    // values depend on the range of its sliders and are worked out inside the loop.
    const struct {
        const char* control;
        std::function<void()> answer; // what the user gives the effect's question
        TEffectArgs args;             // the same, for the reference
    } cases[] = {
        {"N29", [] {}, {}},
        {"N28", [] {}, {}},
        {"N17",
         [] {
             // This has to be arranged before the trigger, since the trigger does not return until
             // the modal dialog has closed.
             WhenModal([](QWidget* dialog) {
                 static_cast<TSliderDialog*>(dialog)->Slider(0)->setValue(60);
                 static_cast<TSliderDialog*>(dialog)->ApplyButton()->click();
             });
         },
         {.Positions = {60, 0, 0}}},
        {"RGB1",
         [] {
             WhenModal([](QWidget* dialog) {
                 auto* rgb = static_cast<TSliderDialog*>(dialog);
                 // The three sliders go to the minimum plus 10, 20 and 30. Different values per
                 // slider let a mix-up between the channels show in the result.
                 for (int i = 0; i < 3; ++i)
                     rgb->Slider(i)->setValue(rgb->Slider(i)->minimum() + 10 * (i + 1));
                 rgb->ApplyButton()->click();
             });
         },
         {}},
        {"N42", [this] { fakes.Colors->Answers.push_back(clRed); }, {.Color = clRed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // From the second case on, the window still holds the changed picture of the case before,
        // so the open asks whether to save it. "No" discards it and lets each case start from the
        // file.
        fakes.Messages->QuestionAnswer = TMessageAnswer::No;
        Open(form, path);
        c.answer();
        form.EffectAction(c.control)->trigger();
        form.RepeatItem->trigger();

        // For RGB1 the positions follow the same formula as the sliders above, taken from the
        // command's own range, so the reference gets what the dialog handed over.
        TEffectArgs args = c.args;
        if (std::string_view(c.control) == "RGB1")
            for (int i = 0; i < 3; ++i)
                args.Positions[std::size_t(i)] = Command("RGB1").Dialog->Range.Min + 10 * (i + 1);
        // The reference runs the command twice on a bare document with no window. It starts from
        // the bitmap in memory while the form read a.bmp, so the comparison also relies on BMP
        // keeping the pixels exactly.
        TPictureDocument reference;
        reference.Picture() = start;
        reference.RunCommand(Command(c.control), args);
        reference.RunCommand(Command(c.control), args);
        EXPECT_TRUE(SamePicture(form.Document().Picture(), reference.Picture()));
        const QString caption = QString::fromUtf8(Command(c.control).Caption.data(),
                                                  qsizetype(Command(c.control).Caption.size()));
        EXPECT_EQ(form.RepeatItem->text().remove(u'&'), QStringLiteral("Повторить: ") + caption);
    }
    // The queue held one colour. Had the repeat asked again, the count would be 2 and the empty
    // queue would have answered with a cancel.
    EXPECT_EQ(fakes.Colors->Asked, 1) << "the repeat asks no colour";
}

TEST_F(DayWork, RepeatIsDisabledUntilAnEffectRanAndWorksOnTheNextFile) {
    EXPECT_FALSE(form.RepeatItem->isEnabled());
    EXPECT_EQ(form.RepeatItem->text().remove(u'&'), QStringLiteral("Повторить эффект"));
    EXPECT_EQ(form.RepeatItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(form.EffectsMenu->actions().at(0), form.RepeatItem);
    EXPECT_TRUE(form.EffectsMenu->actions().at(1)->isSeparator());

    // Another size and another seed, so that a repeat working on the first picture, or bringing
    // back its pixels, could not pass.
    const TBitmap second = Pattern(5, 4, 3);
    Open(form, Write(QStringLiteral("a.bmp"), Pattern(6, 5)));
    form.EffectAction("N29")->trigger();
    EXPECT_TRUE(form.RepeatItem->isEnabled());
    fakes.Messages->QuestionAnswer = TMessageAnswer::No;
    Open(form, Write(QStringLiteral("b.bmp"), second));
    form.RepeatItem->trigger();
    TPictureDocument reference;
    reference.Picture() = second;
    reference.RunCommand(Command("N29"));
    EXPECT_TRUE(SamePicture(form.Document().Picture(), reference.Picture()));
    // One undo returns the second picture as it was opened. If the repeat had recorded more than
    // one step, an intermediate picture would appear here.
    form.N18->trigger();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), second)) << "a repeat is one undo step";
}

// --- Before and after -----------------------------------------------------------

TEST_F(DayWork, HeldBackslashShowsThePictureAsOpenedAndChangesNothing) {
    form.resize(500, 400);
    form.show();
    const TBitmap opened = Pattern(40, 30);
    Open(form, Write(QStringLiteral("a.bmp"), opened));
    const QImage openedDrawn = Drawn();
    form.EffectAction("N29")->trigger();
    // A zoom other than the fitted one, so that the comparison can be seen to leave the user's
    // zoom alone.
    form.Image1->ZoomTo(3.0, form.Image1->ViewCenter());
    const QImage effectDrawn = Drawn();
    // The step count and a copy of the picture are taken before any comparison and checked again
    // further down, to prove that holding the key only changes the view.
    const std::size_t steps = form.Document().History().Count();
    const TBitmap effected = form.Document().Picture();

    // A press without its release is a held key; the comparison lasts until the release is sent.
    QTest::keyPress(&form, Qt::Key_Backslash);
    EXPECT_TRUE(form.View().ShowingOriginal());
    EXPECT_EQ(form.Image1->CornerLabel(), QStringLiteral("Исходная"));
    const QImage compared = Drawn();
    EXPECT_NE(compared, effectDrawn);
    EXPECT_EQ(form.Image1->Scale(), 3.0) << "the zoom stays";
    QTest::keyRelease(&form, Qt::Key_Backslash);
    EXPECT_FALSE(form.View().ShowingOriginal());
    EXPECT_EQ(form.Image1->CornerLabel(), QString());
    EXPECT_EQ(Drawn(), effectDrawn);

    // Packed on the background lane once the change is shown, it looks the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Document().OriginalPacked(); }));
    // The kept original has been packed in the meantime, so this grab shows whether unpacking
    // gives the same drawing as before.
    QTest::keyPress(&form, Qt::Key_Backslash);
    EXPECT_EQ(Drawn(), compared);
    QTest::keyRelease(&form, Qt::Key_Backslash);

    // Drawn at the zoom it was opened with, the original is what the open drew.
    form.Image1->ZoomToFit();
    QTest::keyPress(&form, Qt::Key_Backslash);
    QImage fitted = Drawn();
    QTest::keyRelease(&form, Qt::Key_Backslash);
    // Only the middle pixel is compared, because while the key is held the view has its corner
    // label set, which it had not when openedDrawn was grabbed.
    EXPECT_EQ(fitted.pixel(fitted.width() / 2, fitted.height() / 2),
              openedDrawn.pixel(openedDrawn.width() / 2, openedDrawn.height() / 2));

    EXPECT_EQ(form.Document().History().Count(), steps);
    EXPECT_TRUE(SamePicture(form.Document().Picture(), effected));

    // A picture not yet changed is its own original, also right after another one's
    // effects; its first change keeps it as it was opened.
    fakes.Messages->QuestionAnswer = TMessageAnswer::No;
    Open(form, Write(QStringLiteral("b.bmp"), Pattern(30, 40)));
    form.Image1->ZoomToFit();
    const auto middle = [](const QImage& drawn) {
        return drawn.pixel(drawn.width() / 2, drawn.height() / 2);
    };
    const QRgb second = middle(Drawn());
    QTest::keyPress(&form, Qt::Key_Backslash);
    EXPECT_EQ(form.Image1->CornerLabel(), QStringLiteral("Исходная"));
    EXPECT_EQ(middle(Drawn()), second);
    QTest::keyRelease(&form, Qt::Key_Backslash);
    form.EffectAction("N29")->trigger();
    // An assertion and not an expectation: if the effect left the middle pixel as it was, the
    // check after the next key press would pass without proving anything.
    ASSERT_NE(middle(Drawn()), second);
    QTest::keyPress(&form, Qt::Key_Backslash);
    EXPECT_EQ(middle(Drawn()), second);
    QTest::keyRelease(&form, Qt::Key_Backslash);
}

TEST_F(DayWork, HeldToolbarButtonComparesToo) {
    form.show();
    Open(form, Write(QStringLiteral("a.bmp"), Pattern(8, 8)));
    form.EffectAction("N29")->trigger();
    // The point is in the button's own coordinates, as mousePress and mouseRelease expect.
    // Pressing and releasing are sent apart so that the state in between can be checked.
    const QPoint centre(form.CompareButton->width() / 2, form.CompareButton->height() / 2);
    QTest::mousePress(form.CompareButton, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(form.View().ShowingOriginal());
    QTest::mouseRelease(form.CompareButton, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(form.View().ShowingOriginal());
    std::u16string hint;
    form.CompareButton->GetHintText(hint);
    EXPECT_EQ(QString::fromStdU16String(hint), QStringLiteral("Сравнить с исходной [\\]"));
}

// --- Recent files ---------------------------------------------------------------

TEST_F(DayWork, RecentFilesKeepOrderSurviveARestartAndForgetVanishedFiles) {
    QStringList paths;
    // The seed differs per file, so p0.bmp to p11.bmp are twelve different pictures.
    for (int i = 0; i < 12; ++i)
        paths.append(Write(QStringLiteral("p%1.bmp").arg(i), Pattern(3, 3, i)));
    for (const QString& path : paths)
        Open(form, path);
    // After twelve opens the list is p11 down to p2. Opening p5 again lifts it to the front and
    // closes the gap it left, so no other entry is pushed out.
    Open(form, paths[5]); // again: moves to the top
    QStringList expected = {paths[5], paths[11], paths[10], paths[9], paths[8],
                            paths[7], paths[6],  paths[4],  paths[3], paths[2]};
    EXPECT_EQ(form.Files().RecentFiles(), expected);

    // The next start reads the same list into its menu.
    FakeServices other;
    // The new window shares no object with the first one, which is still open. The list must
    // therefore have been stored as the files were opened, not when a window closes.
    TForm1 restarted(other.Bundle());
    const QList<QAction*> items = restarted.RecentMenu->actions();
    ASSERT_EQ(items.size(), 12); // ten, a separator, "Очистить список"
    // The first nine entries carry their digit as access key, and the tenth has a plain number.
    // The text shows the file name alone, and the full path is in the tool tip.
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 p5.bmp"));
    EXPECT_EQ(items[0]->toolTip(), paths[5]);
    EXPECT_EQ(items[8]->text(), QStringLiteral("&9 p3.bmp"));
    EXPECT_EQ(items[9]->text(), QStringLiteral("10 p2.bmp"));
    EXPECT_EQ(items[11], restarted.RecentClearItem);
    EXPECT_EQ(restarted.RecentClearItem->text(), QStringLiteral("&Очистить список"));

    // Picking one opens it; picking one that is gone drops it with a message.
    items[2]->trigger();
    EXPECT_EQ(QFileInfo(QFile::decodeName(restarted.Document().FilePath().c_str())).fileName(),
              QStringLiteral("p10.bmp"));
    QFile::remove(paths[11]);
    // The entry is found by its path because opening p10 has changed the order to p10, p5, p11 and
    // so on.
    for (QAction* item : restarted.RecentMenu->actions())
        if (item->toolTip() == paths[11]) item->trigger();
    ASSERT_EQ(other.Messages->Shown.size(), 1u);
    EXPECT_EQ(other.Messages->Shown[0].Text, QStringLiteral("Файл не найден: ") + paths[11]);
    EXPECT_FALSE(restarted.Files().RecentFiles().contains(paths[11]));
    EXPECT_EQ(restarted.Files().RecentFiles().size(), 9);

    restarted.RecentClearItem->trigger();
    EXPECT_TRUE(restarted.Files().RecentFiles().isEmpty());
    EXPECT_FALSE(restarted.RecentClearItem->isEnabled());
    // The one action left is the disabled clear item; its separator goes together with the
    // entries.
    EXPECT_EQ(restarted.RecentMenu->actions().size(), 1);
}

// The zoom the window closed with comes back for the first picture of the next run.
TEST_F(DayWork, ZoomComesBackAtTheNextStart) {
    const QString a = Write(QStringLiteral("a.bmp"), Pattern(300, 200));
    const QString b = Write(QStringLiteral("b.bmp"), Pattern(300, 200, 5));
    form.resize(600, 500);
    form.show();
    Open(form, a);
    // At scale 2.0 the picture is 600 pixels wide, as wide as the whole window, so the fitted
    // scale in the narrower view is smaller and cannot be taken for the stored one.
    form.Image1->ZoomTo(2.0, form.Image1->ViewCenter());
    form.close();

    FakeServices other;
    TForm1 next(other.Bundle());
    next.resize(600, 500);
    next.show();
    Open(next, a);
    EXPECT_FALSE(next.Image1->Fitted());
    EXPECT_EQ(next.Image1->Scale(), 2.0);
    Open(next, b);
    EXPECT_TRUE(next.Image1->Fitted()) << "later pictures are seen whole first";
}

TEST_F(DayWork, SavedFilesJoinTheRecentList) {
    Open(form, Write(QStringLiteral("a.bmp"), Pattern(3, 3)));
    // The name is given without an extension and with entry 4, so the save completes it to b.png,
    // and that completed path has to be the one in the list.
    fakes.Files->Answers.push_back(TFileDialogAnswer{folder.filePath(QStringLiteral("b")), 4});
    form.N3->trigger();
    EXPECT_EQ(form.Files().RecentFiles(), QStringList({folder.filePath(QStringLiteral("b.png")),
                                                       folder.filePath(QStringLiteral("a.bmp"))}));
}

// --- The next and the previous picture ------------------------------------------

TEST_F(DayWork, PageKeysWalkTheFolderInNaturalOrderAndAskBeforeLeavingWork) {
    form.show();
    for (const char* name : {"img10.png", "img2.bmp", "IMG1.jpg", "b.gif"})
        Write(QString::fromLatin1(name), Pattern(4, 4));
    // A file that is no picture, lying between the others, which the walk has to pass over.
    QFile text(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    EXPECT_FALSE(form.NextItem->isEnabled()) << "no picture, no folder";
    Open(form, folder.filePath(QStringLiteral("IMG1.jpg")));
    QStringList walked;
    // There are four pictures, so four steps from IMG1.jpg visit the others and end where they
    // began.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&form, Qt::Key_PageDown);
        walked.append(CurrentName());
    }
    EXPECT_EQ(walked, QStringList({"img2.bmp", "img10.png", "b.gif", "IMG1.jpg"}));
    QTest::keyClick(&form, Qt::Key_PageUp);
    EXPECT_EQ(CurrentName(), QStringLiteral("b.gif"));

    form.EffectAction("N29")->trigger();
    fakes.Messages->QuestionAnswer = TMessageAnswer::Cancel;
    form.PreviousItem->trigger();
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
    EXPECT_EQ(fakes.Messages->Shown[0].Text, QStringLiteral("Сохранить изменения в картинке?"));
    EXPECT_EQ(CurrentName(), QStringLiteral("b.gif")) << "cancelled: the work stays";
    EXPECT_TRUE(form.Document().Modified());
    fakes.Messages->QuestionAnswer = TMessageAnswer::No;
    // b.gif is first in natural order, so the step back wraps round to img10.png once the question
    // is answered with "No".
    form.PreviousItem->trigger();
    EXPECT_EQ(CurrentName(), QStringLiteral("img10.png"));
}

// --- The clipboard --------------------------------------------------------------

TEST_F(DayWork, CopyThenPasteGivesTheSameBytesAndPasteIsUndoable) {
    // The clipboard belongs to the whole process and can still hold a picture from an earlier
    // test.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(form.PasteItem->isEnabled()) << "nothing to paste";
    const TBitmap opened = Pattern(7, 5, 9);
    Open(form, Write(QStringLiteral("a.bmp"), opened));
    // Copied before the effect runs, so the clipboard holds the picture as opened while the window
    // goes on to the inverted one.
    form.CopyItem->trigger();
    EXPECT_TRUE(form.PasteItem->isEnabled());
    form.EffectAction("N29")->trigger();
    const TBitmap inverted = form.Document().Picture();

    fakes.Messages->QuestionAnswer = TMessageAnswer::No;
    form.PasteItem->trigger();
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u) << "the save question first";
    EXPECT_TRUE(SamePicture(form.Document().Picture(), opened));
    // A pasted picture has no file and counts as changed from the start, hence the star in the
    // title and the empty path.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Вставленная картинка* — Tavrix"));
    EXPECT_TRUE(form.Document().FilePath().empty());
    form.N18->trigger();
    EXPECT_TRUE(SamePicture(form.Document().Picture(), inverted)) << "undo brings back the picture";
}

// Undo across an open or a paste brings back with the picture its name in the title,
// the file Ctrl+S offers and the folder PgDn walks: a save can no longer write one
// photo over another.
TEST_F(DayWork, UndoAcrossAnOpenOrAPasteBringsBackTheTitleAndTheSaveTarget) {
    form.show();
    const QString first = Write(QStringLiteral("img10.png"), Pattern(6, 4));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("other")));
    const QString second = Write(QStringLiteral("other/img2.bmp"), Pattern(5, 5, 7));
    // Read before any of the work, for the check at the end that this file was not touched.
    const std::vector<std::uint8_t> secondBytes =
        ReadBytes(QFile::encodeName(second).toStdString());
    Open(form, first);
    form.EffectAction("N29")->trigger();
    fakes.Messages->QuestionAnswer = TMessageAnswer::No;
    Open(form, second);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("img2.bmp — Tavrix"));

    // Presses Ctrl+S with no answer queued, so the chooser is cancelled, and returns what it was
    // asked. If the save never reached the chooser, the result is an empty request and the
    // comparisons fail instead of reading an empty vector.
    const auto offeredSave = [this] {
        fakes.Files->Requests.clear();
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier); // cancelled
        return fakes.Files->Requests.empty() ? TFileDialogRequest{} : fakes.Files->Requests.back();
    };
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    // Opening a file adds no undo step of its own. The newest snapshot is the one taken before the
    // effect, so the undo lands on img10.png as it was opened and the title has no star.
    EXPECT_TRUE(SamePicture(form.Document().Picture(), Pattern(6, 4)));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("img10.png — Tavrix")) << "as it was opened";
    TFileDialogRequest request = offeredSave();
    EXPECT_EQ(request.Folder, folder.path());
    EXPECT_EQ(request.FileName, QStringLiteral("img10"));
    EXPECT_EQ(request.FilterIndex, 4) << "PNG";
    EXPECT_TRUE(form.NextItem->isEnabled());

    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    QGuiApplication::clipboard()->setImage(image);
    form.PasteItem->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Вставленная картинка* — Tavrix"));
    EXPECT_FALSE(form.NextItem->isEnabled());
    form.N18->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("img10.png — Tavrix"));
    request = offeredSave();
    EXPECT_EQ(request.FileName, QStringLiteral("img10"));
    EXPECT_TRUE(form.NextItem->isEnabled());

    // Saved where Ctrl+S offers, the picture on screen goes to its own file.
    form.EffectAction("N29")->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("img10.png* — Tavrix"));
    // Plays back the folder, name and entry that the chooser was offered. "img10" with entry 4
    // becomes img10.png, which exists, so the window asks before replacing it.
    fakes.Files->Answers.push_back(
        TFileDialogAnswer{QDir(request.Folder).filePath(request.FileName), request.FilterIndex});
    fakes.Messages->QuestionAnswer = TMessageAnswer::Yes; // replace img10.png
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("img10.png — Tavrix"));
    EXPECT_TRUE(
        SamePicture(ReadPictureFile(TPictureFormat::Png, QFile::encodeName(first).toStdString()),
                    form.Document().Picture()));
    EXPECT_EQ(ReadBytes(QFile::encodeName(second).toStdString()), secondBytes);
}

TEST_F(DayWork, PasteTakesAPictureAnotherProgramPut) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(2, 1, QColor(200, 100, 50));
    image.setPixelColor(0, 1, QColor(0, 0, 0, 0)); // transparent: white
    QGuiApplication::clipboard()->setImage(image);
    // Nothing is open yet, so this paste needs no answer to a save question.
    form.PasteItem->trigger();
    const TBitmap& pasted = form.Document().Picture();
    ASSERT_EQ(pasted.Width(), 3);
    EXPECT_EQ(pasted.Pixel(0, 0), RGBColor(10, 20, 30));
    EXPECT_EQ(pasted.Pixel(2, 1), RGBColor(200, 100, 50));
    EXPECT_EQ(pasted.Pixel(0, 1), RGBColor(255, 255, 255));
    EXPECT_FALSE(form.NextItem->isEnabled()) << "a pasted picture has no folder";

    // Text on the clipboard is no picture.
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    // The item follows the content of the clipboard as it changes, without a menu being opened.
    EXPECT_FALSE(form.PasteItem->isEnabled());
}

TEST_F(DayWork, NewCommandsHaveHintsWithTheirKeys) {
    // No effect has run in this window, so the repeat still has its neutral caption in the hint.
    const struct {
        QAction* action;
        const char* hint;
    } cases[] = {
        {form.NextItem, "Следующая картинка [PgDown]"},
        {form.PreviousItem, "Предыдущая картинка [PgUp]"},
        {form.CopyItem, "Копировать картинку [Ctrl+C]"},
        {form.PasteItem, "Вставить как новую картинку [Ctrl+V]"},
        {form.RepeatItem, "Повторить эффект [Ctrl+F]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.action->toolTip(), QString::fromUtf8(c.hint));
}
