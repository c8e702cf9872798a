#pragma once
#include <QWidget>

namespace tavrix {

// A plain panel with a lowered outer and a raised inner bevel, one pixel each;
// children are placed inside the two-pixel border.
class TBevelPanel : public QWidget {
public:
    explicit TBevelPanel(QWidget* parent = nullptr);
    static constexpr int BorderWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tavrix
