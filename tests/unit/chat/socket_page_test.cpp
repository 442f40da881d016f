#include "chat_client.h"
#include "server/socket_page.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using tolvane::ChatLimits;
using tolvane::SocketPage;
using tolvane::test::ChatClient;

namespace {

const QString historyTip = QStringLiteral(R"({"msgType":"tip","content":"以上是历史消息"})");
const QString getHistory = QStringLiteral(R"({"type":"getHistory"})");

// The relay behind a plain WebSocket server on a free loopback port.
class SocketPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QWebSocketServer::newConnection, &page_, [this] {
            while (server_.hasPendingConnections())
                page_.addConnection(server_.nextPendingConnection());
        });
    }

    // A connected client, once the page has taken its connection.
    std::unique_ptr<ChatClient> join()
    {
        auto client = std::make_unique<ChatClient>();
        const int before = page_.connectionCount();
        EXPECT_TRUE(client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(port()))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() > before; }, 5000));
        return client;
    }

    // Everything the server sent `client` before this call has arrived once this
    // returns: `other` sends a marker that the server relays to `client` in order.
    void sync(ChatClient& client, ChatClient& other)
    {
        const QString marker = QStringLiteral("sync-%1").arg(++syncs_);
        other.send(marker);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.received.contains(marker); }, 5000));
        client.received.removeAll(marker);
    }

    quint16 port() const { return server_.serverPort(); }

    QWebSocketServer server_{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    SocketPage page_;
    int syncs_ = 0;
};

// In a fresh server a history request gets no answer at all, not even the tip.
TEST_F(SocketPageTest, EmptyHistoryIsNotAnswered)
{
    auto a = join();
    auto b = join();
    a->send(getHistory);
    sync(*a, *b);
    EXPECT_TRUE(a->received.isEmpty());
}

// Texts go to every other client in order, never back to the sender, and a history
// request replays them to the asker alone, followed by the tip.
TEST_F(SocketPageTest, RelaysToOthersAndReplaysHistoryToTheAsker)
{
    auto a = join();
    auto b = join();
    a->send(QStringLiteral("A"));
    a->send(QStringLiteral("B"));
    ASSERT_TRUE(b->waitFor(2));
    EXPECT_EQ(b->received, (QStringList{"A", "B"}));

    auto c = join();
    c->send(getHistory);
    ASSERT_TRUE(c->waitFor(3));
    EXPECT_EQ(c->received, (QStringList{"A", "B", historyTip}));

    sync(*a, *b);
    sync(*b, *a);
    EXPECT_TRUE(a->received.isEmpty()) << a->received.join(u'|').toStdString();
    EXPECT_EQ(b->received, (QStringList{"A", "B"}));
    EXPECT_EQ(page_.history(), (QStringList{"A", "B", "sync-1", "sync-2"}));
}

// A client that asks for the history a moment after it came (as windows do) already got
// what was said meanwhile, live, or said it itself: the replay stops where it came, so no
// text reaches it twice.
TEST_F(SocketPageTest, HistoryStopsWhereTheAskerCame)
{
    auto a = join();
    a->send(QStringLiteral("before"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_.historySize() == 1; }, 5000));
    auto joiner = join();
    a->send(QStringLiteral("live"));
    ASSERT_TRUE(joiner->waitFor(1));
    joiner->send(QStringLiteral("own"));
    joiner->send(getHistory);
    ASSERT_TRUE(joiner->waitFor(3));
    sync(*joiner, *a);
    EXPECT_EQ(joiner->received, (QStringList{"live", "before", historyTip}));
    EXPECT_EQ(page_.history(), (QStringList{"before", "live", "own", "sync-1"}));

    // Everything said before a client came is new to it; after that, nothing is.
    auto late = join();
    late->send(getHistory);
    ASSERT_TRUE(late->waitFor(5));
    EXPECT_EQ(late->received, (QStringList{"before", "live", "own", "sync-1", historyTip}));
    a->send(QStringLiteral("after"));
    ASSERT_TRUE(late->waitFor(6));
    late->received.clear();
    late->send(getHistory);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late->received.contains(historyTip); }, 5000));
    EXPECT_EQ(late->received, (QStringList{"before", "live", "own", "sync-1", historyTip}));
}

// Whatever is not a history request is stored and relayed unchanged, JSON or not.
class RelayedUnchanged : public SocketPageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RelayedUnchanged, StoredAndRelayed)
{
    const QString text = QString::fromUtf8(GetParam());
    auto a = join();
    auto b = join();
    a->send(text);
    ASSERT_TRUE(b->waitFor(1));
    EXPECT_EQ(b->received.first(), text);
    EXPECT_EQ(page_.history(), QStringList{text});
}

INSTANTIATE_TEST_SUITE_P(Texts, RelayedUnchanged,
                         ::testing::Values("hello", "[1,2]", R"({"msgType":"text","content":"你好"})",
                                           R"({"type":null,"data":null,"msgType":"text","content":"x"})",
                                           R"({"type":"other","data":"r"})", R"({"type":"getHistoryX"})", "{broken",
                                           "\"getHistory\""));

// A history request is only that, whatever else the object holds.
TEST_F(SocketPageTest, HistoryRequestWithOtherKeysIsNotStored)
{
    auto a = join();
    auto b = join();
    a->send(QStringLiteral(R"({"type":"getHistory","msgType":"text","content":"x"})"));
    sync(*b, *a);
    EXPECT_TRUE(b->received.isEmpty());
    EXPECT_EQ(page_.history(), QStringList{"sync-1"});
}

// A join is relayed like a message and puts the sender in the room; the room's
// members hear of each newcomer once.
TEST_F(SocketPageTest, JoinRelaysAndNotifiesTheRoomOnce)
{
    const QString joinR1 = QStringLiteral(R"({"type":"join","data":"r1"})");
    auto a = join();
    auto b = join();
    a->send(joinR1);
    ASSERT_TRUE(b->waitFor(1));
    EXPECT_EQ(b->received, QStringList{joinR1});
    ASSERT_TRUE(a->waitFor(1));
    EXPECT_EQ(a->received, QStringList{"socket: 1 join to room"});

    a->send(joinR1);
    ASSERT_TRUE(b->waitFor(2));
    sync(*a, *b);
    EXPECT_EQ(a->received, QStringList{"socket: 1 join to room"});

    b->send(joinR1);
    ASSERT_TRUE(a->waitFor(3));
    EXPECT_EQ(a->received.mid(1), (QStringList{joinR1, "socket: 2 join to room"}));
    ASSERT_TRUE(b->waitFor(3));
    EXPECT_EQ(b->received.last(), "socket: 2 join to room");
    EXPECT_EQ(page_.history(), (QStringList{joinR1, joinR1, "sync-1", joinR1}));
}

TEST_F(SocketPageTest, BinaryFramesAreDropped)
{
    auto a = join();
    auto b = join();
    a->socket.sendBinaryMessage("binary");
    sync(*b, *a);
    EXPECT_TRUE(b->received.isEmpty());
    EXPECT_EQ(page_.history(), QStringList{"sync-1"});
}

// A client that goes away in the middle of a stream leaves the others unharmed.
TEST_F(SocketPageTest, ClientDyingMidStreamDoesNotStopTheOthers)
{
    constexpr int count = 2000;
    auto sender = join();
    auto dying = join();
    auto steady = join();
    QObject::connect(&dying->socket, &QWebSocket::textMessageReceived, &dying->socket, [&dying] {
        if (dying->received.size() == 100)
            dying->socket.abort();
    });
    for (int i = 0; i < count; ++i)
        sender->send(QString::number(i));
    ASSERT_TRUE(steady->waitFor(count, 10000));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(steady->received.at(i), QString::number(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 2; }, 5000));
    EXPECT_EQ(page_.history().size(), count);
}

// The relay hands its buffers to the kernel while walking its connections; a write there
// can find a peer gone and end that connection (and, through its signals, others) before
// the walk is over. Here the first write on one connection drops it and the connection
// after it, from inside that write: the rest of the walk, and the texts after it, go on
// to the ones still there, in order. (Under the sanitized build a stale connection
// touched afterwards fails the test.)
TEST_F(SocketPageTest, ConnectionsDroppedInsideTheFlushLeaveTheOthersServed)
{
    auto sender = join();
    auto steady = join();
    auto victim = join();
    auto next = join();
    auto last = join();
    const auto serverSide = [this](const ChatClient& client) -> QWebSocket* {
        for (QWebSocket* socket : page_.findChildren<QWebSocket*>())
            if (socket->peerPort() == client.socket.localPort())
                return socket;
        return nullptr;
    };
    QWebSocket* victimSide = serverSide(*victim);
    QWebSocket* nextSide = serverSide(*next);
    ASSERT_TRUE(victimSide && nextSide);
    int trapped = 0;
    QObject::connect(victimSide, &QWebSocket::bytesWritten, victimSide, [&] {
        if (trapped++ > 0)
            return;
        nextSide->abort();
        victimSide->abort();
    });

    // Enough texts in one go that the relay flushes its buffers on the way.
    constexpr int count = 200;
    for (int i = 0; i < count; ++i)
        sender->send(QString::number(i));
    ASSERT_TRUE(steady->waitFor(count, 10000));
    ASSERT_TRUE(last->waitFor(count, 10000));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(steady->received.at(i), QString::number(i));
        ASSERT_EQ(last->received.at(i), QString::number(i));
    }
    EXPECT_EQ(trapped, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 3; }, 5000));
    last->send(QStringLiteral("still here"));
    ASSERT_TRUE(steady->waitFor(count + 1));
    EXPECT_EQ(steady->received.last(), QStringLiteral("still here"));
}

// A connection that closes leaves its rooms: a newcomer's notice only reaches those
// still there.
TEST_F(SocketPageTest, ClosedConnectionLeavesItsRooms)
{
    const QString joinR = QStringLiteral(R"({"type":"join","data":"r"})");
    auto a = join();
    a->send(joinR);
    ASSERT_TRUE(a->waitFor(1));
    a->socket.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 0; }, 5000));

    auto b = join();
    b->send(joinR);
    ASSERT_TRUE(b->waitFor(1));
    EXPECT_EQ(b->received, QStringList{"socket: 2 join to room"});
    EXPECT_EQ(page_.connectionCount(), 1);
}

// A client that completes the WebSocket handshake and then stops reading: its socket
// takes one byte from the kernel and no more, so what the server sends it backs up.
class NonReadingClient {
public:
    void open(quint16 port)
    {
        socket.setReadBufferSize(1);
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    }

    // One masked text frame (a zero mask leaves the payload as it is), up to 125 bytes.
    void sendText(const QByteArray& payload)
    {
        socket.write(QByteArray("\x81") + char(0x80 | payload.size()) + QByteArray(4, '\0') + payload);
    }

    QTcpSocket socket;
};

QString numbered(int i, int size)
{
    return QString::number(i).leftJustified(size, u'.');
}

// The same texts in the same order; on failure names the first difference, not every text.
::testing::AssertionResult sameTexts(const QStringList& actual, const QStringList& expected)
{
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual.at(i) != expected.at(i))
            return ::testing::AssertionFailure() << "text " << i << " is " << actual.at(i).left(40).toStdString()
                                                 << ", expected " << expected.at(i).left(40).toStdString();
    }
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " texts, expected " << expected.size();
    return ::testing::AssertionSuccess();
}

struct SizeCase {
    const char* name;
    qint64 extraBytes; // beyond the limit
    quint64 frameSize; // the sender's outgoing frame size: smaller sends fragments
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextSize : public SocketPageTest, public ::testing::WithParamInterface<SizeCase> {};

// A text past the limit closes its sender's connection with 1009 ("message too big"),
// whether it comes in one frame or many; it is neither stored nor relayed, and the
// others carry on chatting.
TEST_P(TextSize, OnlyTextsWithinTheLimitAreTaken)
{
    const qint64 limit = page_.limits().maxTextBytes;
    const bool tooBig = GetParam().extraBytes > 0;
    auto a = join();
    auto big = join();
    auto b = join();
    big->socket.setOutgoingFrameSize(GetParam().frameSize);
    QSignalSpy closed(&big->socket, &QWebSocket::disconnected);
    const QString text(limit + GetParam().extraBytes, u'x');
    big->send(text);

    if (tooBig) {
        ASSERT_TRUE(closed.wait(5000));
        EXPECT_EQ(big->socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 2; }, 5000));
    } else {
        ASSERT_TRUE(a->waitFor(1));
        EXPECT_EQ(a->received.first().size(), limit);
        a->received.clear();
    }
    b->send(QStringLiteral("still here"));
    ASSERT_TRUE(a->waitFor(1));
    EXPECT_EQ(a->received, QStringList{"still here"});
    EXPECT_EQ(page_.historySize(), tooBig ? 1 : 2);
    EXPECT_EQ(closed.size(), tooBig ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Limit, TextSize,
                         ::testing::Values(SizeCase{"AtTheLimit", 0, QWebSocket::maxOutgoingFrameSize()},
                                           SizeCase{"OneByteOver", 1, QWebSocket::maxOutgoingFrameSize()},
                                           SizeCase{"OverInSmallFrames", 1000, 64 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HistoryBoundCase {
    const char* name;
    qsizetype maxTexts;
    qint64 maxBytes;
    QStringList kept; // of the texts "t1" .. "t6"
};

void PrintTo(const HistoryBoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class HistoryBound : public SocketPageTest, public ::testing::WithParamInterface<HistoryBoundCase> {};

// The history keeps the newest texts within both bounds; a joiner gets those, in order.
TEST_P(HistoryBound, KeepsTheNewest)
{
    ChatLimits limits;
    limits.maxHistoryTexts = GetParam().maxTexts;
    limits.maxHistoryBytes = GetParam().maxBytes;
    page_.setLimits(limits);
    auto a = join();
    auto b = join();
    for (int i = 1; i <= 6; ++i)
        a->send(QStringLiteral("t%1").arg(i));
    ASSERT_TRUE(b->waitFor(6));
    EXPECT_EQ(page_.history(), GetParam().kept);

    auto joiner = join();
    joiner->send(getHistory);
    ASSERT_TRUE(joiner->waitFor(GetParam().kept.size() + 1));
    EXPECT_EQ(joiner->received, GetParam().kept + QStringList{historyTip});
}

INSTANTIATE_TEST_SUITE_P(Bounds, HistoryBound,
                         ::testing::Values(HistoryBoundCase{"ByCount", 4, 1000, {"t3", "t4", "t5", "t6"}},
                                           HistoryBoundCase{"ByBytes", 100, 5, {"t5", "t6"}},
                                           HistoryBoundCase{"CountFirst", 2, 5, {"t5", "t6"}},
                                           HistoryBoundCase{"BytesFirst", 3, 4, {"t5", "t6"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lowering the limits trims what is already kept.
TEST_F(SocketPageTest, LowerHistoryLimitTrimsAtOnce)
{
    auto a = join();
    auto b = join();
    for (int i = 1; i <= 3; ++i)
        a->send(QStringLiteral("t%1").arg(i));
    ASSERT_TRUE(b->waitFor(3));
    ChatLimits limits;
    limits.maxHistoryTexts = 1;
    page_.setLimits(limits);
    EXPECT_EQ(page_.history(), QStringList{"t3"});
}

// A client that stops reading is dropped once its unsent data passes the bound; the
// clients around it in the relay's order get every text, in order, meanwhile.
TEST_F(SocketPageTest, ClientThatStopsReadingIsDroppedAndHoldsNobodyBack)
{
    ChatLimits limits;
    limits.maxUnsentBytes = 256 * 1024;
    page_.setLimits(limits);
    auto before = join();
    NonReadingClient stalled;
    stalled.open(port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 2; }, 5000));
    auto after = join();
    auto sender = join();

    // The kernel takes a few MiB of the stalled connection before the server's own
    // buffer grows, so texts go out in batches until it is dropped (at most 64 MiB).
    constexpr int textSize = 16 * 1024;
    constexpr int batch = 64;
    int sent = 0;
    while (page_.connectionCount() == 4 && sent < 64 * 64) {
        QStringList texts;
        for (int i = 0; i < batch; ++i)
            texts.append(numbered(sent++, textSize));
        for (const QString& text : texts)
            sender->send(text);
        ASSERT_TRUE(before->waitFor(batch, 10000)) << "after " << sent << " texts";
        ASSERT_TRUE(after->waitFor(batch, 10000)) << "after " << sent << " texts";
        ASSERT_TRUE(sameTexts(before->received, texts));
        ASSERT_TRUE(sameTexts(after->received, texts));
        before->received.clear();
        after->received.clear();
    }
    ASSERT_EQ(page_.connectionCount(), 3) << "still connected after " << sent << " texts";

    after->send(QStringLiteral("after the drop"));
    ASSERT_TRUE(sender->waitFor(1));
    EXPECT_EQ(sender->received, QStringList{"after the drop"});
}

// A history longer than the unsent bound reaches a reading joiner whole: the replay goes
// out as the joiner takes it. What is said meanwhile follows the closing tip.
TEST_F(SocketPageTest, LongHistoryReplaysInStepsWithNothingInBetween)
{
    ChatLimits limits;
    limits.maxUnsentBytes = 256 * 1024;
    limits.replayStepBytes = 32 * 1024;
    page_.setLimits(limits);
    auto a = join();
    auto b = join();
    constexpr int count = 2000; // 2 MiB of history
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        texts.append(numbered(i, 1024));
        a->send(texts.last());
    }
    ASSERT_TRUE(b->waitFor(count, 10000));

    auto joiner = join();
    joiner->send(getHistory);
    ASSERT_TRUE(joiner->waitFor(1));
    a->send(QStringLiteral("live"));
    ASSERT_TRUE(joiner->waitFor(count + 2, 10000)) << joiner->received.size();
    EXPECT_TRUE(sameTexts(joiner->received, texts + QStringList{historyTip, "live"}));
    EXPECT_EQ(page_.connectionCount(), 3);
}

// A joiner that asks for the history again and again and reads nothing is dropped too:
// the replays it asked for count against its bound.
TEST_F(SocketPageTest, RepeatedHistoryRequestsWithoutReadingAreBounded)
{
    ChatLimits limits;
    limits.maxUnsentBytes = 64 * 1024;
    limits.replayStepBytes = 1024;
    page_.setLimits(limits);
    auto a = join();
    a->send(QStringLiteral("something"));
    // Stored before the asker comes, or it would have nothing to replay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_.historySize() == 1; }, 5000));
    NonReadingClient asker;
    asker.open(port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 2; }, 5000));
    for (int i = 0; i < 20000 && page_.connectionCount() == 2; ++i) {
        asker.sendText(getHistory.toUtf8());
        if (i % 500 == 0)
            QTest::qWait(10);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 1; }, 5000));
}

// One connection is in a bounded number of rooms, and a room goes with its last member.
TEST_F(SocketPageTest, RoomsAreBoundedAndGoWithTheirLastMember)
{
    ChatLimits limits;
    limits.maxRoomsPerConnection = 2;
    page_.setLimits(limits);
    auto a = join();
    auto b = join();
    for (const char* room : {"r1", "r2", "r3"})
        a->send(QStringLiteral(R"({"type":"join","data":"%1"})").arg(QLatin1String(room)));
    ASSERT_TRUE(b->waitFor(3));
    sync(*a, *b);
    EXPECT_EQ(a->received, (QStringList{"socket: 1 join to room", "socket: 1 join to room"}));
    EXPECT_EQ(page_.roomCount(), 2);
    EXPECT_EQ(page_.historySize(), 4);

    a->socket.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_.connectionCount() == 1; }, 5000));
    EXPECT_EQ(page_.roomCount(), 0);
}

} // namespace
