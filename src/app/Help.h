#pragma once
#include "Services.h"

#include <QString>

namespace tavrix {

// Where the help file lies: beside the executable, else in ../share/tavrix from
// there (an installed program); the first path when neither holds it.
QString HelpFilePath(const QString& programDir);

// Opens Help.chm from programDir with the shell verb (empty: the default action),
// or warns that it is missing or that nothing on this desktop shows it.
void ShowHelp(QWidget* owner, const QString& programDir, const QString& verb,
              IMessageBoxes& messages, IShell& shell);

// The maker's site in the browser and a new letter to the support; where nothing on
// this desktop opens web pages or writes mail, a message gives the address to copy.
void OpenSite(QWidget* owner, const QString& siteAddress, IShell& shell, IMessageBoxes& messages);
void WriteToSupport(QWidget* owner, const QString& mailAddress, IShell& shell,
                    IMessageBoxes& messages);

} // namespace tavrix
