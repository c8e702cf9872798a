#include "UpdateCheck.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <exception>
#include <memory>

namespace tavrix {

NetworkHttpClient::NetworkHttpClient(THttpHeaders headers, int timeoutMs)
    : headers(std::move(headers)), timeoutMs(timeoutMs) {
    manager.setProxy(QNetworkProxy::NoProxy);
    manager.setCookieJar(new QNetworkCookieJar(&manager));
}

std::string NetworkHttpClient::Get(const std::string& url) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);

    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!reply->isFinished()) {
        // Paint events keep the window drawn; user input waits, so no second
        // command can start in the middle of this one.
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (reply->error() != QNetworkReply::NoError)
        throw EHttpError(reply->errorString().toStdString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        throw EHttpError(
            "HTTP " + status.toString().toStdString() + " " +
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString());
    return reply->readAll().toStdString();
}

THttpHeaders UpdateRequestHeaders() {
    return {{"Accept", "text/html, */*"},
            {"Content-Type", "text/html"},
            {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
}

void CheckForUpdates(QWidget* owner, const QString& siteAddress, int programVersion,
                     IHttpClient& http, IMessageBoxes& messages, IShell& shell) {
    const QString caption = QStringLiteral("Tavrix");
    QString answer;
    try {
        answer = QString::fromStdString(
            http.Get((siteAddress + QStringLiteral("/upgrade/tvx.upgrade")).toStdString()));
    } catch (const std::exception&) {
        messages.Show(owner, QStringLiteral("Не могу подключиться к серверу обновлений!"), caption,
                      TMessageKind::Error);
    }
    if (answer.isEmpty()) return;
    // Compared as text on purpose: any answer but our own number means "newer".
    if (answer == QString::number(programVersion)) {
        messages.Show(owner, QStringLiteral("У вас установлена последняя версия программы"),
                      caption, TMessageKind::Information);
    } else if (messages.Show(owner,
                             QStringLiteral("На сервере обновлений доступна новая версия.Скачать?"),
                             caption, TMessageKind::Question) == TMessageAnswer::Yes) {
        shell.Open(siteAddress + QStringLiteral("/tvx.exe"), QStringLiteral("open"));
    }
}

} // namespace tavrix
