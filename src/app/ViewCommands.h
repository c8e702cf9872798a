#pragma once
#include "platform/Bitmap.h"

#include <memory>
#include <optional>

namespace tavrix {

class TForm1;
class TPictureDocument;

// What the main window's view shows and at what zoom: a new picture's first zoom,
// the zoom kept for the next run, the refresh, and the comparison with the picture
// as it was opened.
class TViewCommands {
public:
    // Takes the zoom the last run ended with, for its first picture.
    explicit TViewCommands(TForm1& form);

    // A newly opened picture is seen whole first; the first of a run at the zoom the
    // last run ended with.
    void ShowNewPicture();
    // The zoom ShowNewPicture gives the next picture; none when it fits it.
    std::optional<double> StartZoom() const { return startZoom; }
    // Kept for the next run: 0 when fitted, else the scale.
    void KeepZoom();
    void Refresh();

    // Shows the picture as it was opened instead of the current one, or back. It
    // lends the view the original for as long as it is shown, and ends by
    // itself when the picture changes.
    void ShowOriginal(bool shown);
    bool ShowingOriginal() const { return showingOriginal; }

private:
    TForm1& form;
    TPictureDocument& document;
    // The document's original while the comparison shows it: unpacked, or the
    // document's own copy while that is not packed yet.
    std::shared_ptr<const TBitmap> originalShown;
    bool showingOriginal = false;
    // The zoom the last run ended with, for the first picture of this one; none
    // when that view was fitted.
    std::optional<double> startZoom;
};

} // namespace tavrix
