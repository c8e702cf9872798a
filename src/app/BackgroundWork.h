#pragma once
// Long commands run on a worker thread while the GUI thread keeps every window
// drawn. The windows take no other command meanwhile: input is held back from the
// first moment and delivered, in the order it came, once the work has ended, so
// commands and messages follow one another exactly as if all ran on one thread.
#include <cstdint>
#include <functional>

class QWidget;

namespace tavrix {

// Work that runs longer than this shows its progress and "Отмена"; shorter work
// shows nothing, so quick commands do not flicker.
inline constexpr int ProgressDelayMs = 300;

// Runs work on a worker thread and returns once it has ended; an exception from the
// work comes out here, on the GUI thread. totalRows is what the work's band loops
// will report when done; work that learns its measure only as it goes announces it
// with ExpectRows (platform/Parallel.h), and until some measure is known the bar
// only shows that the work goes on. After ProgressDelayMs a progress window with "Отмена" appears
// over owner's window and the controls of the other windows are shown disabled.
// "Отмена", Esc or closing a window asks the work to stop; it then ends with
// ECancelled at its next check. A window's close is delivered after the work, like
// any other held input. Called while work already runs (from a timer), the work
// runs at once on this thread.
void RunInBackground(QWidget* owner, const std::function<void()>& work, std::int64_t totalRows = 0);

// True while RunInBackground waits for work.
bool BackgroundWorkRunning();

} // namespace tavrix
