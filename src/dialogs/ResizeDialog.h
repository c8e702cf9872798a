#pragma once
#include "document/EffectCommand.h"

#include <QDialog>
#include <QSize>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace tavrix {

// What the size dialog works out as the user types; no widgets, so the tests check
// it directly.
enum class TSizeUnit { Pixels, Percent };

// A typed side in pixels: a percentage of the original side rounded to the nearest
// pixel, a pixel count rounded to a whole one.
std::int64_t TypedSide(double value, int originalSide, TSizeUnit unit);
// The value the other side shows when one side is typed with the proportions kept:
// the same percentage, or the pixels that keep the original's ratio.
double ProportionalSide(double typed, int typedOriginal, int otherOriginal, TSizeUnit unit);
// A side of size shown in unit.
double SideInUnit(int pixels, int originalSide, TSizeUnit unit);
// "Новый размер: 1200 × 800 пикселей, 2,7 МБ" for a size within the editor's limit;
// otherwise the refusal, which states the limit.
QString ResizeSummary(std::int64_t width, std::int64_t height);

// "Размер картинки...": the new width and height in pixels or percent, with the
// proportions kept if the user wishes, and the resampling. A size beyond the limit of
// the pictures the editor opens cannot be confirmed. Made once; the unit, the
// proportions box and the resampling stay as the user left them.
class TResizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TResizeDialog(QWidget* parent = nullptr);

    // Starts from the picture's own size, shown modally; the choice once confirmed.
    std::optional<TResizeArgs> Ask(QSize original);
    // Starts from the picture's own size without showing the dialog.
    void Reset(QSize original);
    // The choice as it stands; nothing while the size is beyond the limit.
    std::optional<TResizeArgs> Choice() const;

    QDoubleSpinBox* WidthBox() const { return widthBox; }
    QDoubleSpinBox* HeightBox() const { return heightBox; }
    QComboBox* UnitBox() const { return unitBox; }
    QCheckBox* KeepProportionsBox() const { return keepBox; }
    QComboBox* ResamplingBox() const { return resamplingBox; }
    QLabel* SummaryLabel() const { return summary; }
    QDialogButtonBox* Buttons() const { return buttons; }

private:
    TSizeUnit Unit() const;
    void SideTyped(bool width);
    void UnitChosen();
    void ShowSummary();
    void SetSide(QDoubleSpinBox* box, double value);

    QSize original;
    TSizeUnit shownUnit = TSizeUnit::Pixels;
    QDoubleSpinBox* widthBox = nullptr;
    QDoubleSpinBox* heightBox = nullptr;
    QComboBox* unitBox = nullptr;
    QCheckBox* keepBox = nullptr;
    QComboBox* resamplingBox = nullptr;
    QLabel* summary = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

} // namespace tavrix
