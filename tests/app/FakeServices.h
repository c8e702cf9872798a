/*
 * Lets a test run the main window without real dialogs, printer, shell or network. FakeServices
 * makes one shared fake per interface and Bundle() hands them to a TForm1, while the test keeps
 * the same pointers to prepare answers beforehand and read the records afterwards. The file,
 * colour and save-option fakes use up their queued answers from the front, whereas the message box
 * gives one standing answer to its questions.
 */
#pragma once
// Recording stand-ins for the outside things: each answers from a queue the test
// fills and remembers what it was asked, so no modal window ever opens.
#include "app/Services.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrix {

class FakeFileChooser final : public IFileChooser {
public:
    std::deque<std::optional<TFileDialogAnswer>> Answers; // empty queue: cancel
    std::vector<TFileDialogRequest> Requests;

    // The request is recorded even if the answer is a cancel. A nullopt in the queue is a cancel
    // of its own and is used up like any other entry, so {nullopt, X} cancels the first call and
    // gives X to the second.
    std::optional<TFileDialogAnswer> Choose(QWidget*, const TFileDialogRequest& request) override {
        Requests.push_back(request);
        if (Answers.empty()) return std::nullopt;
        const bool confirmed = Answers.front().has_value();
        TFileDialogAnswer answer = confirmed ? *Answers.front() : TFileDialogAnswer{};
        Answers.pop_front();
        if (!confirmed) return std::nullopt;
        return answer;
    }
};

struct TShownMessage {
    QString Text;
    QString Caption;
    TMessageKind Kind;
};

// QuestionAnswer is not used up: it holds for each question until the test changes it. Messages
// that are not questions are answered with Ok whatever it says.
class FakeMessageBoxes final : public IMessageBoxes {
public:
    std::vector<TShownMessage> Shown;
    TMessageAnswer QuestionAnswer = TMessageAnswer::No;

    TMessageAnswer Show(QWidget*, const QString& text, const QString& caption,
                        TMessageKind kind) override {
        Shown.push_back({text, caption, kind});
        const bool question =
            kind == TMessageKind::Question || kind == TMessageKind::QuestionOrCancel;
        return question ? QuestionAnswer : TMessageAnswer::Ok;
    }
};

class FakeColorChooser final : public IColorChooser {
public:
    std::deque<std::optional<TColor>> Answers; // empty queue: cancel
    // Counts cancelled calls too, so a test can tell "asked and cancelled" from "not asked".
    int Asked = 0;

    std::optional<TColor> Choose(QWidget*) override {
        ++Asked;
        if (Answers.empty()) return std::nullopt;
        auto answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

class FakePrinter final : public IPrinter {
public:
    std::vector<TBitmap> Printed;
    void PrintStretched(const TBitmap& picture) override { Printed.push_back(picture); }
};

class FakePrintPreview final : public IPrintPreview {
public:
    // Keeps the size and resolution it was given, not the pixels.
    struct TShown {
        int Width, Height;
        double DotsPerInch;
    };
    std::vector<TShown> Shown;
    std::function<void()> Print; // what the user's "print" gives back; empty: closed
    std::function<void()> Show(QWidget*, const TBitmap& picture, double dotsPerInch) override {
        Shown.push_back({picture.Width(), picture.Height(), dotsPerInch});
        return Print;
    }
};

class FakeShell final : public IShell {
public:
    std::vector<std::pair<QString, QString>> Opened; // target, verb
    bool HasFileViewer = true;
    bool HasAddressHandler = true; // a browser and a mail program
    void Open(const QString& target, const QString& verb) override {
        Opened.emplace_back(target, verb);
    }
    bool CanOpenFile(const QString&) override { return HasFileViewer; }
    bool CanOpenAddress(const QString&) override { return HasAddressHandler; }
};

class FakeHttpClient final : public IHttpClient {
public:
    std::vector<std::string> Requested;
    std::string Body;
    bool Fail = false;
    // The address is recorded before the failure is thrown, so a failed request can be counted as
    // well.
    std::string Get(const std::string& url) override {
        Requested.push_back(url);
        if (Fail) throw std::runtime_error("connection refused");
        return Body;
    }
};

class FakeJpegOptions final : public IJpegOptions {
public:
    std::deque<std::optional<TSaveChoices>> Answers; // empty queue: the defaults
    int Asked = 0;
    std::optional<TPictureFormat> LastFormat;
    // A copy of the size function, so a test can ask for sizes after the save. It may refer to
    // things owned by the caller, so it should be called while the window is alive.
    std::function<std::size_t(const TSaveChoices&)> LastSizeOf;
    std::optional<TSaveChoices>
    Ask(QWidget*, TPictureFormat format,
        const std::function<std::size_t(const TSaveChoices&)>& sizeOf) override {
        ++Asked;
        LastFormat = format;
        LastSizeOf = sizeOf;
        // An empty queue means saving with default choices, unlike a nullopt in the queue, which
        // cancels the save.
        if (Answers.empty()) return TSaveChoices{};
        auto answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

// One of each, and the bundle the window takes.
struct FakeServices {
    std::shared_ptr<FakeFileChooser> Files = std::make_shared<FakeFileChooser>();
    std::shared_ptr<FakeMessageBoxes> Messages = std::make_shared<FakeMessageBoxes>();
    std::shared_ptr<FakeColorChooser> Colors = std::make_shared<FakeColorChooser>();
    std::shared_ptr<FakePrinter> Printer = std::make_shared<FakePrinter>();
    std::shared_ptr<FakeShell> Shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakeHttpClient> Http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeJpegOptions> JpegOptions = std::make_shared<FakeJpegOptions>();
    std::shared_ptr<FakePrintPreview> PrintPreview = std::make_shared<FakePrintPreview>();

    // The braces fill TServices by position, so this order has to follow the order of its fields.
    // The pointers are shared: what the window records is visible through the members here.
    TServices Bundle() const {
        return {Files, Messages, Colors, Printer, Shell, Http, JpegOptions, PrintPreview};
    }
};

} // namespace tavrix
