#pragma once
#include "formats/PictureFiles.h"

#include <QString>
#include <QStringList>

namespace tavrix {

// The filter texts of the open and save choosers, as the user sees their entries:
// "All Supported|*.bmp;...|Bmp Files (*.bmp)|*.bmp|...", from the table of formats.
inline const QString OpenFilterText = QString::fromStdString(OpenFilter());
inline const QString SaveFilterText = QString::fromStdString(SaveFilter());

// Turns "label|pattern|label|pattern" into Qt's name filters, one per entry, in
// order: "All Supported (*.bmp *.jpg *.gif *.png)", "Bmp Files (*.bmp)". A label
// that already ends in its patterns, separated by ";" or " ", is not given them
// twice: Qt reads only spaces between patterns.
QStringList QtNameFilters(const QString& filterText);

// The name a save writes: the chosen one, with the format's extension appended
// unless the name already ends in one of the format's own (in any case). The
// format follows the chooser's entry: "a.png" saved as JPEG is "a.png.jpg".
QString SavedFileName(const QString& chosen, TPictureFormat format);

} // namespace tavrix
