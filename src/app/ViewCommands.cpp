/*
 * Keeps the main window's view in step with the document: it picks a new picture's zoom, stores
 * the zoom in QSettings for the next run, and swaps the opened original in and out. The view is
 * handed bare pointers, so originalShown holds the lent original for as long as the view has it.
 */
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
    // The exchange empties startZoom as it reads it, so later pictures are fitted.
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

void TViewCommands::ShowOriginal(bool shown) {
    if (shown == showingOriginal) return;
    TPictureView* view = form.Image1;
    if (shown) {
        if (!document.HasOriginal()) return;
        showingOriginal = true;
        if (!document.IsOriginal()) {
            originalShown = document.OriginalPicture();
            view->SetPicture(originalShown.get());
        }
        view->SetCornerLabel(OriginalLabel);
    } else {
        showingOriginal = false;
        // A picture not yet changed was shown as it is: nothing to put back.
        if (originalShown) {
            // The view is moved to the current picture before reset gives up the original it was
            // pointing at.
            view->SetPicture(&document.Picture());
            originalShown.reset();
        }
        view->SetCornerLabel({});
    }
    view->repaint();
}

} // namespace tavrix
