#pragma once

class QCoreApplication;

namespace tavrix {

// Loads Qt's own Russian catalogue (qtbase), so that the standard buttons and
// dialogs speak the program's language whatever the system's locale says. False
// when the catalogue is not installed: those texts then stay in English.
bool InstallQtTranslations(QCoreApplication& application);

} // namespace tavrix
