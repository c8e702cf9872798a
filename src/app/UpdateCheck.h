#pragma once
#include "OutsideServices.h"

#include <QNetworkAccessManager>

#include <stdexcept>

namespace tavrix {

class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// HTTP GET over Qt's network stack: no proxy, redirections refused rather than
// followed, cookies held in memory for the client's life (the whole run).
class NetworkHttpClient : public IHttpClient {
public:
    // A dead server must not hold the program forever.
    explicit NetworkHttpClient(int timeoutMs = 60000);
    QByteArray Get(const QUrl& url, const THttpHeaders& headers) override;

private:
    QNetworkAccessManager manager;
    int timeoutMs;
};

// The headers the update check sends with its request.
THttpHeaders UpdateRequestHeaders();

// Asks the maker's server for the newest version number and tells the user.
void CheckForUpdates(const QString& siteAddress, int programVersion, IHttpClient& http,
                     IMessageBoxes& messages, IShell& shell);

} // namespace tavrix
