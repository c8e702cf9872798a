#pragma once
#include <QFont>

namespace tavrix {

// The font of the program's windows: Tahoma at the given pixel height. Debian's
// fonts-wine ships Tahoma where Qt does not look, so it is registered on first use
// when present; without it the system's sans font stands in.
QFont WindowFont(int pixelSize);

} // namespace tavrix
