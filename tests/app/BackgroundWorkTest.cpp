// Long commands run off the GUI thread: the window stays live, input waits its
// turn, and a stopped command gives back exactly what was there.
#include "app/BackgroundWork.h"

#include "FakeServices.h"
#include "WorkTestHelpers.h"
#include "app/FileFilters.h"
#include "app/Form1.h"
#include "app/PictureView.h"
#include "formats/PictureFiles.h"
#include "platform/Parallel.h"
#include "skin/MySkinCtrls.h"
#include "support/TestPictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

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
        form.RunEffectCommand(*FindCommandById("invert")); // something unsaved to lose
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
        form.RunEffectCommand(SlowEffect);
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
    form.RunEffectCommand(SlowFailingEffect);

    EXPECT_TRUE(givenWhileRunning);
    ASSERT_EQ(fakes.Messages->Shown.size(), 1u);
    EXPECT_EQ(fakes.Messages->Shown[0].Text, QStringLiteral("Сбой эффекта"));
    EXPECT_EQ(form.Document().History().Count(), 1u) << "the undo waits";
    EXPECT_TRUE(fakes.Files->Requests.empty()) << "the open waits";

    QCoreApplication::processEvents();
    EXPECT_EQ(form.Document().History().Count(), 0u);
    EXPECT_TRUE(SamePicture(form.Document().Picture(), original));
    ASSERT_EQ(fakes.Messages->Shown.size(), 2u);
    EXPECT_EQ(
        fakes.Messages->Shown[1].Text,
        QStringLiteral("Неподдерживаемый формат файла. Откройте картинку BMP, JPEG, GIF или PNG."));
}

// While work runs the window keeps drawing: a resize reaches the view, which scales
// its copy of the picture anew and paints it.
TEST_F(BackgroundWorkTest, TheWindowRepaintsWhileWorkRuns) {
    GivePicture(Noise(40, 800, 5));
    form.Image1->repaint();
    const int buildsBefore = form.Image1->ScaledBuilds();
    QTimer::singleShot(0, &form, [&] { form.resize(form.width() - 40, form.height() - 30); });
    bool painted = false;
    Poll poll([&] {
        painted = BackgroundWorkRunning() && form.Image1->ScaledBuilds() > buildsBefore;
        return painted;
    });
    form.RunEffectCommand(SlowEffect);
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
        fakes.Files->Answers.push_back(
            TFileDialogAnswer{save ? name : name + QStringLiteral(".png"), 4});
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
