/*
 * Turns the choosers' filter text into the entries Qt's file dialogs read, and settles the name a
 * save writes from the format picked.
 */
#include "FileFilters.h"

namespace tavrix {

QStringList QtNameFilters(const QString& filterText) {
    const QStringList parts = filterText.split(QLatin1Char('|'));
    QStringList filters;
    // Labels and patterns come in pairs; a label left without a pattern at the end is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& label = parts[i];
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QString wanted =
            QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        const QString written =
            QLatin1Char('(') + patterns.join(QLatin1Char(';')) + QLatin1Char(')');
        QString shown = label;
        // "Bmp Files (*.bmp)" is cut to "Bmp Files " here, so the common ending below adds one
        // bracket and no second space.
        if (shown.endsWith(written)) shown.chop(written.size());
        if (shown.endsWith(wanted)) shown.chop(wanted.size());
        if (!shown.isEmpty() && !shown.endsWith(QLatin1Char(' '))) shown += QLatin1Char(' ');
        filters << shown + wanted;
    }
    return filters;
}

QString SavedFileName(const QString& chosen, TPictureFormat format) {
    if (FormatFromExtension(ExtensionOfPath(chosen.toStdString())) == format) return chosen;
    return chosen + QString::fromLatin1(ExtensionOf(format));
}

} // namespace tavrix
