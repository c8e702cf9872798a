#pragma once
// For tests of work that runs while the window stays live: watching for the
// progress window from the event loop that waits for the work.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tavrix::test {

// The progress window with its "Отмена", when one shows.
inline QWidget* VisibleProgress() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("ProgressForm") && window->isVisible())
            return window;
    return nullptr;
}

// Calls step every few milliseconds from the event loop until it returns true.
class Poll {
public:
    explicit Poll(std::function<bool()> step) {
        QObject::connect(&timer, &QTimer::timeout, [this, step = std::move(step)] {
            if (step()) timer.stop();
        });
        timer.start(5);
    }

private:
    QTimer timer;
};

} // namespace tavrix::test
