#pragma once
#include "dialogs/ParameterDialogs.h"

#include <memory>

namespace tavrix {

class TForm1;

// Creates the parameter dialogs for the main window and registers their
// openers with it: previews are taken back through the window's own undo command,
// and errors go to its error report.
std::unique_ptr<TParameterDialogs> CreateParameterDialogs(TForm1& form);

} // namespace tavrix
