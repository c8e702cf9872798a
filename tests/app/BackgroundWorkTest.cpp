// Long commands run off the GUI thread: the window stays live, input waits its
// turn, and a stopped command gives back exactly what was there.
#include "app/BackgroundWork.h"

#include "FakeServices.h"
#include "WorkTestHelpers.h"
#include "app/FileFilters.h"
#include "app/FirstLookAhead.h"
#include "app/Form1.h"
#include "app/PictureView.h"
#include "formats/PictureFiles.h"
#include "platform/Parallel.h"
#include "skin/MySkinCtrls.h"
#include "support/TestPictures.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Inverts the picture band by band, resting in each band as a heavy effect on a
// large photo would take its time; the picture changes in place, so a stop half
// way leaves it half done.
void SlowInvert(TBitmap& b, const TEffectArgs&) {
    ForEachBand(b.Height(), 4, [&b](int y0, int y1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = b.Row(y);
            for (int i = 0; i < 3 * b.Width(); ++i)
                p[i] = std::uint8_t(255 - p[i]);
        }
    });
}

const TEffectCommand SlowEffect{.Control = "NSlow",
                                .Caption = "slow",
                                .Id = "slow",
                                .Route = TEffectRoute::Picture,
                                .Bitmap = SlowInvert};
const TEffectCommand SlowFailingEffect{.Control = "NSlowFail",
                                       .Caption = "slow",
                                       .Id = "slow-fail",
                                       .Route = TEffectRoute::Picture,
                                       .Bitmap = [](TBitmap& b, const TEffectArgs& a) {
                                           SlowInvert(b, a);
                                           throw std::runtime_error("Сбой эффекта");
                                       }};

class BackgroundWorkTest : public ::testing::Test {
protected:
    FakeServices fakes;
    TForm1 form{fakes.Bundle()};

    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void GivePicture(const TBitmap& picture) {
        form.Document().Picture() = picture;
        form.PictureChanged();
    }
};

} // namespace

// The progress with its "Отмена" appears once the work has run for a while, the
// window's controls show disabled, and each way of stopping leaves the picture,
// its state and the history exactly as before; closing the window stops the work
// first and then asks about the unsaved picture as it always does.
TEST(BackgroundWork, EveryWayOfStoppingGivesBackThePictureBeforeIt) {
    enum class Stop { Button, Escape, CloseWindow };
    for (const Stop stop : {Stop::Button, Stop::Escape, Stop::CloseWindow}) {
        SCOPED_TRACE(int(stop));
        FakeServices fakes;
        TForm1 form(fakes.Bundle());
        form.show();
        form.Document().Picture() = Noise(40, 2000, 7);
        form.PictureChanged();
        form.Effects().RunEffectCommand(*FindCommandById("invert")); // something unsaved to lose
        const TBitmap before = form.Document().Picture();
        const std::uint64_t state = form.Document().State();

        bool progressSeen = false, controlsDisabled = false, barMoved = false;
        Poll poll([&] {
            QWidget* progress = VisibleProgress();
            if (!progress) return false;
            progressSeen = true;
            const auto* bar = progress->findChild<QProgressBar*>();
            if (!bar || bar->value() <= bar->minimum()) return false; // rows come in bands
            barMoved = true;
            controlsDisabled = !form.SpeedButton1->isEnabled() && !form.menuBar()->isEnabled() &&
                               !form.MySkinButton4->isEnabled();
            switch (stop) {
            case Stop::Button:
                QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                                  Qt::LeftButton);
                break;
            case Stop::Escape:
                QTest::keyClick(form.Image1, Qt::Key_Escape);
                break;
            case Stop::CloseWindow:
                form.close();
                break;
            }
            return true;
        });
        form.Effects().RunEffectCommand(SlowEffect);
        QCoreApplication::processEvents(); // what was held back meanwhile

        EXPECT_TRUE(progressSeen && barMoved && controlsDisabled);
        EXPECT_TRUE(SamePicture(form.Document().Picture(), before));
        EXPECT_EQ(form.Document().State(), state);
        EXPECT_EQ(form.Document().History().Count(), 1u);
        EXPECT_EQ(VisibleProgress(), nullptr);
        EXPECT_TRUE(form.SpeedButton1->isEnabled() && form.menuBar()->isEnabled());
        if (stop == Stop::CloseWindow) {
            ASSERT_EQ(fakes.Messages->Shown.size(), 1u); // answered No: closes unsaved
            EXPECT_EQ(fakes.Messages->Shown[0].Kind, TMessageKind::QuestionOrCancel);
            EXPECT_FALSE(form.isVisible());
        } else {
            EXPECT_TRUE(fakes.Messages->Shown.empty());
            EXPECT_TRUE(form.isVisible());
        }
    }
}

// A shortcut and a click given while an effect runs wait until it has ended and
// its error is reported, then run in the order they were given.
TEST_F(BackgroundWorkTest, InputDuringWorkWaitsAndKeepsItsOrder) {
    const TBitmap original = Noise(40, 200, 3);
    GivePicture(original);
    fakes.Files->Answers.push_back(TFileDialogAnswer{QStringLiteral("/tmp/notes.txt"), 1});

    bool givenWhileRunning = false;
    QTimer::singleShot(0, &form, [&] {
        givenWhileRunning = BackgroundWorkRunning();
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier); // undo
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);   // open
    });
    form.Effects().RunEffectCommand(SlowFailingEffect);

    EXPECT_TRUE(givenWhileRunning);
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
    EXPECT_EQ(fakes.Messages->Shown[0].Text, QStringLiteral("Сбой эффекта"));
    EXPECT_EQ(form.Document().History().Count(), 1u) << "the undo waits";
    EXPECT_TRUE(fakes.Files->Requests.empty()) << "the open waits";

    QCoreApplication::processEvents();
    EXPECT_EQ(form.Document().History().Count(), 0u);
    EXPECT_TRUE(SamePicture(form.Document().Picture(), original));
    ASSERT_EQ(fakes.Messages->Shown.size(), 2u);
    EXPECT_EQ(fakes.Messages->Shown[1].Text,
              QStringLiteral(
                  "Неподдерживаемый формат файла. Откройте картинку BMP, JPEG, GIF, PNG, WebP, "
                  "TIFF, HEIC или AVIF."));
}

// A click given during the work for a window that a modal window blocks once the
// work is over (a dialog opened right after it) goes, as it would on one thread.
TEST_F(BackgroundWorkTest, InputForAWindowBlockedAfterTheWorkGoes) {
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.SpeedButton1, Qt::LeftButton); });
    RunInBackground(&form, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    QDialog dialog(&form);
    QTimer::singleShot(100, &dialog, &QDialog::reject);
    dialog.exec();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fakes.Files->Requests.empty()) << "the open did not run";
}

// A slider's value tip that times out while the effect runs closes a window of its
// own; that is no user closing a window, and the effect goes on to its end.
TEST_F(BackgroundWorkTest, ATipClosingByItselfLeavesTheWorkRunning) {
    const TBitmap original = Noise(40, 200, 3);
    GivePicture(original);
    bool tipClosedWhileRunning = false;
    QTimer::singleShot(0, &form, [&] {
        QToolTip::showText(form.mapToGlobal(QPoint(10, 10)), QStringLiteral("60"), &form);
        // What the tip's own timer does when it runs out.
        for (QWidget* tip : QApplication::topLevelWidgets())
            if (tip->objectName() == QLatin1String("qtooltip_label") && tip->isVisible())
                tipClosedWhileRunning = tip->close() && BackgroundWorkRunning();
    });
    form.Effects().RunEffectCommand(SlowEffect);
    EXPECT_TRUE(tipClosedWhileRunning);
    EXPECT_EQ(form.Document().History().Count(), 1u);
    EXPECT_FALSE(SamePicture(form.Document().Picture(), original)) << "the effect was stopped";
}

// While work runs the window keeps drawing: a resize reaches the view, which paints
// the picture from the levels it holds of its own.
TEST_F(BackgroundWorkTest, TheWindowRepaintsWhileWorkRuns) {
    GivePicture(Noise(40, 800, 5));
    form.Image1->repaint();
    const int paintsBefore = form.Image1->Paints();
    QTimer::singleShot(0, &form, [&] { form.resize(form.width() - 40, form.height() - 30); });
    bool painted = false;
    Poll poll([&] {
        painted = BackgroundWorkRunning() && form.Image1->Paints() > paintsBefore;
        return painted;
    });
    form.Effects().RunEffectCommand(SlowEffect);
    EXPECT_TRUE(painted);
}

// Esc while a large picture is saved or opened stops it at once: a save leaves the
// file that was there and no other, an open leaves the picture the user had, and
// neither says anything or renames the window.
TEST_F(BackgroundWorkTest, StoppedSaveAndOpenLeaveEverythingAsItWas) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("photo"));
    const TBitmap large = Noise(3000, 1500, 9);
    WritePictureFile(TPictureFormat::Png, large, QFile::encodeName(name + ".png").toStdString());
    const QByteArray oldFile = [&] {
        QFile file(name + ".png");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    const TBitmap original = Noise(3000, 1500, 4);
    GivePicture(original);

    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "open");
        // The full name: the chooser asked about replacing it, the window does not.
        fakes.Files->Answers.push_back(TFileDialogAnswer{name + QStringLiteral(".png"), 4});
        bool runningWhenStopped = false;
        QTimer::singleShot(0, &form, [&] {
            runningWhenStopped = BackgroundWorkRunning();
            QTest::keyClick(form.Image1, Qt::Key_Escape);
        });
        if (save)
            form.SpeedButton2Click();
        else
            form.SpeedButton1Click();

        EXPECT_TRUE(runningWhenStopped);
        QFile file(name + ".png");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == oldFile);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        EXPECT_TRUE(SamePicture(form.Document().Picture(), original));
        EXPECT_TRUE(fakes.Messages->Shown.empty());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Tavrix"));
    }
}

namespace {

// A JPEG big enough that its whole read takes a while after its first look.
void WriteBigJpeg(const QString& name) {
    TBitmap photo(6000, 4500);
    for (int y = 0; y < photo.Height(); ++y) {
        std::uint8_t* row = photo.Row(y);
        for (int x = 0; x < photo.Width(); ++x) {
            row[3 * x] = std::uint8_t(x / 24);
            row[3 * x + 1] = std::uint8_t(y / 18 + (x >> 3 & 3));
            row[3 * x + 2] = std::uint8_t((x + y) / 42);
        }
    }
    WritePictureFile(TPictureFormat::Jpeg, photo, QFile::encodeName(name).toStdString());
}

} // namespace

// A large JPEG shows its first look while the whole picture is read; a stop then
// gives back the picture, zoom and selection the view had, with nothing said. Read
// to the end, the whole picture replaces the first look.
TEST_F(BackgroundWorkTest, JpegFirstLookShowsDuringTheOpenAndAStopLeavesNoTrace) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("photo.jpg"));
    WriteBigJpeg(name);
    const TBitmap original = Noise(300, 200, 4);
    GivePicture(original);
    form.Image1->ZoomTo(1.0, form.Image1->ViewCenter());
    form.Image1->SetSelection({10, 10, 50, 30});
    const QRect rectBefore = form.Image1->PictureRect();

    int looks = 0;
    bool stop = true;
    form.Image1->OnFirstLookShown = [&] {
        ++looks;
        EXPECT_TRUE(form.Image1->Fitted());
        if (stop) QTest::keyClick(form.Image1, Qt::Key_Escape);
    };
    fakes.Files->Answers.push_back(TFileDialogAnswer{name, 0});
    form.SpeedButton1Click();
    EXPECT_EQ(looks, 1);
    EXPECT_TRUE(SamePicture(form.Document().Picture(), original));
    EXPECT_FALSE(form.Image1->ShowingFirstLook());
    EXPECT_EQ(form.Image1->PictureRect(), rectBefore);
    EXPECT_DOUBLE_EQ(form.Image1->Scale(), 1.0);
    EXPECT_EQ(form.Image1->Selection(), QRect(10, 10, 50, 30));
    EXPECT_TRUE(fakes.Messages->Shown.empty());

    stop = false;
    fakes.Files->Answers.push_back(TFileDialogAnswer{name, 0});
    form.SpeedButton1Click();
    QCoreApplication::processEvents(); // a first look posted late is dropped
    EXPECT_EQ(form.Document().Picture().Width(), 6000);
    EXPECT_FALSE(form.Image1->ShowingFirstLook());
    EXPECT_TRUE(form.Image1->Fitted());
    EXPECT_FALSE(form.Image1->HasSelection());
}

// The first look begun at the program's start, before Qt took its options out of
// the arguments, is the one shown for the file opened, and the reader makes no
// second; it is given once, and only for its own file.
TEST_F(BackgroundWorkTest, FirstLookBegunAtTheStartIsShownForItsOwnFileOnce) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("photo.jpg"));
    WriteBigJpeg(name);
    const std::string path = QFile::encodeName(name).toStdString();
    const char* const args[] = {"tavrix", "-style", "fusion", path.c_str()};

    TFirstLookAhead other(4, args);
    EXPECT_FALSE(other.Take(path + "x").valid());
    EXPECT_TRUE(other.Take(path).valid());
    EXPECT_FALSE(other.Take(path).valid());

    TFirstLookAhead ahead(4, args);
    ahead.Wait(); // at the start a big picture's look is made before the window is up
    int looks = 0;
    form.Image1->OnFirstLookShown = [&] { ++looks; };
    std::ostringstream notes;
    form.Files().OpenCommandLineFiles({name}, notes, &ahead);
    QCoreApplication::processEvents(); // a second look, had one been made, is dropped
    EXPECT_EQ(looks, 1);
    EXPECT_FALSE(ahead.Take(path).valid()); // the open took it
    EXPECT_EQ(form.Document().Picture().Width(), 6000);
    EXPECT_FALSE(form.Image1->ShowingFirstLook());
    EXPECT_TRUE(fakes.Messages->Shown.empty());
    EXPECT_TRUE(notes.str().empty());
}

// A JPEG named on the command line shows its first look where the whole picture
// then comes, centred and at the zoom it opens with, so that nothing moves when the
// picture replaces the look: fitted, and at the zoom the last run closed with.
TEST(BackgroundWork, FirstLookIsDrawnWhereTheWholePictureComes) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("photo.jpg"));
    WriteBigJpeg(name);
    const std::string path = QFile::encodeName(name).toStdString();
    const char* const args[] = {"tavrix", path.c_str()};
    for (const double closedWith : {0.0, 0.05}) {
        SCOPED_TRACE(closedWith);
        QSettings().setValue(QStringLiteral("View/Zoom"), closedWith);
        FakeServices fakes;
        TForm1 form(fakes.Bundle());
        form.resize(700, 500);
        form.show();
        TFirstLookAhead ahead(2, args);
        ahead.Wait();
        std::vector<QRect> looks;
        form.Image1->OnFirstLookShown = [&] { looks.push_back(form.Image1->PictureRect()); };
        std::ostringstream notes;
        form.Files().OpenCommandLineFiles({name}, notes, &ahead);
        ASSERT_EQ(form.Document().Picture().Width(), 6000);
        ASSERT_EQ(looks.size(), 1u);
        const QRect whole = form.Image1->PictureRect();
        EXPECT_EQ(looks[0], whole);
        EXPECT_EQ(form.Image1->Fitted(), closedWith == 0);
        // Centred both ways, where the first look of the first picture used to sit at
        // the top left.
        const QSize view = form.Image1->viewport()->size();
        EXPECT_LE(std::abs(2 * whole.center().x() + 1 - view.width()), 1);
        EXPECT_LE(std::abs(2 * whole.center().y() + 1 - view.height()), 1);
    }
}

// The page is drawn on the worker too; "Отмена" before it is handed to the printer
// prints nothing and says nothing.
TEST(BackgroundWork, StoppedPrintPrintsNothing) {
    struct SlowPrinter final : IPrinter {
        int Pages = 0;
        void PrintStretched(const TBitmap& picture) override {
            ForEachBandInOrder(picture.Height(), 4, [](int, int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
            ++Pages;
        }
    };
    FakeServices fakes;
    TServices services = fakes.Bundle();
    const auto printer = std::make_shared<SlowPrinter>();
    services.Printer = printer;
    TForm1 form(services);
    form.show();
    form.Document().Picture() = Noise(40, 400, 2);
    Poll poll([&] {
        QWidget* progress = VisibleProgress();
        if (!progress) return false;
        QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                          Qt::LeftButton);
        return true;
    });
    form.N6Click();
    EXPECT_EQ(printer->Pages, 0);
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}

// In a real X server, with a long effect on a 12-megapixel picture: the window grown
// while the effect runs is drawn anew, the screenshot showing the picture in the area
// it has grown into, and the progress window is drawn too; "Отмена" then gives back
// the exact picture and history.
TEST(LiveWindowUnderX, WindowIsRedrawnWhileAnEffectRunsAndCancelGivesItBack) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X";
    FakeServices fakes;
    TForm1 form(fakes.Bundle());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.move(0, 0); // room to grow on the screen
    const QColor shown(200, 40, 90);
    form.Document().Picture() = Uniform(4000, 3000, RGBColor(200, 40, 90));
    form.PictureChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form.Image1->repaint();
        return form.Image1->LastPaintSmooth();
    }));
    const TBitmap before = form.Document().Picture();
    const std::uint64_t state = form.Document().State();
    const std::size_t steps = form.Document().History().Count();

    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    QRect oldFrame;
    QElapsedTimer sinceResize;
    bool grownAreaDrawn = false, progressDrawn = false;
    Poll poll([&] {
        QWidget* progress = VisibleProgress();
        if (!progress) return false;
        if (!sinceResize.isValid()) {
            oldFrame = QRect(form.mapToGlobal(QPoint(0, 0)), form.size());
            form.resize(form.width() + 120, form.height() + 90);
            sinceResize.start();
            return false;
        }
        if (sinceResize.elapsed() < 300) return false;
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QPoint corner = form.Image1->viewport()->mapToGlobal(
            form.Image1->PictureRect().bottomRight() - QPoint(4, 4));
        grownAreaDrawn = !oldFrame.contains(corner) && near(shot.pixelColor(corner), shown);
        const QRect box(progress->mapToGlobal(QPoint(0, 0)), progress->size());
        QSet<QRgb> colours;
        for (int y = box.top(); y <= box.bottom(); y += 2)
            for (int x = box.left(); x <= box.right(); x += 2)
                colours.insert(shot.pixel(x, y));
        progressDrawn = colours.size() > 4; // its text, bar and button, not a blank
        QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                          Qt::LeftButton);
        return true;
    });
    form.Effects().RunEffectCommand(SlowEffect);

    EXPECT_TRUE(grownAreaDrawn);
    EXPECT_TRUE(progressDrawn);
    EXPECT_TRUE(SamePicture(form.Document().Picture(), before));
    EXPECT_EQ(form.Document().State(), state);
    EXPECT_EQ(form.Document().History().Count(), steps);
    EXPECT_TRUE(fakes.Messages->Shown.empty());
}
