/*
 * Keeps a crop rectangle in step between number boxes and the owner of the dialog. Numbers from
 * the owner come in through ShowRect and ShowAspect without raising callbacks. Edits by the user
 * go through Typed, which fits them with Fitted, stores the result in current and reports it.
 * Typed does not write the fitted numbers back into the boxes; they appear there when the owner
 * calls ShowRect.
 */
#include "CropDialog.h"

#include "SelectionGeometry.h"
#include "platform/Bitmap.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavrix {

TCropDialog::TCropDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CropDialog"));
    setWindowTitle(QStringLiteral("Обрезка"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto box = [this](int least) {
        auto* spin = new QSpinBox(this);
        spin->setRange(least, MaxBitmapSide);
        spin->setAlignment(Qt::AlignRight);
        spin->setSuffix(QStringLiteral(" пикс."));
        return spin;
    };
    xBox = box(0);
    yBox = box(0);
    widthBox = box(1);
    heightBox = box(1);
    aspectBox = new QComboBox(this);
    // Entries are added in the order of AspectChoices, so a combo index is also an index into that
    // list.
    for (const TAspectChoice& choice : AspectChoices())
        aspectBox->addItem(
            QString::fromUtf8(choice.Caption.data(), qsizetype(choice.Caption.size())));
    form->addRow(QStringLiteral("X:"), xBox);
    form->addRow(QStringLiteral("Y:"), yBox);
    form->addRow(QStringLiteral("Ширина:"), widthBox);
    form->addRow(QStringLiteral("Высота:"), heightBox);
    form->addRow(QStringLiteral("Пропорции:"), aspectBox);
    column->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    cropButton = buttons->addButton(QStringLiteral("Обрезать"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cropping does not close the dialog, and it passes the fitted rectangle, not the raw numbers
    // in the boxes.
    connect(cropButton, &QPushButton::clicked, this, [this] {
        if (OnCrop) OnCrop(Rect());
    });

    connect(xBox, &QSpinBox::valueChanged, this, [this] { Typed(true); });
    connect(yBox, &QSpinBox::valueChanged, this, [this] { Typed(true); });
    connect(widthBox, &QSpinBox::valueChanged, this, [this] { Typed(true); });
    connect(heightBox, &QSpinBox::valueChanged, this, [this] { Typed(false); });
    // The owner hears of the new aspect before the rectangle refitted to it arrives through
    // OnRectTyped.
    connect(aspectBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (OnAspectChosen) OnAspectChosen(index);
        // The rectangle takes the new ratio at once, its width leading.
        Typed(true);
    });
}

void TCropDialog::ShowRect(QSize size, const QRect& rect) {
    picture = size;
    current = rect;
    const int values[] = {rect.x(), rect.y(), rect.width(), rect.height()};
    QSpinBox* boxes[] = {xBox, yBox, widthBox, heightBox};
    for (int i = 0; i < 4; ++i) {
        // Unblocked, setting X would call Typed while the other boxes still held old numbers,
        // overwriting current and reporting a mixed rectangle.
        const QSignalBlocker quiet(boxes[i]);
        boxes[i]->setValue(values[i]);
    }
}

void TCropDialog::ShowAspect(int choice) {
    const QSignalBlocker quiet(aspectBox);
    aspectBox->setCurrentIndex(choice);
}

int TCropDialog::AspectChoiceIndex() const {
    return aspectBox->currentIndex();
}

QRect TCropDialog::Fitted(bool widthLeads) const {
    // A combo box without a selection has index -1, which is taken as entry 0.
    const TAspect aspect =
        ResolveAspect(AspectChoices()[std::size_t(std::max(0, AspectChoiceIndex()))], picture);
    return FitTypedSelection({xBox->value(), yBox->value(), widthBox->value(), heightBox->value()},
                             picture, aspect, widthLeads);
}

void TCropDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Spontaneous events come from the window system, as when minimising; Close and hide() from
    // the program do reach OnHidden.
    if (!event->spontaneous() && OnHidden) OnHidden();
}

QRect TCropDialog::Rect() const {
    return current;
}

void TCropDialog::Typed(bool widthLeads) {
    // Until ShowRect gives a size, picture is the default QSize of -1 by -1, which counts as
    // empty, so edits change nothing and are not reported.
    if (picture.isEmpty()) return;
    current = Fitted(widthLeads);
    if (OnRectTyped) OnRectTyped(current);
}

} // namespace tavrix
