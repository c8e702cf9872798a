#include "Help.h"

#include <QDir>
#include <QFileInfo>

namespace tavrix {

QString HelpFilePath(const QString& programDir) {
    return programDir + QDir::separator() + QStringLiteral("Help.chm");
}

void ShowHelp(QWidget* owner, const QString& programDir, const QString& verb,
              IMessageBoxes& messages, IShell& shell) {
    const QString path = HelpFilePath(programDir);
    if (!QFileInfo(path).isFile()) {
        messages.Show(owner, QStringLiteral("Не найден файл помощи!"), QStringLiteral("Внимание!"),
                      TMessageKind::Warning);
        return;
    }
    shell.Open(path, verb);
}

void OpenSite(const QString& siteAddress, IShell& shell) {
    shell.Open(siteAddress, QStringLiteral("open"));
}

void WriteToSupport(const QString& mailAddress, IShell& shell) {
    shell.Open(QStringLiteral("mailto:") + mailAddress, QStringLiteral("open"));
}

} // namespace tavrix
