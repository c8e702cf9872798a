#pragma once
// Recording stand-ins for the outside services, and the Qt application the
// widget and network tests need.
#include "app/OutsideServices.h"

#include <QApplication>
#include <QPrinter>

#include <ostream>
#include <vector>

namespace tavrix::test {

struct ShownMessage {
    enum Kind { Warning, Error, Information, Question } Kind;
    QString Caption;
    QString Text;
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

inline void PrintTo(const ShownMessage& m, std::ostream* os) {
    // The order must follow the enumerators of Kind, whose values index this array.
    static const char* const kinds[] = {"warning", "error", "information", "question"};
    *os << kinds[m.Kind] << " [" << m.Caption.toStdString() << "] " << m.Text.toStdString();
}

class RecordingMessageBoxes : public IMessageBoxes {
public:
    void Show(TMessageKind kind, const QString& caption, const QString& text) override {
        // Kinds other than Warning and Error are recorded as Information.
        const auto k = kind == TMessageKind::Warning ? ShownMessage::Warning
                       : kind == TMessageKind::Error ? ShownMessage::Error
                                                     : ShownMessage::Information;
        Shown.push_back({k, caption, text});
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        Shown.push_back({ShownMessage::Question, caption, text});
        return AnswerYes;
    }
    std::vector<ShownMessage> Shown;
    bool AnswerYes = false;
};

struct ShellRequest {
    QString Target;
    QString Verb;
    friend bool operator==(const ShellRequest&, const ShellRequest&) = default;
};

inline void PrintTo(const ShellRequest& r, std::ostream* os) {
    *os << "open " << r.Target.toStdString() << " verb '" << r.Verb.toStdString() << "'";
}

class RecordingShell : public IShell {
public:
    void Open(const QString& target, const QString& verb) override { Opened.push_back({target, verb}); }
    std::vector<ShellRequest> Opened;
};

inline QApplication& TestApplication() {
    // QApplication keeps using argc and argv after its constructor returns, so both must live as
    // long as it does.
    static int argc = 1;
    static char name[] = "tavrix-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace tavrix::test
