#include "SliderDialog.h"

#include "document/PictureDocument.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavrix {

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QFont DialogFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int SlidersOf(const TEffectCommand& command) {
    switch (command.Param) {
    case TEffectParam::Slider:
        return 1;
    case TEffectParam::Rgb:
        return 3;
    default:
        return 0;
    }
}

bool IsStop(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ECancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The layout of command's dialog, checked against the command's parameter.
const TSliderDialogLayout& FittingLayout(const TEffectCommand& command) {
    const TSliderDialogLayout* layout = DialogLayoutOf(command);
    if (!layout || SlidersOf(command) != int(layout->Sliders.size()))
        throw std::logic_error("The command " + std::string(command.Id) +
                               " has no dialog that fits it");
    return *layout;
}

QRect Place(const TDialogControl& control) {
    return {control.Left, control.Top, control.Width, control.Height};
}

// The sliders are placed where the dialogs have always had them, reaching a little
// past the client area, where the old trackbars kept their thumbs clear of their
// own edges. Qt's style draws the handle flush with the widget's edge, so the groove
// ends a few pixels in: the handle is whole at either end of the range.
class TInsetSliderStyle : public QProxyStyle {
public:
    static constexpr int Margin = 8;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
            slider && control == CC_Slider) {
            QStyleOptionSlider inset = Inset(*slider);
            return QProxyStyle::subControlRect(control, &inset, part, widget);
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    // The base style draws and hit-tests through subControlRect above, so both follow.
    // A press in the margin counts as a press at the groove's nearer end.
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& point, const QWidget* widget) const override {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
            slider && control == CC_Slider) {
            const QRect r = Inset(*slider).rect;
            const QPoint inside(std::clamp(point.x(), r.left(), r.right()),
                                std::clamp(point.y(), r.top(), r.bottom()));
            return QProxyStyle::hitTestComplexControl(control, option, inside, widget);
        }
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    }

private:
    static QStyleOptionSlider Inset(const QStyleOptionSlider& option) {
        QStyleOptionSlider inset = option;
        if (option.orientation == Qt::Horizontal)
            inset.rect.adjust(Margin, 0, -Margin, 0);
        else
            inset.rect.adjust(0, Margin / 2, 0, -Margin / 2);
        return inset;
    }
};

QStyle* InsetSliderStyle() {
    // One for the program; the application owns it and outlives every dialog.
    static QPointer<TInsetSliderStyle> style;
    if (!style) {
        style = new TInsetSliderStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// A slider that tells where its handle is, for the value tooltip.
class TValueSlider : public QSlider {
public:
    TValueSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
        setStyle(InsetSliderStyle());
    }
    QRect HandleRect() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
};

} // namespace

TSliderDialog::TSliderDialog(const TEffectCommand& command, TPictureDocument& document,
                             TDialogCallbacks callbacks, QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      command(command), layout(FittingLayout(command)), document(document),
      callbacks(std::move(callbacks)) {
    const TSliderRange& range = command.Dialog->Range;

    setObjectName(Text(layout.ClassName));
    setWindowTitle(Text(command.Caption));
    setFont(DialogFont());
    setFixedSize(layout.ClientSize.Width, layout.ClientSize.Height);
    setModal(true);

    for (const TDialogControl& place : layout.Sliders) {
        auto* slider = new TValueSlider(layout.Vertical ? Qt::Vertical : Qt::Horizontal, this);
        slider->setObjectName(Text(place.Name));
        slider->setGeometry(Place(place));
        slider->setRange(range.Min, range.Max);
        slider->setValue(range.Start);
        slider->setPageStep(2);
        if (layout.Vertical) {
            // Position 0 sits at the top, and the up arrow moves the thumb up.
            slider->setInvertedAppearance(true);
            slider->setInvertedControls(true);
        }
        sliders.push_back(slider);
        // The label says the value at all times; the tooltip at the handle follows
        // the eye while the slider moves.
        connect(slider, &QSlider::valueChanged, this, [this, slider] {
            WriteValues();
            ShowValue(slider);
        });
        connect(slider, &QSlider::sliderPressed, this, [this, slider] { ShowValue(slider); });
    }
    if (command.Dialog->Words)
        for (const TDialogControl& place : layout.Values) {
            auto* label = new QLabel(this);
            label->setObjectName(Text(place.Name));
            label->setGeometry(Place(place));
            label->setAlignment(Qt::AlignCenter);
            valueLabels.push_back(label);
        }
    WriteValues();
    for (const TDialogLabel& place : layout.Labels) {
        auto* label = new QLabel(Text(place.Text), this);
        label->move(place.Left, place.Top);
        label->adjustSize();
    }

    auto makeButton = [this](const TDialogControl& place, const char* caption) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(Text(place.Name));
        button->setGeometry(Place(place));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    applyButton = makeButton(layout.Apply, "Применить");
    previewButton = makeButton(layout.Preview, "Просмотр");
    takeBackButton = makeButton(layout.TakeBack, "Отмена");
    connect(applyButton, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(previewButton, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(takeBackButton, &QPushButton::clicked, this, [this] { TakeBackClick(); });
    SetRestState();
}

bool TSliderDialog::Previewing() const {
    return !takeBackButton->isHidden();
}

TEffectArgs TSliderDialog::Args() const {
    TEffectArgs args;
    for (std::size_t i = 0; i < sliders.size(); ++i)
        args.Positions[i] = sliders[i]->value();
    return args;
}

void TSliderDialog::ShowModal() {
    applied = false;
    SetRestState();
    CenterOnParent();
    exec();
}

QString TSliderDialog::ValueText(int index) const {
    return QString::fromStdString(Spec().TextAt(Slider(index)->value()));
}

QLabel* TSliderDialog::ValueLabel(int index) const {
    return std::size_t(index) < valueLabels.size() ? valueLabels[std::size_t(index)] : nullptr;
}

void TSliderDialog::WriteValues() {
    for (std::size_t i = 0; i < valueLabels.size() && i < sliders.size(); ++i)
        valueLabels[i]->setText(ValueText(int(i)));
}

void TSliderDialog::ShowValue(QSlider* slider) {
    if (!Spec().Words || !isVisible()) return;
    const QRect handle = static_cast<const TValueSlider*>(slider)->HandleRect();
    const QPoint at = layout.Vertical ? QPoint(handle.right(), handle.top())
                                      : QPoint(handle.left(), handle.bottom());
    QToolTip::showText(slider->mapToGlobal(at),
                       QString::fromStdString(Spec().TextAt(slider->value())), slider);
    // Qt puts the tip below and right of the point, where it would cover the
    // buttons under a lying slider: that tip goes above the slider instead, and a
    // standing slider's tip level with the top of its handle.
    for (QWidget* tip : QApplication::topLevelWidgets()) {
        if (tip->objectName() != QLatin1String("qtooltip_label") || !tip->isVisible()) continue;
        const QPoint corner = slider->mapToGlobal(handle.topLeft());
        if (layout.Vertical)
            tip->move(slider->mapToGlobal(handle.topRight()) + QPoint(2, 0));
        else
            tip->move(corner.x(), slider->mapToGlobal(QPoint(0, 0)).y() - tip->height() - 2);
    }
}

void TSliderDialog::SetRestState() {
    takeBackButton->hide();
    previewButton->show();
}

void TSliderDialog::RunUndo() {
    if (callbacks.Undo)
        callbacks.Undo();
    else
        document.TakeBackLastEffect();
}

std::exception_ptr TSliderDialog::RunEffect() {
    std::exception_ptr error;
    const TEffectArgs args = Args();
    const auto work = [&] { document.RunRoutine(command, args); };
    try {
        if (callbacks.RunWork)
            callbacks.RunWork(work);
        else
            work();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && IsStop(error)) return error;
    // Also after a failure: the picture may hold part of the effect.
    if (document.OnChanged) document.OnChanged();
    return error;
}

void TSliderDialog::Report(std::exception_ptr error) const {
    if (callbacks.ReportError) callbacks.ReportError(error);
}

template <class Fn> void TSliderDialog::Guarded(Fn&& body) {
    try {
        body();
    } catch (...) {
        Report(std::current_exception());
    }
}

void TSliderDialog::PreviewClick() {
    Guarded([this] {
        document.PushUndoSnapshot();
        if (std::exception_ptr error = RunEffect()) {
            if (IsStop(error)) {
                // Stopped by the user: as if "Просмотр" had not been pressed.
                document.DiscardSnapshot();
                return;
            }
            // A failed preview is taken back at once, so that "Отмена" never shows
            // without a finished preview on the picture.
            RunUndo();
            if (layout.Errors == TDialogErrors::Report) Report(error);
            return;
        }
        previewButton->hide();
        takeBackButton->show();
    });
}

void TSliderDialog::TakeBackClick() {
    Guarded([this] {
        RunUndo();
        SetRestState();
    });
}

void TSliderDialog::ApplyClick() {
    Guarded([this] {
        // The preview as it was, to put back when the user stops the apply.
        std::optional<TBitmap> preview;
        std::uint64_t previewState = 0;
        if (Previewing()) {
            preview = document.Picture();
            previewState = document.State();
            // Never apply on top of the effect's own preview.
            RunUndo();
            // The preview is gone now, whatever the effect does next: a later close
            // must not take back one snapshot too many.
            SetRestState();
        }
        std::exception_ptr error = RunEffect();
        if (error && IsStop(error)) {
            // Back to the moment before "Применить": the dialog stays open.
            if (preview) {
                document.PushUndoSnapshot();
                document.RestoreState(std::move(*preview), previewState);
                previewButton->hide();
                takeBackButton->show();
            }
            return;
        }
        if (error && layout.Errors == TDialogErrors::Report) {
            Report(error);
            return;
        }
        applied = true;
        SetRestState();
        if (error && layout.Errors == TDialogErrors::DropApplyAndStay) return;
        close();
    });
}

void TSliderDialog::FormClose() {
    if (applied) return;
    Guarded([this] {
        RunUndo();
        SetRestState();
    });
}

// The close box, Esc and the close after "Применить" all end here.
void TSliderDialog::done(int result) {
    if (isVisible()) FormClose();
    QDialog::done(result);
}

void TSliderDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    // Nothing else: a focused button takes Enter and Space itself, and Enter on a
    // slider must not click a default button (there is none).
    event->ignore();
}

void TSliderDialog::CenterOnParent() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) return;
    // The frame is known only once the window exists.
    if (!testAttribute(Qt::WA_WState_Created)) create();
    QRect frame = frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveLeft(std::max(available.left(),
                                std::min(frame.left(), available.right() - frame.width() + 1)));
        frame.moveTop(std::max(available.top(),
                               std::min(frame.top(), available.bottom() - frame.height() + 1)));
    }
    move(frame.topLeft());
}

} // namespace tavrix
