#pragma once
#include <QIcon>

namespace tavrix {

// The shared list of 16 x 16 icons; a menu item and a toolbar button that do the
// same thing show the same index (0 open, 1 save, 2 print, 4 refresh, 5 undo,
// 11 help, 12 about, 14 exit, 15 site, 16 support mail, 17 update, 18 redo).
inline constexpr int IconListCount = 19;
QIcon IconListIcon(int index);

// The larger pictures of the left-column buttons: "Open48", "Save48", "Print48".
QIcon LargeIcon(const char* name);

// The program's own icon at every size the desktop's hicolor theme gets it in.
QIcon ProgramIcon();

} // namespace tavrix
