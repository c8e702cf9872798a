#pragma once
#include "Services.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <stdexcept>

namespace tavrix {

class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// HTTP GET over Qt's network stack, sending the headers it was set up with: no
// proxy, redirections refused rather than followed, cookies held in memory for the
// client's life (the whole run).
class NetworkHttpClient : public IHttpClient {
public:
    // The time-out keeps a dead server from holding the program forever.
    explicit NetworkHttpClient(THttpHeaders headers, int timeoutMs = 60000);
    std::string Get(const std::string& url) override;

private:
    QNetworkAccessManager manager;
    THttpHeaders headers;
    int timeoutMs;
};

// The headers the update check's client sends.
THttpHeaders UpdateRequestHeaders();

// Asks the maker's server for the newest version number and tells the user.
void CheckForUpdates(QWidget* owner, const QString& siteAddress, int programVersion,
                     IHttpClient& http, IMessageBoxes& messages, IShell& shell);

} // namespace tavrix
