#include "BackgroundWork.h"

#include "platform/Parallel.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tavrix {

namespace {

// How often the bar follows the work once it shows.
constexpr int ProgressUpdateMs = 50;

// The small window that shows how far the work has come, with its "Отмена".
class TProgressForm : public QDialog {
public:
    TProgressForm(QWidget* parent, TWorkControl& control)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
          control(control) {
        setObjectName(QStringLiteral("ProgressForm"));
        setWindowTitle(QStringLiteral("Tavrix"));
        auto* column = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("Подождите, идёт работа…"), this);
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("ProgressBar1"));
        bar->setTextVisible(false);
        bar->setMinimumWidth(260);
        // Without a measure the bar runs to and fro, which only says "busy".
        bar->setRange(0, 0);
        cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
        cancelButton->setObjectName(QStringLiteral("CancelButton"));
        // Enter must not stop work that the user did not mean to stop.
        cancelButton->setAutoDefault(false);
        column->addWidget(label);
        column->addWidget(bar);
        column->addWidget(cancelButton, 0, Qt::AlignRight);
        connect(cancelButton, &QPushButton::clicked, this, [this] { this->control.Cancel(); });
        // Esc and the close box end here.
        connect(this, &QDialog::rejected, this, [this] { this->control.Cancel(); });
        Follow();
    }

    // A reader learns how many rows it has only from the file, so the measure may
    // come after the bar has shown.
    void Follow() {
        const std::int64_t total = control.RowsExpected();
        if (total <= 0) return;
        if (bar->maximum() == 0) bar->setRange(0, BarSteps);
        const std::int64_t done = std::clamp<std::int64_t>(control.RowsDone(), 0, total);
        bar->setValue(int(done * BarSteps / total));
    }

private:
    static constexpr int BarSteps = 1000;
    TWorkControl& control;
    QProgressBar* bar = nullptr;
    QPushButton* cancelButton = nullptr;
};

// Application-wide filter installed while work runs: takes every input event meant
// for anything but the progress window off its way and keeps it, to be delivered in
// the same order once the work is over.
class TInputHold : public QObject {
public:
    TWorkControl* Control = nullptr; // of the work that runs now
    QPointer<QWidget> Progress;
    // The modal window when the work started. One that opens during the work (a
    // message posted from another thread) has to be answered, so it takes input.
    QPointer<QWidget> ModalBefore;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!Control || OfWindow(Progress, receiver)) return false;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != ModalBefore && OfWindow(modal, receiver)) return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Esc stops the work even where the window binds it to a command of its
            // own: taken from the shortcuts here, it comes as the key press below.
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Control->Cancel();
                return true;
            }
            Hold(receiver, event);
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            Hold(receiver, event);
            return true;
        case QEvent::Close:
            // A tool tip or a popup closes by itself (a slider's value tip times
            // out): only a window the user closes stops the work.
            if (!IsWindow(receiver) || IsTransient(receiver)) return false;
            // Closing stops the work first; the close itself, and whatever it asks,
            // comes after.
            Control->Cancel();
            Hold(receiver, event);
            event->ignore(); // the window stays open for now
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // What a drag carries is gone by the time the work ends: refuse it.
            event->ignore();
            return true;
        default:
            return false;
        }
    }

    // Delivers what was held, oldest first, until it is all gone or a delivered
    // event has started new work (whose own end picks up the rest).
    void Deliver() {
        deliveryQueued = false;
        while (!Control && !held.empty()) {
            auto [receiver, event] = std::move(held.front());
            held.pop_front();
            if (!receiver) continue;
            // Input for a window that a modal window opened since blocks would have
            // been refused had everything run on one thread; so it goes.
            if (event->type() != QEvent::Close && BlockedByModal(receiver)) continue;
            // A close sent to a widget only asks it; close() is what closes it.
            if (event->type() == QEvent::Close && receiver->isWidgetType())
                static_cast<QWidget*>(receiver.data())->close();
            else
                QCoreApplication::sendEvent(receiver, event.get());
        }
    }

    // After the command that ran the work has returned: what it still does (repaint,
    // report an error) comes before the input that arrived meanwhile.
    void DeliverLater() {
        if (held.empty() || deliveryQueued) return;
        deliveryQueued = true;
        QTimer::singleShot(0, this, [this] { Deliver(); });
    }

private:
    static bool OfWindow(const QWidget* window, QObject* receiver) {
        if (!window) return false;
        if (receiver->isWindowType()) return receiver == window->windowHandle();
        if (!receiver->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(receiver);
        return widget == window || window->isAncestorOf(widget);
    }

    static bool BlockedByModal(QObject* receiver) {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal && !OfWindow(modal, receiver);
    }

    static bool IsWindow(QObject* receiver) {
        if (receiver->isWindowType()) return true;
        return receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow();
    }

    static bool IsTransient(QObject* receiver) {
        const Qt::WindowType type = receiver->isWindowType()
                                        ? static_cast<QWindow*>(receiver)->type()
                                        : static_cast<QWidget*>(receiver)->windowType();
        return type == Qt::ToolTip || type == Qt::Popup;
    }

    void Hold(QObject* receiver, QEvent* event) {
        held.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
    }

    std::deque<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
    bool deliveryQueued = false;
};

TInputHold& InputHold() {
    static auto* hold = new TInputHold; // lives as long as the application's filters
    return *hold;
}

// The controls of every window but the progress one, shown disabled while the
// progress shows; only those that were enabled are enabled again.
class TDisabledControls {
public:
    void Disable(const QWidget* except) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == except || !window->isVisible()) continue;
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isWindow() || !child->isEnabled()) continue;
                child->setEnabled(false);
                disabled.emplace_back(child);
            }
        }
    }
    ~TDisabledControls() {
        for (const QPointer<QWidget>& child : disabled)
            if (child) child->setEnabled(true);
    }

private:
    std::vector<QPointer<QWidget>> disabled;
};

bool running = false;

} // namespace

bool BackgroundWorkRunning() {
    return running;
}

void RunInBackground(QWidget* owner, const std::function<void()>& work, std::int64_t totalRows) {
    if (running) {
        work();
        return;
    }
    TWorkControl control;
    control.ExpectRows(totalRows);
    TInputHold& hold = InputHold();
    running = true;
    hold.Control = &control;
    hold.ModalBefore = QApplication::activeModalWidget();
    qApp->installEventFilter(&hold);

    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::exception_ptr error;
    std::thread worker([&] {
        {
            const TWorkScope scope(&control);
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        }
        finished.store(true);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    std::unique_ptr<TProgressForm> progress;
    std::unique_ptr<TDisabledControls> disabled;
    QTimer follow;
    follow.setInterval(ProgressUpdateMs);
    QObject::connect(&follow, &QTimer::timeout, [&progress] {
        if (progress) progress->Follow();
    });
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, [&] {
        // Over whichever window is modal now (a slider dialog), else it would
        // block the progress window too.
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent && owner) parent = owner->window();
        progress = std::make_unique<TProgressForm>(parent, control);
        hold.Progress = progress.get();
        disabled = std::make_unique<TDisabledControls>();
        disabled->Disable(progress.get());
        progress->show();
        progress->raise();
        progress->activateWindow();
        follow.start();
    });
    delay.start(ProgressDelayMs);

    if (!finished.load()) loop.exec();
    // The loop also ends when the application quits: the work is stopped then.
    if (!finished.load()) control.Cancel();
    worker.join();

    follow.stop();
    delay.stop();
    disabled.reset();
    progress.reset();
    qApp->removeEventFilter(&hold);
    hold.Progress = nullptr;
    hold.Control = nullptr;
    running = false;
    hold.DeliverLater();
    if (error) std::rethrow_exception(error);
}

} // namespace tavrix
