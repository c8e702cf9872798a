#pragma once
#include "Services.h"

#include <functional>

class QWidget;

namespace tavrix {

// Runs command as the one place that reports errors: an exception becomes a
// message box over owner with its text, captioned with the application title, and
// the program carries on. A stopped command is not reported: the user knows.
void RunReported(QWidget* owner, IMessageBoxes& messages, const std::function<void()>& command);

} // namespace tavrix
