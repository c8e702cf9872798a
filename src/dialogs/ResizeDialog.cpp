/*
 * Turns typed widths and heights into a pixel size and runs the form that asks for them. The free
 * functions convert between pixels and percent of the original; SideTyped and UnitChosen apply
 * them to the boxes and end in ShowSummary, which also opens or closes the OK button. Percentages
 * and proportions need the original size, so Reset has to come before them, and Ask calls it
 * before showing the form. shownUnit is the unit the boxes are written in, which can lag behind
 * the unit list while a change is handled.
 */
#include "ResizeDialog.h"

#include "effects/Resize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace tavrix {

namespace {

// Far beyond the limit, so that a size too large is typed, seen and refused rather
// than cut short by the box without a word.
constexpr double MostPixels = 1e6;
constexpr double MostPercent = 1e5;

struct TResamplingEntry {
    const char* Caption;
    TResampling Resampling;
};
// The first row is the one selected at the start. Each row's enum value goes into the list as item
// data, so the rows can change order without touching Choice.
constexpr TResamplingEntry ResamplingEntries[] = {
    {"Ланцош (лучшее качество)", TResampling::Lanczos},
    {"Билинейная", TResampling::Bilinear},
    {"Ближайший пиксель", TResampling::Nearest},
};

} // namespace

std::int64_t TypedSide(double value, int originalSide, TSizeUnit unit) {
    // 33.33 percent of 1200 is 399.96, which becomes 400 pixels.
    const double pixels = unit == TSizeUnit::Percent ? originalSide * value / 100 : value;
    return std::llround(pixels);
}

double ProportionalSide(double typed, int typedOriginal, int otherOriginal, TSizeUnit unit) {
    if (unit == TSizeUnit::Percent) return typed;
    // Until the first Reset the original is a default QSize, whose sides are -1, so there is no
    // ratio to follow.
    if (typedOriginal <= 0) return typed;
    // For a 1200 x 800 original, a typed width of 601 gives 400.67, so the height shows 401.
    return double(std::llround(typed * otherOriginal / typedOriginal));
}

double SideInUnit(int pixels, int originalSide, TSizeUnit unit) {
    if (unit == TSizeUnit::Pixels || originalSide <= 0) return pixels;
    // Keeps two decimals, as many as the boxes show in percent: 401 of 1200 pixels is 33.4167,
    // shown as 33.42, and TypedSide turns that back into 401.
    return std::round(pixels * 10000.0 / originalSide) / 100;
}

QString ResizeSummary(std::int64_t width, std::int64_t height) {
    const QLocale russian(QLocale::Russian);
    if (!SizeWithinLimit(width, height))
        return QStringLiteral("Такой размер недоступен: от 1 до %1 пикселей по стороне и не "
                              "больше %2 пикселей всего")
            .arg(russian.toString(MaxBitmapSide), russian.toString(qlonglong(MaxBitmapPixels)));
    // The new picture is 24-bit, its rows padded to four bytes.
    const double bytes = double((width * 3 + 3) & ~std::int64_t(3)) * double(height);
    // The sides are written without digit grouping; the megabytes follow the Russian locale. With
    // the padding, a row of 1201 pixels counts as 3604 bytes instead of 3603.
    return QStringLiteral("Новый размер: %1 × %2 пикселей, %3 МБ")
        .arg(width)
        .arg(height)
        .arg(russian.toString(bytes / (1024.0 * 1024.0), 'f', 1));
}

TResizeDialog::TResizeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ResizeDialog"));
    setWindowTitle(QStringLiteral("Размер картинки"));
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    widthBox = new QDoubleSpinBox(this);
    heightBox = new QDoubleSpinBox(this);
    unitBox = new QComboBox(this);
    // The order matters: Unit() takes index 1 for percent and anything else for pixels.
    unitBox->addItem(QStringLiteral("пикселей"));
    unitBox->addItem(QStringLiteral("процентов"));
    grid->addWidget(new QLabel(QStringLiteral("Ширина:"), this), 0, 0);
    grid->addWidget(widthBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Высота:"), this), 1, 0);
    grid->addWidget(heightBox, 1, 1);
    grid->addWidget(unitBox, 0, 2, 2, 1, Qt::AlignVCenter);
    column->addLayout(grid);

    keepBox = new QCheckBox(QStringLiteral("Сохранять пропорции"), this);
    // Checked before its signal is connected, so SideTyped does not run on a half-built form.
    keepBox->setChecked(true);
    column->addWidget(keepBox);

    auto* form = new QFormLayout;
    resamplingBox = new QComboBox(this);
    for (const TResamplingEntry& entry : ResamplingEntries)
        resamplingBox->addItem(QString::fromUtf8(entry.Caption), int(entry.Resampling));
    form->addRow(QStringLiteral("Пересчёт:"), resamplingBox);
    column->addLayout(form);

    summary = new QLabel(this);
    summary->setWordWrap(true);
    summary->setMinimumWidth(300);
    column->addWidget(summary);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (QDoubleSpinBox* box : {widthBox, heightBox})
        box->setAlignment(Qt::AlignRight);
    connect(widthBox, &QDoubleSpinBox::valueChanged, this, [this] { SideTyped(true); });
    connect(heightBox, &QDoubleSpinBox::valueChanged, this, [this] { SideTyped(false); });
    connect(unitBox, &QComboBox::currentIndexChanged, this, [this] { UnitChosen(); });
    // Turned back on, the proportions follow the width as it stands.
    connect(keepBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on) SideTyped(true);
    });
    // Gives the boxes the range, decimals and suffix of the starting unit. The numbers they hold
    // mean nothing until Reset supplies a picture size.
    UnitChosen();
}

TSizeUnit TResizeDialog::Unit() const {
    return unitBox->currentIndex() == 1 ? TSizeUnit::Percent : TSizeUnit::Pixels;
}

void TResizeDialog::SetSide(QDoubleSpinBox* box, double value) {
    // If the signal got out, the box written here would run SideTyped in turn and overwrite the
    // box being typed in. For a 1000 x 10 original, a width of 1040 gives a height of 10, which
    // would send the width back to 1000.
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

void TResizeDialog::Reset(QSize size) {
    // Stored first because ShowSummary measures percentages against it. In percent both boxes go
    // to 100.
    original = size;
    SetSide(widthBox, SideInUnit(size.width(), size.width(), Unit()));
    SetSide(heightBox, SideInUnit(size.height(), size.height(), Unit()));
    ShowSummary();
}

std::optional<TResizeArgs> TResizeDialog::Ask(QSize size) {
    Reset(size);
    widthBox->setFocus();
    widthBox->selectAll();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Choice();
}

std::optional<TResizeArgs> TResizeDialog::Choice() const {
    const std::int64_t w = TypedSide(widthBox->value(), original.width(), Unit());
    const std::int64_t h = TypedSide(heightBox->value(), original.height(), Unit());
    // Tested before the sides are narrowed to int.
    if (!SizeWithinLimit(w, h)) return std::nullopt;
    return TResizeArgs{int(w), int(h), TResampling(resamplingBox->currentData().toInt())};
}

void TResizeDialog::SideTyped(bool width) {
    // The typed box is left alone and the other one is rewritten. A side that comes out as 0, such
    // as the height for 10 pixels of width on a 3000 x 100 original, is raised to 1 by the box's
    // own minimum.
    if (keepBox->isChecked()) {
        if (width)
            SetSide(heightBox, ProportionalSide(widthBox->value(), original.width(),
                                                original.height(), Unit()));
        else
            SetSide(widthBox, ProportionalSide(heightBox->value(), original.height(),
                                               original.width(), Unit()));
    }
    ShowSummary();
}

void TResizeDialog::UnitChosen() {
    const TSizeUnit unit = Unit();
    // The size stays what it was; only the way it is written changes.
    const std::int64_t w = TypedSide(widthBox->value(), original.width(), shownUnit);
    const std::int64_t h = TypedSide(heightBox->value(), original.height(), shownUnit);
    // Must not change earlier: the boxes were just read in the unit they were written in. The list
    // has already moved on, so Unit() would have taken 1200 pixels for 1200 percent.
    shownUnit = unit;
    const bool percent = unit == TSizeUnit::Percent;
    for (QDoubleSpinBox* box : {widthBox, heightBox}) {
        // Changing the decimals or the range can change the value too: 33.42 becomes 33 when the
        // decimals go. Unblocked, that would run SideTyped while the boxes are half converted.
        const QSignalBlocker quiet(box);
        box->setDecimals(percent ? 2 : 0);
        box->setRange(percent ? 0.01 : 1, percent ? MostPercent : MostPixels);
        box->setSuffix(percent ? QStringLiteral(" %") : QString());
    }
    // Written after the range and decimals, since the box rounds and clamps to those in force.
    // SideInUnit takes an int, so a larger side is capped rather than wrapped.
    SetSide(widthBox,
            SideInUnit(int(std::min<std::int64_t>(w, INT32_MAX)), original.width(), unit));
    SetSide(heightBox,
            SideInUnit(int(std::min<std::int64_t>(h, INT32_MAX)), original.height(), unit));
    ShowSummary();
}

void TResizeDialog::ShowSummary() {
    const std::int64_t w = TypedSide(widthBox->value(), original.width(), Unit());
    const std::int64_t h = TypedSide(heightBox->value(), original.height(), Unit());
    const bool allowed = SizeWithinLimit(w, h);
    summary->setText(ResizeSummary(w, h));
    summary->setStyleSheet(allowed ? QString() : QStringLiteral("color: #b00000"));
    // The same test as in Choice, so OK is open exactly when Choice has a size to return.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(allowed);
}

} // namespace tavrix
