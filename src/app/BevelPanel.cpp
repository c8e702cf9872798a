/*
 * Draws a two-pixel frame as two nested one-pixel rings, the inner one with the outer's two
 * colours swapped.
 */
#include "BevelPanel.h"

#include <QPainter>

namespace tavrix {

TBevelPanel::TBevelPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
}

void TBevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    auto bevel = [&](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn second, so the shared top-right and bottom-left corner pixels take this colour.
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    const QRect outer = rect();
    bevel(outer, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    // In a 100 by 50 panel the outer ring spans 0..99 by 0..49, this one 1..98 by 1..48.
    bevel(outer.adjusted(1, 1, -1, -1), pal.color(QPalette::Light), pal.color(QPalette::Dark));
}

} // namespace tavrix
