#pragma once
#include "Services.h"
#include "document/PictureDocument.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <iosfwd>
#include <optional>

class QMimeData;

namespace tavrix {

class TFirstLookAhead;
class TForm1;

// How the picture enters and leaves the main window: open (from the chooser, the
// command line, a drop, the recent list, the folder's next or previous picture),
// save, print and the clipboard; and the question whether to save unsaved work
// before it is replaced or left.
class TFileCommands {
public:
    explicit TFileCommands(TForm1& form);

    void OpenPicture();
    // Opens fileName as the open command does once its chooser is confirmed: the
    // same extension rules, warnings and errors (which propagate), and the question
    // whether to save unsaved work first. The command line and a drop on the window
    // come in here.
    // ahead, when given, may hold the file's first look begun at the program's start.
    void OpenPictureFile(const QString& fileName, TFirstLookAhead* ahead = nullptr);
    // Opens the first of the files named on the command line, inside the error
    // report; every further name is ignored with a note on notes.
    void OpenCommandLineFiles(const QStringList& files, std::ostream& notes,
                              TFirstLookAhead* ahead = nullptr);
    void SavePicture();
    // Before unsaved work is replaced or left: asks whether to save it. False when
    // the user cancels or the save did not happen; the work is then kept.
    bool SaveOrDropChanges();
    // caption: of the warning when there is no picture, which differs per control.
    void PrintPicture(const QString& caption);
    // "Печать с просмотром...": the preview with its page settings, then the print on the worker.
    void PrintWithPreview();

    // A picked entry of the recent-files list; a file that is gone leaves the list.
    void OpenRecentFile(const QString& path);
    QStringList RecentFiles() const;
    void ClearRecentFiles();
    // Fills the recent menu from the list kept in the settings.
    void RebuildRecentMenu();
    // step 1: the next picture of the current file's folder, -1: the previous one.
    void OpenNeighbour(int step);

    void CopyPicture();
    void PastePicture();

    // The local file a drag carries, when it carries one at all; of several, the first.
    static QString DroppedFile(const QMimeData* data);

    // The name the title shows: that of the document the picture on screen belongs
    // to, which undo and redo bring back with it; empty for a picture of neither a
    // file nor the clipboard.
    QString PictureName() const;
    // Which of the file commands can act now.
    void UpdateActions();
    void UpdatePasteAction();

private:
    // Where the choosers open and what they offer, from the current picture.
    TFileDialogRequest OpenRequest() const;
    TFileDialogRequest SaveRequest() const;
    // How a JPEG or WebP file is to be written; nothing when the user cancels.
    std::optional<TSaveChoices> AskSaveChoices(TPictureFormat format);
    void AddRecentFile(const QString& path);

    TForm1& form;
    TPictureDocument& document;
    const TServices& services;
    // The choosers' selected filter entries, from 1; kept between uses.
    int openFilterIndex = 1;
    int saveFilterIndex = 1;
    std::uint64_t openCount = 0; // counts the opens, so that a late first look is dropped
};

} // namespace tavrix
