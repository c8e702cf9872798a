#include "AccessLetters.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace tavrix {

namespace {

// Where the caption's letter goes, or -1 for a caption without letters: free
// initials of words come first, since that is where a user looks for the underline.
qsizetype AccessPosition(const QString& caption, const QSet<QChar>& taken) {
    auto free = [&](qsizetype i) {
        return caption[i].isLetterOrNumber() && !taken.contains(caption[i].toLower());
    };
    for (qsizetype i = 0; i < caption.size(); ++i)
        if ((i == 0 || caption[i - 1].isSpace()) && free(i)) return i;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (free(i)) return i;
    // A long menu runs out of letters: a shared one moves between its items on
    // each press rather than choosing, which still beats no letter at all.
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber()) return i;
    return -1;
}

// The letter an "&" already marks in caption; a doubled "&&" is a plain ampersand.
qsizetype MarkedPosition(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] != QLatin1Char('&')) return i + 1;
        ++i;
    }
    return -1;
}

void AssignToActions(const QList<QAction*>& actions) {
    QStringList captions;
    QList<QAction*> named;
    for (QAction* action : actions) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        captions << action->text();
        named << action;
    }
    const QStringList marked = WithAccessLetters(captions);
    for (qsizetype i = 0; i < named.size(); ++i) {
        named[i]->setText(marked[i]);
        if (QMenu* menu = named[i]->menu()) AssignToActions(menu->actions());
    }
}

} // namespace

QStringList WithAccessLetters(const QStringList& captions) {
    QSet<QChar> taken;
    for (const QString& caption : captions)
        if (const qsizetype at = MarkedPosition(caption); at >= 0)
            taken.insert(caption[at].toLower());
    QStringList marked;
    for (const QString& caption : captions) {
        if (MarkedPosition(caption) >= 0) {
            marked << caption;
            continue;
        }
        QString text = caption;
        const qsizetype at = AccessPosition(text, taken);
        if (at >= 0) {
            taken.insert(text[at].toLower());
            text.insert(at, QLatin1Char('&'));
        }
        marked << text;
    }
    return marked;
}

void AssignAccessLetters(QMenuBar* bar) {
    AssignToActions(bar->actions());
}

} // namespace tavrix
