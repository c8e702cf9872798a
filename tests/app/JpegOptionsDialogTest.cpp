// "Параметры JPEG": where the quality starts, what it remembers, and that the size it
// shows is the size of the file these choices give.
#include "dialogs/JpegOptionsDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

using namespace tavrix;

namespace {

// A stand-in for the encoder: a size that tells the choices apart.
std::size_t FakeSize(const TSaveChoices& c) {
    // The weights keep every mix of quality and ticks apart: 62 with both ticks gives 62000 + 500
    // + 7 = 62507, and the two extras never reach the next 1000. The lossless choice adds nothing.
    return std::size_t(c.Quality) * 1000 + (c.KeepMetadata ? 500 : 0) + (c.StripGps ? 7 : 0);
}

// Shows the dialog, waits for the size of the choices it starts with, then lets act
// press a button.
std::optional<TSaveChoices> AskAndPress(TJpegOptionsDialog& dialog,
                                        const std::function<void()>& act) {
    // The timer has to be set before Ask, which returns only once a button has been pressed. It
    // fires when the event loop turns, so act works on the open dialog, and the captured
    // references stay valid because this function is still waiting in Ask.
    QTimer::singleShot(0, &dialog, [&] {
        // The spy listens before ShownSize is looked at, so a size that is already there needs no
        // wait and a later one is still caught. After 5 seconds act runs in either case.
        QSignalSpy shown(&dialog, &TJpegOptionsDialog::SizeShown);
        if (!dialog.ShownSize()) shown.wait(5000);
        act();
    });
    return dialog.Ask();
}

TEST(JpegOptionsDialog, StartsAtTheRememberedQualityAndRemembersOnlyASave) {
    // Settings outlive a dialog and a test run, so the key goes first; only then is 100 the
    // starting value with nothing remembered.
    QSettings().remove(TJpegOptionsDialog::QualityKey);
    {
        TJpegOptionsDialog dialog(FakeSize);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Параметры JPEG"));
        EXPECT_EQ(dialog.QualitySlider()->value(), 100);
        EXPECT_EQ(dialog.QualityBox()->value(), 100);
        EXPECT_TRUE(dialog.KeepMetadataBox()->isChecked());
        EXPECT_FALSE(dialog.StripGpsBox()->isChecked());
        const auto choices = AskAndPress(dialog, [&] {
            dialog.QualityBox()->setValue(62); // the number moves the slider
            dialog.StripGpsBox()->setChecked(true);
            dialog.SaveButton()->click();
        });
        ASSERT_TRUE(choices);
        EXPECT_EQ(*choices, (TSaveChoices{.Quality = 62, .KeepMetadata = true, .StripGps = true}));
    }
    {
        TJpegOptionsDialog dialog(FakeSize);
        // 62 came in through the number box and was kept by the save. The 10 set below is followed
        // by a cancel, so the third dialog must start at 62 again.
        EXPECT_EQ(dialog.QualitySlider()->value(), 62);
        const auto choices = AskAndPress(dialog, [&] {
            dialog.QualitySlider()->setValue(10);
            dialog.CancelButton()->click();
        });
        EXPECT_FALSE(choices);
    }
    TJpegOptionsDialog dialog(FakeSize);
    EXPECT_EQ(dialog.QualitySlider()->value(), 62);
}

TEST(JpegOptionsDialog, StartsAtTheSourcesQualityAndRemembersTakingThePlaceOut) {
    // 55 is stored so that the test can tell the two sources apart: the picture's own 87 has to
    // win over it.
    QSettings().setValue(TJpegOptionsDialog::QualityKey, 55);
    QSettings().remove(TJpegOptionsDialog::StripGpsKey);
    {
        TJpegOptionsDialog dialog(FakeSize, nullptr, TPictureFormat::Jpeg, {.SourceQuality = 87});
        EXPECT_EQ(dialog.QualitySlider()->value(), 87);
        // isHidden tells whether a child widget was hidden on purpose, so it works on a dialog
        // that is never shown; isVisible would be false for all of them.
        EXPECT_FALSE(dialog.SourceQualityLabel()->isHidden());
        EXPECT_EQ(dialog.SourceQualityLabel()->text(), QStringLiteral("как у исходного: 87"));
        const auto choices = AskAndPress(dialog, [&] {
            dialog.StripGpsBox()->setChecked(true);
            dialog.SaveButton()->click();
        });
        ASSERT_TRUE(choices);
        EXPECT_EQ(choices->Quality, 87);
    }
    // The next picture came from no JPEG: the quality last used, and the place still out,
    // in either format.
    for (const TPictureFormat format : {TPictureFormat::Jpeg, TPictureFormat::Webp}) {
        // No source details are passed here, so 87 can only come from the save above, which
        // replaced the stored 55.
        TJpegOptionsDialog dialog(FakeSize, nullptr, format);
        EXPECT_TRUE(dialog.SourceQualityLabel()->isHidden());
        EXPECT_TRUE(dialog.StripGpsBox()->isChecked());
        if (format == TPictureFormat::Jpeg) {
            EXPECT_EQ(dialog.QualitySlider()->value(), 87);
        }
    }
    // The first test expects this box unticked without clearing the key itself, so the tick must
    // not stay in the settings.
    QSettings().remove(TJpegOptionsDialog::StripGpsKey);
}

TEST(JpegOptionsDialog, OffersToMoveTheBlocksWhereThatIsPossible) {
    const TJpegMoves::TPlan exact{.Exact = true, .Width = 40, .Height = 30};
    const TJpegMoves::TPlan trimmed{.Exact = false, .TrimLeft = 5, .TrimTop = 3};
    // A plan alone is not enough: the last row has an exact one, but the format is WebP and
    // nothing is offered. The trimmed row cuts 5 at the left and 3 at the top, and its caption
    // says 5, not the sum of 8.
    const struct {
        const char* name;
        TPictureFormat format;
        std::optional<TJpegMoves::TPlan> plan;
        const char* caption; // nothing: not offered
        bool on;
        // What Choices must give with the box ticked and unticked. A tick means Auto for an exact
        // plan but Trim where an edge is lost; no tick means Never.
        TLossless checked, unchecked;
    } cases[] = {
        {"exact", TPictureFormat::Jpeg, exact, "Сохранить без потерь (только повороты и обрезка)",
         true, TLossless::Auto, TLossless::Never},
        {"trimmed", TPictureFormat::Jpeg, trimmed, "Без потерь, обрезав край на 5 точек", false,
         TLossless::Trim, TLossless::Never},
        {"edited", TPictureFormat::Jpeg, std::nullopt, nullptr, false, TLossless::Auto,
         TLossless::Auto},
        {"WebP", TPictureFormat::Webp, exact, nullptr, false, TLossless::Auto, TLossless::Auto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJpegOptionsDialog dialog(FakeSize, nullptr, c.format,
                                  {.SourceQuality = 80, .Lossless = c.plan});
        QCheckBox* box = dialog.LosslessBox();
        EXPECT_EQ(box->isHidden(), c.caption == nullptr);
        // The note is out at the start only for the trimmed row, where the box is offered but not
        // ticked.
        EXPECT_EQ(dialog.LosslessNote()->isHidden(), c.caption == nullptr || c.on);
        if (c.caption) {
            EXPECT_EQ(box->text(), QString::fromUtf8(c.caption));
        }
        EXPECT_EQ(box->isChecked(), c.on);
        // The quality counts only for a new encoding.
        EXPECT_EQ(dialog.QualitySlider()->isEnabled(), !c.on);
        EXPECT_EQ(dialog.QualityBox()->isEnabled(), !c.on);
        // With no box to tick, the choice must stay Auto, not the Never of an unticked box.
        if (box->isHidden()) {
            EXPECT_EQ(dialog.Choices().Lossless, TLossless::Auto);
            continue;
        }
        box->setChecked(true);
        EXPECT_EQ(dialog.Choices().Lossless, c.checked);
        EXPECT_FALSE(dialog.QualitySlider()->isEnabled());
        box->setChecked(false);
        EXPECT_EQ(dialog.Choices().Lossless, c.unchecked);
        EXPECT_TRUE(dialog.QualitySlider()->isEnabled());
    }
}

TEST(JpegOptionsDialog, ShowsTheSizeOfThePresentChoicesOnly) {
    // Atomic, so that sizes may be counted on another thread while the test reads the number.
    std::atomic<int> encoded{0};
    TJpegOptionsDialog dialog([&](const TSaveChoices& c) {
        ++encoded;
        return FakeSize(c);
    });
    QSignalSpy shown(&dialog, &TJpegOptionsDialog::SizeShown);
    // The spy is made after the dialog, so the first size has to arrive through the event loop and
    // not from within the constructor.
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(dialog.ShownSize(), FakeSize(dialog.Choices()));
    const QString before = dialog.SizeLabel()->text();
    // A drag across the range: whatever is shown at the end is for where it stopped.
    for (int q = 99; q >= 40; --q)
        dialog.QualitySlider()->setValue(q);
    dialog.KeepMetadataBox()->setChecked(false);
    EXPECT_FALSE(dialog.StripGpsBox()->isEnabled());
    // Sizes of choices already left behind may still come in, so the loop waits until the shown
    // one fits the present choices. An empty ShownSize also differs and keeps it waiting; 5
    // seconds without a signal fail the test.
    while (dialog.ShownSize() != FakeSize(dialog.Choices()))
        ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(*dialog.ShownSize(), FakeSize({.Quality = 40, .KeepMetadata = false}));
    EXPECT_NE(dialog.SizeLabel()->text(), before);
    // The drag makes 60 changes (99 down to 40) and the tick box one more, yet the count, with the
    // first size included, stays under 10.
    EXPECT_LT(encoded.load(), 10); // not one encoding per step of the drag
}

} // namespace
