/*
 * Drives the resize and crop dialogs through their own widgets and reads back what a user or
 * caller would see. Each test fills a dialog first, by Reset with a picture size or by ShowRect
 * with a size and a rectangle, then sets spin boxes and combo boxes, whose signals run the
 * recalculation before the setter returns. Results come back through Choice for resizing and
 * through callbacks for cropping. Qt needs a QApplication to exist before such a dialog is
 * constructed.
 */
#include "dialogs/CropDialog.h"
#include "dialogs/ResizeDialog.h"
#include "dialogs/SelectionGeometry.h"
#include "platform/Bitmap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <vector>

using namespace tavrix;

namespace {

bool OkEnabled(const TResizeDialog& dialog) {
    return dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled();
}

} // namespace

// The dialog follows the user's typing: the other side in proportion, the size in
// pixels and megabytes, percent as well as pixels.
TEST(ResizeDialog, WorksOutTheNewSizeAsTheUserTypes) {
    TResizeDialog dialog;
    dialog.Reset({4000, 3000});
    EXPECT_EQ(dialog.KeepProportionsBox()->isChecked(), true);
    EXPECT_EQ(dialog.ResamplingBox()->currentText(), QStringLiteral("Ланцош (лучшее качество)"));
    EXPECT_EQ(dialog.ResamplingBox()->count(), 3);
    // At three bytes a pixel this is 36,000,000 bytes, and dividing by 1048576 gives 34.3.
    EXPECT_EQ(dialog.SummaryLabel()->text(),
              QStringLiteral("Новый размер: 4000 × 3000 пикселей, 34,3 МБ"));

    dialog.WidthBox()->setValue(2000);
    EXPECT_EQ(dialog.HeightBox()->value(), 1500);
    dialog.HeightBox()->setValue(1001); // 1334.67 across
    EXPECT_EQ(dialog.WidthBox()->value(), 1335);
    EXPECT_EQ(dialog.SummaryLabel()->text(),
              QStringLiteral("Новый размер: 1335 × 1001 пикселей, 3,8 МБ"));

    dialog.UnitBox()->setCurrentIndex(1); // percent: the same size, written otherwise
    // 1335 of 4000 is 33.375 % and 1001 of 3000 is 33.367 %, so switching the unit must convert
    // each side by itself and not derive one from the other.
    EXPECT_DOUBLE_EQ(dialog.WidthBox()->value(), 33.38);
    EXPECT_DOUBLE_EQ(dialog.HeightBox()->value(), 33.37);
    dialog.WidthBox()->setValue(37);
    EXPECT_DOUBLE_EQ(dialog.HeightBox()->value(), 37);
    dialog.ResamplingBox()->setCurrentIndex(2);
    const auto choice = dialog.Choice();
    // A refused size gives an empty Choice, so stop before the dereference; 37 % of 4000 × 3000 is
    // 1480 × 1110.
    ASSERT_TRUE(choice);
    EXPECT_EQ(*choice, (TResizeArgs{1480, 1110, TResampling::Nearest}));

    dialog.KeepProportionsBox()->setChecked(false);
    dialog.UnitBox()->setCurrentIndex(0);
    dialog.HeightBox()->setValue(10);
    EXPECT_EQ(dialog.WidthBox()->value(), 1480);
    EXPECT_EQ(dialog.Choice()->Height, 10);
}

TEST(ResizeDialog, RefusesASizeBeyondTheLimitAndStatesIt) {
    const QLocale russian(QLocale::Russian);
    const QString limit = russian.toString(qlonglong(MaxBitmapPixels));
    struct Case {
        double width, height;
        bool allowed;
    };
    const Case cases[] = {
        {1, 1, true},
        {MaxBitmapSide, 4096, true}, // just under the pixel count
        {MaxBitmapSide, 4097, false},
        {MaxBitmapSide + 1, 1, false}, // a side too long
        {17000, 17000, false},
    };
    TResizeDialog dialog;
    dialog.Reset({400, 300});
    // With proportions kept, setting the height would overwrite the width just set.
    dialog.KeepProportionsBox()->setChecked(false);
    for (const Case& c : cases) {
        // setValue clamps to the box's range, so the boxes have to accept more than MaxBitmapSide
        // for the row one pixel beyond it to be refused.
        dialog.WidthBox()->setValue(c.width);
        dialog.HeightBox()->setValue(c.height);
        EXPECT_EQ(OkEnabled(dialog), c.allowed) << c.width << " x " << c.height;
        EXPECT_EQ(dialog.Choice().has_value(), c.allowed);
        EXPECT_EQ(dialog.SummaryLabel()->text().contains(limit), !c.allowed)
            << dialog.SummaryLabel()->text().toStdString();
    }
    // A percentage that rounds to nothing is refused as well.
    dialog.UnitBox()->setCurrentIndex(1);
    // 0.1 % of the 400 pixel width is 0.4, which rounds to zero.
    dialog.WidthBox()->setValue(0.1);
    EXPECT_FALSE(OkEnabled(dialog));
}

// The numbers are fitted to the picture and the aspect as they are typed, and a
// rectangle shown from outside writes no numbers back.
TEST(CropDialog, TypedNumbersAreFittedAndReported) {
    TCropDialog dialog;
    std::vector<QRect> typed;
    std::vector<int> aspects;
    dialog.OnRectTyped = [&](const QRect& rect) { typed.push_back(rect); };
    dialog.OnAspectChosen = [&](int choice) { aspects.push_back(choice); };
    dialog.ShowRect({200, 100}, {10, 20, 30, 40});
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(dialog.XBox()->value(), 10);
    EXPECT_EQ(dialog.HeightBox()->value(), 40);
    EXPECT_EQ(dialog.AspectBox()->count(), qsizetype(AspectChoices().size()));

    dialog.WidthBox()->setValue(500);
    // One edit gives one report, even though 500 is cut to the 190 pixels between x = 10 and the
    // border at 200.
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed.back(), QRect(10, 20, 190, 40));
    dialog.AspectBox()->setCurrentText(QStringLiteral("1:1"));
    ASSERT_EQ(aspects.size(), 1u);
    EXPECT_EQ(AspectChoices()[std::size_t(aspects[0])].Caption, "1:1");
    EXPECT_EQ(typed.back(), QRect(10, 20, 80, 80)); // the width leads, stopped by the bottom
    EXPECT_EQ(dialog.Rect(), typed.back());

    QRect cropped;
    dialog.OnCrop = [&](const QRect& rect) { cropped = rect; };
    dialog.CropButton()->click();
    EXPECT_EQ(cropped, QRect(10, 20, 80, 80));
}
