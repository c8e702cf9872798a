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

// Answers the next modal window once it is open: a dialog command first copies the
// picture into the history on the worker, and only then opens its dialog.
inline void WhenModal(std::function<void(QWidget*)> answer) {
    auto* watch = new QTimer;
    QObject::connect(watch, &QTimer::timeout, [watch, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        watch->stop();
        watch->deleteLater();
        answer(modal);
    });
    watch->start(5);
}

} // namespace tavrix::test
