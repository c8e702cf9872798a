/*
 * Replaces three outside services with versions that append every call to a public vector, so
 * nothing is really shown, opened or fetched. A test sets AnswerYes or Body first, runs the code,
 * then compares the vector with the calls it expects. The records have equality and PrintTo, so
 * googletest can match them and print a mismatch in words.
 */
#pragma once
// Recording stand-ins for the outside services of printing, help and the update
// check, and the Qt application that the widget and network tests need.
#include "app/Services.h"

#include <QApplication>

#include <ostream>
#include <string>
#include <vector>

namespace tavrix::test {

struct ShownMessage {
    TMessageKind Kind;
    QString Caption;
    QString Text;
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

inline void PrintTo(const ShownMessage& m, std::ostream* os) {
    static const char* const kinds[] = {"warning", "error", "information", "question"};
    *os << kinds[int(m.Kind)] << " [" << m.Caption.toStdString() << "] " << m.Text.toStdString();
}

class RecordingMessageBoxes : public IMessageBoxes {
public:
    TMessageAnswer Show(QWidget*, const QString& text, const QString& caption, TMessageKind kind) override {
        Shown.push_back({kind, caption, text});
        // Only a Question reads AnswerYes, which starts as a refusal.
        if (kind != TMessageKind::Question) return TMessageAnswer::Ok;
        return AnswerYes ? TMessageAnswer::Yes : TMessageAnswer::No;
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

class RecordingHttpClient : public IHttpClient {
public:
    std::string Get(const std::string& url) override {
        Urls.push_back(url);
        return Body;
    }
    std::vector<std::string> Urls;
    std::string Body;
};

inline QApplication& TestApplication() {
    // QApplication keeps references to argc and argv, so they must live as long as it does. The
    // application is made on the first call and never deleted, so it outlasts the tests.
    static int argc = 1;
    static char name[] = "tavrix-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace tavrix::test
