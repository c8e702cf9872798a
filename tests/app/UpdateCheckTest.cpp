/*
 * Runs the update check against real sockets on the loopback address and compares the messages
 * shown and the addresses opened with what the answer calls for. The fixture holds one HTTP client
 * and the fakes, so recorded messages and cookies last for a whole test unless cleared. The Qt
 * servers share the test's thread and make progress only while the client waits in its event loop;
 * FullServer needs no event loop, since the kernel does its part. Messages are compared as the
 * exact strings built from the constants below.
 */
#include "app/UpdateCheck.h"

#include "OutsideTestHelpers.h"
#include "WorkTestHelpers.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrix {
namespace {

// A real HTTP server on 127.0.0.1 in the test's own thread: the client waits in an
// event loop, so the server answers while it waits. Each request gets the next
// canned answer; what came in is kept for the checks.
class TinyHttpServer {
public:
    struct Request {
        QByteArray Line;
        std::map<QByteArray, QByteArray> Headers; // names in lower case
    };

    TinyHttpServer() {
        QObject::connect(&server, &QTcpServer::newConnection, [this] { Accept(); });
        // Port 0 lets the system pick a free port, so Address() has a real one only after this
        // call.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }
    void AddAnswer(QByteArray raw) { answers.push_back(std::move(raw)); }

    std::vector<Request> Requests;

private:
    void Accept() {
        // The loop empties the queue, so connections that arrive together are all served.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { Read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    void Read(QTcpSocket* socket) {
        // A request may arrive in pieces, so the bytes of a socket are gathered here until the
        // blank line that ends the headers.
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // The headers are not complete yet; the next readyRead carries on from the kept bytes.
        if (end < 0) return;
        Request request;
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() takes off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        request.Line = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // A line without a colon, or with nothing before it, is skipped; of two headers with
            // the same name the later one stays.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.Headers[lines[i].left(colon).trimmed().toLower()] =
                    lines[i].mid(colon + 1).trimmed();
        }
        Requests.push_back(request);
        // This ends the life of the string that buffer refers to, so buffer must not be used
        // below. It also keeps old bytes from a later socket that gets the same address.
        buffers.erase(socket);
        // Once the canned answers run out, a further request gets a 500, so an unplanned request
        // ends as a failure and not as a wait.
        const QByteArray answer = next < answers.size() ? answers[next++] : Answer(500, "");
        socket->write(answer);
        // Qt sends the bytes still waiting to be written before it closes the connection.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    std::vector<QByteArray> answers;
    std::size_t next = 0;
    std::map<QTcpSocket*, QByteArray> buffers;

public:
    // Builds a complete raw answer. Content-Length counts the bytes of the body, and extraHeaders
    // must end with its own line break because the next header follows it directly.
    static QByteArray Answer(int status, const QByteArray& body,
                             const QByteArray& extraHeaders = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n" + extraHeaders +
               "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
};

const std::string Latest =
    Message(TMessageKind::Information, "Tavrix", "У вас установлена последняя версия программы");
const std::string NewVersion = Message(TMessageKind::Question, "Tavrix",
                                       "На сервере обновлений доступна новая версия.Скачать?");
const std::string CannotConnect =
    Message(TMessageKind::Error, "Tavrix", "Не могу подключиться к серверу обновлений!");

class UpdateCheckTest : public ::testing::Test {
protected:
    // The 3 is the version the program claims to have: an answer of "3" means up to date, and "2"
    // or "4" means a new version.
    void Check(const QString& site) { CheckForUpdates(nullptr, site, 3, http, messages, shell); }

    // Shared by the checks of one test, which is what lets a cookie from the first check reach the
    // second.
    TNetworkHttpClient http{UpdateRequestHeaders(), {.ConnectMs = 10000, .DeadlineMs = 10000}};
    FakeMessageBoxes messages;
    FakeShell shell;
};

struct AnswerCase {
    const char* Name;
    QByteArray Raw;
    std::optional<std::string> Expected; // nothing: no message at all
};

TEST_F(UpdateCheckTest, ServerAnswersGiveExactlyOneMessageOrNone) {
    const AnswerCase cases[] = {
        {"same version", TinyHttpServer::Answer(200, "3"), Latest},
        {"higher version", TinyHttpServer::Answer(200, "4"), NewVersion},
        {"lower version counts as new too", TinyHttpServer::Answer(200, "2"), NewVersion},
        {"no trimming of a line break", TinyHttpServer::Answer(200, "3\n"), NewVersion},
        {"empty body says nothing", TinyHttpServer::Answer(200, ""), std::nullopt},
        {"not found", TinyHttpServer::Answer(404, "3"), CannotConnect},
        {"server error", TinyHttpServer::Answer(500, "3"), CannotConnect},
        // The body says "3": had the redirection been followed or its body taken,
        // the user would be told the version is current.
        {"redirection is a failure", TinyHttpServer::Answer(302, "3", "Location: /latest\r\n"),
         CannotConnect},
    };
    // A new server per case starts with an empty request list, so the count below belongs to this
    // case alone.
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TinyHttpServer server;
        server.AddAnswer(c.Raw);
        // A second answer that would be reported as the latest version: a followed redirection or
        // a retry would collect it and show up both in the message and in the request count.
        server.AddAnswer(TinyHttpServer::Answer(200, "3"));
        messages.Shown.clear();
        Check(server.Address());

        const std::vector<std::string> expected =
            c.Expected ? std::vector<std::string>{*c.Expected} : std::vector<std::string>{};
        EXPECT_EQ(Shown(messages), expected);
        EXPECT_TRUE(shell.Opened.empty()) << "No answers the question, so nothing is downloaded";
        // This has to stop the test on a mismatch, because the next line reads the first element.
        ASSERT_EQ(server.Requests.size(), 1u) << "one request, no redirection followed, no retry";
        // Looking up a missing header with [] inserts an empty value, so an absent header fails
        // the comparison and does not crash.
        TinyHttpServer::Request request = server.Requests[0];
        EXPECT_EQ(request.Line, "GET /upgrade/tvx.upgrade HTTP/1.1");
        EXPECT_EQ(request.Headers["accept"], "text/html, */*");
        EXPECT_EQ(request.Headers["content-type"], "text/html");
        EXPECT_EQ(request.Headers["user-agent"], "Mozilla/3.0 (compatible; Indy Library)");
    }
}

TEST_F(UpdateCheckTest, YesOpensTheDownloadAddress) {
    TinyHttpServer server;
    server.AddAnswer(TinyHttpServer::Answer(200, "4"));
    messages.QuestionAnswer = TMessageAnswer::Yes;
    Check(server.Address());
    // The download address is built from the same site address as the version request, but outside
    // its upgrade folder.
    EXPECT_EQ(Opened(shell),
              (std::vector<std::string>{Open(server.Address() + "/tvx.exe", "open")}));
}

TEST_F(UpdateCheckTest, ClosedPortGivesOnlyTheConnectionMessage) {
    quint16 port = 0;
    {
        // The probe finds a free port and gives it up again at the end of the block, so nothing
        // listens there when the check connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Check(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(Shown(messages), (std::vector<std::string>{CannotConnect}));
}

// A server that accepts the request and then never gives a whole answer.
class StallingServer {
public:
    // Silent and Trickle run into the deadline, LongBody and EndlessBody into the size limit.
    enum class Way { Silent, Trickle, LongBody, EndlessBody };

    explicit StallingServer(Way way) : way(way) {
        QObject::connect(&server, &QTcpServer::newConnection, [this] { Accept(); });
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }

private:
    void Accept() {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            switch (way) {
            case Way::Silent:
                break;
            case Way::Trickle: {
                // A body of a thousand bytes, one byte every 50 ms.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n3");
                // The timer is a child of the socket, so the drip stops when the socket is
                // destroyed.
                auto* drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("3"); });
                // At this pace the remaining 999 bytes would take about 50 seconds, far beyond the
                // 600 ms deadline of the test, although data keeps arriving.
                drip->start(50);
                break;
            }
            case Way::LongBody:
                // Both the announced length and the body, a million bytes, are past the limit of
                // 65536.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" +
                              QByteArray(1000000, '3'));
                break;
            case Way::EndlessBody:
                // No length: the body would end with the connection, which stays open.
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                              QByteArray(200000, '3'));
                break;
            }
            // Kept so that the connection stays open; the unique_ptr takes over the deletion from
            // the server, which is the socket's parent.
            sockets.emplace_back(socket);
        }
    }

    Way way;
    QTcpServer server;
    // Must stay declared after server: members are destroyed in reverse order, so the sockets go
    // first and leave their parent. The other way round, the server would delete them and the
    // pointers would delete them again.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
};

// The deadline counts from the start, so neither silence nor a trickle of bytes
// stretches it, and an answer past 64 KiB fails at once; every way, the user sees
// the one connection message.
TEST_F(UpdateCheckTest, StallingServersFailWithinTheDeadlineOrTheSizeLimit) {
    struct Case {
        const char* Name;
        StallingServer::Way Way;
        const char* Why;
    };
    const Case cases[] = {
        {"accepts and says nothing", StallingServer::Way::Silent, "no complete answer in time"},
        {"one byte at a time", StallingServer::Way::Trickle, "no complete answer in time"},
        {"announces a long body", StallingServer::Way::LongBody, "the answer is too long"},
        {"sends without end", StallingServer::Way::EndlessBody, "the answer is too long"},
    };
    // The time allowed for connecting is far longer than the deadline, so a timeout here comes
    // from the deadline that covers the whole request.
    TNetworkHttpClient impatient(UpdateRequestHeaders(), {.ConnectMs = 15000, .DeadlineMs = 600});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StallingServer server(c.Way);
        // Every case runs twice against the same server: first the client alone, to see the reason
        // in the exception, then the whole check, to see that the user gets the general message
        // whatever the reason.
        try {
            impatient.Get(server.Address().toStdString() + "/upgrade/tvx.upgrade");
            ADD_FAILURE() << "an answer came";
        } catch (const EHttpError& error) {
            EXPECT_STREQ(error.what(), c.Why);
        }
        messages.Shown.clear();
        CheckForUpdates(nullptr, server.Address(), 3, impatient, messages, shell);
        EXPECT_EQ(Shown(messages), (std::vector<std::string>{CannotConnect}));
    }
}

// A server whose queue of connections waiting to be accepted is full: the kernel
// drops further connection requests, so a connection is never made.
class FullServer {
public:
    FullServer() {
        // Plain sockets are used because a QTcpServer would accept the connections itself and so
        // empty the queue.
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in address is still 0, so the system chooses one; getsockname below reads it
        // back into address, which the waiting clients then connect to.
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 0), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // These fill the queue and are never accepted.
        for (int& client : waiting) {
            // Non-blocking, so connect returns at once even for a client that finds the queue
            // full.
            client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~FullServer() {
        for (int client : waiting)
            ::close(client);
        ::close(listener);
    }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

private:
    int listener = -1;
    // Three clients are more than a backlog of 0 takes, so the queue is full before the test
    // connects.
    int waiting[3] = {-1, -1, -1};
    quint16 port = 0;
};

TEST_F(UpdateCheckTest, ConnectionNotMadeInTimeIsAFailure) {
    FullServer server;
    // The limits are the other way round from the stalling test: 400 ms to connect against a
    // deadline of 20 seconds, so the error text must be the one for connecting.
    TNetworkHttpClient client(UpdateRequestHeaders(), {.ConnectMs = 400, .DeadlineMs = 20000});
    try {
        client.Get(server.Address().toStdString() + "/upgrade/tvx.upgrade");
        ADD_FAILURE() << "an answer came";
    } catch (const EHttpError& error) {
        EXPECT_STREQ(error.what(), "no connection in time");
    }
}

// While the request waits, a bar that only says "busy" shows with "Отмена"; a check
// stopped there says nothing at all.
TEST_F(UpdateCheckTest, StoppedCheckSaysNothing) {
    StallingServer server(StallingServer::Way::Silent);
    bool busyBar = false;
    // Set up before Check, which does not return until the request ends; the poll runs from the
    // event loop inside that wait and presses the button there.
    test::Poll poll([&] {
        QWidget* progress = test::VisibleProgress();
        if (!progress) return false;
        const auto* bar = progress->findChild<QProgressBar*>();
        // Qt shows a bar whose minimum and maximum are both 0 as busy, without a percentage. The
        // result is kept and checked after Check returns, so a wrong bar still lets the click end
        // the wait.
        busyBar = bar && bar->minimum() == 0 && bar->maximum() == 0;
        QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                          Qt::LeftButton);
        return true;
    });
    Check(server.Address());
    EXPECT_TRUE(busyBar);
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(UpdateCheckTest, CookiesSetByTheServerComeBackForTheRestOfTheRun) {
    TinyHttpServer server;
    server.AddAnswer(TinyHttpServer::Answer(200, "3", "Set-Cookie: visitor=42; Path=/\r\n"));
    server.AddAnswer(TinyHttpServer::Answer(200, "3"));
    Check(server.Address());
    Check(server.Address());
    // Stops here if a request is missing, as both elements are read below.
    ASSERT_EQ(server.Requests.size(), 2u);
    // count() looks without inserting, so it can tell a missing cookie header from an empty one.
    EXPECT_EQ(server.Requests[0].Headers.count("cookie"), 0u);
    // Only the name and value come back; the Path attribute is for the client.
    EXPECT_EQ(server.Requests[1].Headers["cookie"], "visitor=42");
}

} // namespace
} // namespace tavrix
