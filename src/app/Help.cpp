#include "Help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace tavrix {

void DesktopShell::Open(const QString& target, const QString& verb) {
    // The Linux desktop knows one action per type, its default, so "open" and no
    // verb both come down to it.
    (void)verb;
    const QUrl url = QFileInfo(target).isAbsolute() ? QUrl::fromLocalFile(target)
                                                    : QUrl(target, QUrl::TolerantMode);
    QDesktopServices::openUrl(url);
}

QString HelpFilePath(const QString& programDir) {
    return programDir + QDir::separator() + QStringLiteral("Help.chm");
}

void ShowHelp(const QString& programDir, const QString& verb, IMessageBoxes& messages,
              IShell& shell) {
    const QString path = HelpFilePath(programDir);
    if (!QFileInfo(path).isFile()) {
        messages.Show(TMessageKind::Warning, QStringLiteral("Внимание!"),
                      QStringLiteral("Не найден файл помощи!"));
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
