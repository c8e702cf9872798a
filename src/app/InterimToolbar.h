#pragma once
#include <QWidget>

class QToolButton;

namespace tavrix {

// The toolbar strip above the picture, as plain flat buttons until the skinned
// strip replaces it: seven 30 x 25 icon buttons in three groups (open, save,
// print; undo, refresh; help, about) with a thin separator between the groups.
// The main window connects the buttons' clicked signals to its handlers.
class TInterimToolbar : public QWidget {
public:
    explicit TInterimToolbar(QWidget* parent = nullptr);
    static constexpr int StripHeight = 33;

    QToolButton* MySkinButton1;  // open, icon 0
    QToolButton* MySkinButton2;  // save, icon 1
    QToolButton* MySkinButton3;  // print, icon 2
    QToolButton* MySkinButton4;  // undo, icon 5
    QToolButton* MySkinButton6;  // refresh, icon 4
    QToolButton* MySkinButton13; // help, icon 11
    QToolButton* MySkinButton12; // about, icon 12
};

} // namespace tavrix
