/*
 * Orders file names the way people read them, keeps the recent-files list in shape and finds the
 * picture beside a given one. NeighbourFile reads the folder and leaves the choice to
 * NeighbourName, which works on names alone and sorts with NaturalLess.
 */
#include "FileRules.h"

#include "formats/PictureFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace tavrix {

namespace {

// The digits from at on, with leading zeros skipped; at is moved past them.
QStringView DigitRun(const QString& name, qsizetype& at) {
    // Stops at the last digit, so "007" gives "7" and "000" still gives "0": a run that starts on
    // a digit is never empty.
    while (at < name.size() && name[at] == QLatin1Char('0') && at + 1 < name.size() &&
           name[at + 1].isDigit())
        ++at;
    const qsizetype from = at;
    while (at < name.size() && name[at].isDigit())
        ++at;
    return QStringView(name).mid(from, at - from);
}

int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const QStringView x = DigitRun(a, i);
            const QStringView y = DigitRun(b, j);
            // Without leading zeros, the longer run is the larger number.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y)) return c;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

bool NaturalLess(const QString& a, const QString& b) {
    if (const int c = NaturalCompare(a, b)) return c < 0;
    // "img01" and "img1" tie in the natural order; without this step the sort could put them
    // either way round.
    return a < b;
}

QStringList WithRecentFile(QStringList list, const QString& path) {
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > RecentFilesCap)
        list.removeLast();
    return list;
}

QStringList WithoutFile(QStringList list, const QString& path) {
    list.removeAll(path);
    return list;
}

bool IsPictureName(const QString& fileName) {
    return FormatFromExtension(ExtensionOfPath(fileName.toStdString())).has_value();
}

QString NeighbourName(const QStringList& names, const QString& current, int step) {
    QStringList pictures;
    for (const QString& name : names)
        if (name != current && IsPictureName(name)) pictures.append(name);
    if (pictures.isEmpty()) return {};
    // current was left out above, but its place can still be found below, because the search
    // orders by the same NaturalLess as this sort.
    std::sort(pictures.begin(), pictures.end(), NaturalLess);
    // The first picture after current in the order, or the first of all past the end.
    const auto after = std::upper_bound(pictures.begin(), pictures.end(), current, NaturalLess);
    if (step > 0) return after == pictures.end() ? pictures.front() : *after;
    // With img1 and img3 around current img2, after points at img3 and the one before it is img1;
    // at the beginning the step wraps to the last.
    return after == pictures.begin() ? pictures.back() : *(after - 1);
}

QString NeighbourFile(const QString& path, int step) {
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    const QString name =
        NeighbourName(folder.entryList(QDir::Files | QDir::Readable), file.fileName(), step);
    return name.isEmpty() ? QString() : folder.absoluteFilePath(name);
}

} // namespace tavrix
