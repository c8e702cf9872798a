#pragma once

class QCoreApplication;

namespace tavrix {

// Makes Qt's system locale Russian for dates, numbers and sizes, which Qt's file
// chooser writes in the system's words whatever the default locale says. Qt reads
// them from the environment: call this before the application object is made. The
// other categories keep what the user set.
void UseRussianSystemLocale();

// Loads Qt's own Russian catalogue (qtbase), so that the standard buttons and
// dialogs speak the program's language whatever the system's locale says. False
// when the catalogue is not installed: those texts then stay in English.
bool InstallQtTranslations(QCoreApplication& application);

} // namespace tavrix
