// The picture's way in from outside the window (command line, drop), the title that
// names it, and the question before its unsaved effects would be lost.
#include "FakeServices.h"
#include "app/Form1.h"
#include "app/QtServices.h"
#include "app/Translations.h"
#include "formats/PictureFiles.h"
#include "support/TestPictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// No two pixels are alike up to 7 by 5, so a shifted or flipped picture would not pass as the
// same. Pixel (5, 3) is (200, 180, 90); at x = 7 the red would wrap, 280 % 256 = 24.
TBitmap Pattern(int w, int h) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor(x * 40 % 256, y * 60 % 256, 90));
    return b;
}

const QString Unsupported =
    QStringLiteral("Неподдерживаемый формат файла. Откройте картинку BMP, JPEG, GIF, PNG, WebP, "
                   "TIFF, HEIC или AVIF.");

class OpenAndClose : public ::testing::Test {
protected:
    // The fakes are declared before the form because the form is built from their bundle. Members
    // are destroyed in reverse order, so the form also goes before them.
    FakeServices fakes;
    TForm1 form{fakes.Bundle()};
    QTemporaryDir folder;

    // The format alone decides the bytes and the name is free, so a test can put BMP data under a
    // foreign extension. Returns the full path inside the temporary folder.
    QString Write(const QString& name, TPictureFormat format, const TBitmap& picture) {
        const QString path = folder.filePath(name);
        WritePictureFile(format, picture, QFile::encodeName(path).toStdString());
        return path;
    }

    // The effect these tests use to make a picture count as changed; each trigger adds one step
    // for undo.
    QAction* Invert() const { return form.EffectAction("N29"); }
};

// A file manager's drag as Qt delivers it: the window is entered, then dropped on.
void Drop(QWidget& target, const QList<QUrl>& urls) {
    // Both events only point to this data, so it has to live until the second sendEvent returns.
    // sendEvent delivers at once, which makes a local enough.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) return; // refused: Qt sends no drop
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

} // namespace

// The three ways in reach one code path: for every file, the picture and the
// messages come out as the open command's chooser gives them.
TEST_F(OpenAndClose, CommandLineAndDropOpenAsTheMenuDoes) {
    const TBitmap picture = Pattern(6, 4);
    struct Case {
        QString path;
        bool loads;
        QString message; // empty: none; else the text, or "*" for any error text
    };
    // scan.pcx holds good BMP data, so its refusal comes from the name and not from the content.
    // missing.png has a supported name but is never written, so it gets as far as the reading and
    // fails there.
    const Case cases[] = {
        {Write(QStringLiteral("photo.jpeg"), TPictureFormat::Jpeg, picture), true, {}},
        {Write(QStringLiteral("photo.JPE"), TPictureFormat::Jpeg, picture), true, {}},
        {Write(QStringLiteral("photo.jfif"), TPictureFormat::Jpeg, picture), true, {}},
        {Write(QStringLiteral("plain.bmp"), TPictureFormat::Bmp, picture), true, {}},
        {Write(QStringLiteral("scan.pcx"), TPictureFormat::Bmp, picture), false, Unsupported},
        {folder.filePath(QStringLiteral("missing.png")), false, QStringLiteral("*")},
    };
    enum Route { Menu, CommandLine, DropOnWindow };
    for (const Case& c : cases) {
        for (Route route : {Menu, CommandLine, DropOnWindow}) {
            SCOPED_TRACE(c.path.toStdString() + " route " + std::to_string(route));
            // Each file and route gets its own fakes and window, so no queued answer or recorded
            // message reaches the next round.
            FakeServices local;
            TForm1 window(local.Bundle());
            std::ostringstream notes;
            switch (route) {
            case Menu:
                // The answer has to be queued before the trigger, since the chooser asks for it
                // while the command runs.
                local.Files->Answers.push_back(TFileDialogAnswer{c.path, 1});
                window.N2->trigger();
                break;
            case CommandLine:
                window.Files().OpenCommandLineFiles({c.path}, notes);
                break;
            case DropOnWindow:
                Drop(window, {QUrl::fromLocalFile(c.path)});
                break;
            }
            // Notes are for files left over on the command line. One file leaves none, even when
            // it can't be opened: that is told in a message box.
            EXPECT_TRUE(notes.str().empty());
            EXPECT_EQ(window.Document().HasPicture(), c.loads);
            if (c.loads) {
                EXPECT_EQ(window.Document().Picture().Width(), 6);
                EXPECT_EQ(window.windowTitle(),
                          QFileInfo(c.path).fileName() + QStringLiteral(" — Tavrix"));
            }
            if (c.message.isEmpty()) {
                EXPECT_TRUE(local.Messages->Shown.empty());
                continue;
            }
            // Stops the test here if nothing was shown, before the first element is read.
            ASSERT_EQ(local.Messages->Shown.size(), 1u);
            const TShownMessage& shown = local.Messages->Shown[0];
            EXPECT_EQ(shown.Caption, QStringLiteral("Tavrix"));
            // A file that can't be read is an error whose wording is left open; an unsupported
            // kind is a warning with fixed words.
            if (c.message == QStringLiteral("*")) {
                EXPECT_EQ(shown.Kind, TMessageKind::Error);
            } else {
                EXPECT_EQ(shown.Kind, TMessageKind::Warning);
                EXPECT_EQ(shown.Text, c.message);
            }
        }
    }
}

TEST_F(OpenAndClose, OnlyTheFirstFileIsOpenedAndTheRestNoted) {
    const QString first = Write(QStringLiteral("first.bmp"), TPictureFormat::Bmp, Pattern(3, 3));
    const QString second = Write(QStringLiteral("second.bmp"), TPictureFormat::Bmp, Pattern(5, 5));
    std::ostringstream notes;
    form.Files().OpenCommandLineFiles({first, second}, notes);
    // The two pictures differ in size, 3 by 3 and 5 by 5, so opening the wrong one could not go
    // unseen.
    EXPECT_TRUE(SamePicture(form.Document().Picture(), Pattern(3, 3)));
    const std::string noted = notes.str();
    EXPECT_NE(noted.find(second.toStdString()), std::string::npos) << noted;
    // One line break for the one file left over: the opened file gets no line of its own.
    EXPECT_EQ(std::count(noted.begin(), noted.end(), '\n'), 1);

    // No file at all: nothing happens; a drop of something that is no file is refused.
    TForm1 empty(fakes.Bundle());
    empty.Files().OpenCommandLineFiles({}, notes);
    Drop(empty, {QUrl(QStringLiteral("https://example.org/photo.jpg"))});
    EXPECT_FALSE(empty.Document().HasPicture());
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

TEST_F(OpenAndClose, TitleNamesThePictureAndMarksUnsavedEffects) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tavrix"));
    std::ostringstream notes;
    form.Files().OpenCommandLineFiles(
        {Write(QStringLiteral("photo.jpg"), TPictureFormat::Jpeg, Pattern(4, 4))}, notes);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("photo.jpg — Tavrix"));
    // Two effects, so that two undos are needed. The first still leaves the picture one step away
    // from the file and the star stays; only the second takes it off.
    Invert()->trigger();
    Invert()->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("photo.jpg* — Tavrix"));
    form.N18->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("photo.jpg* — Tavrix"));
    form.N18->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("photo.jpg — Tavrix")) << "undone to the file";

    Invert()->trigger();
    // The name has no extension and the title then says copy.png, so the ending comes from the
    // chosen filter, 4.
    fakes.Files->Answers.push_back(TFileDialogAnswer{folder.filePath(QStringLiteral("copy")), 4});
    form.N3->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("copy.png — Tavrix"));
    // The save moved the clean point to the state after the effect. One undo steps behind it, so
    // the picture differs from copy.png and is marked again.
    form.N18->trigger();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("copy.png* — Tavrix")) << "undone past the save";
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

TEST_F(OpenAndClose, ClosingWithUnsavedEffectsAsksFirst) {
    const QString question = QStringLiteral("Сохранить изменения в картинке?");
    struct Case {
        const char* what;
        TMessageAnswer answer;
        // The name is relative and is joined to the temporary folder below. nullopt is a cancelled
        // chooser, and no/such/dir names a folder that doesn't exist, so that save fails.
        std::optional<TFileDialogAnswer> saveAs; // the save chooser's answer after "Да"
        bool closes;
        bool saved;
    };
    // Only two of the five let the window go: dropping the work, and a save that succeeded. A
    // cancelled or failed save keeps the window open, or the work would be lost after a "Да".
    const Case cases[] = {
        {"Нет: the work is dropped", TMessageAnswer::No, std::nullopt, true, false},
        {"Отмена: nothing happens", TMessageAnswer::Cancel, std::nullopt, false, false},
        {"Да, saved", TMessageAnswer::Yes, TFileDialogAnswer{"out", 1}, true, true},
        {"Да, save cancelled", TMessageAnswer::Yes, std::nullopt, false, false},
        {"Да, save failed", TMessageAnswer::Yes, TFileDialogAnswer{"no/such/dir/out", 1}, false,
         false},
    };
    const QString file = Write(QStringLiteral("photo.bmp"), TPictureFormat::Bmp, Pattern(4, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServices local;
        TForm1 window(local.Bundle());
        // The window has to be shown first, as isVisible is what tells below whether it closed.
        window.show();
        std::ostringstream notes;
        window.Files().OpenCommandLineFiles({file}, notes);
        window.EffectAction("N29")->trigger();
        local.Messages->QuestionAnswer = c.answer;
        if (c.saveAs)
            local.Files->Answers.push_back(
                TFileDialogAnswer{folder.filePath(c.saveAs->FileName), c.saveAs->FilterIndex});
        else
            local.Files->Answers.push_back(std::nullopt);
        window.N8->trigger();

        // The question must come first. Later messages are not counted, which leaves room for one
        // about a failed save.
        ASSERT_FALSE(local.Messages->Shown.empty());
        const TShownMessage& asked = local.Messages->Shown[0];
        EXPECT_EQ(asked.Text, question);
        EXPECT_EQ(asked.Caption, QStringLiteral("Tavrix"));
        EXPECT_EQ(asked.Kind, TMessageKind::QuestionOrCancel);
        EXPECT_EQ(window.isVisible(), !c.closes);
        EXPECT_EQ(QFile::exists(folder.filePath(QStringLiteral("out.bmp"))), c.saved);
        // Only a save clears the mark. After "Нет" the window is closed but its document still
        // counts as changed; it can be read because closing doesn't destroy this local window.
        EXPECT_EQ(window.Document().Modified(), !c.saved);
        // Every round looks for the same out.bmp, so one left by the saved case would make the
        // later ones fail.
        QFile::remove(folder.filePath(QStringLiteral("out.bmp")));
    }
}

// Opening another picture over unsaved effects asks as closing does; whatever the
// answer, undo still reaches the first picture as it was before its effect.
TEST_F(OpenAndClose, OpeningOverUnsavedEffectsAsksFirst) {
    const TBitmap first = Pattern(4, 3), second = Pattern(2, 5);
    const QString a = Write(QStringLiteral("A.bmp"), TPictureFormat::Bmp, first);
    const QString b = Write(QStringLiteral("B.bmp"), TPictureFormat::Bmp, second);
    struct Case {
        const char* what;
        TMessageAnswer answer;
        bool saveConfirmed; // the save chooser's answer after "Да"
        bool opens;
    };
    const Case cases[] = {
        {"Нет: B opens, A's effect is dropped", TMessageAnswer::No, false, true},
        {"Отмена: everything stays", TMessageAnswer::Cancel, false, false},
        {"Да, saved: then B opens", TMessageAnswer::Yes, true, true},
        {"Да, save cancelled: everything stays", TMessageAnswer::Yes, false, false},
    };
    const QString saved = folder.filePath(QStringLiteral("out.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServices local;
        TForm1 window(local.Bundle());
        std::ostringstream notes;
        window.Files().OpenCommandLineFiles({a}, notes);
        window.EffectAction("N29")->trigger();
        // Kept before the question, because once B is open the window no longer shows this
        // picture.
        const TBitmap effected = window.Document().Picture();
        local.Messages->QuestionAnswer = c.answer;
        // The answers are queued in the order of the choosers: B is picked first, and the save's
        // chooser follows the question. Where the save is to be cancelled, no second answer is
        // queued.
        local.Files->Answers.push_back(TFileDialogAnswer{b, 1});
        if (c.saveConfirmed)
            local.Files->Answers.push_back(
                TFileDialogAnswer{folder.filePath(QStringLiteral("out")), 1});
        window.N2->trigger();

        ASSERT_EQ(local.Messages->Shown.size(), 1u);
        EXPECT_EQ(local.Messages->Shown[0].Text, QStringLiteral("Сохранить изменения в картинке?"));
        EXPECT_EQ(local.Messages->Shown[0].Kind, TMessageKind::QuestionOrCancel);
        EXPECT_EQ(QFile::exists(saved), c.saveConfirmed);
        if (c.saveConfirmed) {
            // BMP keeps the pixels exactly, so the file can be compared with the picture as it
            // was. This shows that A with its effect was saved, not B.
            const TBitmap written =
                ReadPictureFile(TPictureFormat::Bmp, QFile::encodeName(saved).toStdString());
            EXPECT_TRUE(SamePicture(written, effected));
        }
        EXPECT_TRUE(SamePicture(window.Document().Picture(), c.opens ? second : effected));
        EXPECT_EQ(window.windowTitle(),
                  c.opens ? QStringLiteral("B.bmp — Tavrix") : QStringLiteral("A.bmp* — Tavrix"));
        // One undo is enough in all four cases. Where A stayed it takes back the effect; where B
        // opened it goes straight to A without the effect, even if that effect was saved.
        window.N18->trigger();
        EXPECT_TRUE(SamePicture(window.Document().Picture(), first)) << "undo gives A as it was";
        QFile::remove(saved);
    }
}

// Dropping a file over unsaved effects asks too; a file of another kind is refused
// before any question.
TEST_F(OpenAndClose, DropOverUnsavedEffectsAsksOnlyForAPicture) {
    const QString a = Write(QStringLiteral("A.bmp"), TPictureFormat::Bmp, Pattern(4, 3));
    const QString b = Write(QStringLiteral("B.bmp"), TPictureFormat::Bmp, Pattern(2, 5));
    std::ostringstream notes;
    form.Files().OpenCommandLineFiles({a}, notes);
    Invert()->trigger();
    fakes.Messages->QuestionAnswer = TMessageAnswer::Cancel;
    // notes.txt is never written, yet the answer is the unsupported format and not a reading
    // error, so the name is judged before the file is touched.
    Drop(form, {QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt")))});
    Drop(form, {QUrl::fromLocalFile(b)});
    // One message for each drop. A question raised for the text file as well would make three.
    ASSERT_EQ(fakes.Messages->Shown.size(), 2u);
    EXPECT_EQ(fakes.Messages->Shown[0].Text, Unsupported);
    EXPECT_EQ(fakes.Messages->Shown[1].Kind, TMessageKind::QuestionOrCancel);
    EXPECT_TRUE(form.Document().Modified());
    // A is 4 wide and B is 2, so this tells that A stayed after the cancel.
    EXPECT_EQ(form.Document().Picture().Width(), 4);
}

TEST_F(OpenAndClose, NoQuestionWhenTheWorkIsSavedOrUndone) {
    const QString file = Write(QStringLiteral("photo.bmp"), TPictureFormat::Bmp, Pattern(4, 3));
    // Three ways to have nothing to lose: no effect at all, an effect that was saved, and three
    // effects with as many undos.
    enum Then { Nothing, Saved, UndoneToTheFile };
    for (Then then : {Nothing, Saved, UndoneToTheFile}) {
        SCOPED_TRACE(int(then));
        FakeServices local;
        TForm1 window(local.Bundle());
        window.show();
        std::ostringstream notes;
        window.Files().OpenCommandLineFiles({file}, notes);
        if (then == Saved) {
            window.EffectAction("N29")->trigger();
            local.Files->Answers.push_back(
                TFileDialogAnswer{folder.filePath(QStringLiteral("saved")), 1});
            window.N3->trigger();
        }
        if (then == UndoneToTheFile) {
            for (int i = 0; i < 3; ++i)
                window.EffectAction("N29")->trigger();
            for (int i = 0; i < 3; ++i)
                window.N18->trigger();
        }
        // Closed directly here, while the asking test goes through the N8 command.
        window.close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(local.Messages->Shown.empty());
    }
}

// The real box under an English locale: Qt's catalogue gives its buttons in Russian.
TEST(QtTranslations, StandardButtonsSpeakRussian) {
    // With English as the default locale, Russian button texts can't come from the system's own
    // language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(InstallQtTranslations(*qApp)) << "qt6-translations-l10n is not installed";
    QStringList buttons;
    // Show blocks until the box is answered, so the timer is set before it and fires inside the
    // box's own event loop.
    QTimer::singleShot(0, [&buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* button : box->buttons())
            buttons << button->text().remove(QLatin1Char('&'));
        // The button is found by its role and not by its text, so the box closes whatever language
        // it speaks. Without this click Show would not return.
        box->button(QMessageBox::Cancel)->click();
    });
    const TMessageAnswer answer =
        MakeQtServices().Messages->Show(nullptr, QStringLiteral("Сохранить изменения в картинке?"),
                                        QStringLiteral("Tavrix"), TMessageKind::QuestionOrCancel);
    EXPECT_EQ(answer, TMessageAnswer::Cancel);
    // The order of the buttons depends on the platform's style, so both lists are compared in
    // sorted order.
    buttons.sort();
    EXPECT_EQ(buttons,
              QStringList({QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
}
