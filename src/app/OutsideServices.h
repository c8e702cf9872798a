#pragma once
// The outside things the help, print and update commands talk to, one small
// interface each, so that tests can record what would have been shown or opened.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QPrinter;

namespace tavrix {

enum class TMessageKind { Warning, Error, Information };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    virtual void Show(TMessageKind kind, const QString& caption, const QString& text) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text) = 0;
};

class IShell {
public:
    virtual ~IShell() = default;
    // Opens a file, a web address or a mailto: address with whatever the desktop
    // associates with it. An empty verb asks for the default action. Nothing is
    // reported back: a target nobody can open is the desktop's business.
    virtual void Open(const QString& target, const QString& verb) = 0;
};

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // One GET; returns the body of a successful answer (status 2xx) and throws on
    // anything else: no connection, an error status, a redirection, a time-out.
    virtual QByteArray Get(const QUrl& url, const THttpHeaders& headers) = 0;
};

class IPrinter {
public:
    virtual ~IPrinter() = default;
    // A printer object for the default printer with its own settings; throws when
    // there is none.
    virtual std::unique_ptr<QPrinter> OpenDefault() = 0;
};

} // namespace tavrix
