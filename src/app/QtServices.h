#pragma once
#include "Services.h"

namespace tavrix {

// The services a real run uses: Qt's own file, message and colour dialogs, the
// desktop's URL handler, the default printer and the update check's HTTP client.
TServices MakeQtServices();

} // namespace tavrix
