#pragma once
// The rules behind the recent-files list and the next and previous picture: plain
// functions of names, with no window, so that tables of cases can test them.
#include <QString>
#include <QStringList>

namespace tavrix {

// How many pictures the recent-files list keeps.
constexpr int RecentFilesCap = 10;

// Natural order of file names: runs of digits compare by their value (img2 before
// img10), everything else letter by letter with case ignored. Names equal that way
// fall back to a plain comparison, so that the order is total.
bool NaturalLess(const QString& a, const QString& b);

// The list after path was opened or saved: path first, any earlier entry of it
// gone, at most RecentFilesCap entries.
QStringList WithRecentFile(QStringList list, const QString& path);
QStringList WithoutFile(QStringList list, const QString& path);

// Whether the editor opens a file of this name (by its extension, as the open
// command decides).
bool IsPictureName(const QString& fileName);

// The picture step places after current (-1: before) among names, the names of a
// folder's files in any order: only pictures count, in natural order, wrapping at
// the ends. Empty when there is no other picture. current need not be among
// names any more (a file deleted meanwhile): its place in the order is used.
QString NeighbourName(const QStringList& names, const QString& current, int step);

// The same for a file on disk: the neighbour's full path among the files of its folder.
QString NeighbourFile(const QString& path, int step);

} // namespace tavrix
