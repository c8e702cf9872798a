#include "PictureCommands.h"

#include "EffectDispatch.h"
#include "Form1.h"
#include "PictureStatus.h"
#include "PictureView.h"
#include "dialogs/CropDialog.h"
#include "dialogs/ResizeDialog.h"
#include "dialogs/SelectionGeometry.h"

#include <QScreen>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tavrix {

namespace {

// The row the crop of the selection and of the crop dialog runs.
const TEffectCommand& CropCommand() {
    const auto rows = PictureCommands();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const TEffectCommand& c) {
        return c.Param == TEffectParam::Crop;
    });
    if (row == rows.end()) throw std::logic_error("the command table has no crop");
    return *row;
}

} // namespace

TPictureCommands::TPictureCommands(TForm1& form) : form(form), document(form.Document()) {}

QSize TPictureCommands::PictureSize() const {
    return {document.Picture().Width(), document.Picture().Height()};
}

void TPictureCommands::RunPictureCommand(const TEffectCommand& command) {
    form.RunGuarded([&] {
        if (!document.HasPicture()) return;
        if (command.Param == TEffectParam::Crop) {
            CropTo(form.Image1->Selection());
            return;
        }
        TEffectArgs args;
        if (command.Param == TEffectParam::Resize) {
            const std::optional<TResizeArgs> size = form.ResizeDialog1->Ask(PictureSize());
            if (!size) return;
            args.Resize = *size;
        }
        Reshape(command, args);
    });
}

void TPictureCommands::CropTo(const QRect& rect) {
    if (!document.HasPicture() || rect.isEmpty()) return;
    TEffectArgs args;
    args.Crop = Bounds(rect.x(), rect.y(), rect.width(), rect.height());
    Reshape(CropCommand(), args);
    form.Image1->DropSelection(); // also after a crop that kept the whole picture
    form.CropDialog1->hide();
}

void TPictureCommands::OpenCropDialog() {
    if (!document.HasPicture()) return;
    TPictureView* view = form.Image1;
    TCropDialog* dialog = form.CropDialog1;
    // The ratio last chosen in the dialog binds the mouse again while it is open.
    view->SetAspectChoice(dialog->AspectChoiceIndex());
    // Without a selection the dialog starts from the largest rectangle of the aspect.
    if (!view->HasSelection()) view->SetSelection(LargestSelection(PictureSize(), view->Aspect()));
    dialog->ShowRect(PictureSize(), view->Selection());
    if (!dialog->isVisible()) PlaceCropDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Beside the window where the screen has room for it, so that the selection stays in
// sight; otherwise over the top right corner of the view.
void TPictureCommands::PlaceCropDialog() {
    TCropDialog* dialog = form.CropDialog1;
    dialog->adjustSize();
    const QSize size = dialog->size();
    const QRect frame = form.frameGeometry();
    QPoint at(frame.right() + 9, frame.top());
    const QScreen* screen = form.screen();
    if (!screen || at.x() + size.width() > screen->availableGeometry().right())
        at = form.Image1->mapToGlobal(QPoint(form.Image1->width() - size.width() - 24, 24));
    dialog->move(at);
}

void TPictureCommands::Reshape(const TEffectCommand& command, const TEffectArgs& args) {
    TWaitCursor wait;
    wait.Show();
    // The routines count the rows of the picture they make themselves.
    form.Effects().RunWork([&] { document.RunCommand(command, args); }, false);
}

TPictureCommands::TWindowOperation TPictureCommands::WindowOperation(std::string_view control) {
    const std::pair<std::string_view, TWindowOperation> operations[] = {
        {"SelectAll1", &TPictureCommands::SelectAll},
        {"SelectNone1", &TPictureCommands::SelectNone},
        {"CropDialog1", &TPictureCommands::OpenCropDialog},
    };
    for (const auto& [name, operation] : operations)
        if (name == control) return operation;
    return nullptr;
}

void TPictureCommands::SelectAll() {
    form.Image1->SelectAll();
}

void TPictureCommands::SelectNone() {
    form.Image1->DropSelection();
}

void TPictureCommands::FollowSelection() {
    TCropDialog* dialog = form.CropDialog1;
    TPictureView* view = form.Image1;
    dialog->OnRectTyped = [view](const QRect& rect) { view->SetSelection(rect); };
    dialog->OnAspectChosen = [view](int choice) { view->SetAspectChoice(choice); };
    dialog->OnCrop = [this](const QRect& rect) { form.RunGuarded([&] { CropTo(rect); }); };
    // The dialog's ratio binds the mouse only while the dialog is open.
    dialog->OnHidden = [view] { view->SetAspectChoice(0); };
    QAction* cropToSelection = form.EffectAction("CropToSelection1");
    cropToSelection->setEnabled(false);
    view->OnSelectionChanged = [this, dialog, view, cropToSelection] {
        cropToSelection->setEnabled(UsableSelection(view->Selection()));
        form.PictureStatus->SelectionChanged();
        if (dialog->isVisible() && view->HasSelection())
            dialog->ShowRect(PictureSize(), view->Selection());
    };
}

void TPictureCommands::PictureResized() {
    TCropDialog* dialog = form.CropDialog1;
    if (dialog && dialog->isVisible() && dialog->PictureSize() != PictureSize()) dialog->hide();
}

} // namespace tavrix
