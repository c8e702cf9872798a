/*
 * Hands the help file, the site and a support letter to the shell. The three openers share one
 * pattern: ask the shell whether it can open the target, and if not, show a message and return
 * without calling Open. Nothing is kept between calls, so the help file is looked up on disk each
 * time.
 */
#include "Help.h"

#include <QDir>
#include <QFileInfo>

namespace tavrix {

QString HelpFilePath(const QString& programDir) {
    const QString beside = programDir + QDir::separator() + QStringLiteral("Help.chm");
    if (QFileInfo(beside).isFile()) return beside;
    // An installed program keeps its data apart from its executables: PREFIX/bin and
    // PREFIX/share/tavrix.
    const QString installed =
        QDir::cleanPath(programDir + QStringLiteral("/../share/tavrix/Help.chm"));
    // cleanPath folds the ".." by text alone: "/usr/bin" gives "/usr/share/tavrix/Help.chm".
    if (QFileInfo(installed).isFile()) return installed;
    return beside;
}

void ShowHelp(QWidget* owner, const QString& programDir, const QString& verb,
              IMessageBoxes& messages, IShell& shell) {
    const QString path = HelpFilePath(programDir);
    // HelpFilePath returns a path even when neither place has the file, so it is tested again
    // here, before the viewer check, to keep the two warnings apart.
    if (!QFileInfo(path).isFile()) {
        messages.Show(owner, QStringLiteral("Не найден файл помощи!"), QStringLiteral("Внимание!"),
                      TMessageKind::Warning);
        return;
    }
    if (!shell.CanOpenFile(path)) {
        messages.Show(owner,
                      QStringLiteral("Для справки нужна программа просмотра CHM, например xchm"),
                      QStringLiteral("Tavrix"), TMessageKind::Warning);
        return;
    }
    shell.Open(path, verb);
}

void OpenSite(QWidget* owner, const QString& siteAddress, IShell& shell, IMessageBoxes& messages) {
    if (!shell.CanOpenAddress(siteAddress)) {
        messages.Show(owner,
                      QStringLiteral("Не найдена программа для просмотра веб-страниц. "
                                     "Скопируйте адрес сайта и откройте его в браузере:\n\n%1")
                          .arg(siteAddress),
                      QStringLiteral("Tavrix"), TMessageKind::Information);
        return;
    }
    shell.Open(siteAddress, QStringLiteral("open"));
}

void WriteToSupport(QWidget* owner, const QString& mailAddress, IShell& shell,
                    IMessageBoxes& messages) {
    // The shell needs the "mailto:" scheme to pick a mail program; the message below shows the
    // bare address, ready to copy.
    const QString mailto = QStringLiteral("mailto:") + mailAddress;
    if (!shell.CanOpenAddress(mailto)) {
        messages.Show(owner,
                      QStringLiteral("Не найдена почтовая программа. Напишите в техническую "
                                     "поддержку по адресу:\n\n%1")
                          .arg(mailAddress),
                      QStringLiteral("Tavrix"), TMessageKind::Information);
        return;
    }
    shell.Open(mailto, QStringLiteral("open"));
}

} // namespace tavrix
