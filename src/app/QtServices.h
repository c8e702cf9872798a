#pragma once
#include "Services.h"

namespace tavrix {

// The services a real run uses: Qt's own file, message and colour dialogs and the
// desktop's URL handler. The printer and the HTTP client come with the commands
// that need them.
TServices MakeQtServices();

} // namespace tavrix
