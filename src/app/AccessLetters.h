#pragma once
#include <QString>
#include <QStringList>

class QMenuBar;

namespace tavrix {

// Gives each caption an access letter ("&Файл") that no earlier caption of the list
// took: the first free initial of one of its words, else its first free letter, else
// (a list longer than the alphabet) its first letter, shared. A caption keeps every character it
// had; one with a letter marked already keeps it, and "&&" stays a plain ampersand.
QStringList WithAccessLetters(const QStringList& captions);

// The menu titles, and the items of each menu, get their letters as one list each.
void AssignAccessLetters(QMenuBar* bar);

} // namespace tavrix
