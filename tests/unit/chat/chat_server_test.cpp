/*
 * These tests drive a chat server, over raw HTTP and WebSocket connections on loopback, that
 * serves a static folder and relays texts on /chat. The fixture builds a temporary folder with a
 * small site, a sub folder and symbolic links pointing outside it, then starts the server on a
 * free port. Each HTTP request travels alone through request(), which parses the reply into an
 * Answer. The WebSocket tests adjust limits through the server's page() before connecting and poll
 * its connection count, because refusals and drops happen asynchronously.
 */
#include "app/services.h"
#include "chat_client.h"
#include "raw_http_client.h"
#include "runtime_envir.h"
#include "server/chat_server.h"
#include "server/socket_page.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tolvane::ChatServer;
using tolvane::test::ChatClient;

namespace {

// The exact 404 body the static cases and NotFoundIsPlainText compare byte for byte.
const QByteArray notFoundText = QByteArrayLiteral("把端口换成7000试试");

struct Answer {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Header names are matched without regard to case; a missing header yields an empty array, so
    // the startsWith and contains checks then fail instead of crashing.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// One request on its own connection.
Answer request(quint16 port, const QByteArray& head)
{
    // Each call opens a new connection, so no state carries over from one request to the next.
    tolvane::test::RawHttpClient client;
    EXPECT_TRUE(client.connectTo(port));
    // Callers end their last line with CRLF; this appends the Host header and Connection: close,
    // and the blank line that ends the head.
    client.send(head + "Host: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // The flag is true only for HEAD requests, whose answers carry headers but no body.
    const auto response = client.readResponse(head.startsWith("HEAD "));
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function; on failure the
    // Answer keeps status 0, so the caller's status check fails as well.
    EXPECT_TRUE(response.has_value()) << head.toStdString();
    Answer answer;
    if (response) {
        answer.status = response->status;
        answer.headers = response->headers;
        answer.body = response->body;
    }
    return answer;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A fatal failure here returns from this helper only, but gtest still records it for the test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A chat server on a free port, its static folder holding a small site, a link to a
// file outside it and a linked folder.
class ChatServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder named "empty" has no index.html, so /empty/ must answer 404.
        ASSERT_TRUE(QDir().mkpath(files() + "/sub") && QDir().mkpath(files() + "/empty"));
        ASSERT_TRUE(QDir().mkpath(tmp_.filePath("secret")));
        writeFile(files() + "/index.html", "<!doctype html><title>client</title>");
        writeFile(files() + "/sub/index.html", "sub index");
        writeFile(files() + "/app.js", "export const x = 1;\n");
        // The content starts with the PNG file signature under a name with no extension, so the
        // image/png type must come from the bytes.
        writeFile(files() + "/blob", "\x89PNG\r\n\x1a\n0000000000000000");
        writeFile(tmp_.filePath("secret.txt"), "secret");
        writeFile(tmp_.filePath("secret/inner.txt"), "secret");
        // Both links point outside the served folder; the cases expect 404 for each.
        ASSERT_TRUE(QFile::link(tmp_.filePath("secret.txt"), files() + "/link.txt"));
        ASSERT_TRUE(QFile::link(tmp_.filePath("secret"), files() + "/linkdir"));
        server_ = std::make_unique<ChatServer>(files());
        // Port 0 lets the system choose a free port, which port() reads back.
        ASSERT_TRUE(server_->listen(QHostAddress::LocalHost, 0)) << server_->errorString().toStdString();
    }

    QString files() const { return tmp_.filePath("files"); }
    quint16 port() const { return server_->serverPort(); }

    // Declared before server_, so it is destroyed after the server that reads from it.
    QTemporaryDir tmp_;
    std::unique_ptr<ChatServer> server_;
};

struct StaticCase {
    const char* head;
    int status;
    // An empty string is still checked, as for HEAD, where the body must be empty.
    const char* body; // nullptr: not checked
};

class StaticAnswers : public ChatServerTest, public ::testing::WithParamInterface<StaticCase> {};

TEST_P(StaticAnswers, AnswerAsAStaticFileServer)
{
    const StaticCase& c = GetParam();
    const Answer answer = request(port(), QByteArray(c.head) + "\r\n");
    EXPECT_EQ(answer.status, c.status) << c.head;
    if (c.body) {
        EXPECT_EQ(answer.body, QByteArray(c.body)) << c.head;
    }
}

// "/sub" gets 301 to add the slash; a file with a slash, links out of the folder and encoded or
// plain ".." all get 404; "bytes=7-11" of the 20-byte app.js is "const"; a range starting at 500
// is past the end (416); /chat without an upgrade gets 426; POST gets 405.
INSTANTIATE_TEST_SUITE_P(
    Paths, StaticAnswers,
    ::testing::Values(StaticCase{"GET / HTTP/1.1", 200, "<!doctype html><title>client</title>"},
                      StaticCase{"GET /index.html HTTP/1.1", 200, "<!doctype html><title>client</title>"},
                      StaticCase{"GET /sub/ HTTP/1.1", 200, "sub index"}, StaticCase{"GET /sub HTTP/1.1", 301, nullptr},
                      StaticCase{"GET /empty/ HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /missing.js HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /app.js/ HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /link.txt HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /linkdir/inner.txt HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /../secret.txt HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /%2e%2e/secret.txt HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /sub/..%2f..%2fsecret.txt HTTP/1.1", 404, "把端口换成7000试试"},
                      StaticCase{"GET /app.js HTTP/1.1\r\nRange: bytes=7-11", 206, "const"},
                      StaticCase{"GET /app.js HTTP/1.1\r\nRange: bytes=500-", 416, nullptr},
                      StaticCase{"HEAD /app.js HTTP/1.1", 200, ""}, StaticCase{"GET /chat HTTP/1.1", 426, nullptr},
                      StaticCase{"GET /chat/ HTTP/1.1", 426, nullptr},
                      StaticCase{"POST /index.html HTTP/1.1\r\nContent-Length: 0", 405, nullptr}));

// Upgraded connections are bounded per address too: the relay is not the HTTP layer's.
TEST_F(ChatServerTest, OneAddressOpensABoundedNumberOfChatConnections)
{
    tolvane::ChatLimits limits;
    limits.maxConnectionsPerPeer = 2;
    server_->page().setLimits(limits);
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/chat").arg(port()));
    ChatClient first, second, third;
    ASSERT_TRUE(first.open(url));
    ASSERT_TRUE(second.open(url));
    // The outcome of the third open is not asserted; the test only waits until that socket ends
    // unconnected.
    third.open(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(server_->page().connectionCount(), 2);
    first.send(QStringLiteral("still relayed"));
    // The two admitted connections still relay to each other after the refusal.
    EXPECT_TRUE(second.waitFor(1));
}

TEST_F(ChatServerTest, NotFoundIsPlainText)
{
    const Answer answer = request(port(), "GET /nothing HTTP/1.1\r\n");
    EXPECT_EQ(answer.status, 404);
    EXPECT_TRUE(answer.header("content-type").startsWith("text/plain")) << answer.header("content-type").toStdString();
    EXPECT_EQ(answer.body, notFoundText);
}

TEST_F(ChatServerTest, FilesCarryTheirTypeAndDate)
{
    const Answer page = request(port(), "GET / HTTP/1.1\r\n");
    EXPECT_TRUE(page.header("content-type").startsWith("text/html")) << page.header("content-type").toStdString();
    EXPECT_FALSE(page.header("last-modified").isEmpty());
    EXPECT_TRUE(request(port(), "GET /app.js HTTP/1.1\r\n").header("content-type").contains("javascript"));
    // A name that tells nothing: the first bytes do.
    EXPECT_EQ(request(port(), "GET /blob HTTP/1.1\r\n").header("content-type"), "image/png");

    const Answer head = request(port(), "HEAD /app.js HTTP/1.1\r\n");
    // "export const x = 1;\n" is 20 bytes, so HEAD reports the size without sending the body.
    EXPECT_EQ(head.header("content-length"), "20");

    // Tomorrow's date in the HTTP date form, using the C locale so day and month names are
    // English; the file is older, so the server answers 304.
    const QByteArray later =
        QLocale::c()
            .toString(QDateTime::currentDateTimeUtc().addDays(1), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
            .toUtf8();
    EXPECT_EQ(request(port(), "GET /app.js HTTP/1.1\r\nIf-Modified-Since: " + later + "\r\n").status, 304);
}

// The chat port serves the browser client quietly: nothing is logged per request.
TEST_F(ChatServerTest, StaticRequestsLogNothing)
{
    // Static, because a QtMessageHandler is a plain function pointer, so the lambda cannot capture
    // anything.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (context.category && QByteArrayView(context.category).startsWith("tolvane.http"))
                logged.append(message);
        });
    request(port(), "GET /app.js?download=true HTTP/1.1\r\nRange: bytes=0-3\r\n");
    request(port(), "GET / HTTP/1.1\r\n");
    // The old handler is restored before asserting, so a failure here does not leave this one
    // installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
}

TEST_F(ChatServerTest, FolderWithoutSlashRedirects)
{
    const Answer answer = request(port(), "GET /sub?x=1 HTTP/1.1\r\n");
    EXPECT_EQ(answer.status, 301);
    // The query string has to follow the added slash in the redirect target.
    EXPECT_TRUE(answer.header("location").endsWith("/sub/?x=1")) << answer.header("location").toStdString();
}

// Both spellings of the route upgrade to the same relay.
TEST_F(ChatServerTest, ChatRouteWithAndWithoutSlashRelays)
{
    ChatClient a;
    ChatClient b;
    ASSERT_TRUE(a.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(port()))));
    ASSERT_TRUE(b.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat/").arg(port()))));
    // Both connections must be registered by the server before any text is sent, or a's text could
    // be relayed before b joins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->page().connectionCount() == 2; }, 5000));
    a.send(QStringLiteral("from a"));
    b.send(QStringLiteral("from b"));
    ASSERT_TRUE(a.waitFor(1));
    ASSERT_TRUE(b.waitFor(1));
    EXPECT_EQ(a.received, QStringList{"from b"});
    EXPECT_EQ(b.received, QStringList{"from a"});
}

// The HTTP layer's sockets handed over to the chat belong to the chat server, so that one
// still in its handshake when the server goes is deleted with it (the sanitized build
// found them leaked); they still go with their connections, and never pile up there
// while clients come and go (one of them refused).
TEST_F(ChatServerTest, ChatConnectionsThatEndedLeaveNoSocketBehind)
{
    tolvane::ChatLimits limits;
    limits.maxConnectionsPerPeer = 3;
    server_->page().setLimits(limits);
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/chat").arg(port()));
    {
        // Four clients against a limit of three, so one of them is refused.
        ChatClient clients[4];
        for (ChatClient& client : clients)
            client.open(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server_->page().connectionCount() == 3; }, 5000));
        for (ChatClient& client : clients)
            client.socket.close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->page().connectionCount() == 0; }, 5000));
    // Deferred deletes are flushed twice with a short wait between, since sockets can be scheduled
    // for deletion after the first flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // findChildren searches recursively, so any handed-over socket left anywhere under the server
    // counts.
    EXPECT_EQ(server_->findChildren<QTcpSocket*>().size(), 0);
}

// Connections handed over by the HTTP layer get the chat's limits too: a text past the
// limit closes its sender with 1009 ("message too big") and the other client stays.
TEST_F(ChatServerTest, OversizedTextClosesItsSenderWith1009)
{
    ChatClient a;
    ChatClient big;
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/chat").arg(port()));
    ASSERT_TRUE(a.open(url));
    ASSERT_TRUE(big.open(url));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->page().connectionCount() == 2; }, 5000));
    QSignalSpy closed(&big.socket, &QWebSocket::disconnected);
    // 'x' takes one byte in UTF-8, so this text is exactly one byte over maxTextBytes.
    big.send(QString(server_->page().limits().maxTextBytes + 1, u'x'));
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(big.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->page().connectionCount() == 1; }, 5000));
    EXPECT_EQ(a.socket.state(), QAbstractSocket::ConnectedState);
    // The oversized text was neither stored nor relayed.
    EXPECT_EQ(server_->page().historySize(), 0);
}

// A WebSocket handshake anywhere else is not the chat.
TEST_F(ChatServerTest, HandshakeOnOtherPathsIsRefused)
{
    ChatClient client;
    // open returns false here because no connected signal arrives before the disconnect or error.
    EXPECT_FALSE(client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/other").arg(port()))));
    EXPECT_EQ(server_->page().connectionCount(), 0);
}

// Later windows reuse the first server and its history: a new joiner hears what was
// said in the first window.
TEST(CreateChatServer, FirstRegistrationWinsAndKeepsHistory)
{
    tolvane::ServicesOptions options;
    // Port 0 picks a free port; the other services are switched off so only the chat server
    // starts.
    options.chatPort = 0;
    options.fileSystemServer = false;
    options.discovery = false;
    tolvane::Services services(options);
    ASSERT_TRUE(services.start());
    ASSERT_TRUE(services.startChatServer().running);
    ChatServer* first = services.chatServer();
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/chat").arg(first->serverPort()));
    {
        ChatClient creator;
        ASSERT_TRUE(creator.open(url));
        creator.send(QStringLiteral("said in the first window"));
        // The text must be in the history before the creator disconnects at the end of this scope.
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->page().history().size() == 1; }, 5000));
    }
    // A second registration returns an empty value and leaves the same server in place.
    EXPECT_TRUE(services.windowServices()->createChatServer().isEmpty());
    EXPECT_EQ(services.chatServer(), first);

    ChatClient joiner;
    ASSERT_TRUE(joiner.open(url));
    joiner.send(QStringLiteral(R"({"type":"getHistory"})"));
    // Two texts arrive: the stored one, then the closing tip that follows a replay.
    ASSERT_TRUE(joiner.waitFor(2));
    EXPECT_EQ(joiner.received.first(), "said in the first window");
}

} // namespace
