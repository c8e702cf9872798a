/*
 * Builds a fixed-height strip of flat icon buttons at hand-set positions, with no layout to move
 * them. Buttons and separators are children of the strip, which deletes them.
 */
#include "InterimToolbar.h"

#include "IconList.h"

#include <QFrame>
#include <QToolButton>

namespace tavrix {

namespace {

QToolButton* ToolButton(QWidget* strip, const char* name, int x, int icon) {
    auto* button = new QToolButton(strip);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(IconListIcon(icon));
    button->setIconSize(QSize(16, 16));
    // Centred vertically: (33 - 25) / 2 leaves 4 pixels above and below.
    button->setGeometry(x, (TInterimToolbar::StripHeight - 25) / 2, 30, 25);
    return button;
}

void Separator(QWidget* strip, int x) {
    auto* line = new QFrame(strip);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    line->setGeometry(x, (TInterimToolbar::StripHeight - 25) / 2, 2, 25);
}

} // namespace

// Each pair of numbers is the left edge and the icon index. The first group ends at 63 + 30 = 93,
// so the separator at 95 falls in the gap before 99.
TInterimToolbar::TInterimToolbar(QWidget* parent)
    : QWidget(parent),
      MySkinButton1(ToolButton(this, "MySkinButton1", 3, 0)),
      MySkinButton2(ToolButton(this, "MySkinButton2", 33, 1)),
      MySkinButton3(ToolButton(this, "MySkinButton3", 63, 2)),
      MySkinButton4(ToolButton(this, "MySkinButton4", 99, 5)),
      MySkinButton6(ToolButton(this, "MySkinButton6", 128, 4)),
      MySkinButton13(ToolButton(this, "MySkinButton13", 163, 11)),
      MySkinButton12(ToolButton(this, "MySkinButton12", 193, 12)) {
    setObjectName(QStringLiteral("MySkinPanel1"));
    setFixedHeight(StripHeight);
    Separator(this, 95);
    Separator(this, 159);
}

} // namespace tavrix
