#pragma once
#include "document/EffectCommand.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <exception>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

class QKeyEvent;
class QPushButton;
class QSlider;

namespace tavrix {

class PictureDocument;

// What a dialog does when its effect fails.
enum class TDialogErrors {
    Report,            // the error report shows it; the dialog stays open, nothing applied
    DropApplyAndStay,  // silent; a failed apply still counts as applied, the dialog stays open
    DropApplyAndClose, // silent; a failed apply still counts as applied and closes
};

struct TNamedRect {
    std::string_view Name; // object name, "TrackBar1"
    QRect Geometry;
};

struct TLabelPlace {
    std::string_view Text;
    QPoint Position;
};

// Everything that tells one parameter dialog from another besides its command row:
// names, geometry and error policy. Range, start, caption, target and routine come
// from the command row whose Dialog is ClassName.
struct TDialogLayout {
    std::string_view ClassName; // "TForm3"
    QSize ClientSize;
    Qt::Orientation Orientation;
    std::span<const TNamedRect> Sliders; // in the order of TEffectArgs::Positions
    TNamedRect Apply;                    // "Применить"
    TNamedRect Preview;                  // "Просмотр"
    TNamedRect TakeBack;                 // "Отмена"; lies where "Просмотр" lies
    std::span<const TLabelPlace> Labels;
    TDialogErrors Errors;
};

// What the dialogs need from the main window.
struct TDialogCallbacks {
    // The main window's undo command, exactly as the user's Ctrl+Z runs it. When
    // empty, the document's UndoLastEffect runs instead.
    std::function<void()> Undo;
    // The default error report (a message box with the error's text); when empty,
    // errors are dropped.
    std::function<void(std::exception_ptr)> ReportError;
};

// One slider dialog. The preview / take back / apply / close protocol lives here
// once; the six dialogs differ only in their layout and command row.
class TSliderDialog : public QDialog {
    Q_OBJECT
public:
    TSliderDialog(const TDialogLayout& layout, const TEffectCommand& command,
                  PictureDocument& document, TDialogCallbacks callbacks, QWidget* parent = nullptr);

    const TDialogLayout& Layout() const { return layout; }
    const TEffectCommand& Command() const { return command; }

    // The opening command: nothing without a picture (returns false); otherwise a
    // snapshot, Applied cleared, and the dialog shown modally in its rest state.
    // Returns after the dialog has closed. A failed snapshot propagates and the
    // dialog does not open.
    bool Open();
    // The last step of the opening command alone, for a caller that has already
    // checked the picture and pushed the snapshot: Applied cleared, rest state,
    // centred on the parent, shown modally; returns after the dialog has closed.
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

    void SetRestState();
    void RunUndo();
    // Runs the effect with the current positions and repaints; the error, if any,
    // is returned rather than thrown so that each caller applies the policy.
    std::exception_ptr RunEffect();
    void Report(std::exception_ptr error) const;
    // Keeps exceptions out of the event loop: whatever escapes goes to the report.
    template <class Fn> void Guarded(Fn&& body);
    void CenterOnParent();

    const TDialogLayout& layout;
    const TEffectCommand& command;
    PictureDocument& document;
    TDialogCallbacks callbacks;
    std::vector<QSlider*> sliders;
    QPushButton* applyButton = nullptr;
    QPushButton* previewButton = nullptr;
    QPushButton* takeBackButton = nullptr;
    bool applied = false;
};

} // namespace tavrix
