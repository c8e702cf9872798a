#pragma once
#include "ViewPyramid.h"
#include "ViewZoom.h"
#include "dialogs/SelectionGeometry.h"
#include "formats/DisplayColour.h"
#include "platform/Bitmap.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPainter;
class QLabel;

namespace tavrix {

// The image view of the main window. It opens fitted: a picture larger than the
// view is shrunk to fit with its aspect kept, a smaller one is drawn at its own
// size; from the first open on it is centred. Ctrl + wheel and the zoom keys
// (Ctrl+plus or Ctrl+=, Ctrl+minus, Ctrl+0 to fit, Ctrl+1 for 100 %) zoom in steps;
// a zoomed picture larger than the view scrolls by the scroll bars, the wheel and
// dragging with the middle button.
//
// The view draws from a pyramid of the picture (see TViewPyramid): level 0 is the
// picture's own rows when it is 24-bit and shown as stored, and the halvings below
// it are made once per change, in bands on every core. Shrunk, the picture is
// drawn with bilinear filtering from the coarsest level still at least the drawn
// size; at 100 % and above from level 0, enlarged pixels as crisp squares. Either
// way a frame reads about as many pixels as it shows.
//
// Dragging with the left button selects a rectangle of whole picture pixels, drawn
// with the rest of the picture dimmed; its corners and edges resize it and dragging
// inside moves it. The selection belongs to the view, not to the picture's history.
class TPictureView : public QAbstractScrollArea {
public:
    explicit TPictureView(QWidget* parent = nullptr);
    ~TPictureView() override;

    // The bitmap to show; it stays owned by the caller, who calls PictureChanged
    // after every change of it. The view reads its rows when it paints.
    void SetPicture(const TBitmap* picture);
    void PictureChanged();
    // The same when only rows [firstRow, endRow) changed, in place.
    void RowsChanged(int firstRow, int endRow);
    // While work on another thread may change or replace the picture, the view draws
    // only from the levels it holds of its own, never from the picture's rows.
    void SetPictureBusy(bool busy);
    bool PictureBusy() const { return busy; }
    // Shows small, a first look at a picture of size full still being read, scaled
    // up to where the full picture will be drawn: centred, fitted or at scale about
    // the middle of the view; the picture and the selection stay as they are underneath.
    // The next PictureChanged replaces it; EndFirstLook, when none came, gives back
    // the picture as it was shown.
    void ShowFirstLook(const TBitmap& small, QSize full, std::optional<double> scale = {});
    void EndFirstLook();
    bool ShowingFirstLook() const { return !firstLook.isNull(); }
    // Called after a first look has been shown.
    std::function<void()> OnFirstLookShown;
    // The picture's colours for the screen: converted from the colour profile icc to
    // sRGB when there is one (see TDisplayTransform), else as stored.
    static QImage Convert(const TBitmap& picture, std::span<const std::uint8_t> icc = {});
    // The profile the picture's colours are shown in from the next change on.
    void SetColourProfile(std::span<const std::uint8_t> icc);

    // A small caption in the top left corner over the picture ("Исходная" while the
    // picture as opened is shown); empty hides it.
    void SetCornerLabel(const QString& text);
    QString CornerLabel() const;

    bool Center() const { return center; }
    void SetCenter(bool value);

    // Zoom. The view point is in the coordinates of the view's drawing area.
    bool Fitted() const { return zoom.Fitted; }
    double Scale() const { return Geometry().EffectiveScale(); }
    void ZoomTo(double scale, QPointF viewPoint);
    void ZoomIn(QPointF viewPoint);
    void ZoomOut(QPointF viewPoint);
    void ZoomToFit();
    // The middle of the drawing area, which the zoom keys zoom about.
    QPointF ViewCenter() const;

    // Where the picture is drawn, in the coordinates of the drawing area; empty when
    // there is nothing to draw. Zoomed, it may reach past the area.
    QRect PictureRect() const { return Geometry().PictureRect(); }
    QPointF ViewToPicture(QPointF viewPoint) const { return Geometry().ViewToPicture(viewPoint); }
    QPointF PictureToView(QPointF picturePoint) const {
        return Geometry().PictureToView(picturePoint);
    }
    QPoint ScrollOffset() const { return Geometry().Scroll; }

    // The selection in picture pixels; empty when there is none. A rectangle set
    // here is clipped to the picture, and an empty one drops the selection. A
    // change of the picture's size drops it too.
    QRect Selection() const { return selection; }
    bool HasSelection() const { return !selection.isEmpty(); }
    void SetSelection(const QRect& rect);
    void DropSelection() { SetSelection({}); }
    void SelectAll();
    // Called after every change of the selection, by the mouse or by the calls above.
    std::function<void()> OnSelectionChanged;
    // Called when the scale the picture is drawn at may have changed: a zoom, a fit,
    // a new picture or a new size of the view.
    std::function<void()> OnZoomChanged;
    // Called as the mouse moves over the view with the picture pixel under it;
    // nothing when it is off the picture or has left the view.
    std::function<void(std::optional<QPoint>)> OnPointerMoved;
    // The entry of AspectChoices that a drag holds; Shift held instead keeps the
    // ratio the selection had when the drag began.
    int AspectChoice() const { return aspectChoice; }
    void SetAspectChoice(int index);
    // The ratio the entry stands for with the picture shown now.
    TAspect Aspect() const;
    // Whether the left button is moving the selection, its edges or a new one.
    bool Selecting() const { return selecting; }
    // What the note beside the selection's corner says: its size while the mouse
    // shapes it, and the ratio held while one is ("40 × 30, пропорции 4:3"); empty
    // when there is nothing to say.
    QString SelectionLabel() const;

    // How many times the pyramid was made whole.
    int PyramidBuilds() const { return pyramidBuilds; }
    const TViewPyramid& Pyramid() const { return pyramid; }
    // How many times the picture was painted.
    int Paints() const { return paints; }
    // Whether the last repaint drew a shrunk picture smoothly, and the level it drew.
    bool LastPaintSmooth() const { return lastPaintSmooth; }
    int LastPaintLevel() const { return lastPaintLevel; }
    // The picture pixels the last repaint drew.
    QRect LastPaintedSource() const { return lastPaintedSource; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Shows the pyramid as it is now in place of a picture of the size before.
    void Replace(QSize before);
    void WrapLevels();
    void PaintPicture(QPainter& painter, const QRect& exposed, const TViewGeometry& g);
    void PaintSelection(QPainter& painter, const TViewGeometry& g) const;
    // The selection as drawn, in the coordinates of the drawing area.
    QRectF SelectionInView(const TViewGeometry& g) const;
    void SelectTo(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    void ShowHandleCursor(QPointF viewPoint);
    // The zoom state with the picture's size and the drawing area's size as they
    // are now, the scroll bars taken into account.
    TViewGeometry Geometry() const;
    int ScrollBarExtent() const;
    // Brings the scroll bars and the stored scroll offset in line with the geometry.
    void Relayout();
    const TBitmap* picture = nullptr;
    bool center = false;
    TViewGeometry zoom;
    std::shared_ptr<const TDisplayTransform> display;
    TViewPyramid pyramid;
    std::vector<QImage> levels; // the pyramid's levels, over its rows without a copy
    QSize shown;                // the size of the picture the pyramid was made of
    QImage firstLook;           // while the full picture is read
    TViewGeometry zoomBeforeFirstLook;
    bool centerBeforeFirstLook = false;
    bool busy = false;
    int pyramidBuilds = 0;
    int paints = 0;
    bool lastPaintSmooth = false;
    int lastPaintLevel = -1;
    QRect lastPaintedSource;
    int wheelRest = 0; // wheel turns short of a whole step, kept for the next event
    bool dragging = false;
    QPoint dragFrom;
    QRect selection;
    int aspectChoice = 0;
    bool selecting = false;
    TSelectionHandle grabbed = TSelectionHandle::None; // None: a new rectangle
    QPointF pressedAt;                                 // in picture coordinates
    QRect selectedThen;                                // the selection when the press came
    TAspect dragAspect;                                // the ratio the drag holds
    QLabel* cornerLabel = nullptr;                     // made when first needed
};

} // namespace tavrix
