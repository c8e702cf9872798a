/*
 * Asks the update site for its version text and offers the download when that text differs from
 * the program's own number. CheckForUpdates runs the request through RunInBackground and shows the
 * outcome in message boxes. Get makes Qt's asynchronous network access blocking: it spins a local
 * event loop until the reply finishes, while timers and size checks may abort it early. Cookies
 * are the state that requests on one client share, guarded by a mutex.
 */
#include "UpdateCheck.h"

#include "BackgroundWork.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <exception>
#include <memory>

namespace tavrix {

namespace {

// How often a waiting request looks whether the user has stopped it.
constexpr int StopCheckMs = 20;

// A jar that hands its cookies in and out: each request has a manager of its own on
// the thread that makes it, and the client keeps the cookies between them.
class TCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> All() const { return allCookies(); }
    void SetAll(const QList<QNetworkCookie>& cookies) { setAllCookies(cookies); }
};

} // namespace

TNetworkHttpClient::TNetworkHttpClient(THttpHeaders headers, THttpLimits limits)
    : headers(std::move(headers)), limits(limits) {}

std::string TNetworkHttpClient::Get(const std::string& url) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    auto* jar = new TCookieJar(&manager);
    {
        // The lock covers only the copying, here and after the loop, so simultaneous requests do
        // not wait for each other's network traffic. Each then stores its whole list, and the last
        // to finish decides what is kept.
        const std::lock_guard lock(cookiesMutex);
        jar->SetAll(cookies);
    }
    manager.setCookieJar(jar);

    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Redirections are not followed: a 302 arrives as the final answer and fails the 200 to 299
    // check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QEventLoop loop;
    // Declared after manager so that it is deleted first; the manager is the reply's parent and
    // would otherwise delete it a second time.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Past the limit the reply stops reading, and the check below sees one byte too many.
    reply->setReadBufferSize(limits.MaxBody + 1);
    std::string failure;
    bool stopped = false;
    // The first reason is kept, since aborting can set off further signals. The abort also makes
    // the reply finish, which is what ends the loop.
    const auto giveUp = [&](const char* why) {
        if (failure.empty()) failure = why;
        reply->abort();
    };
    QTimer connecting, deadline, stopCheck;
    connecting.setSingleShot(true);
    deadline.setSingleShot(true);
    QObject::connect(&connecting, &QTimer::timeout, [&] { giveUp("no connection in time"); });
    QObject::connect(&deadline, &QTimer::timeout, [&] { giveUp("no complete answer in time"); });
    QObject::connect(&stopCheck, &QTimer::timeout, [&] {
        if (!StopRequested()) return;
        stopped = true;
        reply->abort();
    });
    // The connection limit applies only until the request has been sent; the deadline keeps
    // running over the whole exchange.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connecting, &QTimer::stop);
    // Nothing is read before the loop ends, so bytesAvailable is the whole body received so far. A
    // declared length is enough to refuse early: with MaxBody at 1000, a Content-Length of 5000
    // gives up before the body is in.
    const auto tooLong = [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > limits.MaxBody ||
            (length.isValid() && length.toLongLong() > limits.MaxBody))
            giveUp("the answer is too long");
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, tooLong);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, tooLong);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not signal again, so there would be nothing to quit
    // the loop.
    if (!reply->isFinished()) {
        connecting.start(limits.ConnectMs);
        deadline.start(limits.DeadlineMs);
        stopCheck.start(StopCheckMs);
        loop.exec();
    }
    {
        // Runs ahead of the throws below, so cookies from a failed or stopped request are kept as
        // well.
        const std::lock_guard lock(cookiesMutex);
        cookies = jar->All();
    }

    // The order matters: an abort also leaves an error on the reply, so the user's stop and our
    // own reason are looked at before Qt's general "cancelled" error.
    if (stopped) throw ECancelled();
    if (!failure.empty()) throw EHttpError(failure);
    if (reply->error() != QNetworkReply::NoError)
        throw EHttpError(reply->errorString().toStdString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        throw EHttpError(
            "HTTP " + status.toString().toStdString() + " " +
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString());
    const QByteArray body = reply->readAll();
    // Repeats the limit on what was really read: exactly MaxBody bytes pass, one more is refused.
    if (body.size() > limits.MaxBody) throw EHttpError("the answer is too long");
    return body.toStdString();
}

THttpHeaders UpdateRequestHeaders() {
    return {{"Accept", "text/html, */*"},
            {"Content-Type", "text/html"},
            {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
}

void CheckForUpdates(QWidget* owner, const QString& siteAddress, int programVersion,
                     IHttpClient& http, IMessageBoxes& messages, IShell& shell) {
    const QString caption = QStringLiteral("Tavrix");
    const std::string address =
        (siteAddress + QStringLiteral("/upgrade/tvx.upgrade")).toStdString();
    QString answer;
    try {
        std::string body;
        // body is filled by reference and read straight afterwards, so this relies on
        // RunInBackground returning only when the work is done and passing on what it throws.
        RunInBackground(owner, [&] { body = http.Get(address); });
        answer = QString::fromStdString(body);
    } catch (const ECancelled&) {
        return; // the user stopped it and knows
    } catch (const std::exception&) {
        messages.Show(owner, QStringLiteral("Не могу подключиться к серверу обновлений!"), caption,
                      TMessageKind::Error);
    }
    // Also reached after the connection error above, where answer is still empty, so that no
    // second message follows. An empty answer from the server ends here silently.
    if (answer.isEmpty()) return;
    // Compared as text on purpose: any answer but our own number means "newer".
    if (answer == QString::number(programVersion)) {
        messages.Show(owner, QStringLiteral("У вас установлена последняя версия программы"),
                      caption, TMessageKind::Information);
    } else if (messages.Show(owner,
                             QStringLiteral("На сервере обновлений доступна новая версия.Скачать?"),
                             caption, TMessageKind::Question) == TMessageAnswer::Yes) {
        // The program only opens the address; downloading is left to whatever the desktop starts
        // for it.
        shell.Open(siteAddress + QStringLiteral("/tvx.exe"), QStringLiteral("open"));
    }
}

} // namespace tavrix
