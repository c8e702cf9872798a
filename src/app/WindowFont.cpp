/*
 * Makes window fonts at a pixel size, using a family registered from font files when they exist
 * and the system's general font otherwise.
 */
#include "WindowFont.h"

#include <QFile>
#include <QFontDatabase>

namespace tavrix {

namespace {

QString RegisterWindowFontFamily() {
    const char* const files[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                 "/usr/share/wine/fonts/tahomabd.ttf"};
    QString family;
    for (const char* file : files) {
        if (!QFile::exists(QLatin1String(file))) continue;
        const int id = QFontDatabase::addApplicationFont(QLatin1String(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The first file to yield a family names it; later files are still registered.
        if (family.isEmpty() && !families.isEmpty()) family = families.first();
    }
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

} // namespace

QFont WindowFont(int pixelSize) {
    // Registration runs once, on the first call, which needs the QGuiApplication to exist.
    static const QString family = RegisterWindowFontFamily();
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace tavrix
