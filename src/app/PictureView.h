#pragma once
#include "ViewZoom.h"
#include "formats/DisplayColour.h"
#include "platform/Bitmap.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

namespace tavrix {

// The image view of the main window. It opens fitted: a picture larger than the
// view is shrunk to fit with its aspect kept, a smaller one is drawn at its own
// size; from the first open on it is centred. Ctrl + wheel and the zoom keys
// (Ctrl+plus or Ctrl+=, Ctrl+minus, Ctrl+0 to fit, Ctrl+1 for 100 %) zoom in steps;
// a zoomed picture larger than the view scrolls by the scroll bars, the wheel and
// dragging with the middle button.
//
// The picture is converted once per change, into reused memory, and its colour
// profile (if any) applied to that copy. Below 100 % it is
// drawn from a smooth copy made once per change of picture, zoom or fitted size, on
// a thread of its own, since it reads every pixel of the picture: until the copy is
// there, the pixels nearest to the drawn ones stand in. At 100 % and above only the
// pixels in the repainted part are read, and enlarged pixels are crisp squares.
class TPictureView : public QAbstractScrollArea {
public:
    explicit TPictureView(QWidget* parent = nullptr);
    ~TPictureView() override;

    // The bitmap to show; it stays owned by the caller, who calls PictureChanged
    // after every change of it.
    void SetPicture(const TBitmap* picture);
    void PictureChanged();
    // The same with the picture already converted by Convert, which may run on any
    // thread while the picture holds still: a large photo's conversion then costs
    // the window's thread nothing.
    void PictureChanged(QImage converted);
    // The picture's colours for the screen: converted from the colour profile icc to
    // sRGB when there is one (see TDisplayTransform), else as stored.
    static QImage Convert(const TBitmap& picture, std::span<const std::uint8_t> icc = {});
    // The profile the picture's colours are shown in from the next change on.
    void SetColourProfile(std::span<const std::uint8_t> icc);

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

    // How many smooth copies of the whole picture were asked for.
    int ScaledBuilds() const { return scaledBuilds; }
    // Whether the last repaint of a shrunk picture drew its smooth copy.
    bool LastPaintSmooth() const { return lastPaintSmooth; }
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

private:
    // The zoom state with the picture's size and the drawing area's size as they
    // are now, the scroll bars taken into account.
    TViewGeometry Geometry() const;
    // Brings the scroll bars and the stored scroll offset in line with the geometry.
    void Relayout();
    // Has the smooth copy of this size made, unless it is asked for already.
    void RequestSmoothCopy(QSize size);
    void SmoothCopyMade(const QImage& copy, std::uint64_t ofGeneration);

    const TBitmap* picture = nullptr;
    bool center = false;
    TViewGeometry zoom;
    QImage converted; // the picture at its own size, in the screen's colours
    std::shared_ptr<const TDisplayTransform> display;
    QPixmap scaled; // the smooth copy below 100 %, at PictureRect().size()
    bool scaledValid = false;
    int scaledBuilds = 0;
    bool lastPaintSmooth = false;
    // Counts the changes of the picture, so that a copy of an older one is dropped.
    std::uint64_t generation = 0;
    QSize requestedSize;
    std::uint64_t requestedGeneration = 0;
    std::thread scaler; // makes one smooth copy at a time
    bool scaling = false;
    QRect lastPaintedSource;
    int wheelRest = 0; // wheel turns short of a whole step, kept for the next event
    bool dragging = false;
    QPoint dragFrom;
};

// The picture as a 24-bit image, whatever its pixel format.
QImage BitmapToImage(const TBitmap& bitmap);

} // namespace tavrix
