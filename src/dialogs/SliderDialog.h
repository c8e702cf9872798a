#pragma once
#include "DialogLayouts.h"
#include "document/EffectCommand.h"

#include <QDialog>
#include <exception>
#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;

namespace tavrix {

class TPictureDocument;

// What the dialogs need from the main window.
struct TDialogCallbacks {
    // How the main window takes a step back for the dialog (a preview, or the
    // snapshot the dialog opened with): an undo that leaves no step to redo. When
    // empty, the document's TakeBackLastEffect runs instead.
    std::function<void()> Undo;
    // The default error report (a message box with the error's text); when empty,
    // errors are dropped.
    std::function<void(std::exception_ptr)> ReportError;
    // Runs the effect's work and returns when it has ended, rethrowing its error;
    // the main window runs it off its thread, where the user can stop it
    // (ECancelled). When empty, the work runs at once.
    std::function<void(const std::function<void()>&)> RunWork;
};

// One slider dialog, made from a command row that has a dialog. The preview / take
// back / apply / close protocol lives here once; the dialogs differ only in
// their rows.
class TSliderDialog : public QDialog {
    Q_OBJECT
public:
    // Throws std::logic_error when the row has no dialog layout or its sliders do not
    // fit the row's parameter.
    TSliderDialog(const TEffectCommand& command, TPictureDocument& document,
                  TDialogCallbacks callbacks, QWidget* parent = nullptr);

    const TEffectCommand& Command() const { return command; }
    const TSliderSpec& Spec() const { return *command.Dialog; }
    const TSliderDialogLayout& Layout() const { return layout; }

    // The last step of the menu command that opens the dialog, after it has found
    // a picture and pushed its snapshot: Applied cleared, rest state, centred on
    // the parent, shown modally; returns after the dialog has closed.
    void ShowModal();

    // Set by "Применить"; tells the close that nothing is to be taken back.
    bool Applied() const { return applied; }
    // "Отмена" visible: exactly one preview is on the picture.
    bool Previewing() const;

    QSlider* Slider(int index) const { return sliders.at(std::size_t(index)); }
    int SliderCount() const { return int(sliders.size()); }
    QPushButton* ApplyButton() const { return applyButton; }
    QPushButton* PreviewButton() const { return previewButton; }
    QPushButton* TakeBackButton() const { return takeBackButton; }

    // What slider index's position means, as its label writes it and its tooltip
    // shows it while it moves.
    QString ValueText(int index) const;
    // The label beside slider index that writes its value; none in a row without
    // a place for it.
    QLabel* ValueLabel(int index) const;

    // The arguments the effect gets now: the slider positions on their own scale.
    TEffectArgs Args() const;

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyClick();
    void PreviewClick();
    void TakeBackClick();
    void FormClose();

    void ShowValue(QSlider* slider);
    void WriteValues();
    void SetRestState();
    void RunUndo();
    // Runs the effect with the current positions and repaints; the error, if any,
    // is returned rather than thrown so that each caller applies the policy. A
    // stopped effect has left the picture as it was and repaints nothing.
    std::exception_ptr RunEffect();
    void Report(std::exception_ptr error) const;
    // Keeps exceptions out of the event loop: whatever escapes goes to the report.
    template <class Fn> void Guarded(Fn&& body);
    void CenterOnParent();

    const TEffectCommand& command;
    const TSliderDialogLayout& layout;
    TPictureDocument& document;
    TDialogCallbacks callbacks;
    std::vector<QSlider*> sliders;
    std::vector<QLabel*> valueLabels;
    QPushButton* applyButton = nullptr;
    QPushButton* previewButton = nullptr;
    QPushButton* takeBackButton = nullptr;
    bool applied = false;
};

} // namespace tavrix
