#pragma once
// The outside things the main window talks to, one small interface each. The
// window only ever sees these; QtServices.h has the real ones, the tests answer
// with recording fakes.
#include "formats/Metadata.h"
#include "formats/PictureFiles.h"
#include "platform/Bitmap.h"
#include "platform/Color.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tavrix {

enum class TFileDialogKind { Open, Save };

// What the window asks of a file chooser. Filter is the "label|pattern|label|pattern"
// text; FilterIndex is the entry selected when the chooser opens, counted from 1.
// Folder: where it opens (empty: where it was last); FileName: the name it offers.
struct TFileDialogRequest {
    TFileDialogKind Kind = TFileDialogKind::Open;
    QString Filter;
    int FilterIndex = 1;
    QString Folder;
    QString FileName;
};

// A save chooser asks before the user confirms the name of a file that exists.
struct TFileDialogAnswer {
    QString FileName;
    int FilterIndex = 1; // the entry selected when the user confirmed, from 1
};

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // Shows the chooser modally; nothing when the user cancels. A chooser asked for
    // no folder opens where it was last.
    virtual std::optional<TFileDialogAnswer> Choose(QWidget* owner,
                                                    const TFileDialogRequest& request) = 0;
};

// QuestionOrCancel: a question icon with Yes, No and Cancel.
enum class TMessageKind { Warning, Error, Information, Question, QuestionOrCancel };
enum class TMessageAnswer { Ok, Yes, No, Cancel };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // A modal box with an icon by kind; a question has Yes and No (and Cancel when
    // it may be cancelled; closing the box then counts as Cancel), every other kind
    // a single OK.
    virtual TMessageAnswer Show(QWidget* owner, const QString& text, const QString& caption,
                                TMessageKind kind) = 0;
};

class IColorChooser {
public:
    virtual ~IColorChooser() = default;
    // Nothing when the user cancels; the chooser starts from the colour it gave last.
    virtual std::optional<TColor> Choose(QWidget* owner) = 0;
};

class IPrinter {
public:
    virtual ~IPrinter() = default;
    // One page on the default printer with picture stretched over the printable
    // area; a printer error is thrown.
    virtual void PrintStretched(const TBitmap& picture) = 0;
};

class IPrintPreview {
public:
    virtual ~IPrintPreview() = default;
    // Shows the picture on the page as the printer will get it, with the paper,
    // orientation, margins, copies and the size on the page to choose. dotsPerInch:
    // the resolution the picture's file states, 0 for none. When the user asks to
    // print (to a printer or a PDF file), the print itself comes back, to be run on a
    // worker: it reports progress, hears a stop and throws a printer error. Nothing
    // when the preview was closed without printing.
    virtual std::function<void()> Show(QWidget* owner, const TBitmap& picture,
                                       double dotsPerInch) = 0;
};

class IShell {
public:
    virtual ~IShell() = default;
    // Opens a file, a web address or a "mailto:" address with whatever the desktop
    // associates with it. An empty verb asks for the default action. Failures are
    // the desktop's business: nothing is reported.
    virtual void Open(const QString& target, const QString& verb) = 0;
    // Whether the desktop has a program for a local file of this kind; opening one
    // it has none for fails without a word to the user.
    virtual bool CanOpenFile(const QString& path) = 0;
    // The same for a web or "mailto:" address: a browser, a mail program.
    virtual bool CanOpenAddress(const QString& address) = 0;
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // One blocking GET; the body as text. Any failure (no connection, a status
    // other than success, a redirection) is thrown.
    virtual std::string Get(const std::string& url) = 0;
};

class IJpegOptions {
public:
    virtual ~IJpegOptions() = default;
    // Asks how a JPEG or a WebP file is to be written ("Параметры JPEG", "Параметры
    // WebP"); sizeOf gives the file's size for some choices and may be called on a
    // worker thread. Nothing when the user cancels.
    virtual std::optional<TSaveChoices>
    Ask(QWidget* owner, TPictureFormat format,
        const std::function<std::size_t(const TSaveChoices&)>& sizeOf) = 0;
};

// Everything outside the program that the main window and its later windows use.
// A member may be missing where the command that needs it is not built yet.
struct TServices {
    std::shared_ptr<IFileChooser> Files;
    std::shared_ptr<IMessageBoxes> Messages;
    std::shared_ptr<IColorChooser> Colors;
    std::shared_ptr<IPrinter> Printer;
    std::shared_ptr<IShell> Shell;
    std::shared_ptr<IHttpClient> Http;
    std::shared_ptr<IJpegOptions> JpegOptions;
    std::shared_ptr<IPrintPreview> PrintPreview;
};

} // namespace tavrix
