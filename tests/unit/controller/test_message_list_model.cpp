/*
 * Tests MessageListModel as it is filled by a ChatController connected to a local WebSocket server
 * that plays the peer. SetUp points the controller at PushServer, with NoNetwork as its window
 * services. It waits for the connection and for the first row, so row 0 always exists before a
 * test pushes anything. Tests push JSON messages through the peer's socket and read rows back
 * through data() with the model's roles. The download tests serve real files with TinyFileServer
 * and watch dataChanged and the controller's notice signal.
 */
#include "controller/chat_controller.h"
#include "controller/message_list_model.h"
#include "file_size_utils.h"
#include "model/message_content_info.h"
#include "test_support.h"
#include "tiny_file_server.h"
#include "transfer/transfer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::waitUntil;
using Kind = MessageListModel::Kind;
using Side = MessageListModel::Side;

namespace {

// The peer side of a window: whatever the test pushes reaches the controller.
class PushServer : public QObject {
public:
    PushServer()
    {
        // Port 0 lets the system choose a free port, and address() reads the chosen one back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this,
                [this] {
                    // The server hands the socket over: ours to delete.
                    QWebSocket* client = server.nextPendingConnection();
                    // Parenting the socket to this object deletes it together with the server.
                    client->setParent(this);
                    clients.append(client);
                });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // Sends on the newest connection, so at least one client must exist; SetUp waits for that.
    void push(const QString& text) { clients.last()->sendTextMessage(text); }

    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> clients;
};

// Window services with no side effects: a fixed local address, dummy ports of 1, no broadcasts and
// no file serving.
class NoNetwork : public WindowServices {
public:
    QStringList localAddress() override { return {QStringLiteral("127.0.0.1")}; }
    void disableShowDialog() override {}
    void enableShowDialog() override {}
    void startSendBoardcast(const QString&) override {}
    void stopSendBoradcast() override {}
    QString createChatServer() override { return {}; }
    quint16 chatPort() const override { return 1; }
    QString serveFile(const QString&, const QString&) override { return {}; }
    quint16 shelfPort() const override { return 1; }
};

class MessageListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChatOptions options;
        options.chatServerAddress = peer.address();
        controller = std::make_unique<ChatController>(options, std::make_shared<NoNetwork>());
        controller->initChat();
        // Both conditions are required before any test pushes: the peer has accepted the socket
        // and the controller reports itself connected.
        ASSERT_TRUE(waitUntil([&] { return !peer.clients.isEmpty() && controller->connected(); }));
        ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 1; })); // "已加入" + address
    }

    MessageListModel& model() { return *controller->model(); }
    // Reads column 0 of a row, since index(row) uses the first column.
    QVariant at(int row, int role) { return model().data(model().index(row), role); }

    PushServer peer;
    std::unique_ptr<ChatController> controller;
};

// Every kind lands in a row with its side and the values a view needs, unformatted.
TEST_F(MessageListModelTest, RowsCarryKindSideAndValues)
{
    // Five of these pushes add a row each, after the join row at 0. The dirPart is added to the
    // "photos" row instead, so the wait below checks for 6 rows and a part count of 1 on row 5.
    peer.push(R"({"msgType":"text","content":"hello"})");
    peer.push(R"({"msgType":"tip","content":"history ends"})");
    peer.push(R"({"msgType":"qr","content":"http://10.0.0.2:7000"})");
    peer.push(R"({"msgType":"file","fileName":"a.txt","filePath":"/x/a.txt","fileSize":"1.5K",)"
              R"("url":"http://127.0.0.1:8001"})");
    peer.push(R"({"msgType":"dir","dirName":"photos","fullSize":0,"urlPrifix":"http://127.0.0.1:8001"})");
    peer.push(R"({"msgType":"dirPart","partOf":"photos","path":"/p/photos/a.jpg","size":2048})");
    ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 6 && at(5, MessageListModel::PartCountRole) == 1; }));
    controller->inputBox = QStringLiteral("mine");
    // No wait follows, so sending must add the own row before sendTextMsg returns.
    controller->sendTextMsg();
    ASSERT_EQ(model().rowCount(), 7);

    struct Row {
        int row;
        Kind kind;
        Side side;
        const char* text;
        const char* name;
        int state;
    };
    // Rows that are not transfers report a state of -1. The file and directory rows start Idle.
    const Row rows[] = {
        {1, Kind::Text, Side::Received, "hello", "", -1},
        {2, Kind::Tip, Side::Centred, "history ends", "", -1},
        {3, Kind::Qr, Side::Received, "http://10.0.0.2:7000", "", -1},
        {4, Kind::File, Side::Received, "", "a.txt", int(Transfer::State::Idle)},
        {5, Kind::Directory, Side::Received, "", "photos", int(Transfer::State::Idle)},
        {6, Kind::Text, Side::Own, "mine", "", -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(at(r.row, MessageListModel::KindRole).value<Kind>(), r.kind) << r.row;
        EXPECT_EQ(at(r.row, MessageListModel::SideRole).value<Side>(), r.side) << r.row;
        EXPECT_EQ(at(r.row, MessageListModel::TextRole).toString(), QString::fromUtf8(r.text)) << r.row;
        EXPECT_EQ(at(r.row, MessageListModel::NameRole).toString(), QString::fromUtf8(r.name)) << r.row;
        EXPECT_EQ(at(r.row, MessageListModel::StateRole).toInt(), r.state) << r.row;
    }
    // The file's size text is the peer's own "1.5K", passed through unchanged. Its URL is the
    // message's url joined with filePath.
    EXPECT_EQ(at(4, MessageListModel::SizeTextRole).toString(), "1.5K");
    EXPECT_EQ(at(4, MessageListModel::UrlRole).toString(), "http://127.0.0.1:8001/x/a.txt");
    // The directory's size comes from its one part (2048 bytes), and the model formats it as
    // "2.0K". BaseUrlRole carries the message's urlPrifix value.
    EXPECT_EQ(at(5, MessageListModel::SizeRole).toLongLong(), 2048);
    EXPECT_EQ(at(5, MessageListModel::SizeTextRole).toString(), "2.0K");
    EXPECT_FALSE(at(5, MessageListModel::CompleteRole).toBool());
    EXPECT_EQ(at(5, MessageListModel::BaseUrlRole).toString(), "http://127.0.0.1:8001");
}

// A burst of progress reaches the views as one change; the end of a download at once.
TEST_F(MessageListModelTest, ProgressIsThrottledAndTheEndIsImmediate)
{
    QTemporaryDir shared, saved;
    ASSERT_TRUE(test::writeFile(shared.path() + "/a.bin", QByteArray(1000, 'a')));
    test::TinyFileServer files(shared.path());
    peer.push(QStringLiteral(R"({"msgType":"file","fileName":"a.bin","filePath":"/a.bin","fileSize":"1000B",)"
                             R"("url":"%1"})")
                  .arg(files.base()));
    ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 2; }));
    // Row 1 is the pushed file. Its Transfer is reached through the controller's items, not
    // through the model.
    Transfer* transfer = controller->messageItems().at(1).transfer.get();
    ASSERT_TRUE(transfer);

    QSignalSpy changes(&model(), &QAbstractItemModel::dataChanged);
    // A thousand changes emitted in one go must produce no dataChanged at once. After twice the
    // interval, exactly one must have arrived, for row 1.
    for (int i = 0; i < 1000; ++i)
        Q_EMIT transfer->changed();
    EXPECT_EQ(changes.size(), 0);
    QTest::qWait(MessageListModel::progressIntervalMs * 2);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first().toModelIndex().row(), 1);

    changes.clear();
    // Once the transfer reports Done, the row must already show Done, full progress and a single
    // attempt.
    ASSERT_TRUE(controller->download(1, saved.path()));
    ASSERT_TRUE(waitUntil([&] { return transfer->state() == Transfer::State::Done; }));
    // The row already says done when the finished signal has been handled.
    ASSERT_GE(changes.size(), 1);
    EXPECT_EQ(at(1, MessageListModel::StateRole).toInt(), int(Transfer::State::Done));
    EXPECT_DOUBLE_EQ(at(1, MessageListModel::ProgressRole).toDouble(), 1.0);
    EXPECT_EQ(at(1, MessageListModel::AttemptsRole).toInt(), 1);
    EXPECT_FALSE(at(1, MessageListModel::VerifiedRole).toBool()) << "this server offers no digest";
}

// A download that stops receiving shows its speed falling to nothing.
TEST_F(MessageListModelTest, AStalledDownloadShowsItsSpeedFalling)
{
    QTemporaryDir shared, saved;
    ASSERT_TRUE(test::writeFile(shared.path() + "/big.bin", QByteArray(4 << 20, 'b')));
    test::TinyFileServer files(shared.path());
    // The server sends 1 MiB of the 4 MiB file and then stops, leaving the download open but idle.
    files.stallAfter(1 << 20);
    peer.push(QStringLiteral(R"({"msgType":"file","fileName":"big.bin","filePath":"/big.bin","fileSize":"4M",)"
                             R"("url":"%1"})")
                  .arg(files.base()));
    ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 2; }));
    ASSERT_TRUE(controller->download(1, saved.path()));
    ASSERT_TRUE(waitUntil([&] { return at(1, MessageListModel::ReceivedRole).toLongLong() == (1 << 20); }));

    // The text FileSizeUtils gives for zero bytes, or an empty string if it gives none. The speed
    // shown must reach this value within 3000 ms.
    const QString still = FileSizeUtils::getFileSize(0).value_or(QString());
    QString shown;
    QObject::connect(&model(), &QAbstractItemModel::dataChanged, &model(),
                     [&] { shown = at(1, MessageListModel::SpeedTextRole).toString(); });
    ASSERT_TRUE(waitUntil([&] { return shown == still; }, 3000)) << shown.toStdString();
    // Closes the window so the stalled download ends before the fixture is destroyed.
    controller->onClose();
}

// The notices of a window's downloads carry the entry they concern.
TEST_F(MessageListModelTest, ARepeatedPressIsOneNoticeOnTheWindow)
{
    QTemporaryDir shared, saved;
    ASSERT_TRUE(test::writeFile(shared.path() + "/big.bin", QByteArray(1 << 20, 'b')));
    test::TinyFileServer files(shared.path());
    // Stalling after 1000 bytes keeps the first download running, so the second press finds it
    // still active.
    files.stallAfter(1000);
    peer.push(QStringLiteral(R"({"msgType":"file","fileName":"big.bin","filePath":"/big.bin","fileSize":"1M",)"
                             R"("url":"%1"})")
                  .arg(files.base()));
    ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 2; }));
    QSignalSpy notices(controller.get(), &ChatController::notice);
    ASSERT_TRUE(controller->download(1, saved.path()));
    // A second press on the same row is refused, and so is a press on row 0, the join row, which
    // has no file. The first download raises no notice, which is why exactly two are expected.
    EXPECT_FALSE(controller->download(1, saved.path()));
    EXPECT_FALSE(controller->download(0, saved.path()));
    ASSERT_EQ(notices.size(), 2);
    const auto again = notices.at(0).first().value<Notice>();
    EXPECT_EQ(again.text, "已经在下载中了哦");
    EXPECT_EQ(again.entry, 1);
    const auto notFile = notices.at(1).first().value<Notice>();
    EXPECT_EQ(notFile.severity, Notice::Severity::Error);
    EXPECT_EQ(notFile.entry, 0);
    controller->onClose();
}

} // namespace
