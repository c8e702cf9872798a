/*
 * Asks for save options and shows the file size they would give, measured by running the caller's
 * sizeOf on a background thread. A changed choice clears the shown size and starts an estimate
 * unless one is running. The worker posts its answer to the GUI thread, where EstimateDone either
 * shows it or starts again for newer choices. Widgets, busy and shownSize are touched on the GUI
 * thread alone, so they need no lock.
 */
#include "JpegOptionsDialog.h"

#include "platform/Parallel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavrix {

namespace {

QString SizeText(std::size_t bytes) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // With the Russian decimal comma, 1536 bytes read as 1,5 КБ, and 1572864 bytes as 1,50 МБ.
    if (bytes < 1024 * 1024)
        return QStringLiteral("Размер файла: %1 КБ")
            .arg(russian.toString(double(bytes) / 1024.0, 'f', 1));
    return QStringLiteral("Размер файла: %1 МБ")
        .arg(russian.toString(double(bytes) / (1024.0 * 1024.0), 'f', 2));
}

} // namespace

// The parameter sizeOf hides the member of the same name and has been moved from by the time the
// body runs, so the body must not call it.
TJpegOptionsDialog::TJpegOptionsDialog(TSizeOf sizeOf, QWidget* parent, TPictureFormat format)
    : QDialog(parent), sizeOf(std::move(sizeOf)),
      qualityKey(format == TPictureFormat::Webp ? WebpQualityKey : QualityKey) {
    const bool webp = format == TPictureFormat::Webp;
    const std::string_view caption = FormatRow(format).QualityCaption;
    setWindowTitle(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
    auto* layout = new QVBoxLayout(this);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(
        webp ? QStringLiteral("Качество (100 — без потерь):") : QStringLiteral("Качество:"), this));
    slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(1, 100);
    slider->setMinimumWidth(220);
    number = new QSpinBox(this);
    number->setRange(1, 100);
    qualityRow->addWidget(slider, 1);
    qualityRow->addWidget(number);
    layout->addLayout(qualityRow);
    sizeLabel = new QLabel(this);
    layout->addWidget(sizeLabel);
    keepBox =
        new QCheckBox(QStringLiteral("Сохранить сведения о снимке (дата, камера, описание)"), this);
    keepBox->setChecked(true);
    gpsBox = new QCheckBox(QStringLiteral("Убрать место съёмки (GPS)"), this);
    layout->addWidget(keepBox);
    layout->addWidget(gpsBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    saveButton->setDefault(true);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    // A small question, not a window to resize.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const int remembered = QSettings().value(qualityKey, 100).toInt();
    // A stored value that is not a number reads as 0 and, like one outside 1..100, falls back to
    // 100.
    slider->setValue(remembered >= 1 && remembered <= 100 ? remembered : 100);
    number->setValue(slider->value());
    // The two controls drive each other; the loop ends because setValue emits nothing when the
    // value is unchanged. ChoicesChanged hangs on the slider alone, so an edit in either control
    // triggers it once.
    connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
    connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    connect(slider, &QSlider::valueChanged, this, &TJpegOptionsDialog::ChoicesChanged);
    // Without the metadata there is no place to take out.
    connect(keepBox, &QCheckBox::toggled, gpsBox, &QCheckBox::setEnabled);
    connect(keepBox, &QCheckBox::toggled, this, &TJpegOptionsDialog::ChoicesChanged);
    connect(gpsBox, &QCheckBox::toggled, this, &TJpegOptionsDialog::ChoicesChanged);
    connect(saveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it starts the first worker, which needs the widgets and their values in
    // place.
    ChoicesChanged();
}

TJpegOptionsDialog::~TJpegOptionsDialog() {
    // The worker captures this, and destroying a std::thread that is still joinable ends the
    // program. An answer already queued is dropped by Qt along with its receiver.
    StopEstimate();
}

TSaveChoices TJpegOptionsDialog::Choices() const {
    // With the metadata box off, StripGps is false even if its greyed box is still ticked.
    return {.Quality = slider->value(),
            .KeepMetadata = keepBox->isChecked(),
            .StripGps = keepBox->isChecked() && gpsBox->isChecked()};
}

std::optional<TSaveChoices> TJpegOptionsDialog::Ask() {
    // Closing does not stop a running estimate: sizeOf may still be at work after Ask returns,
    // until the dialog is destroyed.
    if (exec() != QDialog::Accepted) return std::nullopt;
    QSettings().setValue(qualityKey, slider->value());
    return Choices();
}

void TJpegOptionsDialog::ChoicesChanged() {
    shownSize.reset();
    sizeLabel->setText(QStringLiteral("Размер файла: …"));
    // One estimate at a time; the one running is followed by one for the latest
    // choices, so a slider dragged across its range costs two encodings, not fifty.
    if (!busy) StartEstimate();
}

void TJpegOptionsDialog::StartEstimate() {
    // The previous worker has already posted its answer, so this wait is short; assigning over a
    // joinable thread would end the program.
    if (worker.joinable()) worker.join();
    busy = true;
    control = std::make_shared<TWorkControl>();
    // Read here because widgets may not be touched from the worker, which gets copies of the
    // choices and of the function.
    const TSaveChoices choices = Choices();
    worker = std::thread([this, choices, work = control, size = sizeOf] {
        std::optional<std::size_t> bytes;
        try {
            const TWorkScope scope(work.get());
            bytes = size(choices);
        } catch (...) {
            // Stopped, or the picture cannot be written: nothing to show.
        }
        if (work->Cancelled()) return;
        QMetaObject::invokeMethod(
            this, [this, choices, bytes] { EstimateDone(choices, bytes); }, Qt::QueuedConnection);
    });
}

void TJpegOptionsDialog::EstimateDone(const TSaveChoices& choices,
                                      std::optional<std::size_t> size) {
    busy = false;
    // If quality went from 100 through 80 to 60 during the first estimate, the answer for 100 is
    // discarded and the next run measures 60. Had it returned to 100, the answer would be used.
    if (!(choices == Choices())) {
        StartEstimate();
        return;
    }
    shownSize = size;
    // A failed estimate leaves the label blank, and SizeShown is still emitted.
    sizeLabel->setText(size ? SizeText(*size) : QString());
    emit SizeShown();
}

void TJpegOptionsDialog::StopEstimate() {
    // Cancelling before the join lets the encoding stop early instead of being waited out.
    if (control) control->Cancel();
    if (worker.joinable()) worker.join();
    busy = false;
}

} // namespace tavrix
