#include "ViewCommands.h"

#include "Form1.h"
#include "PictureView.h"

#include <QSettings>
#include <utility>

namespace tavrix {

namespace {

// The view's zoom when the window closed: 0 when fitted, else the scale.
const QString ZoomKey = QStringLiteral("View/Zoom");
const QString OriginalLabel = QStringLiteral("Исходная");

} // namespace

TViewCommands::TViewCommands(TForm1& form) : form(form), document(form.Document()) {
    if (const double zoom = QSettings().value(ZoomKey).toDouble(); zoom > 0) startZoom = zoom;
}

void TViewCommands::ShowNewPicture() {
    TPictureView* view = form.Image1;
    if (startZoom)
        view->ZoomTo(*std::exchange(startZoom, std::nullopt), view->ViewCenter());
    else
        view->ZoomToFit();
}

void TViewCommands::KeepZoom() {
    const TPictureView* view = form.Image1;
    QSettings().setValue(ZoomKey, view->Fitted() ? 0.0 : view->Scale());
}

void TViewCommands::Refresh() {
    form.Image1->repaint();
}

void TViewCommands::KeepOriginal() {
    originalBytes = TPageBytes();
    originalPending = true;
}

void TViewCommands::PackOriginal() {
    if (!std::exchange(originalPending, false)) return;
    TPackedLayout layout;
    TPageBytes bytes = PackPicture(document.Picture(), layout);
    originalLayout = std::move(layout);
    originalBytes = std::move(bytes);
}

void TViewCommands::ShowOriginal(bool shown) {
    if (shown == showingOriginal) return;
    TPictureView* view = form.Image1;
    if (shown) {
        if (!document.HasPicture() || (!originalPending && originalBytes.Empty())) return;
        showingOriginal = true;
        if (!originalPending) {
            UnpackPicture(originalLayout, originalBytes.Data(), originalShown);
            view->SetPicture(&originalShown);
        }
        view->SetCornerLabel(OriginalLabel);
    } else {
        showingOriginal = false;
        // A picture not yet changed was shown as it is: nothing to put back.
        if (!originalShown.Empty()) {
            view->SetPicture(&document.Picture());
            originalShown = TBitmap();
        }
        view->SetCornerLabel({});
    }
    view->repaint();
}

} // namespace tavrix
