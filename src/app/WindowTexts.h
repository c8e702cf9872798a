#pragma once
// Texts and caption helpers the main window's rooms share.
#include <QString>
#include <string_view>

class QAction;

namespace tavrix {

inline const QString ApplicationTitle = QStringLiteral("Tavrix");
inline const QString OpenFirstText = QStringLiteral("Сначала откройте картинку!");

inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A file or effect name inside a menu caption: its ampersands are shown, not taken
// for an access letter.
inline QString MenuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// "Печать [Ctrl+P]": the menu's tips in the toolbar's style.
void SetHint(QAction* action);

} // namespace tavrix
