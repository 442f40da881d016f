/*
 * Tests the chat controller against a local WebSocket server that the test scripts and a fake set
 * of window services. It covers the address and path helpers, joining and creating a chat window,
 * decoding received texts into entries, sending, reconnection, uploads, and sharing and
 * downloading folders. A controller is built from options and shared services, initChat opens it
 * and reports through the opened signal, messages flow as JSON texts over the socket, and onClose
 * ends the window. Sharing a folder sends a dir message, one dirPart per entry, then a complete
 * mark; the tally helper counts these. Socket traffic is asynchronous, so checks wait on the event
 * loop through waitUntil or signal spies.
 */
#include "as_nobody.h"
#include "controller/chat_controller.h"
#include "controller/chat_socket.h"
#include "controller/dir_sender.h"
#include "controller/message_list_model.h"
#include "http/http_server.h"
#include "http/shelf_router.h"
#include "http/url_path.h"
#include "model/message_content_info.h"
#include "model/message_dir_info.h"
#include "model/message_file_info.h"
#include "server/upload_sink.h"
#include "test_support.h"
#include "transfer/dir_transfer.h"
#include "transfer/transfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

using namespace tolvane;
using tolvane::test::readFile;
using tolvane::test::waitUntil;

namespace {

// A chat server the test steers: records what clients send, pushes what the test says.
class ScriptedServer : public QObject {
public:
    // Listens on a free loopback port; each new client is kept and owned by this object, and every
    // text it sends is recorded; with relay on, texts other than history requests also go to the
    // other clients.
    ScriptedServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket* client = server.nextPendingConnection();
            client->setParent(this); // the server hands the socket over: ours to delete
            clients.append(client);
            QObject::connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString& text) {
                received.append(text);
                // History requests are recorded but never relayed, so only chat traffic reaches
                // other windows.
                if (!relay || text.contains(u"getHistory"))
                    return;
                for (QWebSocket* other : std::as_const(clients)) {
                    if (other != client)
                        other->sendTextMessage(text);
                }
            });
        });
    }
    // The address a joining controller is given, on the port picked at listen time.
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // Pushes only to the most recently connected client.
    void push(const QString& text) { clients.last()->sendTextMessage(text); }

    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> clients;
    QStringList received;
    // Passes every message on to the other clients, as the chat server does.
    bool relay = false;
};

// Stands in for discovery and the HTTP servers, which would reach the network.
class FakeServices : public WindowServices {
public:
    QStringList localAddress() override { return addresses; }
    void disableShowDialog() override { calls.append("disableShowDialog"); }
    void enableShowDialog() override { calls.append("enableShowDialog"); }
    void startSendBoardcast(const QString& text) override { calls.append("announce " + text); }
    void stopSendBoradcast() override { calls.append("stopSendBoradcast"); }
    // Records the call, then returns chatError when set to make creation fail; otherwise the
    // scripted server is made once and an empty string reports success.
    QString createChatServer() override
    {
        calls.append("createChatServer");
        if (!chatError.isEmpty())
            return chatError;
        if (!chat)
            chat = std::make_unique<ScriptedServer>();
        return {};
    }
    // Port 1 when no scripted server has been made yet.
    quint16 chatPort() const override { return chat ? chat->server.serverPort() : 1; }
    QString serveFile(const QString& path, const QString& urlPath) override
    {
        // Refuses a path that is not a regular file, and refuses the next file once failAfter
        // files are registered; with failAfter at -1 the size never matches, so every file is
        // accepted.
        if (!QFileInfo(path).isFile() || served.size() == failAfter)
            return QStringLiteral("no such file");
        served.append({path, urlPath});
        // With realShelf the file is also routed on the shared real server, so peers can download
        // it.
        if (realShelf)
            http::addFileRoute(*shelfRouter(), path, urlPath);
        return {};
    }
    // 8001 is the port the expected file and dir URLs carry in these tests.
    quint16 shelfPort() const override { return realShelf ? realShelfPort() : 8001; }
    void unserveFile(const QString& urlPath) override { unserved.append(urlPath); }
    bool openUploads(std::shared_ptr<const UploadSink> sink) override
    {
        uploadSink = std::move(sink);
        // The sink is kept either way, but uploads count as open only when an uploads root is set.
        return !uploadsRoot.isEmpty();
    }
    void closeUploads(const UploadSink* sink) override
    {
        // Drops the sink only if it is the one currently held; any other pointer is ignored.
        if (uploadSink.get() == sink)
            uploadSink.reset();
    }
    QString uploadsFolder() override { return uploadsRoot; }

    // A shared-file router and server on a free loopback port, made on first use and
    // kept for the test program.
    static const std::shared_ptr<http::ShelfRouter>& shelfRouter()
    {
        static const auto router = std::make_shared<http::ShelfRouter>();
        return router;
    }
    static quint16 realShelfPort()
    {
        // Parented to the application object and listening on port 0, so the system picks a free
        // port.
        static http::HttpServer* const server = [] {
            auto* shelf = new http::HttpServer(shelfRouter(), QCoreApplication::instance());
            shelf->listen(QHostAddress::LocalHost, 0);
            return shelf;
        }();
        return server->serverPort();
    }

    QStringList addresses;
    QStringList calls;
    QList<std::pair<QString, QString>> served;
    // Registration fails once this many files are registered.
    qsizetype failAfter = -1;
    // Registers with the real shared-file router and server, so that files download.
    bool realShelf = false;
    std::unique_ptr<ScriptedServer> chat;
    QString chatError; // the chat server's port is taken
    QString uploadsRoot;
    std::shared_ptr<const UploadSink> uploadSink;
    QStringList unserved;
};

// Returns the content of a text-like entry, or an empty string for any other message kind or a
// missing content.
QString contentOf(const MessageEntry& entry)
{
    if (auto* text = dynamic_cast<const MessageContentInfo*>(entry.message.get()))
        return text->content.value_or(QString());
    return {};
}

// What a window sent about shared folders, in order.
struct Tally {
    // Every dirPart that is not an end mark; fileParts counts those whose path lacks a trailing
    // slash, folder parts having one.
    int parts = 0;
    int fileParts = 0;
    int endMarks = 0;
    // Becomes true once any part follows an end mark, which the closing tests require never to
    // happen.
    bool partAfterEndMark = false;
};

// Texts that are not JSON objects or not dirPart messages are skipped.
Tally tally(const QStringList& received)
{
    Tally t;
    for (const QString& text : received) {
        const auto object = json::parseObject(text.toUtf8());
        if (!object)
            continue;
        // Looked up, not indexed: a key missing from a const object is undefined behaviour.
        const auto field = [&object](const char* key) {
            const auto it = object->find(key);
            return it != object->end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        if (field("msgType") != "dirPart")
            continue;
        if (field("stat") == "complete") {
            ++t.endMarks;
            continue;
        }
        // Sticky: once a part is seen after an end mark the flag stays true.
        t.partAfterEndMark = t.partAfterEndMark || t.endMarks > 0;
        ++t.parts;
        if (!QString::fromStdString(field("path")).endsWith(u'/'))
            ++t.fileParts;
    }
    return t;
}

// A folder of files spread over sub-folders s0, s1, ...; each file holds bytes of its own.
QString treeFile(const QString& root, int i, int folders)
{
    // i = 23 with 20 folders gives root/s3/f23.txt.
    return root + QStringLiteral("/s%1/f%2.txt").arg(i % folders).arg(i);
}

QByteArray treeBytes(int i)
{
    // i = 12 gives "12" repeated 1 + 12 % 7 = 6 times, 12 bytes; contents and sizes differ between
    // files, so a misplaced file is caught.
    return QByteArray::number(i).repeated(1 + i % 7);
}

// A fatal assertion here only leaves the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
// with empty set every file is created with no bytes.
void makeTree(const QString& root, int files, int folders, bool empty = false)
{
    for (int f = 0; f < folders; ++f)
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/s%1").arg(f)));
    for (int i = 0; i < files; ++i) {
        QFile file(treeFile(root, i, folders));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (!empty)
            file.write(treeBytes(i));
    }
}

// field is the space-separated base list from a message, locals the receiver's addresses,
// twoPartPass whether the looser match is tried.
struct BaseCase {
    const char* field;
    QStringList locals;
    bool twoPartPass;
    const char* expected;
};

TEST(ChatControllerRules, BaseAddressChoice)
{
    const char* two = "http://10.8.0.3:8001 http://192.168.1.20:8001";
    const BaseCase cases[] = {
        {two, {"192.168.1.7"}, true, "http://192.168.1.20:8001"},
        {two, {"192.168.5.7"}, true, "http://192.168.1.20:8001"},
        {two, {"172.16.0.2"}, true, "http://10.8.0.3:8001"},
        // Directories have no two-part pass.
        {two, {"192.168.5.7"}, false, "http://10.8.0.3:8001"},
        // The last matching piece wins.
        {"http://10.0.0.1:8001 http://10.0.0.2:8001", {"10.0.0.9"}, false, "http://10.0.0.2:8001"},
        {"http://10.0.0.1:8001", {"172.16.0.2"}, true, "http://10.0.0.1:8001"},
        {"", {"10.0.0.9"}, true, ""},
    };
    // Read from the expected results: a piece sharing its first three numbers with a local address
    // is chosen; with twoPartPass a piece sharing the first two comes next; with no match the
    // first piece is kept, and an empty field gives an empty result.
    for (const BaseCase& c : cases)
        EXPECT_EQ(ChatController::chooseBaseAddress(c.field, c.locals, c.twoPartPass).toStdString(), c.expected)
            << c.field << " from " << c.locals.join(',').toStdString();
}

TEST(ChatControllerRules, SharedPathsAndAddressLists)
{
    // A drive letter or leading slash is dropped and backslashes become slashes.
    EXPECT_EQ(ChatController::urlPathOf("C:\\Users\\me\\a b.png"), "Users/me/a%20b.png");
    EXPECT_EQ(ChatController::urlPathOf("/Users/me/a b.png"), "Users/me/a%20b.png");
    // Percent, hash and question mark are escaped: 50%#? becomes 50%25%23%3F.
    EXPECT_EQ(ChatController::urlPathOf("/d/50%#?.txt"), "d/50%25%23%3F.txt");
    EXPECT_EQ(ChatController::slashPath("C:\\Data\\x.txt"), "/Data/x.txt");
    EXPECT_EQ(ChatController::baseAddressList({"192.168.1.20", "10.8.0.3"}, 8001),
              "http://192.168.1.20:8001 http://10.8.0.3:8001");
    EXPECT_EQ(ChatController::baseAddressList({}, 8001), "");
    // A window id is [# then five lowercase hex digits then ].
    EXPECT_TRUE(QRegularExpression("^\\[#[0-9a-f]{5}\\]$").match(ChatController::newWindowId()).hasMatch());
}

class ChatControllerTest : public ::testing::Test {
protected:
    // Builds a joining controller on the shared fake services and waits up to five seconds for
    // opened, whether it carries success or failure.
    std::unique_ptr<ChatController> join(const QString& address)
    {
        auto controller = std::make_unique<ChatController>(ChatOptions{false, address}, services);
        QSignalSpy opened(controller.get(), &ChatController::opened);
        controller->initChat();
        EXPECT_TRUE(opened.wait(5000));
        return controller;
    }

    // Shared with each controller, so a test can inspect calls and served files afterwards.
    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
    // Each test gets its own scripted server on a fresh port.
    ScriptedServer server;
};

TEST_F(ChatControllerTest, JoiningNowhereShowsTheFailureAndAsksNothing)
{
    // Listening then closing yields a loopback port with no listener, so the connection is
    // refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    auto controller = join(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_FALSE(controller->connected());
    ASSERT_EQ(controller->messageItems().size(), 1);
    EXPECT_EQ(contentOf(controller->messageItems().first()), "加入失败!");
    // Only disableShowDialog is called; a failed join makes no further service call.
    EXPECT_EQ(services->calls, QStringList{"disableShowDialog"});
}

TEST_F(ChatControllerTest, JoiningShowsTheAddressThenAsksForHistory)
{
    auto controller = join(server.address());
    EXPECT_TRUE(controller->connected());
    EXPECT_EQ(contentOf(controller->messageItems().first()), "已加入" + server.address());
    ASSERT_TRUE(waitUntil([&] { return !server.received.isEmpty(); }));
    // The history request is the first and only text sent after joining.
    EXPECT_EQ(server.received, QStringList{R"({"type":"getHistory"})"});
}

// What arrives is decoded into entries; what cannot be decoded leaves no trace; a
// directory's parts grow its one entry in place.
TEST_F(ChatControllerTest, ReceivedTextsBecomeEntries)
{
    services->addresses = {"192.168.5.7"};
    auto controller = join(server.address());
    QSignalSpy replaced(controller.get(), &ChatController::entryReplaced);
    const int start = int(controller->messageItems().size());
    // Of these 13 texts, five become entries; "hello", "[1,2]", the wrongly cased msgType, the
    // orphan part and the empty text are dropped, and the three photos parts update the dir entry.
    for (
        const char* text :
        {R"({"msgType":"text","content":"hi"})", "hello", "[1,2]", R"({"msgType":"Text","content":"x"})",
         R"({"msgType":"dirPart","path":"/x/orphan","partOf":"nobody","size":3})", "",
         R"({"msgType":"file","fileName":"a b.txt","filePath":"/s/a b.txt","fileSize":"1.0K","url":"http://10.8.0.3:8001 http://192.168.1.20:8001"})",
         R"({"msgType":"dir","dirName":"photos","fullSize":0,"urlPrifix":"http://10.8.0.3:8001 http://192.168.1.20:8001"})",
         R"({"msgType":"text","content":"after the dir"})",
         R"({"msgType":"dirPart","path":"/home/me/photos/2021/","partOf":"photos","size":0})",
         R"({"msgType":"dirPart","path":"/home/me/photos/2021/b.jpg","partOf":"photos","size":40213})",
         R"({"msgType":"dirPart","stat":"complete","partOf":"photos"})",
         R"({"msgType":"tip","content":"以上是历史消息"})"})
        server.push(QString::fromUtf8(text));
    ASSERT_TRUE(waitUntil([&] { return controller->messageItems().size() == start + 5; }));
    // Each of the directory's three parts, end mark included, emits one entryReplaced.
    ASSERT_TRUE(waitUntil([&] { return replaced.size() == 3; }));

    const auto& items = controller->messageItems();
    EXPECT_EQ(contentOf(items.at(start)), "hi");
    EXPECT_FALSE(items.at(start).sendByUser);

    const auto* file = dynamic_cast<const MessageFileInfo*>(items.at(start + 1).message.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->url, QStringLiteral("http://192.168.1.20:8001"));
    // A received file comes with a transfer object, which is what makes it downloadable.
    ASSERT_TRUE(items.at(start + 1).transfer);

    const auto* dir = dynamic_cast<const MessageDirInfo*>(items.at(start + 2).message.get());
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->urlPrifix, QStringLiteral("http://10.8.0.3:8001"));
    // fullSize starts at 0 and grows by each part's size: 0 + 0 + 40213.
    EXPECT_EQ(dir->fullSize, 40213);
    EXPECT_EQ(dir->paths, QStringList({"/home/me/photos/2021/", "/home/me/photos/2021/b.jpg"}));
    EXPECT_TRUE(dir->canDownload);
    // Every replacement names the dir's index even though a text entry was appended after it, so
    // parts update the entry in place.
    for (const QVariantList& signal : replaced)
        EXPECT_EQ(signal.first().toInt(), start + 2);

    EXPECT_EQ(contentOf(items.at(start + 3)), "after the dir");
    EXPECT_TRUE(dynamic_cast<const MessageTipInfo*>(items.at(start + 4).message.get()));
}

TEST_F(ChatControllerTest, EmptyInputIsSentAndShown)
{
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    // Empty input is not filtered: the sent JSON has content "" with type and data null.
    controller->inputBox = QString();
    controller->sendTextMsg();
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received.last(), R"({"type":null,"data":null,"msgType":"text","content":""})");
    EXPECT_TRUE(controller->messageItems().last().sendByUser);
    // The input box is cleared after the send.
    EXPECT_TRUE(controller->inputBox.isEmpty());
}

// A connection lost after opening is made again by the next send.
TEST_F(ChatControllerTest, SendReconnectsAClosedConnection)
{
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    // The server closes its side; the controller's window stays open.
    server.clients.first()->close();
    ASSERT_TRUE(waitUntil([&] {
        return controller->messageItems().size() >= 1 &&
               server.clients.first()->state() == QAbstractSocket::UnconnectedState;
    }));
    // Gives the close time to reach the controller before sending.
    QTest::qWait(50);
    controller->inputBox = "again";
    controller->sendTextMsg();
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    // A second client means the send opened a new connection.
    EXPECT_EQ(server.clients.size(), 2);
    EXPECT_TRUE(server.received.last().contains("again"));
}

// Collects the code of each emitted Notice, in emission order.
QStringList noticeCodes(const QSignalSpy& spy)
{
    QStringList codes;
    for (const auto& arguments : spy)
        codes.append(arguments.first().value<Notice>().code);
    return codes;
}

// A host that goes away is told at once; texts typed meanwhile wait, marked, and go out
// when the window's server is back on its address.
TEST_F(ChatControllerTest, ALostConnectionIsToldAndTextsWaitForItsReturn)
{
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    QSignalSpy notices(controller.get(), &ChatController::notice);
    const quint16 port = server.server.serverPort();

    // Closing the listener and aborting every client drops the connection and refuses new ones
    // until the port is taken again.
    server.server.close();
    for (QWebSocket* client : server.clients)
        client->abort();
    ASSERT_TRUE(waitUntil([&] { return controller->connection() == ChatController::Connection::Lost; }));
    EXPECT_EQ(noticeCodes(notices), QStringList{"connectionLost"});

    controller->inputBox = "while away";
    controller->sendTextMsg();
    const int index = int(controller->messageItems().size()) - 1;
    // The entry is added at once but marked Pending, and the model exposes the same value through
    // DeliveryRole.
    EXPECT_EQ(controller->messageItems().at(index).delivery, MessageEntry::Delivery::Pending);
    EXPECT_EQ(controller->model()->data(controller->model()->index(index), MessageListModel::DeliveryRole).toInt(),
              int(MessageEntry::Delivery::Pending));

    // Listening on the same port lets the controller's retries succeed; up to ten seconds are
    // allowed.
    ASSERT_TRUE(server.server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }, 10000));
    EXPECT_TRUE(server.received.last().contains("while away"));
    EXPECT_TRUE(controller->connected());
    // The same entry turns Sent, and a reconnected notice follows connectionLost.
    EXPECT_EQ(controller->messageItems().at(index).delivery, MessageEntry::Delivery::Sent);
    EXPECT_EQ(noticeCodes(notices), (QStringList{"connectionLost", "reconnected"}));
}

// Closing the window while texts wait marks them as never delivered.
TEST_F(ChatControllerTest, TextsStillWaitingAtCloseAreNotDelivered)
{
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    server.server.close();
    for (QWebSocket* client : server.clients)
        client->abort();
    ASSERT_TRUE(waitUntil([&] { return controller->connection() == ChatController::Connection::Lost; }));
    controller->inputBox = "never";
    controller->sendTextMsg();
    // Closed right after the send, while the text is still Pending.
    controller->onClose();
    EXPECT_EQ(controller->messageItems().last().delivery, MessageEntry::Delivery::Undelivered);
    EXPECT_EQ(controller->connection(), ChatController::Connection::Closed);
}

// Joining an address that does not answer fails within seconds, saying why.
TEST_F(ChatControllerTest, JoiningAnUnansweredAddressFailsWithAReason)
{
    QTcpServer silent; // accepts the connection, never answers the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto controller = std::make_unique<ChatController>(
        ChatOptions{false, QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())}, services);
    QSignalSpy opened(controller.get(), &ChatController::opened);
    QSignalSpy notices(controller.get(), &ChatController::notice);
    controller->initChat();
    // Waits a little past the socket's connect timeout, so only that timeout can end the attempt.
    ASSERT_TRUE(opened.wait(ChatSocket::connectTimeoutMs + 2000));
    // opened carries false on failure.
    EXPECT_FALSE(opened.first().first().toBool());
    EXPECT_EQ(controller->connection(), ChatController::Connection::Failed);
    EXPECT_EQ(noticeCodes(notices), QStringList{"joinFailed"});
}

// A script may start its member before the window exists.
TEST_F(ChatControllerTest, RetryKeepsTryingUntilTheWindowAnswers)
{
    // A loopback port with nothing listening, as in the refused join above.
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = placeholder.serverPort();
    placeholder.close();
    ChatOptions options{false, QStringLiteral("http://127.0.0.1:%1").arg(port)};
    options.retryUntilOpen = true;
    auto controller = std::make_unique<ChatController>(options, services);
    QSignalSpy opened(controller.get(), &ChatController::opened);
    controller->initChat();
    // For 1.5 s no opened signal: with retryUntilOpen a refused connection is tried again, not
    // reported.
    QTest::qWait(1500);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(controller->connection(), ChatController::Connection::Connecting);

    // The scripted server first listens on a port of its own; it is closed and reopened on the
    // port the controller keeps trying.
    ScriptedServer late;
    late.server.close();
    ASSERT_TRUE(late.server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_TRUE(opened.first().first().toBool());
}

// Sizes from peers: a negative part is dropped, and sums saturate instead of overflowing.
TEST_F(ChatControllerTest, PeerSizesCannotUnderflowOrOverflowAFolder)
{
    auto controller = join(server.address());
    const int index = int(controller->messageItems().size());
    server.push(R"({"msgType":"dir","dirName":"d","fullSize":-5,"urlPrifix":"http://127.0.0.1:1"})");
    server.push(R"({"msgType":"dirPart","path":"/d/a","partOf":"d","size":-9223372036854775807})");
    server.push(R"({"msgType":"dirPart","path":"/d/b","partOf":"d","size":9223372036854775807})");
    server.push(R"({"msgType":"dirPart","path":"/d/c","partOf":"d","size":9223372036854775807})");
    ASSERT_TRUE(waitUntil([&] {
        return controller->messageItems().size() == index + 1 &&
               controller->model()->data(controller->model()->index(index), MessageListModel::PartCountRole) == 2;
    }));
    const auto* dir = dynamic_cast<const MessageDirInfo*>(controller->messageItems().at(index).message.get());
    EXPECT_EQ(dir->paths, QStringList({"/d/b", "/d/c"}));
    // max + max would overflow; the sum stops at the qint64 maximum.
    EXPECT_EQ(dir->fullSize, std::numeric_limits<qint64>::max());
}

// A text the relay would refuse is not sent: it stays in the input and the person is told.
TEST_F(ChatControllerTest, ATextTooLongForTheRelayStaysInTheInput)
{
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    QSignalSpy notices(controller.get(), &ChatController::notice);
    const int before = int(controller->messageItems().size());
    // 2 << 20 is 2,097,152 characters.
    controller->inputBox = QString(2 << 20, u'x');
    controller->sendTextMsg();
    EXPECT_EQ(controller->inputBox.size(), 2 << 20);
    EXPECT_EQ(controller->messageItems().size(), before);
    EXPECT_EQ(noticeCodes(notices), QStringList{"textTooLong"});
    // A short wait shows nothing reached the server later either; only the history request is
    // there.
    QTest::qWait(100);
    EXPECT_EQ(server.received.size(), 1);
}

// With its port taken, a window would otherwise show another program's window as its own.
TEST_F(ChatControllerTest, CreatingWithTheChatPortTakenFailsVisiblyAndAnnouncesNothing)
{
    services->chatError = QStringLiteral("chat server: cannot listen on port 7000: address in use");
    // The first option set to true creates a window instead of joining, so no address is given.
    ChatController controller(ChatOptions{true, {}}, services);
    QSignalSpy opened(&controller, &ChatController::opened);
    QSignalSpy notices(&controller, &ChatController::notice);
    controller.initChat();
    // opened may already have fired inside initChat, hence the size check before waiting.
    ASSERT_TRUE(opened.size() == 1 || opened.wait(5000));
    EXPECT_FALSE(opened.first().first().toBool());
    ASSERT_EQ(notices.size(), 1);
    const auto notice = notices.first().first().value<Notice>();
    EXPECT_EQ(notice.severity, Notice::Severity::Error);
    // The notice carries the service's error text unchanged.
    EXPECT_EQ(notice.text, services->chatError);
    EXPECT_FALSE(services->calls.join(' ').contains("announce"));
    EXPECT_FALSE(controller.connected());
    ASSERT_EQ(controller.messageItems().size(), 1);
    EXPECT_EQ(contentOf(controller.messageItems().first()), "加入失败!");
}

TEST_F(ChatControllerTest, CreatingAnnouncesAndListsTheJoinAddresses)
{
    services->addresses = {"10.0.0.5", "192.168.1.7"};
    ChatController controller(ChatOptions{true, {}}, services);
    QSignalSpy opened(&controller, &ChatController::opened);
    controller.initChat();
    ASSERT_TRUE(opened.wait(5000));
    ASSERT_TRUE(opened.first().first().toBool());

    // Three calls in order: dialog disabled, server created, then the window id and both addresses
    // announced, separated by spaces.
    ASSERT_EQ(services->calls.size(), 3);
    EXPECT_EQ(services->calls.at(0), "disableShowDialog");
    EXPECT_EQ(services->calls.at(1), "createChatServer");
    EXPECT_TRUE(QRegularExpression(R"(^announce \[#[0-9a-f]{5}\] 10\.0\.0\.5 192\.168\.1\.7$)")
                    .match(services->calls.at(2))
                    .hasMatch());
    // The window's own chat address is loopback on the created server's port.
    EXPECT_EQ(controller.chatServerAddress(), QStringLiteral("http://127.0.0.1:%1").arg(services->chatPort()));

    const auto& items = controller.messageItems();
    // Items 1 and 2 are the first address's URL as text and as a QR entry with the same content.
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(contentOf(items.at(0)).startsWith("当前窗口可通过以下url加入"));
    const QString first = QStringLiteral("http://10.0.0.5:%1").arg(services->chatPort());
    EXPECT_EQ(contentOf(items.at(1)), first);
    EXPECT_TRUE(dynamic_cast<const MessageQrInfo*>(items.at(2).message.get()));
    EXPECT_EQ(contentOf(items.at(2)), first);

    controller.onClose();
    // Closing restores the dialog and stops the announcement, in that order.
    EXPECT_EQ(services->calls.mid(3), QStringList({"enableShowDialog", "stopSendBoradcast"}));
}

// A browser's upload becomes the host's own file entry, marked with who sent it; when the
// window closes, uploads go unless kept, and a copy saved elsewhere stays.
TEST_F(ChatControllerTest, UploadsAreSharedAsOwnFilesAndGoWithTheWindowUnlessKept)
{
    QTemporaryDir tmp;
    services->addresses = {"10.0.0.5"};
    services->uploadsRoot = tmp.filePath("uploads");
    ChatController controller(ChatOptions{true, {}}, services);
    QSignalSpy opened(&controller, &ChatController::opened);
    controller.initChat();
    ASSERT_TRUE(opened.wait(5000));
    // With an uploads root set, initChat opened uploads with a sink whose folder lies inside that
    // root.
    ASSERT_TRUE(services->uploadSink);
    const QString folder = services->uploadSink->folder;
    EXPECT_TRUE(folder.startsWith(services->uploadsRoot + u'/'));
    EXPECT_EQ(controller.uploadFolder(), folder);

    const auto arrive = [&](const QString& name) {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(test::writeFile(path, name.toUtf8()));
        const int before = int(controller.messageItems().size());
        // Calls the sink's uploaded callback directly with path, name, size and the sender's
        // address; each call must add exactly one entry.
        services->uploadSink->uploaded({path, name, name.size(), QStringLiteral("10.0.0.9")});
        EXPECT_EQ(controller.messageItems().size(), before + 1);
        return before;
    };
    const int gone = arrive("gone.txt");
    const int kept = arrive("kept.txt");
    const MessageEntry& entry = controller.messageItems().at(gone);
    EXPECT_TRUE(entry.sendByUser);
    EXPECT_EQ(entry.uploadedBy, "10.0.0.9");
    const auto* file = dynamic_cast<const MessageFileInfo*>(entry.message.get());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "gone.txt");
    // The upload's URL uses the only local address and the fake's shelf port 8001.
    EXPECT_EQ(file->url, QStringLiteral("http://10.0.0.5:8001"));
    EXPECT_EQ(services->served.last().first, folder + "/kept.txt");
    EXPECT_EQ(controller.model()->data(controller.model()->index(gone), MessageListModel::UploadedByRole), "10.0.0.9");

    // Marks kept.txt to outlive the window.
    EXPECT_TRUE(controller.keepUpload(kept));
    EXPECT_FALSE(controller.keepUpload(0)); // a notice, not an upload
    // An empty error text means the copy was saved.
    EXPECT_EQ(controller.saveUploadAs(gone, tmp.filePath("copy.txt")), QString());
    EXPECT_FALSE(controller.saveUploadAs(gone, tmp.filePath("copy.txt")).isEmpty()); // never over a file

    // Closing drops the sink, deletes the upload that was not kept and unserves both uploads in
    // arrival order; the copy saved elsewhere is left alone.
    controller.onClose();
    EXPECT_FALSE(services->uploadSink);
    EXPECT_FALSE(QFile::exists(folder + "/gone.txt"));
    EXPECT_EQ(test::readFile(folder + "/kept.txt"), "kept.txt");
    EXPECT_EQ(test::readFile(tmp.filePath("copy.txt")), "gone.txt");
    EXPECT_EQ(services->unserved, (QStringList{ChatController::urlPathOf(folder + "/gone.txt"),
                                               ChatController::urlPathOf(folder + "/kept.txt")}));
}

TEST_F(ChatControllerTest, CreatingWithoutAddressesSaysSo)
{
    ChatController controller(ChatOptions{true, {}}, services);
    QSignalSpy opened(&controller, &ChatController::opened);
    controller.initChat();
    ASSERT_TRUE(opened.wait(5000));
    // The header plus one text entry instead of address lines.
    ASSERT_EQ(controller.messageItems().size(), 2);
    EXPECT_EQ(contentOf(controller.messageItems().at(1)), "未发现局域网IP");
}

TEST_F(ChatControllerTest, ClosingWhileOpeningSkipsTheRest)
{
    ChatController controller(ChatOptions{false, server.address()}, services);
    controller.initChat();
    // Closed right after initChat, before the connection opens.
    controller.onClose();
    QTest::qWait(300);
    // Not even the join line is added, and no history request goes out.
    EXPECT_TRUE(controller.messageItems().isEmpty());
    EXPECT_TRUE(server.received.isEmpty());
}

TEST_F(ChatControllerTest, SharingADirectorySendsItsPartsThenTheEndMark)
{
    QTemporaryDir tree;
    const QString root = tree.path() + "/photos";
    // The tree holds one empty sub-folder s and one five-byte file f.
    QDir().mkpath(root + "/s");
    QFile f(root + "/f");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    services->addresses = {"192.168.1.20"};
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    const qsizetype before = controller->messageItems().size();

    controller->sendDir(root);
    // Five texts: history request, dir message, two parts, end mark.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 5; }, 5000));
    EXPECT_EQ(
        server.received.at(1),
        R"({"type":null,"data":null,"msgType":"dir","dirName":"photos","fullSize":0,"canDownload":false,"urlPrifix":"http://192.168.1.20:8001"})");
    // The two parts may arrive in either order, so they are sorted before comparing.
    QStringList parts = server.received.mid(2, 2);
    parts.sort();
    EXPECT_EQ(parts.at(0).toStdString(), R"({"type":null,"data":null,"msgType":"dirPart","path":")" +
                                             root.toStdString() + R"(/f","stat":null,"partOf":"photos","size":5})");
    EXPECT_EQ(parts.at(1).toStdString(), R"({"type":null,"data":null,"msgType":"dirPart","path":")" +
                                             root.toStdString() + R"(/s/","stat":null,"partOf":"photos","size":0})");
    EXPECT_EQ(
        server.received.at(4),
        R"({"type":null,"data":null,"msgType":"dirPart","path":null,"stat":"complete","partOf":"photos","size":null})");
    // Only the file is registered for serving; folders are not.
    ASSERT_EQ(services->served.size(), 1);
    EXPECT_EQ(services->served.first().first, root + "/f");
    // Only the directory itself stands in the sender's list.
    EXPECT_EQ(controller->messageItems().size(), before + 1);
}

TEST_F(ChatControllerTest, DesktopSharingStopsAtTheFirstFileThatCannotBeShared)
{
    QTemporaryDir tree;
    QFile ok(tree.path() + "/a b.txt");
    ASSERT_TRUE(ok.open(QIODevice::WriteOnly));
    // 1152 bytes: 1152 / 1024 = 1.125, shown as 1.13K.
    ok.write(QByteArray(1152, 'x'));
    ok.close();
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    QSignalSpy failed(controller.get(), &ChatController::notice);

    // The third path is never reached, as sharing stops at the missing file.
    controller->sendFileForDesktop({tree.path() + "/a b.txt", tree.path() + "/missing", tree.path() + "/a b.txt"});
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    // Waits to show no later text arrives for the third path.
    QTest::qWait(100);
    EXPECT_EQ(server.received.size(), 2);
    ASSERT_EQ(failed.size(), 1);
    const auto notice = failed.first().first().value<Notice>();
    EXPECT_EQ(notice.severity, Notice::Severity::Error);
    EXPECT_EQ(notice.code, "shareFailed");
    EXPECT_EQ(notice.subject, tree.path() + "/missing");
    const auto file = json::parseObject(server.received.at(1).toUtf8());
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["fileName"], "a b.txt");
    EXPECT_EQ((*file)["filePath"], QString(tree.path() + "/a b.txt").toStdString());
    EXPECT_EQ((*file)["fileSize"], "1.13K");
    EXPECT_EQ(services->served.first().second, ChatController::urlPathOf(tree.path() + "/a b.txt"));
}

// A folder that cannot be read completely is not shared half: after its directory
// message nothing follows, neither parts nor an end mark, and the failure is reported.
TEST_F(ChatControllerTest, AFolderWithAnUnreadableSubFolderSendsNoParts)
{
    // When a child run is returned, this process checks only that the unprivileged run passed;
    // otherwise the body runs, so the locked folder really cannot be read.
    if (const auto child = test::rerunAsNobody()) {
        EXPECT_TRUE(test::passedOneTest(*child)) << child->out.toStdString() << child->err.toStdString();
        return;
    }
    QTemporaryDir tree;
    const QString root = tree.path() + "/photos";
    ASSERT_TRUE(test::writeFile(root + "/a.txt", "a"));
    ASSERT_TRUE(test::writeFile(root + "/deep/locked/secret.txt", "s"));
    // Write and execute but no read: the folder can be entered but not listed.
    ASSERT_TRUE(QFile::setPermissions(root + "/deep/locked", QFile::WriteOwner | QFile::ExeOwner));
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    QSignalSpy failed(controller.get(), &ChatController::notice);

    controller->sendDir(root);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(failed.first().first().value<Notice>().code, "shareFailed");
    EXPECT_EQ(failed.first().first().value<Notice>().subject, root + "/deep/locked");
    // Longer than the pause before an end mark.
    QTest::qWait(DirSender::endMarkDelayMs + 300);
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_TRUE(server.received.at(1).contains(R"("msgType":"dir")"));
    EXPECT_TRUE(services->served.isEmpty());
    // Read is restored so the temporary folder can be removed.
    QFile::setPermissions(root + "/deep/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Where sharing is interrupted: during the walk, by destroying the controller during the walk,
// while parts are sent, or in the pause before the end mark.
enum class CloseAt { Walk, DestroyInWalk, Parts, Pause };

struct CloseCase {
    const char* name;
    CloseAt at;
};

class ClosingWhileSharing : public ChatControllerTest, public ::testing::WithParamInterface<CloseCase> {};

// A window closed while it shares a folder never announces the folder complete unless
// every part went out before: closed during the walk or the parts it sends no end mark
// and no further part; closed in the pause, every part is out and the end mark goes at
// once. Destroying the window while its worker still walks is safe.
TEST_P(ClosingWhileSharing, SendsNothingHalf)
{
    // 2,000 files in 20 folders make 2,020 parts.
    constexpr int files = 2000;
    constexpr int folders = 20;
    QTemporaryDir tree;
    const QString root = tree.path() + "/tree";
    ASSERT_NO_FATAL_FAILURE(makeTree(root, files, folders));
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    const CloseAt at = GetParam().at;
    if (at == CloseAt::Parts) {
        // The 101st file cannot be registered; the window is closed as that is reported.
        services->failAfter = 100;
        // Closes from inside the notice handler, the moment the 101st file's failure is reported.
        QObject::connect(controller.get(), &ChatController::notice, controller.get(),
                         [&controller] { controller->onClose(); });
    }

    controller->sendDir(root);
    // Closed as soon as sendDir returns.
    if (at == CloseAt::Walk)
        controller->onClose();
    if (at == CloseAt::DestroyInWalk)
        controller.reset();
    if (at == CloseAt::Pause) {
        // Waits for all 2,020 parts, then closes in the pause; the end mark must follow within
        // half a second.
        ASSERT_TRUE(waitUntil([&] { return tally(server.received).parts == files + folders; }, 20000));
        controller->onClose();
        ASSERT_TRUE(waitUntil([&] { return tally(server.received).endMarks == 1; }, 500));
    }
    // Longer than the end-mark pause, so any late end mark or part would show in the tally.
    QTest::qWait(DirSender::endMarkDelayMs + 300);

    const Tally sent = tally(server.received);
    EXPECT_FALSE(sent.partAfterEndMark);
    EXPECT_EQ(server.clients.size(), 1) << "no connection is made again to send the rest";
    switch (at) {
    case CloseAt::Walk:
    case CloseAt::DestroyInWalk:
        EXPECT_EQ(sent.parts, 0);
        EXPECT_EQ(sent.endMarks, 0);
        // Only the history request and the dir message.
        EXPECT_EQ(server.received.size(), 2);
        break;
    case CloseAt::Parts:
        // Exactly the 100 files that could be registered went out before the close.
        EXPECT_EQ(sent.fileParts, 100);
        EXPECT_LT(sent.parts, files + folders);
        EXPECT_EQ(sent.endMarks, 0);
        break;
    case CloseAt::Pause:
        EXPECT_EQ(sent.parts, files + folders);
        EXPECT_EQ(sent.endMarks, 1);
        break;
    }
}

// The name generator appends each case's name to the test name.
INSTANTIATE_TEST_SUITE_P(Moments, ClosingWhileSharing,
                         ::testing::Values(CloseCase{"Walk", CloseAt::Walk},
                                           CloseCase{"DestroyInWalk", CloseAt::DestroyInWalk},
                                           CloseCase{"Parts", CloseAt::Parts}, CloseCase{"Pause", CloseAt::Pause}),
                         [](const auto& info) { return std::string(info.param.name); });

// 100,000 entries are walked and announced while the event loop keeps turning. The bound
// is only a generous sanity check; bench/dir_share.sh measures the stalls.
TEST_F(ChatControllerTest, SharingAHundredThousandEntriesKeepsTheEventLoopTurning)
{
    // 99,900 files and 100 folders make 100,000 parts; the files are empty.
    constexpr int files = 99900;
    constexpr int folders = 100;
    QTemporaryDir tree;
    const QString root = tree.path() + "/big";
    ASSERT_NO_FATAL_FAILURE(makeTree(root, files, folders, true));
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    // Each tick records the time since the previous one; the largest gap shows how long the loop
    // stood still.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start(10);
    sinceTick.start();
    controller->sendDir(root);
    // History request + dir message + 100,000 parts + end mark.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2 + files + folders + 1; }, 120000));
    ticker.stop();

    const Tally sent = tally(server.received);
    EXPECT_EQ(sent.parts, files + folders);
    EXPECT_EQ(sent.fileParts, files);
    EXPECT_EQ(sent.endMarks, 1);
    EXPECT_FALSE(sent.partAfterEndMark);
    // Every file is registered for serving, no folder.
    EXPECT_EQ(services->served.size(), files);
    EXPECT_LT(longestGap, 1000) << "the event loop stood still for " << longestGap << " ms";
}

enum class PressAt { BeforeParts, MidParts };

struct PressCase {
    const char* name;
    PressAt at;
};

class DownloadingAReceivedFolder : public ChatControllerTest, public ::testing::WithParamInterface<PressCase> {};

// A folder of 3,000 files whose parts are still arriving: pressed before the first part
// or in the middle, the download takes every file as it is announced, waits while more
// may come (no check mark), and ends only after the end mark, with every file intact.
TEST_P(DownloadingAReceivedFolder, GetsEveryFileOnceTheEndMarkHasCome)
{
    constexpr int files = 3000;
    constexpr int folders = 30;
    QTemporaryDir shared;
    QTemporaryDir saved;
    const QString root = shared.path() + "/tree";
    ASSERT_NO_FATAL_FAILURE(makeTree(root, files, folders));
    qint64 total = 0;
    // Routes every file on the real shared router under its shared-file route and sums the bytes
    // to expect.
    for (int i = 0; i < files; ++i) {
        http::addFileRoute(*FakeServices::shelfRouter(), treeFile(root, i, folders),
                           http::UrlPath::sharedFileRoute(treeFile(root, i, folders)));
        total += treeBytes(i).size();
    }
    const quint16 port = FakeServices::realShelfPort();
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    const int index = int(controller->messageItems().size());

    // The dir message points at the real shelf server's port.
    server.push(QStringLiteral(R"({"msgType":"dir","dirName":"tree","fullSize":0,"urlPrifix":"http://127.0.0.1:%1"})")
                    .arg(port));
    ASSERT_TRUE(waitUntil([&] { return controller->messageItems().size() == index + 1; }));
    Transfer* transfer = controller->messageItems().at(index).transfer.get();
    ASSERT_TRUE(qobject_cast<DirTransfer*>(transfer));
    const auto* dir = dynamic_cast<const MessageDirInfo*>(controller->messageItems().at(index).message.get());
    QSignalSpy finished(transfer, &Transfer::finished);
    if (GetParam().at == PressAt::BeforeParts) {
        // Download is accepted with no parts known yet, and the transfer stays Idle.
        ASSERT_TRUE(transfer->download(saved.path()));
        EXPECT_EQ(transfer->state(), Transfer::State::Idle);
    }

    // Folders first, then the files in batches, each batch taken in before the next.
    for (int f = 0; f < folders; ++f)
        server.push(
            QStringLiteral(R"({"msgType":"dirPart","path":"%1/s%2/","partOf":"tree","size":0})").arg(root).arg(f));
    // 30 batches of 100, each taken in before the next; the mid press comes after batch 9, with 30
    // + 1,000 = 1,030 parts known.
    for (int batch = 0; batch < files / 100; ++batch) {
        for (int i = batch * 100; i < (batch + 1) * 100; ++i) {
            server.push(QStringLiteral(R"({"msgType":"dirPart","path":"%1","partOf":"tree","size":%2})")
                            .arg(treeFile(root, i, folders))
                            .arg(treeBytes(i).size()));
        }
        ASSERT_TRUE(waitUntil([&] { return dir->paths.size() == folders + (batch + 1) * 100; }));
        if (GetParam().at == PressAt::MidParts && batch == 9) {
            ASSERT_TRUE(transfer->download(saved.path()));
        }
    }

    // Every byte has arrived, yet the transfer has not finished since no end mark came.
    ASSERT_TRUE(waitUntil([&] { return transfer->receivedCount() == total; }, 30000));
    QTest::qWait(50);
    EXPECT_EQ(transfer->state(), Transfer::State::Downloading) << "the end mark has not come";
    EXPECT_LT(transfer->progress(), 1.0);
    EXPECT_TRUE(finished.isEmpty());

    // The end mark lets the transfer finish.
    server.push(R"({"msgType":"dirPart","stat":"complete","partOf":"tree"})");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.first().first().toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_EQ(transfer->progress(), 1.0);
    int intact = 0;
    for (int i = 0; i < files; ++i)
        intact += readFile(treeFile(saved.path() + "/tree", i, folders)) == treeBytes(i) ? 1 : 0;
    EXPECT_EQ(intact, files);
}

INSTANTIATE_TEST_SUITE_P(Moments, DownloadingAReceivedFolder,
                         ::testing::Values(PressCase{"BeforeParts", PressAt::BeforeParts},
                                           PressCase{"MidParts", PressAt::MidParts}),
                         [](const auto& info) { return std::string(info.param.name); });

// From one window to another through the relay: the receiver presses download the moment
// the folder appears, while its 3,000 parts are still being announced, and gets them all.
TEST_F(ChatControllerTest, AFolderPressedAtOnceBetweenTwoWindowsArrivesWhole)
{
    constexpr int files = 3000;
    constexpr int folders = 30;
    QTemporaryDir shared;
    QTemporaryDir saved;
    const QString root = shared.path() + "/tree";
    ASSERT_NO_FATAL_FAILURE(makeTree(root, files, folders));
    // With relay on, the sender's texts reach the receiver.
    server.relay = true;
    auto senderServices = std::make_shared<FakeServices>();
    senderServices->addresses = {"127.0.0.1"};
    // The sender registers files with the real shelf, so the receiver can download them.
    senderServices->realShelf = true;
    services->addresses = {"127.0.0.1"};
    auto receiver = join(server.address());
    ChatController sender(ChatOptions{false, server.address()}, senderServices);
    QSignalSpy senderOpened(&sender, &ChatController::opened);
    sender.initChat();
    ASSERT_TRUE(senderOpened.wait(5000));

    Transfer* transfer = nullptr;
    int partsAtPress = -1;
    // Presses download inside entryAdded, as soon as the dir entry appears.
    QObject::connect(receiver.get(), &ChatController::entryAdded, receiver.get(), [&](int index) {
        const MessageEntry& entry = receiver->messageItems().at(index);
        if (!qobject_cast<DirTransfer*>(entry.transfer.get()))
            return;
        transfer = entry.transfer.get();
        partsAtPress = int(dynamic_cast<const MessageDirInfo&>(*entry.message).paths.size());
        transfer->download(saved.path());
    });
    sender.sendDir(root);
    ASSERT_TRUE(waitUntil([&] { return transfer != nullptr; }));
    // No part was known at the press.
    EXPECT_EQ(partsAtPress, 0);
    QSignalSpy finished(transfer, &Transfer::finished);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.first().first().toBool()) << finished.first().at(1).toString().toStdString();
    int intact = 0;
    for (int i = 0; i < files; ++i)
        intact += readFile(treeFile(saved.path() + "/tree", i, folders)) == treeBytes(i) ? 1 : 0;
    EXPECT_EQ(intact, files);
}

} // namespace
