/*
 * Backs the main window's service interfaces with Qt dialogs, the desktop's openers and the
 * network client; MakeQtServices creates one object for each and returns them behind shared
 * pointers. The dialogs are modal, so a call returns only after the user has answered, and a
 * cancelled file or colour choice comes back as an empty optional. The file and colour choosers
 * carry state from one call to the next, which lasts as long as the object does. The shell keeps
 * nothing and asks the desktop again on each call.
 */
#include "QtServices.h"

#include "FileFilters.h"
#include "PrintPreview.h"
#include "Printing.h"
#include "UpdateCheck.h"
#include "dialogs/JpegOptionsDialog.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace tavrix {

namespace {

// Qt's catalogue has no Russian for the kinds of folders its chooser lists.
class TFolderNames final : public QFileIconProvider {
public:
    // The root is tested first because it is a directory too and would otherwise be called a
    // folder.
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Диск");
        if (info.isDir()) return QStringLiteral("Папка");
        return QFileIconProvider::type(info);
    }
};

class TQtFileChooser final : public IFileChooser {
public:
    std::optional<TFileDialogAnswer> Choose(QWidget* owner,
                                            const TFileDialogRequest& request) override {
        const QStringList filters = QtNameFilters(request.Filter);
        QFileDialog dialog(owner);
        const bool saving = request.Kind == TFileDialogKind::Save;
        dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Opening accepts a typed name of a file that does not exist (the open
        // then fails with the reader's error). Saving over an existing name is asked
        // about here; the window asks once more only when it mends the name.
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's own chooser rather than a desktop's: it speaks the program's language.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The dialog does not take ownership of the provider, so it is a member that outlives this
        // local dialog.
        dialog.setIconProvider(&folderNames);
        dialog.setNameFilters(filters);
        // The request counts filters from 1 and the list from 0. With three filters, a FilterIndex
        // of 0 becomes 1 and 7 becomes 3, so index - 1 stays inside the list.
        const int index = std::clamp(request.FilterIndex, 1, int(filters.size()));
        if (!filters.isEmpty()) dialog.selectNameFilter(filters[index - 1]);
        // A reference, so the assignments below update the remembered member itself. A folder
        // named by the request is remembered even if the user then cancels; a folder the user
        // browses to is kept only on acceptance.
        QString& folder = saving ? saveFolder : openFolder;
        if (!request.Folder.isEmpty()) folder = request.Folder;
        if (!folder.isEmpty()) dialog.setDirectory(folder);
        if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // The folder of the file itself: a typed path does not move the view there.
        folder = QFileInfo(dialog.selectedFiles().first()).absolutePath();
        // Turns the selected filter back into a number counted from 1: the first entry is found at
        // 0 and reported as 1. If the text is not in the list, indexOf gives -1 and the filter
        // selected at the start is reported.
        const int chosen = int(filters.indexOf(dialog.selectedNameFilter()));
        return TFileDialogAnswer{dialog.selectedFiles().first(), chosen >= 0 ? chosen + 1 : index};
    }

private:
    // Opening and saving each remember their own folder. Both are empty at first, and the dialog
    // then picks its own starting directory.
    QString openFolder, saveFolder;
    TFolderNames folderNames;
};

class TQtMessageBoxes final : public IMessageBoxes {
public:
    TMessageAnswer Show(QWidget* owner, const QString& text, const QString& caption,
                        TMessageKind kind) override {
        QMessageBox box(owner);
        box.setWindowTitle(caption);
        box.setText(text);
        // An address a message gives can be copied from it.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The kind sets only the icon here; the buttons and the meaning of the answer are settled
        // below.
        switch (kind) {
        case TMessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMessageKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case TMessageKind::Question:
        case TMessageKind::QuestionOrCancel:
            box.setIcon(QMessageBox::Question);
            break;
        }
        // No is the one button here with a rejecting role, so Qt treats Escape or closing the box
        // as No.
        if (kind == TMessageKind::Question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? TMessageAnswer::Yes : TMessageAnswer::No;
        }
        if (kind == TMessageKind::QuestionOrCancel) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Escape and closing the box are tied to Cancel, so they reach the default branch
            // below and are not taken for No.
            box.setEscapeButton(QMessageBox::Cancel);
            switch (box.exec()) {
            case QMessageBox::Yes:
                return TMessageAnswer::Yes;
            case QMessageBox::No:
                return TMessageAnswer::No;
            default:
                return TMessageAnswer::Cancel;
            }
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return TMessageAnswer::Ok;
    }
};

class TQtColorChooser final : public IColorChooser {
public:
    std::optional<TColor> Choose(QWidget* owner) override {
        // The dialog starts from the last accepted colour. A cancel returns an invalid colour,
        // which must not be stored, or the next call would lose its starting point.
        const QColor chosen =
            QColorDialog::getColor(last, owner, QString(), QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid()) return std::nullopt;
        last = chosen;
        return RGBColor(chosen.red(), chosen.green(), chosen.blue());
    }

private:
    QColor last = Qt::black;
};

class TQtShell final : public IShell {
public:
    // The desktop has one action per kind of target, so every verb means "open".
    void Open(const QString& target, const QString&) override {
        // Anything that is neither "mailto:" nor contains "://" is taken as a local path.
        // fromLocalFile keeps characters such as '#' as part of the name, where parsing
        // "/tmp/a#1.png" as an address would cut off "#1.png" as a fragment.
        const bool address =
            target.startsWith(QLatin1String("mailto:")) || target.contains(QLatin1String("://"));
        QDesktopServices::openUrl(address ? QUrl(target) : QUrl::fromLocalFile(target));
    }

    bool CanOpenFile(const QString& path) override {
        return HasDefaultProgram(QMimeDatabase().mimeTypeForFile(path).name());
    }

    bool CanOpenAddress(const QString& address) override {
        return HasDefaultProgram(QStringLiteral("x-scheme-handler/") + QUrl(address).scheme());
    }

private:
    // The desktop opens files and addresses through xdg-open, whose choice xdg-mime
    // tells; without it nothing opens at all.
    static bool HasDefaultProgram(const QString& type) {
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdgMime.isEmpty()) return false;
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
        // Blocks the calling thread for up to five seconds. A query that is late or never started
        // counts as no program; the second wait lets the killed process end before query is
        // destroyed.
        if (!query.waitForFinished(5000)) {
            query.kill();
            query.waitForFinished();
            return false;
        }
        // A successful query can still print nothing when no default program is set, so the exit
        // code alone is not enough.
        return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
    }
};

class TQtJpegOptions final : public IJpegOptions {
public:
    std::optional<TSaveChoices>
    Ask(QWidget* owner, TPictureFormat format,
        const std::function<std::size_t(const TSaveChoices&)>& sizeOf) override {
        TJpegOptionsDialog dialog(sizeOf, owner, format);
        return dialog.Ask();
    }
};

} // namespace

TServices MakeQtServices() {
    // Each call builds new objects, so the remembered folders and colour are shared only among
    // copies of the same TServices.
    TServices services;
    services.Files = std::make_shared<TQtFileChooser>();
    services.Messages = std::make_shared<TQtMessageBoxes>();
    services.Colors = std::make_shared<TQtColorChooser>();
    services.Shell = std::make_shared<TQtShell>();
    services.Printer = std::make_shared<TQtPrinter>();
    services.PrintPreview = std::make_shared<TQtPrintPreview>();
    services.Http = std::make_shared<TNetworkHttpClient>(UpdateRequestHeaders());
    services.JpegOptions = std::make_shared<TQtJpegOptions>();
    return services;
}

} // namespace tavrix
