#include "FileCommands.h"

#include "BackgroundWork.h"
#include "EffectDispatch.h"
#include "FileFilters.h"
#include "FileRules.h"
#include "FirstLookAhead.h"
#include "Form1.h"
#include "PictureView.h"
#include "ViewCommands.h"
#include "WindowTexts.h"
#include "formats/PictureFormats.h"
#include "platform/Failures.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace tavrix {

namespace {

const QString SaveChangesText = QStringLiteral("Сохранить изменения в картинке?");
const QString ReplaceFileText = QStringLiteral("Файл «%1» уже существует. Заменить его?");
const QString PastedPictureName = QStringLiteral("Вставленная картинка");

const QString OpenFolderKey = QStringLiteral("Dialogs/OpenFolder");
const QString RecentFilesKey = QStringLiteral("Files/Recent");

// A picture from a format that is only read (a phone's HEIC) is offered as the format
// it is saved as by default.
int SaveFilterEntry(TPictureFormat format) {
    const std::vector<TPictureFormat> entries = SaveFilterFormats();
    const auto entry = std::find(entries.begin(), entries.end(), SaveFormatFor(format));
    return int(entry - entries.begin()) + 1;
}

// The desktop's pictures folder (XDG), or home where there is none.
QString PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// A picture put on the clipboard by another program, as a 24-bit bitmap; what is
// transparent there lies on white, as it would on a page.
TBitmap ImageToBitmap(const QImage& image) {
    QImage flat(image.size(), QImage::Format_BGR888);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    TBitmap bitmap(flat.width(), flat.height(), pf24bit);
    const std::size_t rowBytes = std::size_t(flat.width()) * 3;
    for (int y = 0; y < flat.height(); ++y)
        std::copy_n(flat.constScanLine(y), rowBytes, bitmap.ScanLine(y));
    return bitmap;
}

} // namespace

TFileCommands::TFileCommands(TForm1& form)
    : form(form), document(form.Document()), services(form.Services()) {}

QString TFileCommands::DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

void TFileCommands::OpenCommandLineFiles(const QStringList& files, std::ostream& notes,
                                         TFirstLookAhead* ahead) {
    if (files.isEmpty()) return;
    for (qsizetype i = 1; i < files.size(); ++i)
        notes << "tavrix: one picture at a time; ignored: " << files[i].toStdString() << '\n';
    form.RunGuarded([this, &files, ahead] { OpenPictureFile(files.first(), ahead); });
}

TFileDialogRequest TFileCommands::OpenRequest() const {
    TFileDialogRequest request{TFileDialogKind::Open, OpenFilterText, openFilterIndex};
    const QString current = QFile::decodeName(document.FilePath().c_str());
    if (document.HasPicture() && !current.isEmpty())
        request.Folder = QFileInfo(current).absolutePath();
    else
        request.Folder = QSettings().value(OpenFolderKey).toString();
    if (request.Folder.isEmpty() || !QFileInfo(request.Folder).isDir())
        request.Folder = PicturesFolder();
    return request;
}

TFileDialogRequest TFileCommands::SaveRequest() const {
    TFileDialogRequest request{TFileDialogKind::Save, SaveFilterText, saveFilterIndex};
    const QString current = QFile::decodeName(document.FilePath().c_str());
    if (current.isEmpty()) {
        request.Folder = PicturesFolder();
        return request;
    }
    const QFileInfo file(current);
    request.Folder = file.absolutePath();
    // The writer appends the extension of the chosen entry.
    const std::string name = file.fileName().toStdString();
    request.FileName =
        QString::fromStdString(name.substr(0, name.size() - ExtensionOfPath(name).size()));
    if (const auto format = document.FileFormat()) request.FilterIndex = SaveFilterEntry(*format);
    return request;
}

void TFileCommands::OpenPicture() {
    const auto answer = services.Files->Choose(&form, OpenRequest());
    if (!answer) return;
    openFilterIndex = answer->FilterIndex;
    QSettings().setValue(OpenFolderKey, QFileInfo(answer->FileName).absolutePath());
    OpenPictureFile(answer->FileName);
}

void TFileCommands::OpenPictureFile(const QString& fileName, TFirstLookAhead* ahead) {
    if (const auto format = FormatFromExtension(ExtensionOfPath(fileName.toStdString()))) {
        if (!SaveOrDropChanges()) return;
        const std::string path = QFile::encodeName(fileName).toStdString();
        // The first look comes from the reader's side thread; one that arrives after
        // the open is over, or after it failed or was stopped, is dropped.
        const std::uint64_t open = ++openCount;
        struct TFirstLookEnd {
            TFileCommands* files;
            ~TFirstLookEnd() {
                ++files->openCount;
                files->form.Image1->EndFirstLook();
            }
        } firstLookEnd{this};
        auto firstLook = [this, open](TFirstLook look) {
            auto shared = std::make_shared<TFirstLook>(std::move(look));
            QMetaObject::invokeMethod(
                &form,
                [this, open, shared] {
                    // Where the whole picture will come, so that nothing moves then.
                    if (open == openCount && BackgroundWorkRunning())
                        form.Image1->ShowFirstLook(shared->Picture, {shared->Width, shared->Height},
                                                   form.View().StartZoom());
                },
                Qt::QueuedConnection);
        };
        // A first look begun at the program's start is handed over as the reader's
        // own would be, and the reader makes none.
        std::future<TFirstLook> early = ahead ? ahead->Take(path) : std::future<TFirstLook>();
        const bool lookAhead = early.valid();
        const auto handOver = [&early, &firstLook] {
            try {
                TFirstLook look = early.get();
                if (!look.Picture.Empty()) firstLook(std::move(look));
            } catch (...) {
                // only a look is lost; the whole read goes on
            }
        };
        // One made already is sent before the work starts, not in a race with it.
        std::jthread earlyLook;
        if (lookAhead) {
            if (early.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                handOver();
            else
                earlyLook = std::jthread(handOver);
        }
        form.Effects().RunWork(
            [&] { document.Open(*format, path, lookAhead ? TFirstLookSink() : firstLook); }, false);
        form.Image1->DropSelection();
        form.View().ShowNewPicture();
        form.UpdateTitle();
        AddRecentFile(fileName);
    } else {
        services.Messages->Show(
            &form,
            QString::fromStdString(FailureText(TFailure::UnsupportedFormat,
                                               UnsupportedFormatArgs({}), TLanguage::Russian)),
            ApplicationTitle, TMessageKind::Warning);
    }
    // Also when nothing was loaded; a reader's error has left before this.
    form.Image1->SetCenter(true);
}

bool TFileCommands::SaveOrDropChanges() {
    if (!document.HasPicture() || !document.Modified()) return true;
    switch (services.Messages->Show(&form, SaveChangesText, ApplicationTitle,
                                    TMessageKind::QuestionOrCancel)) {
    case TMessageAnswer::Yes:
        form.RunGuarded([this] { SavePicture(); });
        // A cancelled or failed save keeps the work.
        return !document.Modified();
    case TMessageAnswer::No:
        return true;
    default:
        return false;
    }
}

// The dialog works the file's size out on a thread of its own, straight from the
// picture and the options the save will use.
std::optional<TSaveChoices> TFileCommands::AskSaveChoices(TPictureFormat format) {
    if (!FormatRow(format).TakesQuality() || !services.JpegOptions) return TSaveChoices{};
    const TPictureDocument& picture = document;
    TJpegSaveStart start;
    if (format == TPictureFormat::Jpeg)
        start = {document.Metadata().Jpeg.Quality, document.LosslessPlan()};
    return services.JpegOptions->Ask(
        &form, format, start,
        [&picture, format](const TSaveChoices& c) { return picture.Encoded(format, c).size(); });
}

void TFileCommands::SavePicture() {
    if (!document.HasPicture()) {
        services.Messages->Show(&form, OpenFirstText, ApplicationTitle, TMessageKind::Warning);
        return;
    }
    TFileDialogRequest request = SaveRequest();
    const std::vector<TPictureFormat> entries = SaveFilterFormats();
    TPictureFormat format{};
    QString written;
    for (bool chosen = false; !chosen;) {
        const auto answer = services.Files->Choose(&form, request);
        if (!answer) return;
        saveFilterIndex = answer->FilterIndex;
        if (answer->FilterIndex < 1 || answer->FilterIndex > int(entries.size())) return;
        format = entries[std::size_t(answer->FilterIndex - 1)];
        written = SavedFileName(answer->FileName, format);
        // The chooser asked about the name it was given, not about the one mended here.
        chosen = written == answer->FileName || !QFileInfo::exists(written) ||
                 services.Messages->Show(&form, ReplaceFileText.arg(QFileInfo(written).fileName()),
                                         ApplicationTitle,
                                         TMessageKind::Question) == TMessageAnswer::Yes;
        // "Нет" goes back to the chooser with the name the user gave, to change it.
        const QFileInfo given(answer->FileName);
        request.Folder = given.absolutePath();
        request.FileName = given.fileName();
        request.FilterIndex = answer->FilterIndex;
    }
    const std::string path = QFile::encodeName(written).toStdString();
    const std::optional<TSaveChoices> choices = AskSaveChoices(format);
    if (!choices) return;
    // A stopped save leaves the file that was there, and no other.
    form.Effects().RunWork([&] { document.Save(format, path, *choices); }, false);
    form.UpdateTitle();
    AddRecentFile(written);
    UpdateActions();
}

void TFileCommands::PrintPicture(const QString& caption) {
    if (!document.HasPicture()) {
        services.Messages->Show(&form, OpenFirstText, caption, TMessageKind::Warning);
        return;
    }
    form.Effects().RunWork([this] { services.Printer->PrintStretched(document.Picture()); }, false);
}

void TFileCommands::PrintWithPreview() {
    if (!document.HasPicture()) {
        services.Messages->Show(&form, OpenFirstText, ApplicationTitle, TMessageKind::Warning);
        return;
    }
    const std::function<void()> print =
        services.PrintPreview->Show(&form, document.Picture(), DotsPerInch(document.Metadata()));
    if (print) form.Effects().RunWork(print, false);
}

void TFileCommands::RebuildRecentMenu() {
    QMenu* menu = form.RecentMenu;
    // The entry being picked may be the one running this: its action goes later.
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        old->deleteLater();
    }
    const QStringList files = RecentFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString name = MenuText(QFileInfo(files[i]).fileName());
        // Nine digits to press; the tenth entry is reached by the arrows.
        const QString number = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("10 ");
        QAction* entry = menu->addAction(number + name);
        entry->setToolTip(files[i]);
        QObject::connect(entry, &QAction::triggered, &form, [this, path = files[i]] {
            form.RunGuarded([this, &path] { OpenRecentFile(path); });
        });
    }
    if (!files.isEmpty()) menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("&Очистить список"));
    clear->setObjectName(QStringLiteral("RecentClearItem"));
    clear->setEnabled(!files.isEmpty());
    QObject::connect(clear, &QAction::triggered, &form, [this] { ClearRecentFiles(); });
    form.RecentClearItem = clear;
}

QStringList TFileCommands::RecentFiles() const {
    return QSettings().value(RecentFilesKey).toStringList();
}

void TFileCommands::AddRecentFile(const QString& path) {
    QSettings().setValue(RecentFilesKey,
                         WithRecentFile(RecentFiles(), QFileInfo(path).absoluteFilePath()));
    RebuildRecentMenu();
}

void TFileCommands::ClearRecentFiles() {
    QSettings().remove(RecentFilesKey);
    RebuildRecentMenu();
}

void TFileCommands::OpenRecentFile(const QString& path) {
    if (QFileInfo::exists(path)) {
        OpenPictureFile(path);
        return;
    }
    QSettings().setValue(RecentFilesKey, WithoutFile(RecentFiles(), path));
    RebuildRecentMenu();
    const std::string text =
        FailureText(TFailure::FileNotFound, {.Path = path.toStdString()}, TLanguage::Russian);
    services.Messages->Show(&form, QString::fromStdString(text), ApplicationTitle,
                            TMessageKind::Warning);
}

void TFileCommands::OpenNeighbour(int step) {
    const QString current = QFile::decodeName(document.FilePath().c_str());
    if (current.isEmpty()) return;
    const QString neighbour = NeighbourFile(current, step);
    if (!neighbour.isEmpty()) OpenPictureFile(neighbour);
}

void TFileCommands::UpdateActions() {
    const bool fromFile = document.HasPicture() && !document.FilePath().empty();
    form.NextItem->setEnabled(fromFile);
    form.PreviousItem->setEnabled(fromFile);
    form.CopyItem->setEnabled(document.HasPicture());
}

void TFileCommands::UpdatePasteAction() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    form.PasteItem->setEnabled(data && data->hasImage());
}

void TFileCommands::CopyPicture() {
    if (!document.HasPicture()) {
        services.Messages->Show(&form, OpenFirstText, ApplicationTitle, TMessageKind::Warning);
        return;
    }
    // Converting a large photo takes a moment; the picture holds still meanwhile.
    QImage image;
    form.Effects().RunWork([&] { image = TPictureView::Convert(document.Picture()); }, false);
    QGuiApplication::clipboard()->setImage(image);
}

void TFileCommands::PastePicture() {
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) return;
    if (!SaveOrDropChanges()) return;
    form.Effects().RunWork(
        [&] {
            TBitmap pasted = ImageToBitmap(image);
            document.Paste(std::move(pasted));
        },
        false);
    form.Image1->ZoomToFit();
    form.UpdateTitle();
    form.Image1->SetCenter(true);
}

QString TFileCommands::PictureName() const {
    const TDocumentIdentity& identity = document.Identity();
    if (!identity.FilePath.empty()) return QFile::decodeName(identity.FileName().c_str());
    return identity.Pasted ? PastedPictureName : QString();
}

} // namespace tavrix
