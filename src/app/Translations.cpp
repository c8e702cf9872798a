/*
 * Switches Qt to Russian in two steps: environment variables for the system locale, then the
 * default locale and the qtbase catalogue for a given application object.
 */
#include "Translations.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tavrix {

void UseRussianSystemLocale() {
    // LC_ALL would override every category: what it said becomes the fallback.
    if (const QByteArray all = qgetenv("LC_ALL"); !all.isEmpty()) {
        // LANG ranks below the single categories, so LC_ALL=de_DE.UTF-8 moved there still governs
        // the rest while the three set below win.
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    for (const char* category : {"LC_TIME", "LC_NUMERIC", "LC_MESSAGES"})
        qputenv(category, "ru_RU.UTF-8");
}

bool InstallQtTranslations(QCoreApplication& application) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto* translator = new QTranslator(&application);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Installing does not pass ownership; the application is the parent and would otherwise
        // keep this unused translator until it ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tavrix
