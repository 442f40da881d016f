/*
 * Plays a full conversation into a sharing window and saves a picture of it. The window's own
 * messages go through its input box and send button. A second WebSocket client on the running chat
 * server plays the other device: it sends compact JSON records, and each step waits for the
 * model's row count to grow. Files are written to a temporary folder and registered with the
 * shared file server, a TrickleServer supplies a download that stays part-way, and an HTTP PUT
 * adds an upload. Two downloads are then started by row. The function restores the window's page
 * and size before returning.
 */
#include "chat_scene.h"

#include "app/app_navigator.h"
#include "app/app_pages.h"
#include "app/services.h"
#include "app/tolvane.h"
#include "app/user_prompts.h"
#include "controller/chat_controller.h"
#include "controller/message_list_model.h"
#include "page_stack.h"
#include "pages/dialog/join_chat_by_udp.h"
#include "pages/item/image_previews.h"
#include "pages/item/message_item_delegate.h"
#include "pages/share_chat.h"
#include "transfer/transfer.h"
#include "widgets/chat_input.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWebSocket>

namespace tolvane::gui {
namespace {

// Serves one body of `size` bytes slowly, and stops part-way: a download under way.
class TrickleServer final : public QTcpServer {
public:
    // Listens on a free loopback port. Each connection gets one response, sent once a read
    // contains the blank line that ends the request head. The response announces `size` bytes,
    // then sends up to 96 KiB every 50 ms until stopAt_ bytes have gone. After that it keeps the
    // socket open and silent, so the client sees an incomplete, still-open body.
    TrickleServer(qint64 size, qint64 stopAt)
        : size_(size)
        , stopAt_(stopAt)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The "answered" property stops later reads on the same socket from starting a
                // second response and a second timer.
                if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write(QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: %1\r\n"
                                             "Last-Modified: Tue, 15 Dec 2026 09:00:00 GMT\r\n\r\n")
                                  .arg(size_)
                                  .toLatin1());
                // The timer is parented to the socket, so it dies with it. The count sent so far
                // lives on the socket, so each connection counts on its own.
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
                    const qint64 sent = socket->property("sent").toLongLong();
                    // For stopAt_ of 19 MiB this gives 202 full 96 KiB chunks and a final 64 KiB
                    // one, about ten seconds of ticks. After that chunk is 0 and the timer stops.
                    const qint64 chunk = std::min<qint64>(96 * 1024, stopAt_ - sent);
                    if (chunk <= 0) {
                        timer->stop();
                        return;
                    }
                    socket->write(QByteArray(chunk, 'v'));
                    socket->setProperty("sent", sent + chunk);
                });
                timer->start(50);
            });
        });
    }
    quint16 port() const { return serverPort(); }

private:
    qint64 size_;
    qint64 stopAt_;
};

// Paints a 640×420 scene: a gradient sky, a sun disc and two filled hill paths. Its JPEG becomes
// the picture message whose preview the scene waits for.
QImage photo()
{
    QImage image(640, 420, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, QColor(0x7F, 0xB8, 0xF0));
    sky.setColorAt(0.7, QColor(0xFD, 0xD9, 0xB5));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xF1, 0xC1));
    painter.drawEllipse(QPointF(470, 150), 48, 48);
    QPainterPath far;
    far.moveTo(0, 300);
    far.cubicTo(140, 200, 260, 250, 360, 230);
    far.cubicTo(470, 210, 560, 260, 640, 240);
    far.lineTo(640, 420);
    far.lineTo(0, 420);
    painter.setBrush(QColor(0x6A, 0x8F, 0xB5));
    painter.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 360);
    near.cubicTo(160, 300, 300, 340, 420, 320);
    near.cubicTo(520, 305, 600, 330, 640, 320);
    near.lineTo(640, 420);
    near.lineTo(0, 420);
    painter.setBrush(QColor(0x3F, 0x6E, 0x5A));
    painter.drawPath(near);
    return image;
}

// QTest::qWaitFor keeps processing events while it polls, so sockets and timers run during the
// wait. Returns false after `ms`.
bool wait(const std::function<bool()>& condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

void fail(const char* what)
{
    QTextStream(stderr) << "chat scene: " << what << '\n';
}

} // namespace

bool saveChatScene(Tolvane& window, Services& services, const QString& path)
{
    // Dismissing the discovery prompts first keeps them from covering the chat page in the
    // picture.
    for (JoinChatByUdp* prompt : window.prompts())
        prompt->dismiss();
    QTest::qWait(PageStack::fadeMs + 50);
    // A phone-shaped window, tall enough for the whole conversation.
    const QSize size = window.size();
    window.resize(414, 1180);

    // Both folders are removed when the function returns on any path. The served files exist only
    // until then.
    QTemporaryDir files;
    QTemporaryDir downloads;
    if (!window.navigator()->toNamed(TolvanePages::createChatRoute()))
        return false;
    auto* page = window.stack()->top()->findChild<ShareChat*>();
    ChatController* controller = page->controller();
    // Hands the page prompts built on the temporary downloads folder, so downloads started below
    // land there.
    page->setPrompts(std::make_shared<FixedFolderPrompts>(downloads.path()));
    if (!wait([controller] { return controller->connected(); })) {
        fail("window did not open");
        return false;
    }

    // The window's own history arrives first, so the conversation follows it.
    QTest::qWait(800);
    // The peer joins the same chat server that the window's controller is connected to, on that
    // server's port.
    QWebSocket peer;
    peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(services.chatServerState().port)));
    if (!wait([&peer] { return peer.state() == QAbstractSocket::ConnectedState; })) {
        fail("peer did not connect");
        return false;
    }
    // send reports success only if the model gains a row within 5 s, so each record passed to it
    // must produce at least one new row.
    auto rows = [controller] { return controller->model()->rowCount(); };
    auto send = [&](const QJsonObject& record) {
        const int before = rows();
        peer.sendTextMessage(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        return wait([&] { return rows() > before; }, 5000);
    };
    // Folder parts are sent without waiting for rows. Each names the folder by the same string as
    // the "dir" record's dirName.
    auto part = [&](const QString& path, qint64 bytes) {
        peer.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"msgType", "dirPart"}, {"partOf", "旅行照片"}, {"path", path}, {"size", bytes}})
                .toJson(QJsonDocument::Compact)));
    };
    // Writes the bytes to the temporary folder and registers the file with the shared file server
    // under the controller's URL path for it. serveFile's returned error text is not checked here.
    auto serve = [&](const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        services.serveFile(path, ChatController::urlPathOf(path));
        return path;
    };
    // fileName is the text after the last slash of path. sizeText is passed as given, and url is
    // the base the file is fetched from.
    auto fileRecord = [](const QString& base, const QString& path, const QString& sizeText) {
        return QJsonObject{{"msgType", "file"},
                           {"fileName", path.section(u'/', -1)},
                           {"filePath", path},
                           {"fileSize", sizeText},
                           {"url", base}};
    };
    auto say = [&](const QString& text) {
        page->input()->setPlainText(text);
        const int before = rows();
        page->sendButton()->click();
        return wait([&] { return rows() > before; }, 5000);
    };
    const QString local = QStringLiteral("http://127.0.0.1:%1").arg(services.sharedFileServer().port);

    // Each step is chained with &&, so after the first failure the remaining sends are skipped and
    // the single check below reports it.
    bool ok = send({{"msgType", "tip"}, {"content", "小林 加入了窗口"}});
    ok = ok && send({{"msgType", "text"}, {"content", "晚上好！周末的照片和资料都发你了，记得查收"}});
    ok = ok && say(QStringLiteral("收到，谢谢！文件夹也一起发过来吧"));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo().save(&buffer, "JPG", 90);
    }
    const QString photoPath = serve(QStringLiteral("海边日落.jpg"), jpeg);
    // The size text is in KiB with two decimals: a 45 000-byte JPEG gives "43.95K".
    ok = ok && send(fileRecord(local, photoPath, QStringLiteral("%1K").arg(jpeg.size() / 1024.0, 0, 'f', 2)));
    const QString minutes = serve(QStringLiteral("会议纪要.pdf"), QByteArray(1'288'490, 'p'));
    ok = ok && send(fileRecord(local, minutes, QStringLiteral("1.23MB")));
    // The row just added is the PDF's. The picture's row is assumed to be one above it, as
    // fileUrl(finished - 1) uses below.
    const int finished = rows() - 1;
    // Announces 48 MiB but sends only 19 MiB, so this download can never finish.
    TrickleServer trickle(48 * 1024 * 1024, 19 * 1024 * 1024);
    ok = ok && send(fileRecord(QStringLiteral("http://127.0.0.1:%1").arg(trickle.port()),
                               QStringLiteral("/home/lin/项目资料.zip"), QStringLiteral("48.0MB")));
    const int running = rows() - 1;
    ok = ok && send({{"msgType", "dir"}, {"dirName", "旅行照片"}, {"fullSize", 0}, {"urlPrifix", local}});
    part(QStringLiteral("/home/lin/旅行照片/IMG_0412.jpg"), 2'400'000);
    part(QStringLiteral("/home/lin/旅行照片/IMG_0413.jpg"), 2'100'000);
    part(QStringLiteral("/home/lin/旅行照片/视频/"), 0);
    // A phone without the program sends a recording through the browser page.
    QNetworkAccessManager browser;
    // Uploads go to the chat server's port under /upload/ followed by the percent-encoded file
    // name.
    QNetworkRequest upload(QUrl(QStringLiteral("http://127.0.0.1:%1/upload/%2")
                                    .arg(services.chatServerState().port)
                                    .arg(QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("语音备忘.m4a"))))));
    upload.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    const int beforeUpload = rows();
    // The reply is owned here and deleted on return. It is declared after `browser`, so it is
    // destroyed first.
    std::unique_ptr<QNetworkReply> uploaded(browser.put(upload, QByteArray(356'000, 'a')));
    ok = ok && wait([&] { return rows() > beforeUpload; }, 10000);
    ok = ok && send({{"msgType", "text"}, {"content", "好的，我这就发"}});
    if (!ok) {
        fail("messages did not arrive");
        return false;
    }

    controller->download(finished);
    controller->download(running);
    auto state = [controller](int row) {
        return Transfer::State(controller->model()->index(row).data(MessageListModel::StateRole).toInt());
    };
    auto received = [controller](int row) {
        return controller->model()->index(row).data(MessageListModel::ReceivedRole).toLongLong();
    };
    const QUrl photoUrl = page->delegate()->fileUrl(finished - 1);
    // 12 MiB lies below the trickle's 19 MiB stop, so the running download can reach it. The 30 s
    // limit leaves room for its roughly ten seconds of chunks.
    if (!wait(
            [&] {
                return state(finished) == Transfer::State::Done && received(running) > 12 * 1024 * 1024 &&
                       page->previews()->state(photoUrl) == ImagePreviews::State::Ready;
            },
            30000)) {
        fail("downloads or the picture did not arrive");
        return false;
    }
    page->list()->scrollToBottom();
    // The pause lets the scroll and the delegates' painting settle before the grab.
    QTest::qWait(400);
    const bool saved = window.grab().save(path);
    if (saved)
        QTextStream(stdout) << path << '\n';
    // Leaves the chat page and restores the earlier size so later shots see the window as before.
    window.navigator()->back();
    window.resize(size);
    return saved;
}

} // namespace tolvane::gui
