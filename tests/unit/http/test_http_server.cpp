#include "http/http_server.h"
#include "raw_http_client.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace tolvane::http;
using tolvane::test::RawHttpClient;

namespace {
class LambdaHandler final : public IRequestHandler {
public:
    std::function<HttpResponse(const HttpRequest&)> answer = [](const HttpRequest& request) {
        return HttpResponse::text(200, "hello " + request.target);
    };
    std::function<bool(const HttpRequest&)> wants = [](const HttpRequest&) { return false; };
    std::function<void(const HttpRequest&, QTcpSocket*)> take;
    QList<QByteArray> prepared; // targets handed to prepare(), in order
    bool mayTake = true;

    HttpResponse handleRequest(const HttpRequest& request) override { return answer(request); }
    bool wantsConnection(const HttpRequest& request) const override { return wants(request); }
    void takeConnection(const HttpRequest& request, QTcpSocket* socket) override { take(request, socket); }
    bool mayTakeConnections() const override { return mayTake; }
    void prepare(const HttpRequest& request) override { prepared.append(request.target); }
};

// Pieces of a body handed out one by one, to see the server pull them.
class PiecesSource final : public BodySource {
public:
    explicit PiecesSource(QList<QByteArray> pieces)
        : pieces_(std::move(pieces))
    {
    }
    QByteArray read(qint64) override { return pieces_.isEmpty() ? QByteArray() : pieces_.takeFirst(); }

private:
    QList<QByteArray> pieces_;
};

// Every test runs twice: with a handler that may take connections over (the server reads
// through QTcpSocket) and with one that never does (the server works on the descriptor).
class HttpServerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        handler = std::make_shared<LambdaHandler>();
        handler->mayTake = GetParam();
        server = std::make_unique<HttpServer>(handler);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    }

    RawHttpClient client() { return {}; }

    std::shared_ptr<LambdaHandler> handler;
    std::unique_ptr<HttpServer> server;
};
} // namespace

// Every response carries date, server, the three security headers and the default type.
TEST_P(HttpServerTest, AddsTheLibraryHeaders)
{
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    const auto response = c.request("GET", "/x");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello /x");
    EXPECT_TRUE(response->header("date"));
    EXPECT_TRUE(response->header("server"));
    EXPECT_EQ(response->header("X-Frame-Options"), "SAMEORIGIN");
    EXPECT_EQ(response->header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response->header("X-XSS-Protection"), "1; mode=block");
    EXPECT_EQ(response->header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response->header("content-length"), "8");
}

// The handler's headers come first and win; the server's own follow in a fixed order, and
// the connection header the handler set is changed in its place when the connection closes.
TEST_P(HttpServerTest, KeepsTheHandlersHeadersAndAddsTheRestInOrder)
{
    handler->answer = [](const HttpRequest&) {
        HttpResponse response(200);
        response.headers = {{"X-A", "1"}, {"Content-Type", "text/html"}, {"Connection", "keep-alive"}};
        response.body = QByteArray("hi");
        return response;
    };
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    c.send("GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const auto response = c.readResponse();
    ASSERT_TRUE(response);
    QList<QByteArray> names;
    for (const auto& header : response->headers)
        names += header.first;
    EXPECT_EQ(names, (QList<QByteArray>{"X-A", "Content-Type", "Connection", "date", "server", "X-Frame-Options",
                                        "X-Content-Type-Options", "X-XSS-Protection", "content-length"}));
    EXPECT_EQ(response->header("connection"), "close");
    EXPECT_EQ(response->header("content-type"), "text/html");
    EXPECT_EQ(response->header("content-length"), "2");
    EXPECT_EQ(response->body, "hi");
    EXPECT_TRUE(c.waitClosed());
}

// Several requests in a row, also pipelined, share one connection and keep their order.
TEST_P(HttpServerTest, KeepsTheConnectionAliveAndAnswersPipelinedRequestsInOrder)
{
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    EXPECT_EQ(c.request("GET", "/1")->body, "hello /1");
    c.send("GET /2 HTTP/1.1\r\nHost: a\r\n\r\nGET /3 HTTP/1.1\r\nHost: a\r\n\r\n\r\nHEAD /4 "
           "HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(c.readResponse()->body, "hello /2");
    EXPECT_EQ(c.readResponse()->body, "hello /3");
    const auto head = c.readResponse(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("content-length"), "8");
    EXPECT_EQ(c.request("GET", "/5")->body, "hello /5");
    EXPECT_TRUE(c.buffered().isEmpty()) << "HEAD must not send a body";
    EXPECT_EQ(server->connectionCount(), 1);
}

// A client that sends far more requests than the server reads ahead gets every answer, in
// order: the server stops reading while its input is full and goes on as it drains.
TEST_P(HttpServerTest, AnswersALongPipelineInOrder)
{
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    QByteArray requests;
    for (int i = 0; i < 3000; ++i)
        requests += "GET /" + QByteArray::number(i) + " HTTP/1.1\r\nHost: a\r\n\r\n";
    c.send(requests);
    for (int i = 0; i < 3000; ++i) {
        const auto response = c.readResponse();
        ASSERT_TRUE(response) << i;
        ASSERT_EQ(response->body, "hello /" + QByteArray::number(i));
    }
    EXPECT_EQ(server->connectionCount(), 1);
}

// Beyond the connection limit a client waits, unanswered, until another connection ends.
TEST_P(HttpServerTest, KeepsConnectionsBeyondTheLimitWaitingForAFreeSlot)
{
    HttpLimits limits;
    limits.maxConnections = 2;
    server->setLimits(limits);
    RawHttpClient a, b, c;
    ASSERT_TRUE(a.connectTo(server->serverPort()));
    ASSERT_TRUE(b.connectTo(server->serverPort()));
    EXPECT_EQ(a.request("GET", "/a")->body, "hello /a");
    EXPECT_EQ(b.request("GET", "/b")->body, "hello /b");
    ASSERT_TRUE(c.connectTo(server->serverPort())); // the kernel's backlog takes it
    c.send("GET /c HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_FALSE(c.readResponse(false, 300)) << "no slot is free yet";
    a.socket().abort();
    const auto late = c.readResponse();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->body, "hello /c");
    EXPECT_EQ(server->connectionCount(), 2);
}

// A client that shuts its sending side down right after its request still gets the answer,
// and then the connection ends.
TEST_P(HttpServerTest, AnswersAClientThatHalfClosesAfterItsRequest)
{
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    c.send("GET /bye HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(c.socket().waitForBytesWritten(1000) || c.socket().bytesToWrite() == 0);
    ::shutdown(int(c.socket().socketDescriptor()), SHUT_WR);
    const auto response = c.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "hello /bye");
    EXPECT_TRUE(c.waitClosed());
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return server->connectionCount() == 0; }, 5000));
}

// "Connection: close" and HTTP/1.0 without keep-alive end the connection after the answer.
TEST_P(HttpServerTest, ClosesWhenTheClientAsks)
{
    for (const QByteArray& request : {QByteArray("GET /a HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"),
                                      QByteArray("GET /a HTTP/1.0\r\n\r\n")}) {
        RawHttpClient c;
        ASSERT_TRUE(c.connectTo(server->serverPort()));
        c.send(request);
        const auto response = c.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, "hello /a");
        EXPECT_EQ(response->header("connection"), "close");
        EXPECT_TRUE(c.waitClosed());
    }
}

// A body of unknown length goes out chunked, piece by piece; HTTP/1.0 gets it close-delimited.
TEST_P(HttpServerTest, StreamsBodiesOfUnknownLengthChunked)
{
    handler->answer = [](const HttpRequest&) {
        HttpResponse response(200);
        response.body = std::shared_ptr<BodySource>(new PiecesSource({"ab", "", "ignored"}));
        response.body = std::shared_ptr<BodySource>(new PiecesSource({"ab", "cde", "f"}));
        return response;
    };
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    const auto response = c.request("GET", "/");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("transfer-encoding"), "chunked");
    EXPECT_FALSE(response->header("content-length"));
    EXPECT_EQ(response->rawBody, "2\r\nab\r\n3\r\ncde\r\n1\r\nf\r\n0\r\n\r\n");
    EXPECT_EQ(c.request("GET", "/")->body, "abcdef") << "the connection stays usable";

    RawHttpClient old;
    ASSERT_TRUE(old.connectTo(server->serverPort()));
    old.send("GET / HTTP/1.0\r\n\r\n");
    const auto oldResponse = old.readResponse();
    ASSERT_TRUE(oldResponse);
    EXPECT_FALSE(oldResponse->header("transfer-encoding"));
    EXPECT_EQ(oldResponse->body, "abcdef");
}

// A handler that throws gets 500 "Internal Server Error" as text/plain; the server goes on.
TEST_P(HttpServerTest, AnswersHandlerFailuresWith500)
{
    handler->answer = [](const HttpRequest& request) -> HttpResponse {
        if (request.target == "/fail")
            throw std::runtime_error("boom");
        return HttpResponse::text(200, "fine");
    };
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    const auto failed = c.request("GET", "/fail");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->body, "Internal Server Error");
    EXPECT_EQ(failed->header("content-type"), "text/plain");
    EXPECT_EQ(c.request("GET", "/ok")->body, "fine");
}

struct BadRequestCase {
    const char* name;
    QByteArray bytes;
    int status;
};

// Requests outside the protocol or the limits get a clear 4xx and the connection closes.
TEST_P(HttpServerTest, RejectsMalformedAndOversizedRequests)
{
    const QByteArray manyHeaders = [] {
        QByteArray h;
        for (int i = 0; i < 150; ++i)
            h += "X-" + QByteArray::number(i) + ": v\r\n";
        return h;
    }();
    const QList<BadRequestCase> cases = {
        {"garbage", "NOT HTTP AT ALL\r\n\r\n", 400},
        {"bad version", "GET / HTTP/9\r\n\r\n", 400},
        {"space in header name", "GET / HTTP/1.1\r\nBad Header: x\r\n\r\n", 400},
        {"head too large", "GET /" + QByteArray(40000, 'a') + " HTTP/1.1\r\n\r\n", 431},
        {"too many headers", "GET / HTTP/1.1\r\n" + manyHeaders + "\r\n", 431},
        {"body too large", "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", 413},
    };
    for (const BadRequestCase& bad : cases) {
        RawHttpClient c;
        ASSERT_TRUE(c.connectTo(server->serverPort()));
        c.send(bad.bytes);
        const auto response = c.readResponse();
        ASSERT_TRUE(response) << bad.name;
        EXPECT_EQ(response->status, bad.status) << bad.name;
        EXPECT_EQ(response->header("connection"), "close") << bad.name;
        EXPECT_TRUE(c.waitClosed()) << bad.name;
    }
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    EXPECT_EQ(c.request("GET", "/still")->body, "hello /still");
}

// A request body that nobody reads is skipped, and the next request on the connection works.
TEST_P(HttpServerTest, SkipsRequestBodies)
{
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    c.send("POST /p HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhel");
    QTest::qWait(20);
    c.send("loGET /q HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(c.readResponse()->body, "hello /p");
    EXPECT_EQ(c.readResponse()->body, "hello /q");
}

// While an answer waits (a digest being computed, say), the requests pipelined behind it
// are handed to prepare() once each, those after a request with a body not at all, and
// every request is still answered, in order.
TEST_P(HttpServerTest, PreparesPipelinedRequestsWhileAnAnswerWaits)
{
    if (GetParam())
        GTEST_SKIP() << "only the descriptor mode reads ahead of its answers";
    std::function<void()> release;
    handler->answer = [&release](const HttpRequest& request) {
        HttpResponse response = HttpResponse::text(200, "hello " + request.target);
        if (request.target == "/1") {
            response.deferred = [&release](HttpResponse ready, std::function<void(HttpResponse)> done) {
                release = [ready = std::move(ready), done = std::move(done)] { done(ready); };
            };
        }
        return response;
    };
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    c.send("GET /1 HTTP/1.1\r\nHost: a\r\n\r\nGET /2 HTTP/1.1\r\nHost: a\r\n\r\n\r\nGET /3 HTTP/1.1\r\nHost: "
           "a\r\n\r\nPOST /4 HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc");
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return release && handler->prepared.size() >= 2; }));
    c.send("GET /5 HTTP/1.1\r\nHost: a\r\n\r\n");
    QTest::qWait(50); // let the server read it; nothing must be prepared past the body
    EXPECT_EQ(handler->prepared, (QList<QByteArray>{"/2", "/3"}));
    release();
    for (const char* target : {"/1", "/2", "/3", "/4", "/5"}) {
        const auto response = c.readResponse();
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->body, "hello " + QByteArray(target));
    }
    EXPECT_EQ(handler->prepared, (QList<QByteArray>{"/2", "/3"}));
}

// A client that starts a head and never ends it gets 408 and loses the connection; one
// that connects and says nothing is closed soon.
TEST_P(HttpServerTest, TimesOutSlowHeadsAndIdleConnections)
{
    HttpLimits limits;
    limits.headTimeoutMs = 200;
    limits.firstRequestTimeoutMs = 300;
    server->setLimits(limits);
    RawHttpClient slow;
    ASSERT_TRUE(slow.connectTo(server->serverPort()));
    slow.send("GET / HTTP/1.1\r\nHost: a\r\n");
    const auto response = slow.readResponse(false, 3000);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 408);
    EXPECT_TRUE(slow.waitClosed());

    RawHttpClient idle;
    ASSERT_TRUE(idle.connectTo(server->serverPort()));
    EXPECT_TRUE(idle.waitClosed(3000));
    EXPECT_TRUE(idle.buffered().isEmpty());
}

// One address holding its share of connections cannot keep another address waiting.
TEST_P(HttpServerTest, OneAddressCannotTakeEverySlot)
{
    HttpLimits limits;
    limits.maxConnectionsPerPeer = 3;
    server->setLimits(limits);
    std::vector<std::unique_ptr<RawHttpClient>> hogs;
    for (int i = 0; i < limits.maxConnectionsPerPeer; ++i) {
        hogs.push_back(std::make_unique<RawHttpClient>());
        ASSERT_TRUE(hogs.back()->connectTo(server->serverPort()));
    }
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return server->connectionCount() == limits.maxConnectionsPerPeer; }));
    RawHttpClient extra;
    ASSERT_TRUE(extra.connectTo(server->serverPort()));
    EXPECT_TRUE(extra.waitClosed(2000)) << "the address's next connection is closed at once";

    RawHttpClient other;
    ASSERT_TRUE(other.socket().bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    ASSERT_TRUE(other.connectTo(server->serverPort()));
    const auto response = other.request("GET", "/x");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

// A second listener on a held port fails, and the first keeps answering.
TEST_P(HttpServerTest, ASecondListenerOnAHeldPortFails)
{
    auto other = std::make_shared<LambdaHandler>();
    other->answer = [](const HttpRequest&) { return HttpResponse::text(200, "second"); };
    HttpServer second(other);
    EXPECT_FALSE(second.listen(QHostAddress::LocalHost, server->serverPort()));
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    EXPECT_EQ(c.request("GET", "/")->body, "hello /");
}

// A handler can take a connection over (a WebSocket upgrade): it gets the socket with the
// request still unread and the server no longer reacts to it.
TEST_P(HttpServerTest, HandsTheSocketOverWithTheRequestUnread)
{
    if (!GetParam())
        GTEST_SKIP() << "only a handler that may take connections gets them";
    const QByteArray upgrade = "GET /chat HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
    QTcpSocket* taken = nullptr;
    QByteArray unread;
    handler->wants = [](const HttpRequest& request) { return request.header("upgrade") == "websocket"; };
    handler->take = [&](const HttpRequest& request, QTcpSocket* socket) {
        EXPECT_EQ(request.target, "/chat");
        EXPECT_EQ(socket->parent(), nullptr);
        taken = socket;
        unread = socket->peek(socket->bytesAvailable());
    };
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(server->serverPort()));
    EXPECT_EQ(c.request("GET", "/before")->body, "hello /before");
    c.send(upgrade);
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return taken != nullptr; }, 5000));
    EXPECT_EQ(unread, upgrade);
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return server->connectionCount() == 0; }, 5000));

    // The server's time-outs and readers are gone: more bytes stay for the new owner.
    c.send("more");
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return taken->bytesAvailable() == qint64(upgrade.size() + 4); }, 5000));
    QSignalSpy readyRead(taken, &QTcpSocket::readyRead);
    taken->write("HTTP/1.1 101 Switching Protocols\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.socket().bytesAvailable() > 0; }, 5000));
    EXPECT_EQ(c.socket().readAll(), "HTTP/1.1 101 Switching Protocols\r\n\r\n");
    server.reset();
    EXPECT_EQ(taken->state(), QAbstractSocket::ConnectedState) << "the socket outlives the server";
    delete taken;
}

INSTANTIATE_TEST_SUITE_P(Sockets, HttpServerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "QTcpSocket" : "Descriptor";
                         });
