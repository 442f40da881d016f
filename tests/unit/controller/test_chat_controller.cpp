#include "controller/chat_controller.h"
#include "controller/chat_socket.h"
#include "controller/message_list_model.h"
#include "model/message_content_info.h"
#include "model/message_dir_info.h"
#include "model/message_file_info.h"
#include "test_support.h"
#include "transfer/transfer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::waitUntil;

namespace {

// A chat server the test steers: records what clients send, pushes what the test says.
class ScriptedServer : public QObject {
public:
    ScriptedServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket* client = server.nextPendingConnection();
            clients.append(client);
            QObject::connect(client, &QWebSocket::textMessageReceived, this,
                             [this](const QString& text) { received.append(text); });
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    void push(const QString& text) { clients.last()->sendTextMessage(text); }

    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> clients;
    QStringList received;
};

// Stands in for discovery and the HTTP servers, which would reach the network.
class FakeServices : public WindowServices {
public:
    QStringList localAddress() override { return addresses; }
    void disableShowDialog() override { calls.append("disableShowDialog"); }
    void enableShowDialog() override { calls.append("enableShowDialog"); }
    void startSendBoardcast(const QString& text) override { calls.append("announce " + text); }
    void stopSendBoradcast() override { calls.append("stopSendBoradcast"); }
    QString createChatServer() override
    {
        calls.append("createChatServer");
        if (!chatError.isEmpty())
            return chatError;
        if (!chat)
            chat = std::make_unique<ScriptedServer>();
        return {};
    }
    quint16 chatPort() const override { return chat ? chat->server.serverPort() : 1; }
    QString serveFile(const QString& path, const QString& urlPath) override
    {
        if (!QFileInfo(path).isFile())
            return QStringLiteral("no such file");
        served.append({path, urlPath});
        return {};
    }
    quint16 shelfPort() const override { return 8001; }

    QStringList addresses;
    QStringList calls;
    QList<std::pair<QString, QString>> served;
    std::unique_ptr<ScriptedServer> chat;
    QString chatError; // the chat server's port is taken
};

QString contentOf(const MessageEntry& entry)
{
    if (auto* text = dynamic_cast<const MessageContentInfo*>(entry.message.get()))
        return text->content.value_or(QString());
    return {};
}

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
    for (const BaseCase& c : cases)
        EXPECT_EQ(ChatController::chooseBaseAddress(c.field, c.locals, c.twoPartPass).toStdString(), c.expected)
            << c.field << " from " << c.locals.join(',').toStdString();
}

TEST(ChatControllerRules, SharedPathsAndAddressLists)
{
    EXPECT_EQ(ChatController::urlPathOf("C:\\Users\\me\\a b.png"), "Users/me/a%20b.png");
    EXPECT_EQ(ChatController::urlPathOf("/Users/me/a b.png"), "Users/me/a%20b.png");
    EXPECT_EQ(ChatController::urlPathOf("/d/50%#?.txt"), "d/50%25%23%3F.txt");
    EXPECT_EQ(ChatController::slashPath("C:\\Data\\x.txt"), "/Data/x.txt");
    EXPECT_EQ(ChatController::baseAddressList({"192.168.1.20", "10.8.0.3"}, 8001),
              "http://192.168.1.20:8001 http://10.8.0.3:8001");
    EXPECT_EQ(ChatController::baseAddressList({}, 8001), "");
    EXPECT_TRUE(QRegularExpression("^\\[#[0-9a-f]{5}\\]$").match(ChatController::newWindowId()).hasMatch());
}

class ChatControllerTest : public ::testing::Test {
protected:
    std::unique_ptr<ChatController> join(const QString& address)
    {
        auto controller = std::make_unique<ChatController>(ChatOptions{false, address}, services);
        QSignalSpy opened(controller.get(), &ChatController::opened);
        controller->initChat();
        EXPECT_TRUE(opened.wait(5000));
        return controller;
    }

    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
    ScriptedServer server;
};

TEST_F(ChatControllerTest, JoiningNowhereShowsTheFailureAndAsksNothing)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    auto controller = join(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_FALSE(controller->connected());
    ASSERT_EQ(controller->messageItems().size(), 1);
    EXPECT_EQ(contentOf(controller->messageItems().first()), "加入失败!");
    EXPECT_EQ(services->calls, QStringList{"disableShowDialog"});
}

TEST_F(ChatControllerTest, JoiningShowsTheAddressThenAsksForHistory)
{
    auto controller = join(server.address());
    EXPECT_TRUE(controller->connected());
    EXPECT_EQ(contentOf(controller->messageItems().first()), "已加入" + server.address());
    ASSERT_TRUE(waitUntil([&] { return !server.received.isEmpty(); }));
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
    ASSERT_TRUE(waitUntil([&] { return replaced.size() == 3; }));

    const auto& items = controller->messageItems();
    EXPECT_EQ(contentOf(items.at(start)), "hi");
    EXPECT_FALSE(items.at(start).sendByUser);

    const auto* file = dynamic_cast<const MessageFileInfo*>(items.at(start + 1).message.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->url, QStringLiteral("http://192.168.1.20:8001"));
    ASSERT_TRUE(items.at(start + 1).transfer);

    const auto* dir = dynamic_cast<const MessageDirInfo*>(items.at(start + 2).message.get());
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->urlPrifix, QStringLiteral("http://10.8.0.3:8001"));
    EXPECT_EQ(dir->fullSize, 40213);
    EXPECT_EQ(dir->paths, QStringList({"/home/me/photos/2021/", "/home/me/photos/2021/b.jpg"}));
    EXPECT_TRUE(dir->canDownload);
    for (const QVariantList& signal : replaced)
        EXPECT_EQ(signal.first().toInt(), start + 2);

    EXPECT_EQ(contentOf(items.at(start + 3)), "after the dir");
    EXPECT_TRUE(dynamic_cast<const MessageTipInfo*>(items.at(start + 4).message.get()));
}

TEST_F(ChatControllerTest, EmptyInputIsSentAndShown)
{
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    controller->inputBox = QString();
    controller->sendTextMsg();
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received.last(), R"({"type":null,"data":null,"msgType":"text","content":""})");
    EXPECT_TRUE(controller->messageItems().last().sendByUser);
    EXPECT_TRUE(controller->inputBox.isEmpty());
}

// A connection lost after opening is made again by the next send.
TEST_F(ChatControllerTest, SendReconnectsAClosedConnection)
{
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    server.clients.first()->close();
    ASSERT_TRUE(waitUntil([&] {
        return controller->messageItems().size() >= 1 &&
               server.clients.first()->state() == QAbstractSocket::UnconnectedState;
    }));
    QTest::qWait(50);
    controller->inputBox = "again";
    controller->sendTextMsg();
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.clients.size(), 2);
    EXPECT_TRUE(server.received.last().contains("again"));
}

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

    server.server.close();
    for (QWebSocket* client : server.clients)
        client->abort();
    ASSERT_TRUE(waitUntil([&] { return controller->connection() == ChatController::Connection::Lost; }));
    EXPECT_EQ(noticeCodes(notices), QStringList{"connectionLost"});

    controller->inputBox = "while away";
    controller->sendTextMsg();
    const int index = int(controller->messageItems().size()) - 1;
    EXPECT_EQ(controller->messageItems().at(index).delivery, MessageEntry::Delivery::Pending);
    EXPECT_EQ(controller->model()->data(controller->model()->index(index), MessageListModel::DeliveryRole).toInt(),
              int(MessageEntry::Delivery::Pending));

    ASSERT_TRUE(server.server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }, 10000));
    EXPECT_TRUE(server.received.last().contains("while away"));
    EXPECT_TRUE(controller->connected());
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
    ASSERT_TRUE(opened.wait(ChatSocket::connectTimeoutMs + 2000));
    EXPECT_FALSE(opened.first().first().toBool());
    EXPECT_EQ(controller->connection(), ChatController::Connection::Failed);
    EXPECT_EQ(noticeCodes(notices), QStringList{"joinFailed"});
}

// A script may start its member before the window exists.
TEST_F(ChatControllerTest, RetryKeepsTryingUntilTheWindowAnswers)
{
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = placeholder.serverPort();
    placeholder.close();
    ChatOptions options{false, QStringLiteral("http://127.0.0.1:%1").arg(port)};
    options.retryUntilOpen = true;
    auto controller = std::make_unique<ChatController>(options, services);
    QSignalSpy opened(controller.get(), &ChatController::opened);
    controller->initChat();
    QTest::qWait(1500);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(controller->connection(), ChatController::Connection::Connecting);

    ScriptedServer late;
    late.server.close();
    ASSERT_TRUE(late.server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_TRUE(opened.first().first().toBool());
}

// With its port taken, a window would otherwise show another program's window as its own.
TEST_F(ChatControllerTest, CreatingWithTheChatPortTakenFailsVisiblyAndAnnouncesNothing)
{
    services->chatError = QStringLiteral("chat server: cannot listen on port 7000: address in use");
    ChatController controller(ChatOptions{true, {}}, services);
    QSignalSpy opened(&controller, &ChatController::opened);
    QSignalSpy notices(&controller, &ChatController::notice);
    controller.initChat();
    ASSERT_TRUE(opened.size() == 1 || opened.wait(5000));
    EXPECT_FALSE(opened.first().first().toBool());
    ASSERT_EQ(notices.size(), 1);
    const auto notice = notices.first().first().value<Notice>();
    EXPECT_EQ(notice.severity, Notice::Severity::Error);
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

    ASSERT_EQ(services->calls.size(), 3);
    EXPECT_EQ(services->calls.at(0), "disableShowDialog");
    EXPECT_EQ(services->calls.at(1), "createChatServer");
    EXPECT_TRUE(QRegularExpression(R"(^announce \[#[0-9a-f]{5}\] 10\.0\.0\.5 192\.168\.1\.7$)")
                    .match(services->calls.at(2))
                    .hasMatch());
    EXPECT_EQ(controller.chatServerAddress(), QStringLiteral("http://127.0.0.1:%1").arg(services->chatPort()));

    const auto& items = controller.messageItems();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(contentOf(items.at(0)).startsWith("当前窗口可通过以下url加入"));
    const QString first = QStringLiteral("http://10.0.0.5:%1").arg(services->chatPort());
    EXPECT_EQ(contentOf(items.at(1)), first);
    EXPECT_TRUE(dynamic_cast<const MessageQrInfo*>(items.at(2).message.get()));
    EXPECT_EQ(contentOf(items.at(2)), first);

    controller.onClose();
    EXPECT_EQ(services->calls.mid(3), QStringList({"enableShowDialog", "stopSendBoradcast"}));
}

TEST_F(ChatControllerTest, CreatingWithoutAddressesSaysSo)
{
    ChatController controller(ChatOptions{true, {}}, services);
    QSignalSpy opened(&controller, &ChatController::opened);
    controller.initChat();
    ASSERT_TRUE(opened.wait(5000));
    ASSERT_EQ(controller.messageItems().size(), 2);
    EXPECT_EQ(contentOf(controller.messageItems().at(1)), "未发现局域网IP");
}

TEST_F(ChatControllerTest, ClosingWhileOpeningSkipsTheRest)
{
    ChatController controller(ChatOptions{false, server.address()}, services);
    controller.initChat();
    controller.onClose();
    QTest::qWait(300);
    EXPECT_TRUE(controller.messageItems().isEmpty());
    EXPECT_TRUE(server.received.isEmpty());
}

TEST_F(ChatControllerTest, SharingADirectorySendsItsPartsThenTheEndMark)
{
    QTemporaryDir tree;
    const QString root = tree.path() + "/photos";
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
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 5; }, 5000));
    EXPECT_EQ(
        server.received.at(1),
        R"({"type":null,"data":null,"msgType":"dir","dirName":"photos","fullSize":0,"canDownload":false,"urlPrifix":"http://192.168.1.20:8001"})");
    QStringList parts = server.received.mid(2, 2);
    parts.sort();
    EXPECT_EQ(parts.at(0).toStdString(), R"({"type":null,"data":null,"msgType":"dirPart","path":")" +
                                             root.toStdString() + R"(/f","stat":null,"partOf":"photos","size":5})");
    EXPECT_EQ(parts.at(1).toStdString(), R"({"type":null,"data":null,"msgType":"dirPart","path":")" +
                                             root.toStdString() + R"(/s/","stat":null,"partOf":"photos","size":0})");
    EXPECT_EQ(
        server.received.at(4),
        R"({"type":null,"data":null,"msgType":"dirPart","path":null,"stat":"complete","partOf":"photos","size":null})");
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
    ok.write(QByteArray(1152, 'x'));
    ok.close();
    auto controller = join(server.address());
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    QSignalSpy failed(controller.get(), &ChatController::notice);

    controller->sendFileForDesktop({tree.path() + "/a b.txt", tree.path() + "/missing", tree.path() + "/a b.txt"});
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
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

} // namespace
