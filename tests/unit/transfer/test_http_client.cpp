/*
 * Tests HttpClient and HttpDownload against servers on the local host. CannedServer answers the
 * first complete request head on each connection with fixed bytes and counts the sockets still
 * open. fetch starts one HttpDownload, waits for its finished signal and collects ok, error text
 * and retryable. A parameterised table checks which answers are saved and which fail without
 * leaving the final file. Further tests cover a refused connection, a reset mid-body, a silent
 * server, cancelling, and pipelining against TinyFileServer.
 */
#include "test_support.h"
#include "tiny_file_server.h"
#include "transfer/http_client.h"
#include "transfer/http_download.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace tolvane;
using tolvane::test::readFile;

namespace {

// Answers the first request of every connection with fixed bytes, then closes the
// connection, resets it, or holds it open.
class CannedServer final : public QTcpServer {
public:
    // Close ends with an orderly close after the write, Reset with a hard reset after flushing,
    // and HoldOpen leaves the socket open so only the client can end it, which the stall and
    // cancel tests rely on.
    enum class End { Close, Reset, HoldOpen };

    // Used by the answer table: true maps to Close and false to HoldOpen, so Reset is reachable
    // only through the other constructor.
    CannedServer(QByteArray response, bool close)
        : CannedServer(std::move(response), close ? End::Close : End::HoldOpen)
    {
    }
    CannedServer(QByteArray response, End end)
        : response_(std::move(response))
        , end_(end)
    {
        // Port 0 lets the system pick a free port, which url() reads back through serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several accepted sockets.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Counts accepted sockets until their disconnected signal, so tests can poll for
                // the client having closed its side.
                ++open_;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Answers only when the bytes of this read hold the blank line ending a
                    // request head, and at most once per socket, so requests pipelined behind the
                    // first get nothing.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(response_);
                    if (end_ == End::Close) {
                        socket->disconnectFromHost();
                    } else if (end_ == End::Reset) {
                        // abort discards unwritten buffered data, so the response is pushed to the
                        // socket first.
                        socket->flush();
                        // Linger on with a zero timeout makes the close send a reset, so the
                        // client sees a connection error rather than an end of stream.
                        const linger hard{1, 0}; // close with RST, not FIN
                        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                        socket->abort();
                    }
                });
                // The server as context: a socket closing while the server is being destroyed
                // must not reach it.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    // Lets the client-closed tests reach zero.
                    --open_;
                    // Deferred deletion, because the socket is still emitting the signal that runs
                    // this lambda.
                    socket->deleteLater();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/f?download=true").arg(serverPort())); }
    int openConnections() const { return open_; }

private:
    QByteArray response_;
    End end_;
    int open_ = 0;
};

// ok and error come from the finished signal, retryable from the download afterwards.
struct Outcome {
    bool ok = false;
    QString error;
    bool retryable = false; // a network failure: what arrived is kept to resume from
};

Outcome fetch(HttpClient& client, const QUrl& url, const QString& savePath)
{
    // The spy is attached before start so an emission during start is caught too.
    HttpDownload download(url, savePath);
    QSignalSpy finished(&download, &HttpDownload::finished);
    download.start(&client);
    // wait runs the event loop for up to 5 s; on timeout the outcome is a failure with retryable
    // left false.
    if (!finished.wait(5000))
        return {false, QStringLiteral("<no answer>")};
    // Argument 0 of the first emission is the success flag, argument 1 the error text.
    return {finished.first().at(0).toBool(), finished.first().at(1).toString(), download.retryable()};
}

struct AnswerCase {
    const char* name;
    QByteArray response;
    bool close;            // the server closes after answering
    // When set, the download must succeed with exactly this content; errorPart is then unused.
    const char* expected;  // the saved file's content, or nullptr when the download fails
    const char* errorPart; // a piece of the error text
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, SavesOnlyACompleteTwoHundredBody)
{
    const AnswerCase& c = GetParam();
    CannedServer server(c.response, c.close);
    QTemporaryDir dir;
    HttpClient client;
    // The file goes under a sub directory that QTemporaryDir did not create.
    const QString savePath = dir.path() + "/sub/f";
    const Outcome outcome = fetch(client, server.url(), savePath);
    if (c.expected) {
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_EQ(readFile(savePath), QByteArray(c.expected));
    } else {
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.contains(QLatin1String(c.errorPart)))
            << outcome.error.toStdString() << " lacks " << c.errorPart;
        // A failed download must leave no file under the final name.
        EXPECT_FALSE(QFileInfo::exists(savePath)) << "a partial file was left";
    }
}

// Each case's name field becomes the test name. For shortBody, 100 bytes are announced but "only
// this" is 9 before the close, giving "closed after 9 of 100 bytes". Failing cases with close
// false (notFound, redirect, the malformed ones) are judged from the bytes alone, as the server
// never ends the connection.
INSTANTIATE_TEST_SUITE_P(
    Responses, Answers,
    ::testing::Values(
        AnswerCase{"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "hello", nullptr},
        AnswerCase{"chunked",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "5\r\nhello\r\n6;note=x\r\n world\r\n0\r\nX-Trailer: y\r\n\r\n",
                   false, "hello world", nullptr},
        AnswerCase{"untilClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nto the end", true, "to the end", nullptr},
        AnswerCase{"http10", "HTTP/1.0 200 OK\r\n\r\nold style", true, "old style", nullptr},
        AnswerCase{"interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
                   "ok", nullptr},
        AnswerCase{"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, "", nullptr},
        AnswerCase{"noContent", "HTTP/1.1 204 No Content\r\n\r\n", false, "", nullptr},
        AnswerCase{"shortBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", true, nullptr,
                   "closed after 9 of 100 bytes"},
        AnswerCase{"shortChunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", true, nullptr,
                   "closed in the middle of the body"},
        AnswerCase{"halfHead", "HTTP/1.1 200 OK\r\nContent-Le", true, nullptr, "in the middle of the response head"},
        AnswerCase{"nothing", "", true, nullptr, "closed before any response"},
        AnswerCase{"notFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found", false, nullptr,
                   "HTTP status 404 Not Found"},
        AnswerCase{"serverError", "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\noops", true, nullptr,
                   "HTTP status 500"},
        AnswerCase{"redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", false, nullptr,
                   "HTTP status 302"},
        AnswerCase{"badStatus", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", false, nullptr, "malformed response"},
        AnswerCase{"badVersion", "HTTP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n", false, nullptr, "malformed response"},
        AnswerCase{"notHttp", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, nullptr, "malformed response"},
        AnswerCase{"badField", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", false, nullptr, "malformed response"},
        AnswerCase{"badLength", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", false, nullptr, "malformed response"},
        AnswerCase{"badChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, nullptr,
                   "malformed response"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(HttpClient, RefusedConnectionIsAnError)
{
    // The probe takes a free port and releases it at the end of the block, so the later connect
    // finds nothing listening there.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QTemporaryDir dir;
    HttpClient client;
    const Outcome outcome = fetch(client, QUrl(QStringLiteral("http://127.0.0.1:%1/f").arg(port)), dir.path() + "/f");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.startsWith("cannot connect to 127.0.0.1:")) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.retryable);
    // Not even a hidden partial file is created when no connection was made.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(HttpClient, ResetMidBodyIsAnError)
{
    // 100000 bytes are announced but only 5000 arrive before the reset, so exactly 5000 must
    // remain in the partial file.
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(5000, 'r'),
                        CannedServer::End::Reset);
    QTemporaryDir dir;
    HttpClient client;
    const Outcome outcome = fetch(client, server.url(), dir.path() + "/f");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.startsWith("connection to 127.0.0.1:")) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.retryable);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/f"));
    EXPECT_EQ(QFileInfo(dir.path() + "/.f.part").size(), 5000) << "kept to resume from";
}

// A server that goes quiet, before the answer or in the middle of its body, fails the
// download once the stall time has passed, and the connection is closed.
TEST(HttpClient, SilentServerTimesOut)
{
    // First case: the server writes nothing; second: a head announcing 10 bytes, then 3 of them.
    // Both hold the connection open.
    for (const QByteArray& said : {QByteArray(), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")}) {
        CannedServer server(said, false);
        QTemporaryDir dir;
        HttpClient client;
        // 300 ms, which the error text shows as "0.3 s".
        client.setStallTimeout(300);
        const Outcome outcome = fetch(client, server.url(), dir.path() + "/f");
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, "no data from 127.0.0.1:" + QString::number(server.serverPort()) + " for 0.3 s");
        EXPECT_TRUE(outcome.retryable);
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/f"));
        // Three bytes of the body arrived in the second case: kept; nothing in the first.
        EXPECT_EQ(QFileInfo::exists(dir.path() + "/.f.part"), !said.isEmpty());
        // The server never closes, so reaching zero shows the client dropped the connection after
        // the timeout.
        EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));
    }
}

// Cancelling mid-body ends the download at once, removes its partial file and closes the
// connection, since the rest of that answer cannot be skipped.
TEST(HttpClient, CancelMidBodyClosesTheConnection)
{
    // Sends 400 of the 1000 announced bytes and holds the connection, so the download stays
    // mid-body until cancelled.
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(400, 'x'), false);
    QTemporaryDir dir;
    HttpClient client;
    HttpDownload download(server.url(), dir.path() + "/f");
    QSignalSpy finished(&download, &HttpDownload::finished);
    QSignalSpy progress(&download, &HttpDownload::progress);
    download.start(&client);
    // progress carries bytes received so far and the announced total.
    ASSERT_TRUE(test::waitUntil([&] { return !progress.isEmpty() && progress.last().at(0).toLongLong() == 400; }));
    EXPECT_EQ(progress.last().at(1).toLongLong(), 1000);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/.f.part"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/f")) << "the final name appears only when complete";

    download.cancel();
    // finished must already have fired once by the time cancel returns, with no event loop run in
    // between.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
    EXPECT_EQ(finished.first().at(1).toString(), "cancelled");
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/f"));
    EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));
}

// Requests are sent ahead on one connection; when the server ends it after a few
// answers, the unanswered ones go out again on a new one and all files arrive in order.
TEST(HttpClient, PipelinesAndResendsWhatAClosedConnectionLeftUnanswered)
{
    // Twenty files of 1000 + i bytes filled with the letter 'a' + i, so each differs in size and
    // content: f0 is 1000 'a', f19 is 1019 't'.
    QTemporaryDir shared;
    QTemporaryDir saved;
    for (int i = 0; i < 20; ++i) {
        QFile file(shared.path() + QStringLiteral("/f%1").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000 + i, char('a' + i)));
    }
    test::TinyFileServer server(shared.path());
    // The expected 7 connections equal ceil(20 / 3), three answers per connection.
    server.keepAlive(3);
    HttpClient client;
    std::vector<std::unique_ptr<HttpDownload>> downloads;
    QStringList order;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        downloads.push_back(
            std::make_unique<HttpDownload>(QUrl(server.base() + "/" + name), saved.path() + "/" + name));
        // Records each finish as the name, or name plus error, in the order the signals arrive.
        QObject::connect(
            downloads.back().get(), &HttpDownload::finished,
            [&order, name](bool ok, const QString& error) { order.append(ok ? name : name + ": " + error); });
        downloads.back()->start(&client);
    }
    // All 20 downloads were started before waiting, so they queue on the one client together.
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 20; }));
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        expected.append(QStringLiteral("f%1").arg(i));
        EXPECT_EQ(readFile(saved.path() + QStringLiteral("/f%1").arg(i)), QByteArray(1000 + i, char('a' + i)));
    }
    EXPECT_EQ(order, expected);
    // Seven connections: each of the first six carries three answers, the last the remaining two.
    EXPECT_EQ(server.connections(), 7);
    // More than one request outstanding at once shows requests were sent ahead of their answers.
    EXPECT_GT(server.mostPipelined(), 1);
    // The client never has more requests outstanding than its default limit.
    EXPECT_LE(server.mostPipelined(), HttpClient::defaultMaxInFlight);
}

} // namespace
