/*
 * Turns an action's caption into its tooltip, without access-letter ampersands and with any
 * shortcut in brackets.
 */
#include "WindowTexts.h"

#include <QAction>
#include <QKeySequence>

namespace tavrix {

void SetHint(QAction* action) {
    QString caption = action->text();
    // Doubled ampersands hide as \x01 while single ones are removed: "R&&D &x" becomes "R&D x".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const QString keys = action->shortcut().toString(QKeySequence::NativeText);
    action->setToolTip(keys.isEmpty() ? caption : caption + QStringLiteral(" [") + keys + u']');
}

} // namespace tavrix
