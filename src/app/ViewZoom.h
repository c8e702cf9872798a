#pragma once
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace tavrix {

// The zoom steps, as fractions of the picture's own size: 100 % and its doublings
// above, halves and thirds below. Past either end the end step is returned.
double ZoomStepAbove(double scale);
double ZoomStepBelow(double scale);

// Where the picture lies in the image view. Fitted, a picture larger than the view
// is shrunk with its aspect kept and a smaller one keeps its own size; zoomed, it is
// drawn at Scale and a part larger than the view scrolls. No widgets here: the view
// keeps one of these and the tests drive it directly.
struct TViewGeometry {
    QSize Picture;
    QSize View;
    // Centred in the view where it is smaller; top left otherwise.
    bool Center = false;
    bool Fitted = true;
    double Scale = 1.0; // when not fitted
    // The view's top left corner inside the drawn picture, in view pixels.
    QPoint Scroll;

    // The picture as drawn, in view coordinates; it reaches past the view where
    // it scrolls, and is empty without a picture.
    QRect PictureRect() const;
    // The zoom scale, or fitted the scale the picture is drawn at across.
    double EffectiveScale() const;
    QPoint MaxScroll() const;
    void ClampScroll();

    QPointF ViewToPicture(QPointF view) const;
    QPointF PictureToView(QPointF picture) const;

    // Sets View to the part of area the picture is drawn in: all of it when fitted,
    // less a scroll bar of thickness bar along each side a zoomed picture overflows.
    void LayOut(QSize area, int bar);

    // Zooms to scale keeping the picture point under viewPoint where it is, as far
    // as the scroll range allows. Given the area, the view is laid out in it anew
    // at the new scale first, since the zoom may bring scroll bars or take them away.
    void ZoomAbout(double scale, QPointF viewPoint);
    void ZoomAbout(double scale, QPointF viewPoint, QSize area, int bar);
    // Scrolls so that picturePoint lies under viewPoint, as far as the range allows.
    void PlaceAt(QPointF picturePoint, QPointF viewPoint);
    void Fit();

    // The picture pixels that cover viewRect, clipped to the picture: all that a
    // repaint of viewRect has to read.
    QRect SourceRect(const QRect& viewRect) const;

private:
    QSize ZoomedSize() const;
};

} // namespace tavrix
