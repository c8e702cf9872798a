#include "UpdateCheck.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <exception>
#include <memory>

namespace tavrix {

NetworkHttpClient::NetworkHttpClient(int timeoutMs) : timeoutMs(timeoutMs) {
    manager.setProxy(QNetworkProxy::NoProxy);
    manager.setCookieJar(new QNetworkCookieJar(&manager));
}

QByteArray NetworkHttpClient::Get(const QUrl& url, const THttpHeaders& headers) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);

    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!reply->isFinished()) {
        // Paint events keep the window drawn; user input waits, so no second
        // command can start while this one is in the middle of its question.
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (reply->error() != QNetworkReply::NoError)
        throw EHttpError(reply->errorString().toStdString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        throw EHttpError("HTTP " + status.toString().toStdString() + " " +
                         reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                             .toString()
                             .toStdString());
    return reply->readAll();
}

THttpHeaders UpdateRequestHeaders() {
    return {{"Accept", "text/html, */*"},
            {"Content-Type", "text/html"},
            {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
}

void CheckForUpdates(const QString& siteAddress, int programVersion, IHttpClient& http,
                     IMessageBoxes& messages, IShell& shell) {
    const QString caption = QStringLiteral("Tavrix");
    QString answer;
    try {
        answer = QString::fromUtf8(
            http.Get(QUrl(siteAddress + QStringLiteral("/upgrade/tvx.upgrade")),
                     UpdateRequestHeaders()));
    } catch (const std::exception&) {
        messages.Show(TMessageKind::Error, caption,
                      QStringLiteral("Не могу подключиться к серверу обновлений!"));
    }
    if (answer.isEmpty()) return;
    // Compared as text on purpose: any answer but our own number means "newer".
    if (answer == QString::number(programVersion)) {
        messages.Show(TMessageKind::Information, caption,
                      QStringLiteral("У вас установлена последняя версия программы"));
    } else if (messages.AskYesNo(
                   caption, QStringLiteral("На сервере обновлений доступна новая версия.Скачать?"))) {
        shell.Open(siteAddress + QStringLiteral("/tvx.exe"), QStringLiteral("open"));
    }
}

} // namespace tavrix
