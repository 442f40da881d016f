#include "chat_client.h"
#include "server/socket_page.h"

#include <QHostAddress>
#include <QWebSocketServer>
#include <gtest/gtest.h>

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
        EXPECT_TRUE(client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(server_.serverPort()))));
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

} // namespace
