#pragma once
#include "Services.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QPair>
#include <mutex>
#include <stdexcept>

namespace tavrix {

class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// How long a request may take and how much it may bring. The deadline counts from
// the start, so a server that trickles bytes cannot stretch it; a longer answer is
// a failure, so a broken or hostile server cannot fill memory.
struct THttpLimits {
    int ConnectMs = 15000;
    int DeadlineMs = 30000;
    qint64 MaxBody = 64 * 1024;
};

// HTTP GET over Qt's network stack, sending the headers it was set up with: no
// proxy, redirections refused rather than followed, cookies held in memory for the
// client's life (the whole run). Get may be called on any thread: it waits in an
// event loop of its own on that thread, and gives up with ECancelled as soon as the
// command running on the thread is stopped.
class TNetworkHttpClient : public IHttpClient {
public:
    explicit TNetworkHttpClient(THttpHeaders headers, THttpLimits limits = {});
    std::string Get(const std::string& url) override;

private:
    THttpHeaders headers;
    THttpLimits limits;
    std::mutex cookiesMutex;
    QList<QNetworkCookie> cookies;
};

// The headers the update check's client sends.
THttpHeaders UpdateRequestHeaders();

// Asks the maker's server for the newest version number and tells the user. The
// request runs off the GUI thread with the window live; after a moment it shows a
// bar with "Отмена", and a check the user stops says nothing at all.
void CheckForUpdates(QWidget* owner, const QString& siteAddress, int programVersion,
                     IHttpClient& http, IMessageBoxes& messages, IShell& shell);

} // namespace tavrix
